#!/usr/bin/env bash
# The Debian package, checked as a user gets it: build it with CPack, check its
# metadata and file list, unpack it into a scratch root and run the unpacked
# programs on the examples, comparing with their golden outputs; check the
# man page renders without warnings.
set -euo pipefail
cd "$(dirname "$0")/.."

# Tools this check needs, by the package that brings them.
need=()
for tool_package in cmake:cmake g++:g++ make:make dpkg-shlibdeps:dpkg-dev \
                    xmllint:libxml2-utils rsvg-convert:librsvg2-bin \
                    groff:groff-base man:man-db; do
  command -v "${tool_package%%:*}" >/dev/null 2>&1 || need+=("${tool_package#*:}")
done
if [ ${#need[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${need[@]}"
fi

fail() { echo "packaging check: $*" >&2; exit 1; }

build=build/package
rm -rf "$build"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DKORVANTE_TESTS=OFF >/dev/null
cmake --build "$build" -j4 >/dev/null
(cd "$build" && cpack -G DEB >/dev/null)
debs=("$build"/korvante_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one .deb in $build"
deb=${debs[0]}
echo "package: $deb"

# Metadata.
version=$(sed -n 's/^project(korvante VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = korvante ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', not $version"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture is '$(field Architecture)'"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ -n "$(field Description)" ] || fail "no Description"
[ "$(field Section)" = math ] || fail "Section is '$(field Section)'"
field Depends | grep -q 'libc6' || fail "Depends lacks libc6: '$(field Depends)'"
field Depends | grep -q 'libstdc++6' || fail "Depends lacks libstdc++6: '$(field Depends)'"

# File list: what a user gets, and nothing of the build or the tests.
listing=$(dpkg-deb -c "$deb" | awk '{print $6}')
expected=(
  ./usr/bin/korvante
  ./usr/bin/korvante-plot
  ./usr/share/man/man1/korvante.1
  ./usr/share/man/man1/korvante-plot.1
  ./usr/share/doc/korvante/README.md
  ./usr/share/doc/korvante/copyright
  ./usr/share/doc/korvante/examples/runge/DATA.DAT
  ./usr/share/doc/korvante/examples/runge/NODI.DAT
  ./usr/share/doc/korvante/examples/runge/RESULTS.DAT
  ./usr/share/doc/korvante/examples/runge/KORVANTE.LOG
)
for path in "${expected[@]}"; do
  grep -qxF "$path" <<<"$listing" || fail "package lacks $path"
done
unexpected=$(grep -v -e '^\./usr/bin/korvante\(-plot\)\?$' -e '^\./usr/share/man/man1/korvante\(-plot\)\?\.1$' \
                     -e '^\./usr/share/doc/korvante/' -e '/$' <<<"$listing" || true)
[ -z "$unexpected" ] || fail "package holds unexpected files: $unexpected"

# Unpack into a scratch root and use the programs from there.
root=$(mktemp -d /tmp/korvante-package.XXXXXX)
trap 'rm -rf "$root"' EXIT
dpkg -x "$deb" "$root"
bin=$root/usr/bin
docs=$root/usr/share/doc/korvante

[ "$("$bin/korvante" --version)" = "korvante $version" ] || fail "korvante --version"
"$bin/korvante" --help | grep -q '^Usage: korvante' || fail "korvante --help"
if (cd "$root" && "$bin/korvante" other.dat 2>/dev/null); then fail "an argument was accepted"; fi

ran=0
for example in "$docs"/examples/*/; do
  name=$(basename "$example")
  [ -f "$example/DATA.DAT" ] && [ -f "$example/NODI.DAT" ] && [ -f "$example/RESULTS.DAT" ] || continue
  work=$root/run-$name
  mkdir "$work"
  cp "$example/DATA.DAT" "$example/NODI.DAT" "$work/"
  (cd "$work" && "$bin/korvante") || fail "korvante failed on the example $name"
  cmp "$work/RESULTS.DAT" "$example/RESULTS.DAT" || fail "RESULTS.DAT of $name differs from its golden output"
  if [ -f "$example/KORVANTE.LOG" ]; then
    cmp "$work/KORVANTE.LOG" "$example/KORVANTE.LOG" || fail "KORVANTE.LOG of $name differs from its golden output"
  fi
  "$bin/korvante-plot" "$work" -o "$work/plot.svg" || fail "korvante-plot failed on $name"
  xmllint --noout "$work/plot.svg" || fail "the plot of $name is not well-formed"
  rsvg-convert "$work/plot.svg" -o "$work/plot.png" || fail "the plot of $name does not render"
  [ -s "$work/plot.png" ] || fail "the plot of $name rendered empty"
  echo "example $name: results, run log and plot as expected"
  ran=$((ran + 1))
done
[ "$ran" -gt 0 ] || fail "no example was run"

# The man pages: groff without warnings, man renders them, and they carry
# the package's version.
for man_page in "$root"/usr/share/man/man1/korvante.1 "$root"/usr/share/man/man1/korvante-plot.1; do
  page=$(basename "$man_page")
  warnings=$(groff -t -ww -z -man "$man_page" 2>&1)
  [ -z "$warnings" ] || fail "groff warns about $page: $warnings"
  warnings=$(MANWIDTH=80 man -l "$man_page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man warns about $page: $warnings"
  MANWIDTH=80 man -l "$man_page" 2>/dev/null | grep -q '^EXIT STATUS' || fail "$page shows no EXIT STATUS"
  grep -q "^\.TH .* \"korvante $version\" " "$man_page" || fail "$page does not name version $version"
done

[ -s docs/runge.png ] || fail "docs/runge.png is missing"
echo "packaging check passed"
