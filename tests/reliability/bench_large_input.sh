#!/usr/bin/env bash
# Peak memory and time of one run on a DATA.DAT that is a single huge line,
# at several sizes (to show the growth is linear), and on a million-line
# DATA.DAT (which must stop at its 101st record). Not part of the test run:
# figures, not pass/fail.
#
#   bash tests/reliability/bench_large_input.sh [build/release/bin/korvante] [sizes in MB...]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
korvante=$(realpath "${1:-$root/build/release/bin/korvante}")
shift || true
sizes=("$@")
((${#sizes[@]})) || sizes=(50 100 200)
work=$(mktemp -d "${TMPDIR:-/tmp}/korvante-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
printf '1\n' > NODI.DAT

measure() {  # prints "seconds peak-KB status"
    local status=0
    /usr/bin/time -f "%e %M" -o time.txt "$korvante" >/dev/null 2>err.txt || status=$?
    echo "$(tail -n1 time.txt) $status"
}

printf '%-36s %8s %10s %12s %7s\n' "DATA.DAT" "MB" "seconds" "peak MB" "status"
for mb in "${sizes[@]}"; do
    bytes=$((mb * 1000 * 1000))
    # Two values, then blanks to the end of the one line: the whole record is read.
    { printf '1 2'; head -c $((bytes - 4)) /dev/zero | tr '\0' ' '; printf '\n'; } > DATA.DAT
    read -r seconds peak status < <(measure)
    printf '%-36s %8d %10s %12.1f %7s\n' "one line: 1 2 and blanks" "$mb" "$seconds" "$(echo "$peak / 1024" | bc -l)" "$status"
    # One number of that many digits (leading zeros, then 1.5), then the second value.
    { head -c $((bytes - 6)) /dev/zero | tr '\0' '0'; printf '1.5 2'; } > DATA.DAT
    read -r seconds peak status < <(measure)
    printf '%-36s %8d %10s %12.1f %7s\n' "one line: one number, leading zeros" "$mb" "$seconds" "$(echo "$peak / 1024" | bc -l)" "$status"
    rm -f KORVANTE.LOG RESULTS.DAT
done

seq 1000000 | sed 's/.*/1 2/' > DATA.DAT
if command -v strace >/dev/null; then
    strace -f -e trace=openat,read,close -o strace.txt "$korvante" >/dev/null 2>err.txt || true
    # The bytes of the reads on DATA.DAT's descriptor while it was open.
    read_bytes=$(awk '
        /openat\(.*DATA\.DAT/ { fd = $NF; next }
        fd != "" && $0 ~ "read\\(" fd "," { total += $NF }
        fd != "" && $0 ~ "close\\(" fd "\\)" { fd = "" }
        END { print total + 0 }' strace.txt)
else
    read_bytes="(strace not installed)"
fi
read -r seconds peak status < <(measure)
echo
echo "million-line DATA.DAT ($(stat -c %s DATA.DAT) bytes): status $status in $seconds s, peak $((peak / 1024)) MB,"
echo "  bytes read from it: $read_bytes; first diagnostic line: $(head -n1 err.txt | tr -d '\r')"
