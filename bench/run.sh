#!/bin/bash
# Builds the benchmarks in Release (-O2) and prints the table of targets:
# each figure next to its peer's, measured in the same run.
#   bench/run.sh [ROUNDS]   (ROUNDS of the end-to-end interleaving, default 2000)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
rounds=${1:-2000}
cd "$root"
# The program as users get it: linked fully static (the default, stated here
# so that an older build directory cannot keep another choice).
cmake --preset bench -DKORVANTE_LINK=static >/dev/null
cmake --build --preset bench >/dev/null
bin=$root/build/bench/bench
korvante=$root/build/bench/program/korvante
# The same program with only the C++ and compiler run-times linked in, for
# comparison.
cmake -S "$root" -B "$root/build/bench-runtime" -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" -DKORVANTE_TESTS=OFF -DKORVANTE_LINK=runtime >/dev/null
cmake --build "$root/build/bench-runtime" -j4 --target korvante >/dev/null
korvante_runtime=$root/build/bench-runtime/program/korvante
work=$(mktemp -d /tmp/korvante-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT

# Component benchmarks: medians of five repetitions, nanoseconds per call.
run_gbench() {
    "$1" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
         --benchmark_min_time=0.2 --benchmark_format=csv 2>/dev/null |
    awk -F, 'NR > 1 && $1 ~ /_median"$/ {
                 name = $1; gsub(/"/, "", name); sub(/_median$/, "", name)
                 t = $4; if ($5 == "us") t *= 1e3; else if ($5 == "ms") t *= 1e6
                 print name, t, ($6 == "" ? 0 : $6) }
             NR > 1 && $9 == "true" { print "ERROR", $1, $10 > "/dev/stderr"; bad = 1 }
             END { exit bad }'
}
run_gbench "$bin/bench_interpolation" >"$work/components"
run_gbench "$bin/bench_records" >>"$work/components"
if [ -x "$bin/bench_reader" ]; then run_gbench "$bin/bench_reader" >>"$work/components"; fi

# End to end: the worked example, 100 points by 100 abscissae (points 0.04
# apart, so that every product stays within single precision), and the floor.
mkdir -p "$work/worked" "$work/full" "$work/floor"
printf '0 1\n1 3\n2 9\n' >"$work/worked/DATA.DAT"
printf '1.5\n' >"$work/worked/NODI.DAT"
cp "$work/worked/DATA.DAT" "$work/worked/NODI.DAT" "$work/floor/"
awk 'BEGIN { for (i = 0; i < 100; i++) printf "%.6f %.6f\n", -2 + 0.04 * i, sin(i / 7.0) }' \
    >"$work/full/DATA.DAT"
awk 'BEGIN { for (i = 0; i < 100; i++) printf "%.6f\n", -1.99 + 0.0397 * i }' \
    >"$work/full/NODI.DAT"
# For comparison only: the same program with its output units buffered
# (FORT_BUFFERED=1), which the program does not do by default because every
# completed record must reach its file at once.
mkdir -p "$work/worked-buffered" "$work/full-buffered"
cp "$work/worked/DATA.DAT" "$work/worked/NODI.DAT" "$work/worked-buffered/"
cp "$work/full/DATA.DAT" "$work/full/NODI.DAT" "$work/full-buffered/"
"$bin/bench_interleave" "$rounds" \
    "$work/worked" "$korvante" "$work/full" "$korvante" "$work/floor" "$bin/bench_floor" \
    "$work/worked" "$korvante_runtime" "$work/full" "$korvante_runtime" \
    -e FORT_BUFFERED=1 "$work/worked-buffered" "$korvante" \
    -e FORT_BUFFERED=1 "$work/full-buffered" "$korvante" \
    >"$work/e2e"

awk -v machine="$(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //')" '
    FILENAME ~ /components$/ { ns[$1] = $2; bps[$1] = $3; next }
    { median[FNR] = $3 }
    function row(target, a, peer, b, goal) {
        printf "%-50s %9.1f  %-30s %9.1f %7.2f  %s\n", target, a, peer, b, a / b, goal
    }
    END {
        printf "Machine: %s\n\n", machine
        printf "%-50s %9s  %-30s %9s %7s  %s\n", "target: figure", "figure", "peer", "peer", "ratio", "goal"
        ref = ns["BM_ReferenceLoop"]
        row("1. reference loop 100x100 (us) / evaluate_all sse2", ref / 1e3, "evaluate_all path sse2 (us)", ns["BM_EvaluateAll/path:1"] / 1e3, ">= 10")
        row("1. reference loop 100x100 (us) / evaluate_all avx", ref / 1e3, "evaluate_all path avx (us)", ns["BM_EvaluateAll/path:2"] / 1e3, ">= 10")
        row("1. reference loop 100x100 (us) / evaluate_all scalar", ref / 1e3, "evaluate_all scalar (us)", ns["BM_EvaluateAll/path:0"] / 1e3, "(portable)")
        row("2. run 100x100 (us, median)", median[2], "worked example (us)", median[1], "<= 1.3")
        row("2. worked example (us, median)", median[1], "floor program (us)", median[3], "<= 1.15")
        row("   run-times linked in: run 100x100 (us)", median[5], "worked example (us)", median[4], "(compare)")
        row("   run-times linked in: worked example (us)", median[4], "floor program (us)", median[3], "(compare)")
        row("   units buffered: run 100x100 (us)", median[7], "worked example (us)", median[6], "(compare)")
        row("   units buffered: worked example (us)", median[6], "floor program (us)", median[3], "(compare)")
        row("3. render_general (ns)", ns["BM_RenderGeneral"], "to_chars scientific 7 (ns)", ns["BM_ToCharsScientific7"], "<= 1")
        row("3. snprintf %.7e (ns) / render_general", ns["BM_Snprintf7e"], "render_general (ns)", ns["BM_RenderGeneral"], ">= 3")
        row("3. render_fraction_exponent (ns)", ns["BM_RenderFractionExponent"], "to_chars scientific 7 (ns)", ns["BM_ToCharsScientific7"], "<= 1")
        row("3. snprintf %.7e (ns) / render_fraction_exp.", ns["BM_Snprintf7e"], "render_fraction_exponent (ns)", ns["BM_RenderFractionExponent"], ">= 3")
        row("3. text_to_single (ns)", ns["BM_TextToSingle"], "from_chars<float> (ns)", ns["BM_FromCharsFloat"], "<= 1")
        row("3. strtof (ns) / text_to_single", ns["BM_Strtof"], "text_to_single (ns)", ns["BM_TextToSingle"], ">= 3")
        if ("BM_ReaderLongRecord" in ns) {
            row("3. read statement, 16 MiB record (GB/s)", bps["BM_ReaderLongRecord"] / 1e9, "goal (GB/s)", 1, ">= 1")
            row("3. record splitter, 16 MiB in memory (GB/s)", bps["BM_RecordSplitterLongRecord"] / 1e9, "goal (GB/s)", 1, ">= 1")
        }
    }' "$work/components" "$work/e2e"
