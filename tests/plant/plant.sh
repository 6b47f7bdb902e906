#!/usr/bin/env bash
# Plants faults, one at a time, in a copy of this checkout and says which
# test catches each: a test that no fault makes fail holds nothing.
#
#   bash tests/plant/plant.sh [-j N] [-n 1,4,7] [-t SECONDS] [FAULTS]
#
# FAULTS (default tests/plant/faults.txt) holds one fault a line, five
# fields separated by tabs; '#' lines and blank lines are skipped:
#
#   FILE  MATCH  REPLACEMENT  [FILTER]  WHAT
#
# MATCH is a piece of FILE's text (not a pattern) that must occur exactly
# once in it; the fault puts REPLACEMENT in its place. In both, \t and \n
# stand for a tab and a line end. FILTER, when given, is the ctest -R
# expression the fault's suite is cut to; WHAT says what the fault breaks.
#
# The copy is made once, of the tracked and untracked files as they are now
# (uncommitted changes included), under TMPDIR; the release preset is built
# there once, and each fault is applied, rebuilt incrementally, tested and
# taken back. The copy goes on exit, Ctrl-C included. The tree this runs
# from is only read. Not part of CI.
set -euo pipefail

jobs=$(nproc 2>/dev/null || echo 2)
only=""
timeout=300
while getopts "j:n:t:" option; do
    case $option in
    j) jobs=$OPTARG ;;
    n) only=",$OPTARG," ;;
    t) timeout=$OPTARG ;;
    *)
        echo "usage: $0 [-j N] [-n 1,4,7] [-t SECONDS] [FAULTS]" >&2
        exit 2
        ;;
    esac
done
shift $((OPTIND - 1))

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(git -C "$here" rev-parse --show-toplevel)
faults=$(realpath "${1:-$here/faults.txt}")
[[ -r $faults ]] || {
    echo "plant.sh: cannot read $faults" >&2
    exit 2
}

scratch=$(mktemp -d "${TMPDIR:-/tmp}/korvante-plant.XXXXXX")
cleanup() { rm -rf "$scratch"; }
trap cleanup EXIT
trap 'echo "plant.sh: stopped" >&2; exit 130' INT TERM HUP

tree=$scratch/tree
mkdir -p "$tree"
# The files git knows of or would add, as they stand; a file deleted but not
# yet committed is skipped.
(cd "$root" && git ls-files -z --cached --others --exclude-standard |
    tar --null -T - --ignore-failed-read -cf - 2>/dev/null) | tar -xf - -C "$tree"

log=$scratch/log
say() { printf '%s\n' "$*"; }

build() { cmake --build --preset release -j "$jobs" >"$log" 2>&1; }

# Runs the suite (or the part FILTER names); the names of the tests that
# failed go to $scratch/failed, one a line.
run_suite() {
    local filter=$1
    local -a cut=()
    [[ -n $filter ]] && cut=(-R "$filter")
    local status=0
    ctest --preset release -j "$jobs" --timeout "$timeout" --output-on-failure "${cut[@]}" >"$log" 2>&1 || status=$?
    sed -n '/The following tests FAILED:/,$p' "$log" |
        sed -n 's/^[[:space:]]*[0-9][0-9]* - \(.*\) ([^)]*)$/\1/p' >"$scratch/all_failed"
    if [[ $status -ne 0 && ! -s $scratch/all_failed ]]; then
        echo "(ctest failed without naming a test)" >"$scratch/all_failed"
    fi
    if [[ -f $scratch/unplanted ]]; then
        grep -v -x -F -f "$scratch/unplanted" "$scratch/all_failed" >"$scratch/failed" || true
    else
        cp "$scratch/all_failed" "$scratch/failed"
    fi
    [[ ! -s $scratch/failed ]]
}

cd "$tree"
say "plant.sh: building the release preset in $tree"
if ! cmake --preset release >"$log" 2>&1 || ! build; then
    tail -n 30 "$log" >&2
    echo "plant.sh: the unplanted tree does not build" >&2
    exit 1
fi
say "plant.sh: the suite on the unplanted tree"
# A test that fails without a fault tells nothing of one: it is named, kept
# in the log, and left out of what catches a fault.
: >"$scratch/unplanted"
if ! run_suite ""; then
    cp "$scratch/failed" "$scratch/unplanted"
    cp "$log" "$scratch/unplanted.log"
    sed 's/^/plant.sh: fails without a fault, not counted: /' "$scratch/unplanted" >&2
    grep -E -B2 -A12 ': Failure$|^\[  FAILED  \]' "$scratch/unplanted.log" | head -n 60 >&2 || true
fi

unescape() {
    local text=$1
    text=${text//\\t/$'\t'}
    text=${text//\\n/$'\n'}
    printf '%s' "$text"
}

number=0
planted=0
caught=0
unbuilt=0
missed_list=""
# The list is read on its own descriptor: the builds and the tests get
# /dev/null, since one that reads its standard input would eat the list.
while IFS= read -r line <&3 || [[ -n $line ]]; do
    [[ -z ${line//[[:space:]]/} || $line == \#* ]] && continue
    number=$((number + 1))
    [[ -n $only && $only != *",$number,"* ]] && continue
    # Split by hand: read with IFS would run adjacent tabs together, and a
    # replacement or a filter may be empty.
    fields=()
    rest=$line
    while [[ $rest == *$'\t'* ]]; do
        fields+=("${rest%%$'\t'*}")
        rest=${rest#*$'\t'}
    done
    fields+=("$rest")
    if [[ ${#fields[@]} -ne 5 ]]; then
        say "BAD     #$number: ${#fields[@]} fields, not 5: $line"
        continue
    fi
    file=${fields[0]} match=${fields[1]} replacement=${fields[2]} filter=${fields[3]} what=${fields[4]}
    match=$(unescape "$match")
    replacement=$(unescape "$replacement")
    label="#$number $file: ${what:-?}"
    if [[ ! -f $file ]]; then
        say "BAD     $label: no such file"
        continue
    fi
    occurrences=$(MATCH=$match perl -0777 -ne '$n = () = /\Q$ENV{MATCH}\E/g; print $n' "$file")
    if [[ $occurrences -ne 1 ]]; then
        say "BAD     $label: the match occurs $occurrences times, not once"
        continue
    fi
    cp "$file" "$scratch/original"
    MATCH=$match REPLACEMENT=$replacement perl -0777 -pi -e 's/\Q$ENV{MATCH}\E/$ENV{REPLACEMENT}/' "$file"
    if ! build; then
        say "UNBUILT $label: the planted tree does not build (not counted)"
        unbuilt=$((unbuilt + 1))
    else
        planted=$((planted + 1))
        if run_suite "$filter"; then
            say "MISSED  $label"
            missed_list+="  #$number $file: $what"$'\n'
        else
            caught=$((caught + 1))
            names=$(paste -sd, - <"$scratch/failed" | sed "s/,/, /g")
            say "CAUGHT  $label: by $names"
        fi
    fi
    # A plain copy back gives the file a new time, so the next build sees it.
    cp "$scratch/original" "$file"
done 3<"$faults" </dev/null

say ""
[[ -n $missed_list ]] && printf 'missed:\n%s' "$missed_list"
[[ $unbuilt -gt 0 ]] && say "$unbuilt planted faults did not build"
say "$caught of $planted caught"
[[ $caught -eq $planted ]]
