#!/bin/bash
# korvante --each against the shell loop that users write without it,
#   for d in */; do (cd "$d" && korvante); done
# side by side on the same directories, then how --each grows to 10,000.
# The directories are small data sets mixed as a real archive is: of every
# 25, 20 run (status 0), 3 are rejected (1), 1 has more than 100 points (161)
# and 1 lacks NODI.DAT (29).
#   bench/each.sh [KORVANTE] [ROUNDS]   (default: the bench build; 5 rounds)
# JOBS sets -j (default: none given, so --each takes the machine's cores).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
korvante=${1:+$(realpath "$1")}
rounds=${2:-5}
jobs=${JOBS:-0}
if [ -z "$korvante" ]; then
    cmake --preset bench >/dev/null
    cmake --build --preset bench --target korvante >/dev/null
    korvante=$root/build/bench/bin/korvante
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/korvante-each-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

make_sets() {  # make_sets DIR COUNT
    local dir=$1 count=$2 i kind
    mkdir -p "$dir"
    for ((i = 0; i < count; ++i)); do
        local d
        d=$(printf '%s/set%05d' "$dir" "$i")
        mkdir "$d"
        kind=$((i % 25))
        if ((kind < 20)); then
            printf '0 1\n1 3\n2 9\n3 4\n' >"$d/DATA.DAT"; printf '1.5\n2.5\n' >"$d/NODI.DAT"
        elif ((kind < 23)); then
            printf '0 1\nx 3\n' >"$d/DATA.DAT"; printf '1.5\n' >"$d/NODI.DAT"
        elif ((kind < 24)); then
            seq 0 100 | sed 's/$/ 1/' >"$d/DATA.DAT"; printf '1.5\n' >"$d/NODI.DAT"
        else
            printf '0 1\n' >"$d/DATA.DAT"
        fi
    done
}

clean_outputs() { find "$1" \( -name KORVANTE.LOG -o -name RESULTS.DAT \) -delete; }

# Seconds of one command, from the shell's own clock.
seconds() {
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1 || true
    end=$(date +%s.%N)
    echo "$end - $start" | bc -l
}

shell_loop() { (cd "$1" && for d in */; do (cd "$d" && "$korvante"); done); }
jobs_option=()
((jobs > 0)) && jobs_option=(-j "$jobs")
each() { (cd "$1" && "$korvante" --each "${jobs_option[@]}" */); }

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

echo "korvante --each ${jobs_option[*]:-(the cores)} against the shell loop ($rounds rounds each, interleaved; medians)"
printf '%-8s %12s %12s %8s\n' directories "shell loop" "--each" ratio
for count in 500 2000 10000; do
    sets=$work/sets$count
    make_sets "$sets" "$count"
    loop_times=() each_times=()
    r=$rounds
    ((count == 10000 && r > 1)) && r=1
    for ((k = 0; k < r; ++k)); do
        clean_outputs "$sets"; loop_times+=("$(seconds shell_loop "$sets")")
        clean_outputs "$sets"; each_times+=("$(seconds each "$sets")")
    done
    # The lines --each gives: one per directory, and the summary.
    clean_outputs "$sets"
    lines=$(cd "$sets" && { "$korvante" --each "${jobs_option[@]}" */ 2>/dev/null || true; } | wc -l)
    [ "$lines" -eq "$count" ] || { echo "--each gave $lines lines for $count directories" >&2; exit 1; }
    loop=$(printf '%s\n' "${loop_times[@]}" | median)
    fast=$(printf '%s\n' "${each_times[@]}" | median)
    printf '%-8s %10.3f s %10.3f s %8.3f\n' "$count" "$loop" "$fast" "$(echo "$fast / $loop" | bc -l)"
    rm -rf "$sets"
done
