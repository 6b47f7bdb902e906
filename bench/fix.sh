#!/bin/bash
# korvante --fix on a large spreadsheet export: every line's separator a
# semicolon, the one repair the file needs, so that the time is the reading,
# the repair in memory, the check of the repair and the writing with its
# flushes and renames. Each round repairs a fresh copy; the repaired file is
# checked against the points written plainly, and the .orig against the
# export.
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

# Two exports of the size asked. The first holds the 100 points a run reads,
# each line padded with blanks to its share of the size (a logger's fixed-width
# columns): the repair reads it all and writes it short. The second holds a
# point on every line, 16 bytes each, so many that a run would stop at the
# 101st: the repair is made in memory and refused, nothing written.
awk -v size="$((megabytes * 1048576))" 'BEGIN {
    width = int(size / 100)
    for (i = 0; i < 100; ++i) {
        line = sprintf("%.3f;%.4f", i * 0.001, (i % 97) * 0.01)
        printf "%s%*s\n", line, width - length(line) - 1, ""
    }
}' >"$work/export"
awk 'BEGIN { for (i = 0; i < 100; ++i) printf "%.3f %.4f\n", i * 0.001, (i % 97) * 0.01 }' >"$work/wanted"
lines=$((megabytes * 1048576 / 16))
awk -v n="$lines" 'BEGIN { for (i = 0; i < n; ++i) printf "%.3f;%.4f\n", i * 0.001, (i % 997) * 0.01 }' \
    >"$work/too-many"
printf '0.5\n' >"$work/NODI.DAT"

# The best of the rounds of `korvante --fix` on a fresh copy of EXPORT, which
# must end with STATUS; CHECK then runs in the directory it left.
best_of() {
    local export=$1 status=$2 check=$3 best="" round seconds start end ended
    for ((round = 1; round <= rounds; ++round)); do
        rm -rf "$work/run"
        mkdir "$work/run"
        cp "$work/$export" "$work/run/DATA.DAT"
        cp "$work/NODI.DAT" "$work/run/NODI.DAT"
        sync
        start=$(date +%s.%N)
        ended=0
        (cd "$work/run" && "$korvante" --fix >/dev/null 2>&1) || ended=$?
        end=$(date +%s.%N)
        [ "$ended" -eq "$status" ] || { echo "korvante --fix of $export ended with $ended, not $status" >&2; exit 1; }
        $check
        seconds=$(echo "$end - $start" | bc -l)
        if [ -z "$best" ] || [ "$(echo "$seconds < $best" | bc -l)" = 1 ]; then best=$seconds; fi
    done
    printf 'korvante --fix of a %d-byte export, %s: best %.3f s, %.0f MB/s\n' "$(stat -c %s "$work/$export")" \
        "$4" "$best" "$(echo "$(stat -c %s "$work/$export") / 1048576 / $best" | bc -l)"
}
repaired() {
    cmp "$work/run/DATA.DAT" "$work/wanted"
    cmp "$work/run/DATA.DAT.orig" "$work/export"
}
untouched() {
    cmp "$work/run/DATA.DAT" "$work/too-many"
    [ ! -e "$work/run/DATA.DAT.orig" ]
}
best_of export 0 repaired "100 points, repaired"
best_of too-many 1 untouched "$lines points, refused"
