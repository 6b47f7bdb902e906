#!/usr/bin/env bash
# Writes the seed corpus of each fuzzer from our own test tables: the read
# statements of tests/records/input/statement_cases.h, the end-of-file cases
# of EndOfFileTestTable (tests/records/input/file_input_test.cpp), the
# conversions of KnownBitPatterns (tests/records/input/text_to_single_test.cpp),
# the renderings of tests/records/render/render_test.cpp and the worked example
# of examples/worked. Run from anywhere; rewrites the seeds.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cd "$here"
rm -rf reader text_to_single render run
mkdir -p reader text_to_single render run

n=0
seed() {  # seed DIR BYTES (printf format)
    n=$((n + 1))
    printf -- "$2" > "$1/$(printf '%03d' $n)"
}

# Reader: rows of the two-value statement tables, one file per row.
for rows in \
    '1.5 2.5\n' '1.5,2.5\n' '1.5 , 2.5 , 9\n' '1.5\n2.5\n' '\n1 2\n' '1.5' ',2.5\n' \
    '1.5,,2.5\n' '1\n,2\n' '1,\n,2\n' '1.5 / 7\n' '/\n' '2*3.5\n' '3*1\n' '2*\n' \
    '0*4 5\n' '1.5D0 2Q1\n' '1-5 1+2\n' '1e 5\n' '.5 5.\n' 'T .false.\n' \
    'Temperature 3\n' '1,5 2,5\n' '1.5 x\n' 'abc 1\n' '1.5.2 3\n' '--1 2\n' 'e5 1\n' \
    '1e5.0 2\n' '1e39 2\n' '1e-50 2\n' "'1.5' 2\n" '(1.5,2.5) 3\n' '(1.5, 2.5) 3\n'; do
    seed reader "$rows"
done
# Reader: end-of-file cases, terminators and bytes the records keep.
for file in \
    '' '1 2\r\n' '1 2' '1 2\r\n\r\n' '1 2\r\n   ' '1 2\r\n\032' '1 2\r\r\n' '1\r2\r3\r' \
    '\357\273\2771 2\n' '1 000\n' '1.5 2.5\n\n\n3 4\n' '1\t2\n' '1 \0 2\n' '"a""b"\n2 3\n' \
    "'long\nstring' 1 2\n" '(1,2),(3,4) 5\n' '2147483648*1\n' '-3*2 4\n' '0 1\r\n1 3\r\n2 9\r\n'; do
    seed reader "$file"
done

# text_to_single: the rows of KnownBitPatterns and the boundaries around them.
for token in \
    0.1 3.4028235E38 3.4028236E38 1E-45 7E-46 1.0E-38 -0 -0.0 1.5D0 2Q1 1-5 1+2 1e .5 5. \
    1e-50 1e39 1234567890123456789012345678 0.000000000000000000000000000000000000000000001401298 \
    1.17549435E-38 7.0064923E-46 1.4E-45 16777217 9999999.5 1e5.0 +1 -1e+38 123456789e-54; do
    seed text_to_single "$token"
done

# Renderers: values of render_test.cpp's tables. One byte choosing the
# renderer (0 integer, 1 fixed, 2 exponent, 3 general, 4 fraction exponent),
# the value's four bytes (little-endian bit pattern), then two parameter
# bytes (below 0x80: the program's own fields).
for bits in \
    '\x00\x00\x80\x3f' '\x00\x00\x00\x3f' '\x79\xe9\xf6\x42' '\x7f\x96\x18\x4b' '\xff\xff\xc7\x47' \
    '\x80\x96\x18\x4b' '\xcd\xcc\xcc\x3d' '\xcc\xcc\xcc\x3d' '\x0a\xd7\x23\x3c' '\x00\x00\x00\x00' \
    '\x00\x00\x00\x80' '\x00\x00\x20\xc0' '\xff\xff\x7f\x7f' '\x01\x00\x00\x00' '\x00\x00\x80\x7f' \
    '\x00\x00\x80\xff' '\x00\x00\xc0\xff' '\x00\x00\x04\x3e' '\x88\xb4\x96\x49' '\x78\xb4\x96\x49'; do
    for renderer in '\x00' '\x01' '\x02' '\x03' '\x04'; do
        seed render "$renderer$bits\x00\x00"
        seed render "$renderer$bits\x8e\x27"
    done
done

# Whole runs: DATA.DAT, then a line holding only "%NODI%", then NODI.DAT.
sep='%%NODI%%\n'
for pair in \
    "0 1\n1 3\n2 9\n${sep}1.5\n" "${sep}1.5\n" "0 1\n${sep}" "0 1\n1 3\n\n${sep}1\n" \
    "1 2\n1 3\n${sep}1\n2\n" "1 2\n${sep}x\n" "1 2\n${sep}1\n\n" "1.5 /\n2 4\n${sep}3\n" \
    "0 -0\n${sep}5\n" "1e30 1e30\n-1e30 1e-30\n${sep}0\n1e38\n" "1 2 3 4\n${sep}1 2 3\n"; do
    seed run "$pair"
done
# 100 and 101 data records.
hundred=$(for i in $(seq 1 100); do printf '%d %d\\n' "$i" "$((i * i))"; done)
seed run "${hundred}${sep}50.5\n"
seed run "${hundred}101 0\n${sep}50.5\n"
