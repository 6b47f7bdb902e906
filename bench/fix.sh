#!/bin/bash
# korvante --fix on a large spreadsheet export: every line's separator a
# semicolon, the one repair the file needs, so that the time is the reading,
# the repair in memory and the writing with its flushes and renames. Each
# round repairs a fresh copy; the repaired file is checked against the same
# repair made by tr, and the .orig against the export.
#   bench/fix.sh [KORVANTE] [MEGABYTES] [ROUNDS]   (default: the bench build; 100 MB; 3 rounds)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
korvante=${1:+$(realpath "$1")}
megabytes=${2:-100}
rounds=${3:-3}
if [ -z "$korvante" ]; then
    cmake --preset bench >/dev/null
    cmake --build --preset bench --target korvante >/dev/null
    korvante=$root/build/bench/bin/korvante
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/korvante-fix-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Lines of a logger's export, about 16 bytes each, until the size is reached.
lines=$((megabytes * 1048576 / 16))
awk -v n="$lines" 'BEGIN { for (i = 0; i < n; ++i) printf "%.3f;%.4f\n", i * 0.001, (i % 997) * 0.01 }' \
    >"$work/export"
tr ';' ' ' <"$work/export" >"$work/wanted"
printf '0.5\n' >"$work/NODI.DAT"
bytes=$(stat -c %s "$work/export")

best=""
for ((round = 1; round <= rounds; ++round)); do
    rm -rf "$work/run"
    mkdir "$work/run"
    cp "$work/export" "$work/run/DATA.DAT"
    cp "$work/NODI.DAT" "$work/run/NODI.DAT"
    sync
    start=$(date +%s.%N)
    (cd "$work/run" && "$korvante" --fix >/dev/null 2>&1)
    end=$(date +%s.%N)
    cmp "$work/run/DATA.DAT" "$work/wanted"
    cmp "$work/run/DATA.DAT.orig" "$work/export"
    seconds=$(echo "$end - $start" | bc -l)
    if [ -z "$best" ] || [ "$(echo "$seconds < $best" | bc -l)" = 1 ]; then best=$seconds; fi
    printf 'round %d: %.3f s\n' "$round" "$seconds"
done
printf 'korvante --fix of a %d-byte export (%d lines): best %.3f s, %.0f MB/s\n' \
    "$bytes" "$lines" "$best" "$(echo "$bytes / 1048576 / $best" | bc -l)"
