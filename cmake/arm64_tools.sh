#!/usr/bin/env bash
# What the arm64 cross build needs and a fresh Debian machine lacks: the
# aarch64 cross compilers with their binutils, the user-mode emulator, and
# the GoogleTest sources the build compiles for the target.
set -euo pipefail
missing=()
command -v aarch64-linux-gnu-g++ >/dev/null 2>&1 || missing+=(g++-aarch64-linux-gnu)
command -v aarch64-linux-gnu-objdump >/dev/null 2>&1 || missing+=(binutils-aarch64-linux-gnu)
command -v qemu-aarch64-static >/dev/null 2>&1 || missing+=(qemu-user-static)
[ -d /usr/src/googletest/googletest/src ] || missing+=(googletest)
if [ ${#missing[@]} -gt 0 ]; then
  echo "== installing ${missing[*]}"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
