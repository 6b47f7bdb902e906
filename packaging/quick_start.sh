#!/usr/bin/env bash
# The README's first commands as a new user meets them, on a machine with only
# CMake and a C++ compiler: in a copy of the source tree, GoogleTest and Google
# Benchmark hidden from CMake, examples/run.sh on every bundled example (each
# output identical to its golden file) and then the README's plot command.
# The copy lives under TMPDIR and is removed afterwards.
set -euo pipefail
cd "$(dirname "$0")/.."

fail() { echo "quick start: $*" >&2; exit 1; }

scratch=$(mktemp -d "${TMPDIR:-/tmp}/korvante-quick.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
tree=$scratch/korvante
mkdir "$tree"
tar -C . --exclude=./build --exclude=./.git -cf - . | tar -C "$tree" -xf -

# The first configure decides what the later ones of examples/run.sh see:
# with the test libraries hidden it must not ask for them.
(cd "$tree" && cmake --preset quick -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
                     -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON >"$scratch/configure.log" 2>&1) \
  || { cat "$scratch/configure.log" >&2; fail "the quick preset needs more than CMake and a compiler"; }

usage=$(sh "$tree/examples/run.sh" no-such-example 2>&1 >/dev/null) && fail "an unknown example was run"
ran=0
for example in "$tree"/examples/*/; do
  name=$(basename "$example")
  [ -f "$example/DATA.DAT" ] && [ -f "$example/NODI.DAT" ] || continue
  grep -q "$name" <<<"$usage" || fail "the usage of examples/run.sh does not name $name: $usage"
  shown=$(sh "$tree/examples/run.sh" "$name") || fail "examples/run.sh $name failed"
  for file in RESULTS.DAT KORVANTE.LOG; do
    [ -f "$example/$file" ] || continue
    grep -qxF "== $file is identical to examples/$name/$file" <<<"$shown" \
      || fail "examples/run.sh $name: $file differs from its golden output"
  done
  ran=$((ran + 1))
done
[ "$ran" -gt 0 ] || fail "no example was run"

# The plot command exactly as the README shows it.
command=$(grep -o 'build/quick/bin/korvante-plot examples/runge -o runge.svg' README.md | head -1 || true)
[ -n "$command" ] || fail "the README shows no plot command of the quick build"
(cd "$tree" && $command) || fail "the README's plot command failed"
[ -s "$tree/runge.svg" ] || fail "the README's plot command wrote no image"
echo "quick start: $ran examples and the plot, without the test libraries"
