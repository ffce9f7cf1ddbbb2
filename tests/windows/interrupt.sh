#!/usr/bin/env bash
# Ctrl-C under Wine, which hands a SIGINT to a console program as the console's Ctrl-C event:
# zibfile stopped while it writes leaves no temporary file, keeps the file it would have
# replaced, and ends with status 1.
# interrupt.sh WINE WINDOWS_BIN
set -euo pipefail
wine=$1 windows=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
fail() {
    echo "interrupt: $*" >&2
    exit 1
}
# Noise codes slowly: long enough a run to be stopped while it writes.
head -c 16000000 /dev/urandom >BIG.BIN

# stop EXPECTED_STATUS PROGRAM ARGS...: starts the program, waits for its temporary file, sends
# SIGINT to it alone and checks what it leaves.
stop() {
    local expected=$1 program=$2
    shift 2
    "$wine" "$windows/$program.exe" "$@" >/dev/null 2>&1 &
    local started=$! waited=0
    until compgen -G ".$program-*" >/dev/null; do
        sleep 0.05
        waited=$((waited + 1))
        ((waited < 1200)) || fail "$program wrote no temporary file within a minute"
        kill -0 "$started" 2>/dev/null || fail "$program ended before it could be stopped"
    done
    kill -INT "$started"
    local status=0
    wait "$started" || status=$?
    [[ $status == "$expected" ]] || fail "$program ended with status $status, not $expected"
    # A file removed while open goes once its last handle is closed, which Wine's server does
    # just after the program has ended.
    for ((waited = 0; waited < 100; ++waited)); do
        compgen -G ".$program-*" >/dev/null || break
        sleep 0.05
    done
    ! compgen -G ".$program-*" >/dev/null || fail "$program left $(echo .$program-*)"
    echo "$program: stopped, status $status, no temporary file left"
}

echo "kept" >BIG.BIZ
stop 1 zibfile BIG.BIN
[[ $(cat BIG.BIZ) == kept ]] || fail "zibfile replaced BIG.BIZ"
