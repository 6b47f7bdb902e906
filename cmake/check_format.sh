#!/usr/bin/env bash
# Fails on every C and C++ file of the tree (product, tests, benchmarks,
# fuzzers, the Windows cases) that is not laid out as .clang-format says, and
# names each. One version of the tool decides, since another may lay the same
# file out differently; it is installed when missing.
#
#   bash cmake/check_format.sh        the check
#   clang-format-14 -i FILE...        lays out the files it names
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

tool=clang-format-14
if ! command -v "$tool" >/dev/null; then
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$tool" >/dev/null
fi

# The files of the checkout, new ones not yet added among them; the build
# trees are not the checkout's, and third_party/ keeps its makers' layout.
list_sources() {
    if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        git ls-files -z --cached --others --exclude-standard -- '*.c' '*.cc' '*.cpp' '*.h' '*.hpp' \
            ':!third_party'
    else
        find . \( -path './build*' -o -path ./third_party \) -prune -o -type f \
            \( -name '*.c' -o -name '*.cc' -o -name '*.cpp' -o -name '*.h' -o -name '*.hpp' \) -print0
    fi
}

# A file is laid out when the tool leaves its bytes as they are. A file
# listed but gone from the work tree (deleted, not yet committed) is skipped.
export tool
offending=$(list_sources | xargs -0 -r -n 8 -P 6 sh -c '
    for file in "$@"; do
        [ -f "$file" ] || continue
        "$tool" --style=file "$file" | cmp -s - "$file" || echo "${file#./}"
    done' check_format | sort)

if [ -n "$offending" ]; then
    echo "not laid out as .clang-format says ($tool -i each to fix):" >&2
    echo "$offending" | sed 's/^/  /' >&2
    exit 1
fi
echo "every C and C++ file is laid out as .clang-format says"
