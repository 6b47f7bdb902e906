#!/bin/bash
# The check's cost against a run's on a case of bench/cases: the median wall
# time of ROUNDS interleaved runs of each (bench_interleave), and, when
# valgrind is there, the instructions of one of each.
#   bench/check_time.sh [CASE] [ROUNDS]   (default: 100x100, 1000; the bench build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
case=${1:-100x100}
rounds=${2:-1000}
cmake --preset bench >/dev/null
cmake --build --preset bench >/dev/null
korvante=$root/build/bench/bin/korvante
interleave=$root/build/bench/bench/bench_interleave
work=$(mktemp -d "${TMPDIR:-/tmp}/korvante-check-time.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/run" "$work/check"
for dir in run check; do cp "$root/bench/cases/$case/DATA.DAT" "$root/bench/cases/$case/NODI.DAT" "$work/$dir/"; done
# The check's verdict on the case is its exit status: what a run of the check ends with.
status=0
(cd "$work/check" && "$korvante" --check >/dev/null 2>&1) || status=$?
echo "case $case: --check ends with $status; $rounds interleaved rounds (median, mean us, runs):"
"$interleave" "$rounds" "$work/run" "$korvante" -a --check -s "$status" "$work/check" "$korvante"
if command -v valgrind >/dev/null; then
    instructions() {
        (cd "$1" && valgrind --tool=callgrind --callgrind-out-file="$work/profile" "${@:2}" >/dev/null 2>&1) || true
        callgrind_annotate "$work/profile" 2>/dev/null | awk '/PROGRAM TOTALS/ { gsub(",", "", $1); print $1 }'
    }
    echo "instructions of one:"
    echo "  run     $(instructions "$work/run" "$korvante")"
    echo "  --check $(instructions "$work/check" "$korvante" --check)"
fi
