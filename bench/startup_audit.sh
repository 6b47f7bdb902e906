#!/bin/bash
# What a run does before and around the main program: static constructors,
# iostream and locale code linked in, allocations before main, and the system
# calls of the worked example. Reads an existing build:
#   bench/startup_audit.sh [path/to/korvante]   (default: the bench build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
korvante=$(realpath "${1:-$root/build/bench/program/korvante}")
work=$(mktemp -d /tmp/korvante-audit.XXXXXX)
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
