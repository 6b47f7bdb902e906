#!/usr/bin/env bash
# same_bytes_as_native.sh EXAMPLES NATIVE CROSS...: a cross-built korvante
# (CROSS..., its emulator first) gives byte for byte what the program built
# for this machine (NATIVE) gives, on every bundled example and on generated
# cases: results file, run log, console, diagnostic line and exit status. The
# traceback's addresses belong to each machine's code and are not compared.
# Exits 77 (skipped) when the native program has not been built.
set -euo pipefail
examples=$1 native=$2
shift 2
[ -x "$native" ] || { echo "no native program at $native: build the release preset first"; exit 77; }
# The programs run in other directories: their files by full path.
native=$(realpath "$native")
cross=()
for word in "$@"; do
  if [ -f "$word" ]; then cross+=("$(realpath "$word")"); else cross+=("$word"); fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/korvante-same-bytes.XXXXXX")
trap 'rm -rf "$work"' EXIT

# run NAME KIND PROGRAM...: the program on the inputs of case NAME, in the
# same directory for both programs (the diagnostics name its path); what it
# left goes to NAME.KIND.
run() {
  local name=$1 kind=$2
  shift 2
  local where=$work/run status=0
  rm -rf "$where"
  cp -r "$work/$name" "$where"
  (cd "$where" && exec "$@" >stdout 2>stderr) || status=$?
  {
    echo "status $status"
    cat "$where/stdout"
    head -1 "$where/stderr"
    for file in RESULTS.DAT KORVANTE.LOG; do
      if [ -f "$where/$file" ]; then
        echo "== $file"
        cat "$where/$file"
      fi
    done
  } >"$work/$name.$kind"
}

cases=0 differing=0
# compare NAME: both programs on the inputs in $work/NAME
compare() {
  local name=$1
  run "$name" native "$native"
  run "$name" cross "${cross[@]}"
  cases=$((cases + 1))
  if ! cmp -s "$work/$name.native" "$work/$name.cross"; then
    differing=$((differing + 1))
    echo "case $name differs:"
    diff -a "$work/$name.native" "$work/$name.cross" | head -20 || true
  fi
}

for example in "$examples"/*/; do
  name=example-$(basename "$example")
  mkdir "$work/$name"
  cp "$example/DATA.DAT" "$example/NODI.DAT" "$work/$name/"
  compare "$name"
done

# Generated cases: data sets of every size up to one past the capacity, with
# values from ordinary ones to the ends of the single range, repeated
# abscissae (infinities and NaN), subnormals, ties of the rounding, and now
# and then a malformed value.
for seed in $(seq 1 240); do
  name=generated-$seed
  mkdir "$work/$name"
  awk -v seed="$seed" -v dir="$work/$name" '
    function value(style,   r) {
      r = rand()
      if (style == 0) return sprintf("%.7g", (r - 0.5) * 20)
      if (style == 1) return sprintf("%d.%d", int(r * 64) - 32, (rand() < 0.5) ? 0 : 5)
      if (style == 2) return sprintf("%.9g", (rand() < 0.5 ? -1 : 1) * exp((r - 0.5) * 170))
      if (style == 3) return sprintf("%.3e", (rand() < 0.5 ? -1 : 1) * (1 + rand()) * 1e-44)
      return sprintf("%.9g", (r - 0.5) * 1e6)
    }
    BEGIN {
      srand(seed)
      n = (seed % 12 == 0) ? 101 : int(rand() * 101)
      m = 1 + int(rand() * 30)
      style = seed % 5
      for (i = 0; i < n; i++) {
        x[i] = (i > 0 && rand() < 0.03) ? x[int(rand() * i)] : value(style)
        printf "%s %s\r\n", x[i], value(style) > (dir "/DATA.DAT")
      }
      for (k = 0; k < m; k++) {
        t = (n > 0 && rand() < 0.2) ? x[int(rand() * n)] : value(style)
        if (seed % 17 == 0 && k == m - 1) t = "1.5x"
        print t > (dir "/NODI.DAT")
      }
    }'
  touch "$work/$name/DATA.DAT" "$work/$name/NODI.DAT"
  # Now and then an input missing: the diagnostic and its status.
  if [ $((seed % 40)) -eq 0 ]; then rm "$work/$name/NODI.DAT"; fi
  compare "$name"
done

echo "$cases cases, $differing differing; by exit status: $(head -qn1 "$work"/*.native | sort | uniq -c | sed 's/^ *//' | paste -sd, -)"
[ "$differing" -eq 0 ]
