#!/bin/sh
# Starts (start WINE) or stops (stop) the one Wine server of a test run under Wine. The server is
# made persistent and then one program is run, so that Wine's services are up before the first
# test; their output goes nowhere, so that the test runner does not wait on it.
set -eu
wineserver=$(dirname "$(readlink -f "$(command -v wine)")")/wineserver
[ -x "$wineserver" ] || wineserver=/usr/lib/wine/wineserver
case $1 in
start)
    mkdir -p "$WINEPREFIX"
    "$wineserver" -p </dev/null >/dev/null 2>&1 || true # already running for this prefix
    "$2" cmd /c exit </dev/null >/dev/null 2>&1
    ;;
stop)
    "$wineserver" -k </dev/null >/dev/null 2>&1 || true
    ;;
esac
