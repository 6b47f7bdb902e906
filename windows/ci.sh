#!/usr/bin/env bash
# The 32-bit Windows program: installs the cross compiler and Wine when they
# are missing, then builds korvante.exe with its tests and runs them under
# Wine through the windows presets (windows/CMakeLists.txt lists the tests).
# Run from anywhere: bash windows/ci.sh
set -euo pipefail
cd "$(dirname "$0")/.."

missing=()
command -v i686-w64-mingw32-g++-posix >/dev/null 2>&1 || missing+=(g++-mingw-w64-i686)
[ -x /usr/lib/wine/wine ] || missing+=(wine wine32:i386)
[ -d /usr/src/googletest/googletest/src ] || missing+=(googletest)
command -v setpriv >/dev/null 2>&1 || missing+=(util-linux)
if [ ${#missing[@]} -gt 0 ]; then
    echo "== installing ${missing[*]}"
    if ! dpkg --print-foreign-architectures | grep -qx i386; then
        dpkg --add-architecture i386
    fi
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
        "${missing[@]}" >/dev/null
fi

cmake --workflow --preset windows
