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
korvante=$root/build/bench/bin/korvante
# The same program with only the C++ and compiler run-times linked in, for
# comparison.
cmake -S "$root" -B "$root/build/bench-runtime" -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" -DKORVANTE_TESTS=OFF -DKORVANTE_LINK=runtime >/dev/null
cmake --build "$root/build/bench-runtime" -j4 --target korvante >/dev/null
korvante_runtime=$root/build/bench-runtime/bin/korvante
work=$(mktemp -d "${TMPDIR:-/tmp}/korvante-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Every program the whole runs measure is copied first, so that all of them
# start from files written the same way: how a file was written changes what
# its start costs. Measured here, a copy made by cp starts 50-65 us faster
# than the same bytes as the linker left them (the record floor and the
# program alike), more than the margins the goals leave.
mkdir "$work/programs"
measured() { cp "$1" "$work/programs/$2" && echo "$work/programs/$2"; }
korvante=$(measured "$korvante" korvante)
korvante_runtime=$(measured "$korvante_runtime" korvante-runtime)
floor_worked=$(measured "$bin/bench_record_floor_worked" record-floor-worked)
floor_full=$(measured "$bin/bench_record_floor_100x100" record-floor-100x100)
call_floor_worked=$(measured "$bin/bench_call_floor_worked" call-floor-worked)
call_floor_full=$(measured "$bin/bench_call_floor_100x100" call-floor-100x100)
older_floor=$(measured "$bin/bench_floor" older-floor)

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

# End to end, on the two cases of bench/cases: the worked example and 100
# points by 100 abscissae (points 0.04 apart, so that every product stays
# within single precision). Each program runs in a directory of its own. The
# record floor of each case does that case's file work and nothing else; the
# older floor also resolves the directory, positions and inspects the log and
# cuts the files, as the frame does.
cases=$root/bench/cases
for dir in worked worked-floor worked-old-floor worked-runtime worked-buffered worked-call-floor; do
    mkdir -p "$work/$dir" && cp "$cases/worked/DATA.DAT" "$cases/worked/NODI.DAT" "$work/$dir/"
done
for dir in full full-floor full-runtime full-buffered full-call-floor; do
    mkdir -p "$work/$dir" && cp "$cases/100x100/DATA.DAT" "$cases/100x100/NODI.DAT" "$work/$dir/"
done
# For comparison only: the same program with its output units buffered
# (FORT_BUFFERED=1), which the program does not do by default because every
# completed record must reach its file at once.
"$bin/bench_interleave" "$rounds" \
    "$work/worked" "$korvante" "$work/worked-floor" "$floor_worked" \
    "$work/full" "$korvante" "$work/full-floor" "$floor_full" \
    "$work/worked-old-floor" "$older_floor" \
    "$work/worked-runtime" "$korvante_runtime" "$work/full-runtime" "$korvante_runtime" \
    -e FORT_BUFFERED=1 "$work/worked-buffered" "$korvante" \
    -e FORT_BUFFERED=1 "$work/full-buffered" "$korvante" \
    "$work/worked-call-floor" "$call_floor_worked" "$work/full-call-floor" "$call_floor_full" \
    >"$work/e2e"
# A floor that wrote other bytes than the program would measure other work.
for pair in worked:worked-floor full:full-floor worked:worked-call-floor full:full-call-floor; do
    for file in KORVANTE.LOG RESULTS.DAT; do
        cmp -s "$work/${pair%%:*}/$file" "$work/${pair##*:}/$file" ||
            { echo "the floor's $file differs from the program's (${pair##*:})" >&2; exit 1; }
    done
done

awk -v machine="$(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //')" '
    FILENAME ~ /components$/ { ns[$1] = $2; bps[$1] = $3; next }
    { median[FNR] = $3 }
    function row(target, a, peer, b, goal) {
        printf "%-50s %9.1f  %-30s %9.1f %7.2f  %s\n", target, a, peer, b, a / b, goal
    }
    END {
        printf "Machine: %s\n\n", machine
        printf "%-50s %9s  %-30s %9s %7s  %s\n", "figure", "", "peer", "", "ratio", "goal"
        ref = ns["BM_ReferenceLoop"]
        row("reference loop 100x100 (us) / evaluate_all sse2", ref / 1e3, "evaluate_all path sse2 (us)", ns["BM_EvaluateAll/path:1"] / 1e3, ">= 10")
        row("reference loop 100x100 (us) / evaluate_all avx", ref / 1e3, "evaluate_all path avx (us)", ns["BM_EvaluateAll/path:2"] / 1e3, ">= 10")
        row("reference loop 100x100 (us) / evaluate_all scalar", ref / 1e3, "evaluate_all scalar (us)", ns["BM_EvaluateAll/path:0"] / 1e3, "(portable)")
        normal = ns["BM_ReferenceLoopNormalRange"]
        row("   normal range: reference loop / avx", normal / 1e3, "evaluate_all path avx (us)", ns["BM_EvaluateAllNormalRange/path:2"] / 1e3, ">= 10")
        row("   normal range: reference loop / sse2", normal / 1e3, "evaluate_all path sse2 (us)", ns["BM_EvaluateAllNormalRange/path:1"] / 1e3, ">= 10")
        row("worked example (us, median)", median[1], "record floor, worked (us)", median[2], "<= 1.10")
        row("run 100x100 (us, median)", median[3], "record floor, 100x100 (us)", median[4], "<= 1.15")
        row("   older floor: worked example (us)", median[5], "record floor, worked (us)", median[2], "(compare)")
        row("   run-times linked in: worked example (us)", median[6], "record floor, worked (us)", median[2], "(compare)")
        row("   run-times linked in: run 100x100 (us)", median[7], "record floor, 100x100 (us)", median[4], "(compare)")
        row("   units buffered: worked example (us)", median[8], "record floor, worked (us)", median[2], "(compare)")
        row("   units buffered: run 100x100 (us)", median[9], "record floor, 100x100 (us)", median[4], "(compare)")
        row("   system-call floor, worked (us)", median[10], "record floor, worked (us)", median[2], "(compare)")
        row("   system-call floor, 100x100 (us)", median[11], "record floor, 100x100 (us)", median[4], "(compare)")
        row("   worked example (us)", median[1], "system-call floor, worked (us)", median[10], "(compare)")
        row("   run 100x100 (us)", median[3], "system-call floor, 100x100 (us)", median[11], "(compare)")
        row("render_general (ns)", ns["BM_RenderGeneral"], "to_chars scientific 7 (ns)", ns["BM_ToCharsScientific7"], "<= 1")
        row("snprintf %.7e (ns) / render_general", ns["BM_Snprintf7e"], "render_general (ns)", ns["BM_RenderGeneral"], ">= 3")
        row("render_fraction_exponent (ns)", ns["BM_RenderFractionExponent"], "to_chars scientific 7 (ns)", ns["BM_ToCharsScientific7"], "<= 1")
        row("snprintf %.7e (ns) / render_fraction_exp.", ns["BM_Snprintf7e"], "render_fraction_exponent (ns)", ns["BM_RenderFractionExponent"], ">= 3")
        row("text_to_single (ns)", ns["BM_TextToSingle"], "from_chars<float> (ns)", ns["BM_FromCharsFloat"], "<= 1")
        row("strtof (ns) / text_to_single", ns["BM_Strtof"], "text_to_single (ns)", ns["BM_TextToSingle"], ">= 3")
        if ("BM_ReaderLongRecord" in ns) {
            row("read statement, 16 MiB record (GB/s)", bps["BM_ReaderLongRecord"] / 1e9, "goal (GB/s)", 1, ">= 1")
            row("record splitter, 16 MiB in memory (GB/s)", bps["BM_RecordSplitterLongRecord"] / 1e9, "goal (GB/s)", 1, ">= 1")
        }
    }' "$work/components" "$work/e2e"
