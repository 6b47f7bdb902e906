#!/bin/bash
# What a run does before and around the main program: static constructors,
# iostream and locale code linked in, allocations before main, and the system
# calls of the worked example. Reads an existing build:
#   bench/startup_audit.sh [path/to/korvante]   (default: the bench build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
korvante=$(realpath "${1:-$root/build/bench/bin/korvante}")
work=$(mktemp -d "${TMPDIR:-/tmp}/korvante-audit.XXXXXX")
trap 'rm -rf "$work"' EXIT
printf '0 1\n1 3\n2 9\n' >"$work/DATA.DAT"
printf '1.5\n' >"$work/NODI.DAT"

echo "== static constructors (.init_array, resolved to symbols)"
# Each entry is either a plain pointer (static link) or a relative relocation.
init=$(readelf -S -W "$korvante" | awk '$2 == ".init_array" { print $4, $6 }')
read -r address size <<<"$init"
lo=$((16#$address)); hi=$((16#$address + 16#$size))
{
    readelf -r -W "$korvante" | while read -r offset _ type target _; do
        [ "$type" = R_X86_64_RELATIVE ] || continue
        o=$((16#$offset))
        if [ "$o" -ge "$lo" ] && [ "$o" -lt "$hi" ]; then echo "$target"; fi
    done
    if readelf -h "$korvante" | grep -q 'Type:.*EXEC'; then
        # Static image at a fixed address: the entries are the addresses themselves.
        objdump -s -j .init_array "$korvante" | awk 'NR > 4 { print $2 $3; print $4 $5 }' |
            sed 's/\(..\)\(..\)\(..\)\(..\)\(..\)\(..\)\(..\)\(..\)/\8\7\6\5\4\3\2\1/'
    fi
} | while read -r target; do
    [[ $target =~ ^[0-9a-fA-F]+$ ]] || continue  # objdump's text column, a short line
    key=$(printf '%016x' $((16#$target)))
    name=$(nm -C "$korvante" | awk -v t="$key" '$1 == t && !found { $1 = ""; $2 = ""; found = $0 } END { print found }')
    echo "  0x$target ${name:-?}"
done

echo "== iostream and locale code in the image (none expected)"
nm -C "$korvante" | grep -E 'std::ios_base::Init|std::locale::' || echo "  none"

# The C++ exception run-time comes in with the first use of anything that can
# throw (a std::string, a std::mutex): its emergency pool is allocated at
# start-up and its demangler's tables are relocated with the image.
echo "== C++ exception run-time in the image"
throwing=$(nm -C "$korvante" | grep -cE ' (__cxa_throw|__gxx_personality_v0|std::__throw_[a-z_]+)\(?' || true)
if [ "$throwing" -gt 0 ]; then echo "  $throwing of its routines (__cxa_throw, std::__throw_*)"; else echo "  none"; fi
echo "== relocations applied at start-up"
echo "  $(readelf -r -W "$korvante" | grep -c R_X86_64_ || true)"

if command -v gdb >/dev/null; then
    echo "== first allocation by the C library's malloc, and who asks for it"
    (cd "$work" && gdb -q -batch -ex 'set breakpoint pending on' -ex 'break __libc_malloc' \
        -ex run -ex 'bt 6' "$korvante" 2>/dev/null | grep -E '^#' | sed 's/^/  /') || true
fi

if command -v strace >/dev/null; then
    echo "== system calls of the worked example, all threads"
    (cd "$work" && strace -f -c -o "$work/calls" "$korvante" && sort -k4 -n -r "$work/calls" |
        awk 'NF >= 5 && $1 !~ /^-/ && $NF != "total" && $NF != "syscall" { print "  " $NF, $4 }' | head -40)
fi
