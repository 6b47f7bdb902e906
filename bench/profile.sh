#!/bin/bash
# Where one run's instructions go: the program under callgrind on a case of
# bench/cases, its instruction count split by the steps of a run and by the
# work that runs through all of them. Instructions, not time: the system
# calls' own work (the writes) is the kernel's and is not counted here.
#   bench/profile.sh [CASE] [path/to/korvante]   (default: 100x100, the bench build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
case=${1:-100x100}
korvante=$(realpath "${2:-$root/build/bench/bin/korvante}")
command -v valgrind >/dev/null || { echo "valgrind is needed" >&2; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/korvante-profile.XXXXXX")
trap 'rm -rf "$work"' EXIT
cp "$root/bench/cases/$case/DATA.DAT" "$root/bench/cases/$case/NODI.DAT" "$work/"
(cd "$work" && valgrind --tool=callgrind --callgrind-out-file="$work/profile" "$korvante" >/dev/null 2>&1)
# The program's own fields have renderers of their own (render_log_real, ...);
# the general entry points show only where a call did not go straight to them.
callgrind_annotate --inclusive=yes --threshold=100 "$work/profile" 2>/dev/null |
awk -v case="$case" '
    # Inclusive counts by routine; a routine that does not show (inlined) counts 0.
    /PROGRAM TOTALS/ { gsub(",", "", $1); total = $1; next }
    /\?\?\?:/ {
        count = $1; gsub(",", "", count)
        name = $0; sub(/^[^?]*\?\?\?:/, "", name); sub(/ \[.*$/, "", name); gsub(/\(anonymous namespace\)::/, "", name)
        sub(/\(.*$/, "", name); sub(/^.*::/, "", name)
        if (!(name in inclusive) || count > inclusive[name]) inclusive[name] = count
    }
    function row(label, n) { printf "  %-52s %10d %6.1f%%\n", label, n, 100 * n / total }
    END {
        printf "Instructions of one run, case %s: %d\n\n", case, total
        print "By step:"
        row("before main (C library start-up, relocation)", total - inclusive["main"])
        row("reading DATA.DAT and NODI.DAT", inclusive["read_points"])
        row("evaluate_all", inclusive["evaluate_all"])
        row("the run log", inclusive["INTERPOLAZIONE"] - inclusive["evaluate_all"])
        # The results file is what the main program does beyond reading and the pass.
        row("RESULTS.DAT", inclusive["KORVANTE_MAIN"] - inclusive["read_points"] - inclusive["INTERPOLAZIONE"])
        print "Through all steps:"
        row("number rendering (render_*)", inclusive["render_log_real"] + inclusive["render_free_format_real"] + inclusive["render_three_digits"] + inclusive["render_fraction_exponent"] + inclusive["render_general"] + inclusive["render_integer"])
        # The usual token is converted inline in the reader'"'"'s loop: it counts
        # under the reading only; this row is the conversion outside it.
        row("number conversion (text_to_single, exponent tokens)", inclusive["text_to_single"] + inclusive["quick_text_to_single"] + inclusive["quick_with_exponent"])
        row("the start and end of each statement (frame)", inclusive["begin_statement"] + inclusive["end_statement"])
        row("handing records to the unit (put_record, put_final_...)", inclusive["put_record"] + inclusive["put_final_record"])
    }'
