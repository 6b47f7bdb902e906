#!/usr/bin/env bash
# layer_rule_test.sh SOURCE_DIR: cmake/check_layers.sh refuses each include
# that runs up a layer and takes each that keeps to them, on a scratch tree
# of one file a case; the rule's script is copied there, since it reads the
# tree it sits in.
set -euo pipefail
source_dir=$1

scratch=$(mktemp -d "${TMPDIR:-/tmp}/korvante-layers.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/cmake"
cp "$source_dir/cmake/check_layers.sh" "$scratch/cmake/"
folders=(frame records lines program check fix each command_line plot log web)

failures=0
# FOLDER INCLUDE VERDICT: what a file of FOLDER includes, and whether the rule takes it.
expect() {
    local folder=$1 include=$2 verdict=$3
    for f in "${folders[@]}"; do
        rm -rf "${scratch:?}/$f"
        mkdir "$scratch/$f"
    done
    printf '#include "%s"\n' "$include" >"$scratch/$folder/a.cpp"
    local status=0
    bash "$scratch/cmake/check_layers.sh" >"$scratch/out" 2>&1 || status=$?
    if [[ $verdict == taken && $status -ne 0 ]] ||
        [[ $verdict == refused && ($status -eq 0 || $(cat "$scratch/out") != "$folder/a.cpp:1: error: "*) ]]; then
        echo "$folder/ including $include: wanted $verdict, got status $status:" >&2
        cat "$scratch/out" >&2
        failures=$((failures + 1))
    fi
}

expect frame frame/unit.h taken
expect frame records/render.h refused
expect program lines/text_buffer.h taken
expect program check/check_mode.h refused
expect fix check/check_mode.h taken
expect check fix/fix_mode.h refused
expect command_line each/each_mode.h taken
expect plot check/check_accuracy.h taken
expect plot fix/fix_mode.h refused
expect plot each/each_mode.h refused
expect plot log/log_table.h refused
expect log program/korvante.h taken
expect log check/check_mode.h refused
expect log plot/plot_svg.h refused
expect web plot/plot_tool.h taken
expect web log/log_table.h refused
expect plot tests/support/files.h refused
expect records layouts.h refused # an include must name its folder

if [[ $failures -ne 0 ]]; then
    echo "$failures cases of the layer rule went wrong" >&2
    exit 1
fi
echo "the layer rule refuses every include that runs up and takes the rest"
