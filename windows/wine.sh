#!/usr/bin/env bash
# Wine for the Windows tests, one prefix per user (Wine runs only in a prefix
# its user owns): root's, and the unprivileged user's for the cases where
# permission bits must hold.
#
#   wine.sh make FOLDER                fresh prefixes in FOLDER (the build
#                                      names one in the temporary folder)
#   wine.sh remove FOLDER              ends their servers and removes FOLDER
#   wine.sh run PROGRAM [ARGS...]      PROGRAM under Wine in this user's prefix
#   wine.sh run-unprivileged PROGRAM [ARGS...]
#                                      the same as the unprivileged user, from
#                                      a copy in a scratch folder it can reach
#
# run and run-unprivileged find the prefixes through KORVANTE_WINE_PREFIXES
# (the FOLDER), which the tests' environment sets.
set -euo pipefail

unprivileged=65534
wine_timeout=300

users() {
    if [ "$(id -u)" -eq 0 ]; then echo 0 "$unprivileged"; else id -u; fi
}

# as_user PREFIXES UID COMMAND...: COMMAND with Wine's prefix for UID.
as_user() {
    local prefixes=$1 uid=$2
    shift 2
    local run=(env HOME="$prefixes/$uid" WINEPREFIX="$prefixes/$uid/prefix" WINEDEBUG=-all)
    if [ "$uid" -ne "$(id -u)" ]; then
        run=(setpriv --reuid="$uid" --regid="$uid" --clear-groups "${run[@]}")
    fi
    "${run[@]}" "$@"
}

remove_prefixes() {
    local prefixes=$1
    [ -d "$prefixes" ] || return 0
    for home in "$prefixes"/*/; do
        local uid
        uid=$(basename "$home")
        [ -d "$home/prefix" ] || continue
        # The server writes the registry back as it ends: wait for it.
        as_user "$prefixes" "$uid" wineserver -k >/dev/null 2>&1 || true
        as_user "$prefixes" "$uid" wineserver -w >/dev/null 2>&1 || true
    done
    rm -rf "$prefixes"
}

make_prefixes() {
    local prefixes=$1
    remove_prefixes "$prefixes"  # what a run cut short left behind
    mkdir -p "$prefixes"
    chmod 755 "$prefixes"
    for uid in $(users); do
        mkdir "$prefixes/$uid"
        [ "$uid" -eq "$(id -u)" ] || chown "$uid:$uid" "$prefixes/$uid"
        as_user "$prefixes" "$uid" timeout "$wine_timeout" wineboot -i </dev/null >/dev/null 2>&1
        # One server for the whole run, so each program starts in a moment:
        # the one that made the prefix ends first. It outlives this script,
        # so it must not hold the test's output open.
        as_user "$prefixes" "$uid" timeout "$wine_timeout" wineserver -w
        as_user "$prefixes" "$uid" wineserver -p </dev/null >/dev/null 2>&1
        # The first program brings up Wine's own services, which then live as
        # long as the server: started by a test, they would hold its output.
        as_user "$prefixes" "$uid" timeout "$wine_timeout" wine cmd.exe /c exit </dev/null >/dev/null 2>&1
        # No debugger steps in at an unhandled fault: the process ends with
        # the fault's code, as on a Windows machine without error reporting,
        # with no crash report in the tests' output. Without a Debugger value
        # Wine starts its own, whose end now and then leaves the process
        # status 0; a debugger that cannot be started leaves the fault's code.
        as_user "$prefixes" "$uid" timeout "$wine_timeout" wine reg add \
            'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /t REG_SZ \
            /d korvante-no-debugger /f </dev/null >/dev/null 2>&1
    done
}

# A Windows program's process numbers are Wine's own, which a Linux test
# would take for ended processes and sweep their scratch folders away: the
# program gets a temporary folder (TMPDIR) of its own.
run() {
    scratch=$(mktemp -d "${TMPDIR:-/tmp}/korvante-win.XXXXXX")
    trap 'rm -rf "$scratch"' EXIT
    local status=0
    TMPDIR=$scratch as_user "${KORVANTE_WINE_PREFIXES:?}" "$(id -u)" \
        timeout "$wine_timeout" wine "$@" || status=$?
    return "$status"
}

run_unprivileged() {
    # Without root, this user is already held back by permission bits.
    [ "$(id -u)" -eq 0 ] || { run "$@"; return; }
    local program=$1
    shift
    scratch=$(mktemp -d "${TMPDIR:-/tmp}/korvante-win.XXXXXX")
    trap 'rm -rf "$scratch"' EXIT
    chmod 777 "$scratch"
    cp "$program" "$scratch/"
    local status=0
    (cd "$scratch" && TMPDIR=$scratch as_user "${KORVANTE_WINE_PREFIXES:?}" "$unprivileged" \
        timeout "$wine_timeout" wine "./$(basename "$program")" "$@") || status=$?
    return "$status"
}

command=${1:?"usage: wine.sh make|remove FOLDER, or run|run-unprivileged PROGRAM [ARGS...]"}
shift
case "$command" in
    make) make_prefixes "$@" ;;
    remove) remove_prefixes "$@" ;;
    run) run "$@" ;;
    run-unprivileged) run_unprivileged "$@" ;;
    *) echo "wine.sh: unknown command $command" >&2; exit 2 ;;
esac
