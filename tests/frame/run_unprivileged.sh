#!/usr/bin/env bash
# Runs a test program as the unprivileged user, from a copy in a scratch
# directory that user can reach wherever the build lives: the cases about
# permission bits hold only for a user whom they hold back. Skipped (77)
# unless run as root, which is the only user that can drop privileges, and
# as any other user those cases run in the test program itself.
#   run_unprivileged.sh PROGRAM --emulator=[WORDS] [ARGUMENT...]
# WORDS: the emulator that starts a cross build's programs, its words
# separated by semicolons (CMake's list), empty for a native build.
set -euo pipefail
if [ "$(id -u)" != 0 ]; then
    echo "skipped: not run as root, so the cases ran in the test program itself"
    exit 77
fi
program=$1
emulator=()
case ${2-} in
    --emulator=?*) IFS=';' read -r -a emulator <<<"${2#--emulator=}" ;;
esac
shift 2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
chmod 755 "$scratch"
cp "$program" "$scratch/"
cd "$scratch"
setpriv --reuid=65534 --regid=65534 --clear-groups ${emulator[@]+"${emulator[@]}"} "$scratch/$(basename "$program")" "$@"
