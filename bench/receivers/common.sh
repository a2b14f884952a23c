# SPDX-License-Identifier: GPL-3.0-or-later
# shellcheck shell=sh
# Shared by the scripts of this folder (sourced, not run): a work folder removed at the end with
# every process whose id is added to $pids, and the reading of a number from a program's log.
work=$(mktemp -d)
pids=""
cleanup() {
    for pid in $pids; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT INT TERM

# The value of "listening on 127.0.0.1:PORT" (or another pattern's number) in a log, waited for.
number_in_log() {
    for _ in $(seq 1 100); do
        n=$(sed -n "s/.*$2\([0-9][0-9]*\).*/\1/p" "$1" | head -n 1)
        if [ -n "$n" ]; then echo "$n"; return 0; fi
        sleep 0.1
    done
    echo "no number in $1" >&2
    return 1
}
