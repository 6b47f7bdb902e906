#!/usr/bin/env bash
# The Debian package, checked as a user gets it: build it with CPack, check its
# metadata and file list, let lintian judge it (no error, no warning), unpack
# it into a scratch root and run the unpacked programs on the examples,
# comparing with their golden outputs; check the man pages render without
# warnings and the installed documents name only what is installed. First of
# all, the README's quick start on a machine without the test libraries.
# Everything it makes lives in one scratch directory under TMPDIR.
#
#   bash packaging/ci.sh          the package of this machine (amd64)
#   bash packaging/ci.sh arm64    the arm64 package, cross-built, its programs
#                                 run under user-mode emulation
set -euo pipefail
cd "$(dirname "$0")/.."

arch=${1:-$(dpkg --print-architecture)}
if [ "$arch" = "$(dpkg --print-architecture)" ]; then
  preset=package
  run=()
else
  [ "$arch" = arm64 ] || { echo "packaging check: no cross build for $arch" >&2; exit 1; }
  preset=package-arm64
  bash cmake/arm64_tools.sh
  run=(qemu-aarch64-static -L /usr/aarch64-linux-gnu)
fi

# Tools this check needs, by the package that brings them.
need=()
for tool_package in cmake:cmake g++:g++ make:make dpkg-shlibdeps:dpkg-dev \
                    xmllint:libxml2-utils rsvg-convert:librsvg2-bin \
                    groff:groff-base man:man-db lintian:lintian; do
  command -v "${tool_package%%:*}" >/dev/null 2>&1 || need+=("${tool_package#*:}")
done
if [ ${#need[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${need[@]}"
fi

fail() { echo "packaging check: $*" >&2; exit 1; }
source packaging/golden_run.sh

# The quick start builds for this machine: once, with its own package.
if [ "$preset" = package ]; then bash packaging/quick_start.sh; fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/korvante-package.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

# The package installs under /usr, and its documents name the paths there.
build=$scratch/build
cmake --preset "$preset" -B "$build" >/dev/null
cmake --build "$build" -j4 >/dev/null
(cd "$build" && cpack -G DEB >/dev/null)
debs=("$build"/korvante_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one .deb in $build"
deb=${debs[0]}
echo "package: $(basename "$deb")"

# Metadata.
version=$(sed -n 's/^project(korvante VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = korvante ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version-1" ] || fail "Version is '$(field Version)', not $version-1"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture is '$(field Architecture)'"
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
  ./usr/bin/korvante-log
  ./usr/share/man/man1/korvante.1.gz
  ./usr/share/man/man1/korvante-plot.1.gz
  ./usr/share/man/man1/korvante-log.1.gz
  ./usr/share/man/man5/korvante-files.5.gz
  ./usr/share/doc/korvante/README.md
  ./usr/share/doc/korvante/runge.png
  ./usr/share/doc/korvante/copyright
  ./usr/share/doc/korvante/changelog.Debian.gz
  ./usr/share/lintian/overrides/korvante
  ./usr/share/doc/korvante/examples/runge/DATA.DAT
  ./usr/share/doc/korvante/examples/runge/NODI.DAT
  ./usr/share/doc/korvante/examples/runge/RESULTS.DAT
  ./usr/share/doc/korvante/examples/runge/KORVANTE.LOG
)
for path in "${expected[@]}"; do
  grep -qxF "$path" <<<"$listing" || fail "package lacks $path"
done
unexpected=$(grep -v -e '^\./usr/bin/korvante\(-plot\|-log\)\?$' -e '^\./usr/share/man/man1/korvante\(-plot\|-log\)\?\.1\.gz$' \
                     -e '^\./usr/share/man/man5/korvante-files\.5\.gz$' \
                     -e '^\./usr/share/doc/korvante/' -e '^\./usr/share/lintian/overrides/korvante$' \
                     -e '/$' <<<"$listing" || true)
[ -z "$unexpected" ] || fail "package holds unexpected files: $unexpected"

# Debian's own judgement: no error and no warning (lintian says nothing
# then). Its notes for information only are shown but do not fail the check.
# lintian leaves its ELF caches in the temporary folder: they go with the scratch.
lintian_tmp=$scratch/lintian-tmp
mkdir "$lintian_tmp"
judgement=$(TMPDIR=$lintian_tmp lintian --allow-root --tag-display-limit 0 --display-info "$deb" 2>&1) || true
[ -z "$judgement" ] || echo "$judgement" | sed 's/^/   lintian: /'
if grep -q '^[EW]: ' <<<"$judgement"; then fail "lintian finds errors or warnings"; fi
TMPDIR=$lintian_tmp lintian --allow-root --fail-on error,warning "$deb" >/dev/null 2>&1 || fail "lintian fails the package"

# Unpack into a scratch root and use the programs from there.
root=$scratch/root
mkdir "$root"
dpkg -x "$deb" "$root"
bin=$root/usr/bin
docs=$root/usr/share/doc/korvante

# A cross-built package's dependencies are written out (cmake/packaging.cmake):
# every library its programs need must come from one of them, and no symbol
# may ask for a newer C library than the one named.
if [ "$preset" != package ]; then
  depends=$(field Depends)
  libc_minimum=$(sed -n 's/.*libc6 (>= \([0-9.]*\)).*/\1/p' <<<"$depends")
  for program in "$bin"/*; do
    for library in $(aarch64-linux-gnu-readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
      case $library in
        libc.so.6 | libm.so.6) needed=libc6 ;;
        libstdc++.so.6) needed=libstdc++6 ;;
        libgcc_s.so.1) needed=libgcc-s1 ;;
        *) fail "$(basename "$program") needs $library, which no dependency is known to bring" ;;
      esac
      grep -q "$needed " <<<"$depends" || fail "$(basename "$program") needs $library, but Depends lacks $needed"
    done
    # (A static image has no dynamic symbols to ask for anything.)
    newest=$({ aarch64-linux-gnu-objdump -T "$program" 2>/dev/null || true; } | { grep -o 'GLIBC_[0-9.]*' || true; } |
             sed 's/GLIBC_//' | sort -V | tail -1)
    if [ -n "$newest" ] && [ "$(printf '%s\n%s\n' "$newest" "$libc_minimum" | sort -V | tail -1)" != "$libc_minimum" ]; then
      fail "$(basename "$program") asks for GLIBC_$newest, beyond the libc6 (>= $libc_minimum) of Depends"
    fi
  done
fi

[ "$("${run[@]}" "$bin/korvante" --version | head -1)" = "korvante $version" ] || fail "korvante --version"
"${run[@]}" "$bin/korvante" --version | grep -q 'MIT licence' || fail "korvante --version names no licence"
"${run[@]}" "$bin/korvante" --help | grep -q '^Usage: korvante' || fail "korvante --help"
if (cd "$root" && "${run[@]}" "$bin/korvante" other.dat 2>/dev/null); then fail "an argument was accepted"; fi

# Every path under /usr that a document names (man's escapes undone) must
# be in the package.
named_paths() {  # named_paths FILE WHAT
  local path
  for path in $(sed 's/\\-/-/g' "$1" | grep -o '/usr/[A-Za-z0-9_./*-]*' | sed 's/[.]$//' | sort -u); do
    compgen -G "$root$path" >/dev/null || fail "$2 names $path, which the package lacks"
  done
  grep -q /usr/share/doc/korvante/examples "$1" \
    || fail "$2 does not name the installed examples"
}

ran=0
for example in "$docs"/examples/*/; do
  name=$(basename "$example")
  [ -f "$example/DATA.DAT" ] && [ -f "$example/NODI.DAT" ] && [ -f "$example/RESULTS.DAT" ] || continue
  work=$root/run-$name
  run_example_against_golden "$example" "$work" "${run[@]}" "$bin/korvante"
  "${run[@]}" "$bin/korvante-plot" "$work" -o "$work/plot.svg" || fail "korvante-plot failed on $name"
  xmllint --noout "$work/plot.svg" || fail "the plot of $name is not well-formed"
  rsvg-convert "$work/plot.svg" -o "$work/plot.png" || fail "the plot of $name does not render"
  [ -s "$work/plot.png" ] || fail "the plot of $name rendered empty"
  # The run log read back gives the values the run wrote to RESULTS.DAT.
  "${run[@]}" "$bin/korvante-log" "$work/KORVANTE.LOG" >"$work/log.csv" || fail "korvante-log failed on $name"
  # The log holds 7 significant digits, RESULTS.DAT 8 in its exponent form:
  # the same value when they differ by at most half a unit of the log's last
  # digit and half of RESULTS.DAT's.
  paste -d' ' <(awk -F, 'NR > 1 { print $5, $6, $7, $8 }' "$work/log.csv") <(tr -d '\r' <"$work/RESULTS.DAT") \
    | awk 'function unit(text) { return 10 ^ (substr(text, length(text) - 2) - 7) }
           function same(text, logged, written) {
             d = logged - written; if (d < 0) d = -d
             return d <= 0.55 * unit(text) }
           NF != 6 || !same($1, $2, $5) || !same($3, $4, $6) { bad = 1 }
           END { exit bad || NR == 0 }' \
    || fail "korvante-log does not give back the results of $name"
  echo "example $name: results, run log, plot and the log read back as expected"
  ran=$((ran + 1))
done
[ "$ran" -gt 0 ] || fail "no example was run"

# The man pages: groff without warnings, man renders them, they carry the
# package's version, and every path they name under /usr is in the package.
# A command's manual page tells its exit statuses; the page of the files
# (korvante-files) has none to tell.
for compressed in "$root"/usr/share/man/man1/korvante.1.gz "$root"/usr/share/man/man1/korvante-plot.1.gz \
                  "$root"/usr/share/man/man1/korvante-log.1.gz "$root"/usr/share/man/man5/korvante-files.5.gz; do
  page=$(basename "$compressed" .gz)
  man_page=$scratch/$page
  gzip -dc "$compressed" >"$man_page"
  warnings=$(groff -t -ww -z -man "$man_page" 2>&1)
  [ -z "$warnings" ] || fail "groff warns about $page: $warnings"
  warnings=$(MANWIDTH=80 man -l "$man_page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man warns about $page: $warnings"
  if [ "${page##*.}" = 1 ]; then
    MANWIDTH=80 man -l "$man_page" 2>/dev/null | grep -q '^EXIT STATUS' || fail "$page shows no EXIT STATUS"
  fi
  grep -q "^\.TH .* \"korvante $version\" " "$man_page" || fail "$page does not name version $version"
  MANWIDTH=80 man -l "$man_page" 2>/dev/null | grep -q '^REPORTING BUGS' || fail "$page shows no REPORTING BUGS"
  named_paths "$man_page" "$page"
done
named_paths "$docs/README.md" "the installed README"
if grep -n -e 'build/' -e 'run\.sh' -e '@' "$docs/README.md"; then
  fail "the installed README names what is not installed"
fi
grep -q '(runge\.png)' "$docs/README.md" || fail "the installed README does not show runge.png"

[ -s docs/runge.png ] || fail "docs/runge.png is missing"
echo "packaging check passed"
