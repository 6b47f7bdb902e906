#!/bin/bash
# The check's cost against a run's on a case of bench/cases: wall time of
# ROUNDS runs of each, interleaved so that both meet the same machine, and,
# when valgrind is there, the instructions of one of each.
#   bench/check_time.sh [CASE] [ROUNDS] [path/to/korvante]   (default: 100x100, 500, the bench build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
case=${1:-100x100}
rounds=${2:-500}
korvante=$(realpath "${3:-$root/build/bench/program/korvante}")
work=$(mktemp -d "${TMPDIR:-/tmp}/korvante-check-time.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/run" "$work/check"
cp "$root/bench/cases/$case/DATA.DAT" "$root/bench/cases/$case/NODI.DAT" "$work/run/"
cp "$root/bench/cases/$case/DATA.DAT" "$root/bench/cases/$case/NODI.DAT" "$work/check/"
run_ns=0
check_ns=0
for ((i = 0; i < rounds; i++)); do
    start=$(date +%s%N)
    (cd "$work/run" && "$korvante" >/dev/null 2>&1) || true
    middle=$(date +%s%N)
    (cd "$work/check" && "$korvante" --check >/dev/null 2>&1) || true
    end=$(date +%s%N)
    run_ns=$((run_ns + middle - start))
    check_ns=$((check_ns + end - middle))
done
echo "case $case, $rounds interleaved rounds (each with a subshell's start):"
echo "  run     $((run_ns / rounds / 1000)) us"
echo "  --check $((check_ns / rounds / 1000)) us"
if command -v valgrind >/dev/null; then
    instructions() {
        (cd "$1" && valgrind --tool=callgrind --callgrind-out-file="$work/profile" "${@:2}" >/dev/null 2>&1) || true
        callgrind_annotate "$work/profile" 2>/dev/null | awk '/PROGRAM TOTALS/ { gsub(",", "", $1); print $1 }'
    }
    echo "instructions of one:"
    echo "  run     $(instructions "$work/run" "$korvante")"
    echo "  --check $(instructions "$work/check" "$korvante" --check)"
fi
