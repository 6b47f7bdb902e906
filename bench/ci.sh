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
for program in "$bin"/bench_interpolation "$bin"/bench_records "$bin"/bench_reader; do
    [ -x "$program" ] || { echo "missing benchmark $program" >&2; exit 1; }
    echo "== $(basename "$program")"
    "$program" --benchmark_min_time=0.001 --benchmark_format=csv 2>/dev/null |
        awk -F, 'NR > 1 { gsub(/"/, "", $1); print "  " $1 }
                 NR > 1 && $9 == "true" { print "  FAILED: " $10; bad = 1 }
                 END { exit bad }'
done

work=$(mktemp -d /tmp/korvante-bench-ci.XXXXXX)
trap 'rm -rf "$work"' EXIT
printf '0 1\n1 3\n2 9\n' >"$work/DATA.DAT"
printf '1.5\n' >"$work/NODI.DAT"
echo "== bench_interleave with bench_floor and korvante"
"$bin/bench_interleave" 1 "$work" "$bin/bench_floor" "$work" "$root/build/bench/program/korvante"
