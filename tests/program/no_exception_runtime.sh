#!/usr/bin/env bash
# no_exception_runtime.sh NM IMAGE: the program's image holds none of the C++
# exception run-time. The program compiles without exceptions and calls
# nothing that throws, so a run maps and relocates none of that code.
set -euo pipefail
nm=$1 image=$2
symbols=$("$nm" "$image")
[ -n "$symbols" ] || { echo "no symbols found in $image" >&2; exit 1; }
found=$(grep -E '__cxa_throw|__cxa_allocate_exception|__gxx_personality' <<<"$symbols" || true)
if [ -n "$found" ]; then
    echo "$image holds the C++ exception run-time (link with -Wl,--trace-symbol=__cxa_throw to see what pulls it in):" >&2
    echo "$found" >&2
    exit 1
fi
