#!/usr/bin/env bash
# The 64-bit ARM Linux build in CI: installs the cross compilers and the
# emulator where missing, cross-builds the programs with their tests and runs
# the whole suite once under user-mode emulation (one of its tests compares
# the bytes with the release preset's program, which must be built first),
# then builds and checks the arm64 package.
#   bash cmake/arm64_ci.sh
set -euo pipefail
cd "$(dirname "$0")/.."
bash cmake/arm64_tools.sh
[ -x build/release/bin/korvante ] \
  || { echo "arm64 CI: the release preset's program is missing; the byte comparison needs it" >&2; exit 1; }
cmake --workflow --preset arm64
bash packaging/ci.sh arm64
