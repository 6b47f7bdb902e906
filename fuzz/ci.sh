#!/usr/bin/env bash
# Builds the fuzzers with clang and libFuzzer and runs each for a bounded
# time on its seed corpus (about a minute in all). Installs what a fresh
# machine lacks. A finding ends the script with a nonzero status and leaves
# the reproducer in build/fuzz/findings/.
#
#   bash fuzz/ci.sh                 the bounded run (FUZZ_SECONDS per fuzzer, default 15)
#   FUZZ_SECONDS=3600 bash fuzz/ci.sh   an hour each
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${FUZZ_SECONDS:-15}

need=()
command -v clang++ >/dev/null || need+=(clang)
ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1 || need+=(libclang-rt-14-dev)
command -v cmake >/dev/null || need+=(cmake)
if ((${#need[@]})); then
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}" >/dev/null
fi

cd "$root"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
build=$root/build/fuzz

mkdir -p "$build/findings"
status=0
for fuzzer in reader_fuzzer text_to_single_fuzzer render_fuzzer run_fuzzer; do
    corpus=$build/corpus/${fuzzer%_fuzzer}
    mkdir -p "$corpus"
    extra=()
    # The reader's findings live in long records: start at full length.
    [[ $fuzzer == reader_fuzzer ]] && extra=(-len_control=0 -max_len=2048)
    echo "== $fuzzer (${seconds}s)"
    # The seeds are read, never written: new inputs go to the build's corpus.
    if ! "$build/$fuzzer" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 \
            -print_final_stats=1 "${extra[@]}" -artifact_prefix="$build/findings/$fuzzer-" \
            "$corpus" "$root/fuzz/corpus/${fuzzer%_fuzzer}" >"$build/$fuzzer.log" 2>&1; then
        status=1
        tail -n 40 "$build/$fuzzer.log"
    fi
    # The figures: executions, coverage and memory of the run.
    grep -E "DONE|stat::number_of_executed_units|stat::peak_rss_mb" "$build/$fuzzer.log" || true
done
exit $status
