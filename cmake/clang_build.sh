#!/usr/bin/env bash
# Builds the release configuration, tests included, with clang (the clang
# preset), warnings as errors: clang's -Wconversion also flags conversions
# that change signedness, which g++'s leaves to -Wsign-conversion. A build
# only; the tests run on the g++ build. Installs clang when missing.
#
#   bash cmake/clang_build.sh
set -euo pipefail
cd "$(dirname "$0")/.."

if ! command -v clang >/dev/null || ! command -v clang++ >/dev/null; then
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends clang >/dev/null
fi

started=$(date +%s)
cmake --preset clang >/dev/null
cmake --build --preset clang
echo "the clang build: $(($(date +%s) - started)) s"
