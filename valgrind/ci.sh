#!/usr/bin/env bash
# Runs a handful of end-to-end cases of the release build under valgrind:
# a good run, the read-error stop, the bounds fault, a missing input, a full
# device, a refused write part-way through the log, a buffered run. Each must
# end with its own exit status and a clean error summary (no invalid access,
# no use of uninitialised memory, no leak valgrind counts as an error).
#
#   bash valgrind/ci.sh        builds build/valgrind first
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
command -v valgrind >/dev/null || { apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq valgrind >/dev/null; }
# A build of its own (the valgrind preset), linked against the shared
# run-times: valgrind cannot follow a fully static image's start-up and
# reports its own false alarms there.
build=$root/build/valgrind
korvante=$build/bin/korvante
(cd "$root" && cmake --preset valgrind >/dev/null && cmake --build --preset valgrind >/dev/null)

work=$(mktemp -d "${TMPDIR:-/tmp}/korvante-valgrind-XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0

# case NAME EXPECTED-STATUS SETUP (run in a fresh directory before the program)
case_run() {
    local name=$1 expected=$2 setup=$3
    local dir=$work/$name
    mkdir -p "$dir"
    (cd "$dir" && eval "$setup")
    local status=0
    # valgrind reports through a pipe: a file-size limit of the case must not cut its report.
    mkfifo "$work/$name.report"
    cat "$work/$name.report" >"$dir/valgrind.txt" &
    local reader=$!
    (cd "$dir" && eval "${PRELUDE:-true}" && exec valgrind --error-exitcode=1 --leak-check=full \
        --errors-for-leak-kinds=definite --log-file="$work/$name.report" "$korvante") \
        >"$dir/stdout.txt" 2>"$dir/stderr.txt" || status=$?
    wait "$reader"
    # Exit status 1 is also the read-error stop: the summary tells them apart.
    if [[ $status != "$expected" ]] || ! grep -q "ERROR SUMMARY: 0 errors" "$dir/valgrind.txt"; then
        echo "FAIL $name: status $status, expected $expected"
        grep -E "ERROR SUMMARY|Invalid|uninitialised|definitely" "$dir/valgrind.txt" | head -20 || true
        failures=$((failures + 1))
    else
        echo "ok   $name (status $status)"
    fi
}

inputs='printf "0 1\n1 3\n2 9\n" > DATA.DAT; printf "1.5\n2\n" > NODI.DAT'
case_run good 0 "$inputs"
case_run read_error 1 'printf "0 1\n1 3\n\n" > DATA.DAT; printf "1\n" > NODI.DAT'
case_run bounds 161 'for i in $(seq 1 101); do echo "$i 1"; done > DATA.DAT; printf "1\n" > NODI.DAT'
case_run missing_data 29 'true'
case_run results_on_full_device 38 "$inputs; ln -s /dev/full RESULTS.DAT"
PRELUDE='trap "" XFSZ; ulimit -f 1' case_run log_refused_part_way 38 "$inputs; cp $work/good/KORVANTE.LOG ."
PRELUDE='export FORT_BUFFERED=TRUE' case_run buffered 0 "$inputs"

if ((failures)); then
    echo "$failures valgrind case(s) failed"
    exit 1
fi
echo "all valgrind cases clean"
