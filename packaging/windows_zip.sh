#!/usr/bin/env bash
# The Windows download, checked as a user gets it: CPack's ZIP of the windows
# preset, its name and what it holds, then the unzipped korvante.exe run under
# Wine on every bundled example against the golden outputs. Installs the cross
# compiler and Wine when they are missing, as windows/ci.sh does. Everything
# it makes lives in one scratch directory under TMPDIR.
# Run from anywhere: bash packaging/windows_zip.sh
set -euo pipefail
cd "$(dirname "$0")/.."

mingw=i686-w64-mingw32-g++-posix
wine_timeout=300

fail() { echo "windows zip: $*" >&2; exit 1; }
source packaging/golden_run.sh

missing=()
command -v "$mingw" >/dev/null 2>&1 || missing+=(g++-mingw-w64-i686)
[ -x /usr/lib/wine/wine ] || missing+=(wine wine32:i386)
if [ ${#missing[@]} -gt 0 ]; then
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    dpkg --add-architecture i386
  fi
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
    "${missing[@]}" >/dev/null
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/korvante-winzip.XXXXXX")
export WINEPREFIX=$scratch/prefix HOME=$scratch WINEDEBUG=-all
finish() {
  [ -d "$WINEPREFIX" ] && wineserver -k >/dev/null 2>&1 || true
  rm -rf "$scratch"
}
trap finish EXIT

# ---- The ZIP ---------------------------------------------------------------
version=$(sed -n 's/^project(korvante VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
build=$scratch/build
cmake --preset windows -B "$build" >/dev/null
cmake --build "$build" -j4 >/dev/null
(cd "$build" && cpack -G ZIP >/dev/null)
zip=$build/korvante-$version-win32.zip
[ -f "$zip" ] || fail "no korvante-$version-win32.zip in the build: $(ls "$build")"
echo "package: $(basename "$zip")"

top=korvante-$version-win32
listing=$(cd "$scratch" && cmake -E tar tf "$zip")
expected=("$top/bin/korvante.exe" "$top/README.txt" "$top/LICENSE.txt")
for example in examples/*/; do
  [ -f "$example/DATA.DAT" ] || continue
  for file in "$example"*.DAT "$example"*.LOG; do expected+=("$top/$file"); done
done
for path in "${expected[@]}"; do
  grep -qxF "$path" <<<"$listing" || fail "the ZIP lacks $path"
done
unexpected=$(grep -v -e "^$top/bin/korvante\.exe\$" -e "^$top/README\.txt\$" -e "^$top/LICENSE\.txt\$" \
                     -e "^$top/examples/" -e '/$' <<<"$listing" || true)
[ -z "$unexpected" ] || fail "the ZIP holds unexpected files: $unexpected"

unzipped=$scratch/unzipped
mkdir "$unzipped"
(cd "$unzipped" && cmake -E tar xf "$zip")
exe=$unzipped/$top/bin/korvante.exe
cmp "$unzipped/$top/LICENSE.txt" LICENSE || fail "LICENSE.txt is not the licence"
# The README for Windows users: CR LF line ends, and how to check and repair
# their own data there, where no sed is at hand.
readme=$unzipped/$top/README.txt
[ "$(grep -c $'\r$' "$readme")" -eq "$(wc -l <"$readme")" ] || fail "README.txt has lines without CR LF"
for word in --check --fix -C --each; do
  grep -q -e " $word" "$readme" || fail "README.txt does not mention $word"
done

# ---- The unzipped program under Wine ---------------------------------------
timeout "$wine_timeout" wineboot -i >/dev/null 2>&1
timeout "$wine_timeout" wineserver -w

shown=$(timeout "$wine_timeout" wine "$exe" --version | tr -d '\r' | head -1)
[ "$shown" = "korvante $version" ] || fail "korvante.exe --version shows '$shown'"

ran=0
for example in "$unzipped/$top"/examples/*/; do
  name=$(basename "$example")
  [ -f "$example/DATA.DAT" ] && [ -f "$example/NODI.DAT" ] && [ -f "$example/RESULTS.DAT" ] || continue
  run_example_against_golden "$example" "$scratch/run-$name" timeout "$wine_timeout" wine "$exe"
  echo "example $name: results and run log as expected"
  ran=$((ran + 1))
done
[ "$ran" -gt 0 ] || fail "no example was run"

# The spreadsheet export repaired by the unzipped program, then run there.
export_dir=$scratch/export
mkdir "$export_dir"
printf '\xef\xbb\xbfTemperatur;Spannung\r\n20,5;1,25\r\n21;1,5\r\n22,5;1,75\r\n\r\n' >"$export_dir/DATA.DAT"
printf 'Temperatur\r\n21,5\r\n' >"$export_dir/NODI.DAT"
(cd "$scratch" && timeout "$wine_timeout" wine "$exe" -C export --fix >/dev/null 2>&1) || fail "korvante.exe --fix failed"
[ -f "$export_dir/DATA.DAT.orig" ] || fail "korvante.exe --fix kept no DATA.DAT.orig"
(cd "$scratch" && timeout "$wine_timeout" wine "$exe" -C export) || fail "the repaired export does not run"
[ "$(tr -d '\r' <"$export_dir/RESULTS.DAT")" = "   21.50000       1.666667    " ] || fail "the repaired export's results"
echo "the spreadsheet export: repaired by --fix, then run"
echo "windows zip check passed"
