#!/usr/bin/env bash
# tests/consumer/installs_at_once.sh BUILD_DIR: one build installed into several prefixes at once,
# as the tests that install it (and cpack) do when ctest runs them side by side: every install
# succeeds, and each holds the same files with the same bytes as one install alone. They go into
# one prefix under a root each (DESTDIR, as cpack installs), so that alike means the same bytes.
set -euo pipefail
build=$(cd "${1:?usage: installs_at_once.sh BUILD_DIR}" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/zib-installs.XXXXXX")
trap 'rm -rf "$work"' EXIT
installs=16
rounds=10

fail() {
    echo "installs at once: $*" >&2
    exit 1
}

DESTDIR=$work/alone cmake --install "$build" --prefix /opt/zib >"$work/alone.log" 2>&1 ||
    { cat "$work/alone.log" >&2; fail "an install alone failed"; }

for round in $(seq "$rounds"); do
    # They start together: each waits for the lock that this shell holds until all are started.
    exec 9>"$work/start.lock"
    flock -x 9
    pids=()
    for i in $(seq "$installs"); do
        rm -rf "$work/p$i"
        DESTDIR=$work/p$i flock -s "$work/start.lock" \
            cmake --install "$build" --prefix /opt/zib >"$work/p$i.log" 2>&1 9>&- &
        pids+=($!)
    done
    exec 9>&-
    for i in $(seq "$installs"); do
        wait "${pids[i - 1]}" ||
            { cat "$work/p$i.log" >&2; fail "round $round: install $i of $installs at once failed"; }
    done
    for i in $(seq "$installs"); do
        diff -r "$work/alone" "$work/p$i" >"$work/diff.txt" ||
            fail "round $round: install $i differs from one alone: $(head -c 600 "$work/diff.txt")"
    done
done
echo "$((installs * rounds)) installs, $installs at a time: all alike"
