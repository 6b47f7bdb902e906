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
as_unprivileged=(setpriv --reuid=65534 --regid=65534 --clear-groups)

# The scratch goes where that user can enter it: the temporary directory,
# unless it is private to its owner (TMPDIR set to a folder of mode 0700),
# then /tmp. The program's own scratch directories go in a folder of that
# user's inside it, so that nothing is left in either.
scratch=
trap '[ -z "$scratch" ] || rm -rf "$scratch"' EXIT
for parent in "${TMPDIR:-/tmp}" /tmp; do
    [ -d "$parent" ] || continue
    scratch=$(mktemp -d -p "$parent")
    chmod 755 "$scratch"
    if "${as_unprivileged[@]}" test -x "$scratch"; then break; fi
    rm -rf "$scratch"
    scratch=
done
if [ -z "$scratch" ]; then
    echo "skipped: user 65534 can enter neither ${TMPDIR:-/tmp} nor /tmp, so no scratch of its own can be made"
    exit 77
fi
mkdir "$scratch/tmp"
chown 65534:65534 "$scratch/tmp"
cp "$program" "$scratch/"
cd "$scratch"
TMPDIR="$scratch/tmp" "${as_unprivileged[@]}" ${emulator[@]+"${emulator[@]}"} \
    "$scratch/$(basename "$program")" "$@"
