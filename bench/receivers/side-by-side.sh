#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# drevantod and, when given, another receiver program (readsb, built elsewhere for the
# comparison only) taking the same SBS-1 feed at the same time: their CPU time (utime + stime
# of /proc/PID/stat) over a measured span after a warm-up. One drevanto-feedsim serves a
# recording of synthetic traffic (2000 aircraft around 52.0,10.0, 300,000 lines, over again
# from its start when it ends) at the given rate; every client gets the whole stream.
#
# With JSON=1 drevantod is asked for /data/aircraft.json once a second (as tar1090 asks), and
# readsb writes its aircraft.json every second (--write-json).
#
# Usage: bench/receivers/side-by-side.sh BIN_DIR RATE JSON SPAN_S [READSB]
# Prints one line per program.
set -eu
bin=${1:?give the folder of drevantod and drevanto-feedsim}
rate=${2:-20000}
json=${3:-0}
span=${4:-60}
readsb=${5:-}
warmup=10
# shellcheck source=bench/receivers/common.sh
. "$(dirname "$0")/common.sh"

"$bin/drevanto-feedsim" --synthetic --home 52.0,10.0 --aircraft 2000 --start 1733950000 \
    --seed 1 --print 300000 >"$work/feed.sbs"
"$bin/drevanto-feedsim" --loop --rate "$rate" --port 0 "$work/feed.sbs" >"$work/feed.log" 2>&1 &
pids="$pids $!"
port=$(number_in_log "$work/feed.log" 'listening on 127\.0\.0\.1:')

"$bin/drevantod" --data-dir "$work/data" --feed "127.0.0.1:$port" --home 52.0,10.0 \
    --http-port 0 --http-address 127.0.0.1 --save-every 0 >"$work/service.log" 2>&1 &
service=$!
pids="$pids $service"
web=$(number_in_log "$work/service.log" 'web service on 127\.0\.0\.1 port ')

other=""
if [ -n "$readsb" ]; then
    mkdir -p "$work/readsb-json"
    jsonOption=""
    if [ "$json" = 1 ]; then jsonOption="--write-json=$work/readsb-json"; fi
    # shellcheck disable=SC2086
    "$readsb" --net-only --quiet --net-connector="127.0.0.1,$port,sbs_in" --lat 52.0 \
        --lon 10.0 $jsonOption >"$work/readsb.log" 2>&1 &
    other=$!
    pids="$pids $other"
fi

if [ "$json" = 1 ]; then
    (while :; do
        curl -s -o /dev/null "http://127.0.0.1:$web/data/aircraft.json" || true
        sleep 1
    done) &
    pids="$pids $!"
fi

ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
sleep "$warmup"
before=$(ticks "$service")
if [ -n "$other" ]; then otherBefore=$(ticks "$other"); fi
sleep "$span"
after=$(ticks "$service")
if [ -n "$other" ]; then otherAfter=$(ticks "$other"); fi
hz=$(getconf CLK_TCK)
report() {
    awk -v name="$1" -v t="$2" -v hz="$hz" -v span="$span" -v rate="$rate" -v json="$json" 'BEGIN {
        cpu = t / hz / span * 100
        printf "%s at %d lines/s, aircraft.json %s: CPU %.2f %% of one core (%.2f s in %d s), %.2f us a line\n",
               name, rate, json == 1 ? "once a second" : "not asked", cpu, t / hz, span,
               t / hz / span / rate * 1e6
    }'
}
report drevantod "$((after - before))"
if [ -n "$other" ]; then report "$(basename "$readsb")" "$((otherAfter - otherBefore))"; fi
