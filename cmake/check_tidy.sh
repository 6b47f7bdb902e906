#!/usr/bin/env bash
# Runs the checks of .clang-tidy over the product (frame/, records/, lines/,
# run/, check/, fix/, each/, command_line/, plot/, log/) with the compile
# commands of the tidy preset, every finding an error. One version of the tool decides, since another has other
# checks under the same names; it is installed when missing. The POSIX
# siblings of the platform layer are the ones a Linux configure compiles; a
# second configure brings the in-memory ones.
#
#   bash cmake/check_tidy.sh          the check (TIDY_JOBS at a time, default 6)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
jobs=${TIDY_JOBS:-6}

tool=clang-tidy-14
if ! command -v "$tool" >/dev/null || ! command -v "run-$tool" >/dev/null; then
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$tool" >/dev/null
fi

cmake --preset tidy >/dev/null

# The runner names every command it starts and the tool counts the warnings
# it kept quiet (those of system headers): only the findings are shown.
# The product's sources by their full paths, wherever the checkout lives.
root_pattern=$(printf '%s' "$root" | sed 's/[][\.*^$+?(){}|]/\\&/g')
started=$(date +%s)
status=0
findings=$("run-$tool" -clang-tidy-binary "$tool" -p build/tidy -j "$jobs" -quiet \
    "^$root_pattern/(frame|records|lines|run|check|fix|each|command_line|plot|log)/" 2>&1) || status=$?
# The in-memory siblings, which only a configure for that platform compiles.
cmake --preset tidy -B build/tidy-memory -DKORVANTE_PLATFORM=MEMORY >/dev/null
findings+=$'\n'$("run-$tool" -clang-tidy-binary "$tool" -p build/tidy-memory -j "$jobs" -quiet \
    "^$root_pattern/frame/.*_memory\.cpp$" 2>&1) || status=$?
printf '%s\n' "$findings" | sed 's/\x1b\[[0-9;]*m//g' |
    grep -v -E "^$tool |^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$" || true
echo "clang-tidy over the product: $(($(date +%s) - started)) s, $jobs at a time"
if [ "$status" -ne 0 ]; then
    echo "clang-tidy found the faults above (.clang-tidy lists the checks)" >&2
    exit 1
fi
