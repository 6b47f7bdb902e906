#!/usr/bin/env bash
# The 32-bit Windows program: installs the cross compiler and Wine when they
# are missing, builds korvante.exe, and runs its tests under Wine:
#   1. the platform layer on the real Win32 calls, and the record layer's
#      tests that need nothing of Linux (GoogleTest, built for Windows);
#   2. KORVANTE bit for bit against the Linux build over a shared corpus;
#   3. the Linux end-to-end cases with korvante.exe in place of korvante,
#      and the cases that only the Windows program has.
# Its last line counts the groups: "windows: N passed, N failed".
# Run from anywhere: bash windows/ci.sh
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

jobs=4
build=$root/build/windows
tests=$root/build/windows-tests
mingw=i686-w64-mingw32-g++-posix
gtest_src=/usr/src/googletest/googletest
wine_timeout=300

# Linux end-to-end cases that ask for what only Linux does; the Windows cases
# cover the same ground the Windows way.
linux_only=(
    EndToEnd.TracebackNamesTheProgramAndStartsWhereItShould
)
linux_only_filter="-$(IFS=:; echo "${linux_only[*]}")"

step() { printf '== %s\n' "$*"; }

# ---- Tools ---------------------------------------------------------------
missing=()
command -v "$mingw" >/dev/null 2>&1 || missing+=(g++-mingw-w64-i686)
[ -x /usr/lib/wine/wine ] || missing+=(wine wine32:i386)
[ -d "$gtest_src/src" ] || missing+=(googletest)
if [ ${#missing[@]} -gt 0 ]; then
    step "installing ${missing[*]}"
    if ! dpkg --print-foreign-architectures | grep -qx i386; then
        dpkg --add-architecture i386
    fi
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
        "${missing[@]}" >/dev/null
fi

# ---- korvante.exe ----------------------------------------------------------
step "building korvante.exe"
cmake --preset windows >/dev/null
cmake --build --preset windows -j"$jobs" >/dev/null
exe=$build/program/korvante.exe

# Linked statically: nothing beyond the system's own libraries.
step "checking the DLLs korvante.exe imports"
imports=$(i686-w64-mingw32-objdump -p "$exe" | sed -n 's/^\tDLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)
echo "$imports" | sed 's/^/   /'
for dll in $imports; do
    case "$dll" in
        kernel32.dll | msvcrt.dll | user32.dll | advapi32.dll) ;;
        *) echo "korvante.exe needs $dll, which Windows does not bring" >&2; exit 1 ;;
    esac
done

# ---- Test programs -------------------------------------------------------
step "building the test programs"
mkdir -p "$tests"
win_flags=(-std=c++20 -O1 -msse2 -mfpmath=sse -fno-omit-frame-pointer -Wall -Wextra -I"$root")
if [ ! -f "$tests/gtest-all.o" ]; then
    "$mingw" "${win_flags[@]}" -w -I"$gtest_src/include" -I"$gtest_src" \
        -c "$gtest_src/src/gtest-all.cc" -o "$tests/gtest-all.o"
fi
"$mingw" "${win_flags[@]}" -I"$gtest_src/include" windows/tests/platform_win32_test.cpp \
    "$tests/gtest-all.o" "$build/frame/libframe.a" -static -o "$tests/platform_win32_test.exe"

# The record layer's own tests that need nothing of Linux, built for Windows.
win_libs=("$build/program/libprogram.a" "$build/records/librecords.a" "$build/frame/libframe.a")
record_tests=(tests/records/input/statement_test.cpp tests/records/input/text_to_single_test.cpp
              tests/records/output/formatted_test.cpp tests/records/output/free_output_test.cpp
              tests/records/render/render_test.cpp)
"$mingw" "${win_flags[@]}" -w -I"$gtest_src/include" "${record_tests[@]}" "$tests/gtest-all.o" \
    "$gtest_src/src/gtest_main.cc" "${win_libs[@]}" -static -o "$tests/record_tests.exe"

# The Linux side of the comparisons: the same libraries, built for Linux.
cmake -S "$root" -B "$root/build/windows-host" -DCMAKE_BUILD_TYPE=Release -DKORVANTE_TESTS=OFF >/dev/null
cmake --build "$root/build/windows-host" -j"$jobs" --target program >/dev/null
host_libs=("$root/build/windows-host/program/libprogram.a" "$root/build/windows-host/records/librecords.a"
           "$root/build/windows-host/frame/libframe.a")
g++ -std=c++20 -O2 -ffp-contract=off -Wall -Wextra -I"$root" windows/korvante_bits.cpp \
    "${host_libs[@]}" -pthread -ldl -o "$tests/korvante_bits"
"$mingw" "${win_flags[@]}" -O2 -ffp-contract=off windows/korvante_bits.cpp "${win_libs[@]}" \
    -static -o "$tests/korvante_bits.exe"

# ---- Wine ------------------------------------------------------------------
# One prefix per user: root, and an unprivileged user for the cases where
# permission bits must hold (root writes read-only files).
prefixes=$(mktemp -d /tmp/korvante-wine.XXXXXX)
chmod 755 "$prefixes"
unprivileged=65534
as_user() {  # as_user UID command...: the command under Wine's prefix for UID
    local uid=$1
    shift
    local run=(env HOME="$prefixes/$uid" WINEPREFIX="$prefixes/$uid/prefix" WINEDEBUG=-all)
    if [ "$uid" -ne 0 ]; then
        run=(setpriv --reuid="$uid" --regid="$uid" --clear-groups "${run[@]}")
    fi
    "${run[@]}" "$@"
}
stop_wine() {
    for uid in 0 "$unprivileged"; do
        [ -d "$prefixes/$uid/prefix" ] && as_user "$uid" wineserver -k >/dev/null 2>&1 || true
    done
    rm -rf "$prefixes"
}
trap stop_wine EXIT

step "making fresh Wine prefixes"
for uid in 0 "$unprivileged"; do
    mkdir -p "$prefixes/$uid"
    chown "$uid:$uid" "$prefixes/$uid"
    as_user "$uid" timeout "$wine_timeout" wineboot -i >/dev/null 2>&1
    # One server for the whole run, so each program starts in a moment: the
    # one that made the prefix ends first.
    as_user "$uid" timeout "$wine_timeout" wineserver -w
    as_user "$uid" wineserver -p
done

# A scratch folder that the unprivileged user may use too.
scratch=$(mktemp -d /tmp/korvante-win.XXXXXX)
chmod 777 "$scratch"
trap 'stop_wine; rm -rf "$scratch"' EXIT

failed=0
passed=0
tally() {  # tally NAME STATUS
    if [ "$2" -eq 0 ]; then
        passed=$((passed + 1))
        echo "   $1: passed"
    else
        failed=$((failed + 1))
        echo "   $1: FAILED"
    fi
}

# ---- 1. The platform layer -------------------------------------------------
step "platform layer under Wine"
cp "$tests/platform_win32_test.exe" "$scratch/"
status=0
(cd "$scratch" && as_user "$unprivileged" timeout "$wine_timeout" wine platform_win32_test.exe) \
    >"$scratch/platform.log" 2>&1 || status=$?
# The passed-on fault makes Wine print its own crash report; keep to the tests.
grep -E '^\[ +(OK|FAILED|PASSED) +\]|Failure|Expected|Which is|Actual' "$scratch/platform.log" || true
[ "$status" -eq 0 ] || tail -60 "$scratch/platform.log"
tally "platform layer" "$status"

step "record layer under Wine"
status=0
# A severe diagnostic's exit status is the full 32-bit code on Windows; this
# case expects the low 8 bits that Linux keeps.
record_filter=-FreeFormatPackingDeathTest.FieldWiderThanTheLineOverflowsTheRecord
(cd "$scratch" && as_user 0 timeout "$wine_timeout" wine "$tests/record_tests.exe" \
    --gtest_filter="$record_filter") >"$scratch/records.log" 2>&1 || status=$?
grep -E '^\[ +(FAILED|PASSED) +\]|tests? from .* ran|Failure' "$scratch/records.log" || true
[ "$status" -eq 0 ] || tail -40 "$scratch/records.log"
tally "record layer" "$status"

# ---- 2. KORVANTE bit for bit ---------------------------------------------
step "KORVANTE against the Linux build"
status=0
as_user 0 timeout "$wine_timeout" wine "$tests/korvante_bits.exe" >"$scratch/bits-windows.txt" || status=$?
if [ "$status" -eq 0 ]; then
    tr -d '\r' <"$scratch/bits-windows.txt" >"$scratch/bits-windows-lf.txt"
    "$tests/korvante_bits" "$scratch/bits-windows-lf.txt" || status=$?
fi
tally "bit-identical interpolation" "$status"

# ---- 3. End to end -----------------------------------------------------------
step "building the end-to-end runs"
wine_korvante=$tests/korvante-wine
g++ -std=c++20 -O2 -Wall -Wextra -DKORVANTE_EXE="\"$exe\"" -DKORVANTE_WINE_PREFIXES="\"$prefixes\"" \
    windows/wine_korvante.cpp -o "$wine_korvante"
"$mingw" "${win_flags[@]}" windows/tests/wine_helper.cpp -static -o "$tests/wine_helper.exe"
g++ -std=c++20 -O1 -Wall -Wextra -DKORVANTE_WINE="\"$wine_korvante\"" \
    -DWINE_HELPER_EXE="\"$tests/wine_helper.exe\"" -DKORVANTE_EXE="\"$exe\"" \
    windows/tests/wine_end_to_end_test.cpp -lgtest -lgtest_main -pthread -o "$tests/wine_end_to_end_test"

# The Linux end-to-end cases, with the stand-in where they run korvante.
linux_cases=$(grep -l 'harness.h' tests/program/*_test.cpp 2>/dev/null || true)
if [ -n "$linux_cases" ]; then
    # shellcheck disable=SC2086
    g++ -std=c++20 -O1 -Wall -Wextra -I"$root" -I"$root/tests/program" \
        -DKORVANTE_BINARY="\"$wine_korvante\"" -DKORVANTE_EXAMPLES="\"$root/examples\"" \
        $linux_cases "${host_libs[@]}" -lgtest -lgtest_main -pthread -ldl -o "$tests/linux_end_to_end_test"
    step "the Linux end-to-end cases under Wine"
    status=0
    timeout 900 "$tests/linux_end_to_end_test" --gtest_filter="$linux_only_filter" || status=$?
    tally "Linux end-to-end cases" "$status"
fi

step "the Windows end-to-end cases under Wine"
status=0
timeout 600 "$tests/wine_end_to_end_test" || status=$?
tally "Windows end-to-end cases" "$status"

echo "windows: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
