#!/usr/bin/env bash
# Runs the checks of .clang-tidy over the product and its siblings on every
# platform, every finding an error. One version of the tool decides, since
# another has other checks under the same names; it is installed when
# missing, with the cross compilers whose headers the other platforms need.
# Each platform's sources are checked with the compile commands of a
# configure for that platform:
#   - Linux (the tidy preset): the POSIX siblings, the plot tool, the log
#     tool, and the Linux programs of the Windows tests (windows/*.cpp);
#   - the in-memory platform: its siblings;
#   - 32-bit Windows (the windows preset, MinGW): the Win32 siblings and the
#     Windows programs of windows/, parsed for MinGW's target with MinGW's
#     C++ headers, which clang does not find by itself;
#   - the web (the web preset, emscripten): web/*.cpp, with the target,
#     sysroot and definitions emscripten's compiler gives its clang.
#
#   bash cmake/check_tidy.sh          the check (TIDY_JOBS at a time, default 6)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
jobs=${TIDY_JOBS:-6}

tool=clang-tidy-14
mingw=i686-w64-mingw32-g++-posix
need=()
command -v "$tool" >/dev/null && command -v "run-$tool" >/dev/null || need+=("$tool")
command -v "$mingw" >/dev/null || need+=(g++-mingw-w64-i686)
command -v em++ >/dev/null || need+=(emscripten)
# The web configure looks for node, which makes the site.
command -v node >/dev/null || need+=(nodejs)
dpkg -s libgtest-dev >/dev/null 2>&1 || need+=(libgtest-dev)
if ((${#need[@]})); then
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
fi

# The folders of the product and its siblings (ARCHITECTURE.md).
folders='(frame|records|lines|program|check|fix|each|command_line|plot|log|web|windows)'
# The product's sources by their full paths, wherever the checkout lives.
root_pattern=$(printf '%s' "$root" | sed 's/[][\.*^$+?(){}|]/\\&/g')

# The include paths of the configures below go in the compile commands
# themselves, where the tool reads them, not in response files.
no_rsp=(-DCMAKE_C_USE_RESPONSE_FILE_FOR_INCLUDES=OFF -DCMAKE_CXX_USE_RESPONSE_FILE_FOR_INCLUDES=OFF)
cmake --preset tidy -DKORVANTE_WINE_SIDE=ON >/dev/null
cmake --preset tidy -B build/tidy-memory -DKORVANTE_PLATFORM=MEMORY >/dev/null
cmake --preset windows -B build/tidy-windows -DCMAKE_BUILD_TYPE=Debug -DCMAKE_EXPORT_COMPILE_COMMANDS=ON \
    -DCMAKE_COMPILE_WARNING_AS_ERROR=OFF -DKORVANTE_TESTS=ON "${no_rsp[@]}" >/dev/null
cmake --preset web -B build/tidy-web -DCMAKE_BUILD_TYPE=Debug -DCMAKE_EXPORT_COMPILE_COMMANDS=ON \
    -DCMAKE_COMPILE_WARNING_AS_ERROR=OFF "${no_rsp[@]}" >/dev/null

# MinGW's C++ headers, as its g++ searches them, in place of the host's.
windows_args=(-extra-arg=--target=i686-w64-mingw32 -extra-arg=-nostdinc++)
while read -r dir; do
    windows_args+=("-extra-arg=-isystem$(realpath "$dir")")
done < <(echo | "$mingw" -E -v -x c++ - 2>&1 | sed -n '/search starts here:/,/End of search list/p' |
    grep -E '^ .*/include/c\+\+')
# Emscripten's flags for its clang; the code generator's options are no
# concern of the tool's.
web_args=()
for flag in $(em++ --cflags | sed -E 's/-mllvm +[^ ]+//g'); do
    web_args+=("-extra-arg=$flag")
done

# The runner names every command it starts and the tool counts the warnings
# it kept quiet (those of system headers): only the findings are shown.
started=$(date +%s)
status=0
findings=
tidy() {
    findings+=$'\n'$("run-$tool" -clang-tidy-binary "$tool" -j "$jobs" -quiet "$@" 2>&1) || status=$?
}
tidy -p build/tidy "^$root_pattern/$folders/"
tidy -p build/tidy-memory "^$root_pattern/frame/.*_memory\.cpp$"
tidy -p build/tidy-windows "${windows_args[@]}" "^$root_pattern/(frame/.*_win32|windows/[^/]*)\.cpp$"
tidy -p build/tidy-web "${web_args[@]}" "^$root_pattern/web/[^/]*\.cpp$"
printf '%s\n' "$findings" | sed 's/\x1b\[[0-9;]*m//g' |
    grep -v -E "^$tool |^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$|^$" || true
echo "clang-tidy over the product: $(($(date +%s) - started)) s, $jobs at a time"
if [ "$status" -ne 0 ]; then
    echo "clang-tidy found the faults above (.clang-tidy lists the checks)" >&2
    exit 1
fi
