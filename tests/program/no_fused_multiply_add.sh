#!/usr/bin/env bash
# no_fused_multiply_add.sh OBJDUMP OBJECT...: the evaluation's object code
# holds no fused multiply-add. A fused step rounds once where the reference
# loop rounds the product and then the sum, so one such instruction changes
# results; -ffp-contract=off is what keeps the compiler from fusing.
set -euo pipefail
objdump=$1
shift
[ $# -gt 0 ] || { echo "no object files given" >&2; exit 1; }
for object in "$@"; do
    listing=$("$objdump" -d --no-show-raw-insn "$object")
    # aarch64: fmadd, fmsub, fnmadd, fnmsub, and the vector fmla, fmls;
    # x86-64: the vfmadd, vfmsub, vfnmadd, vfnmsub families (FMA3 and FMA4).
    fused=$(grep -iE '[[:space:]](f(n)?m(add|sub)|fml[as]|vf(n)?m(add|sub)[a-z0-9]*)[[:space:]]' <<<"$listing" || true)
    if [ -n "$fused" ]; then
        echo "$object holds fused multiply-add instructions:" >&2
        echo "$fused" | head -20 >&2
        exit 1
    fi
    # The listing must show the evaluation's multiplies, or it proves nothing.
    grep -qiE '[[:space:]](fmul|v?mul[sp]d)[[:space:]]' <<<"$listing" \
        || { echo "$object: no floating-point multiply in its disassembly" >&2; exit 1; }
done
