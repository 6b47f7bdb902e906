#!/bin/bash
# CI: builds the benchmarks so that they cannot rot and runs each once,
# briefly. Times are not judged; a benchmark whose own output check fails
# (or that cannot run) fails the step.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
cmake --preset bench >/dev/null
cmake --build --preset bench
bin=$root/build/bench/bench
for program in "$bin"/bench_interpolation "$bin"/bench_records "$bin"/bench_reader "$bin"/bench_fix; do
    [ -x "$program" ] || { echo "missing benchmark $program" >&2; exit 1; }
    echo "== $(basename "$program")"
    "$program" --benchmark_min_time=0.001 --benchmark_format=csv 2>/dev/null |
        awk -F, 'NR > 1 { gsub(/"/, "", $1); print "  " $1 }
                 NR > 1 && $9 == "true" { print "  FAILED: " $10; bad = 1 }
                 END { exit bad }'
done

work=$(mktemp -d "${TMPDIR:-/tmp}/korvante-bench-ci.XXXXXX")
trap 'rm -rf "$work"' EXIT
# Each floor once beside the program on its case: a floor must leave the
# program's own bytes, or it would measure other work.
for case in worked 100x100; do
    for dir in "$case" "$case-floor" "$case-call-floor"; do
        mkdir -p "$work/$dir"
        cp "$root/bench/cases/$case/DATA.DAT" "$root/bench/cases/$case/NODI.DAT" "$work/$dir/"
    done
    echo "== bench_interleave: korvante and its floors, $case"
    "$bin/bench_interleave" 1 "$work/$case" "$root/build/bench/bin/korvante" \
        "$work/$case-floor" "$bin/bench_record_floor_$case" \
        "$work/$case-call-floor" "$bin/bench_call_floor_$case"
    for floor in "$case-floor" "$case-call-floor"; do
        cmp "$work/$case/KORVANTE.LOG" "$work/$floor/KORVANTE.LOG"
        cmp "$work/$case/RESULTS.DAT" "$work/$floor/RESULTS.DAT"
    done
done
mkdir -p "$work/old-floor"
cp "$root/bench/cases/worked/DATA.DAT" "$root/bench/cases/worked/NODI.DAT" "$work/old-floor/"
echo "== bench_interleave: the older floor"
"$bin/bench_interleave" 1 "$work/old-floor" "$bin/bench_floor"
echo "== bench/fix.sh: korvante --fix of two 10 MB exports, one repaired, one refused"
bash "$root/bench/fix.sh" "$root/build/bench/bin/korvante" 10 1
# The check where every result takes the exact path: its verdict first (all
# 100 results judged, none with a correct digit), then its time once.
mkdir -p "$work/exact-worst"
cp "$root/bench/cases/exact-worst/DATA.DAT" "$root/bench/cases/exact-worst/NODI.DAT" "$work/exact-worst/"
status=0
(cd "$work/exact-worst" && "$root/build/bench/bin/korvante" --check >"$work/exact-worst.out" 2>/dev/null) || status=$?
[ "$status" -eq 3 ] && grep -q '^RESULTS.DAT: 100 results; correct digits 0: 100$' "$work/exact-worst.out" ||
    { echo "the check's verdict on exact-worst changed (status $status):" >&2; cat "$work/exact-worst.out" >&2; exit 1; }
echo "== bench_interleave: korvante --check, every result exact"
"$bin/bench_interleave" 1 -a --check -s 3 "$work/exact-worst" "$root/build/bench/bin/korvante"
