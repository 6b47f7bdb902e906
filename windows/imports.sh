#!/usr/bin/env bash
# imports.sh OBJDUMP EXE: EXE imports no DLL beyond Windows' own, so it runs
# copied anywhere.
set -euo pipefail
objdump=$1 exe=$2
imports=$("$objdump" -p "$exe" | sed -n 's/^\tDLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)
[ -n "$imports" ] || { echo "no imported DLL found in $exe" >&2; exit 1; }
status=0
for dll in $imports; do
    case "$dll" in
        kernel32.dll | msvcrt.dll | user32.dll | advapi32.dll) echo "$dll" ;;
        *) echo "$exe needs $dll, which Windows does not bring" >&2; status=1 ;;
    esac
done
exit $status
