#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# drevantod with several receivers at a given line rate each: its CPU time (utime + stime of
# /proc/PID/stat) over a measured span after a warm-up, and its resident memory (VmRSS) at the
# end. Each receiver's feed is a drevanto-feedsim of its own, serving at the rate a recording of
# synthetic traffic around its own site (2000 aircraft, 300,000 lines, over again from its start
# when it ends), so that the feeds spend no time making traffic beside the measured process.
#
# Usage: bench/receivers/run-receivers.sh BIN_DIR [RECEIVERS] [RATE] [WARMUP_S] [SPAN_S]
# (defaults 4 receivers, 5000 lines/s each, 10 s, 30 s). Prints one line of figures.
set -eu
bin=${1:?give the folder of drevantod and drevanto-feedsim}
receivers=${2:-4}
rate=${3:-5000}
warmup=${4:-10}
span=${5:-30}
# shellcheck source=bench/receivers/common.sh
. "$(dirname "$0")/common.sh"

options=""
k=0
while [ "$k" -lt "$receivers" ]; do
    lat=$((50 + k))
    "$bin/drevanto-feedsim" --synthetic --home "$lat.0,10.0" --aircraft 2000 \
        --start 1733950000 --seed "$((k + 1))" --print 300000 >"$work/feed$k.sbs"
    "$bin/drevanto-feedsim" --loop --rate "$rate" --port 0 "$work/feed$k.sbs" \
        >"$work/feed$k.log" 2>&1 &
    pids="$pids $!"
    port=$(number_in_log "$work/feed$k.log" 'listening on 127\.0\.0\.1:')
    options="$options --receiver r$k=127.0.0.1:$port@$lat.0,10.0"
    k=$((k + 1))
done
# shellcheck disable=SC2086
"$bin/drevantod" --data-dir "$work/data" --http-port 0 --http-address 127.0.0.1 \
    --save-every 0 $options >"$work/service.log" 2>&1 &
service=$!
pids="$pids $service"
web=$(number_in_log "$work/service.log" 'web service on 127\.0\.0\.1 port ')

ticks() { awk '{print $14 + $15}' "/proc/$service/stat"; }
# Feed lines taken in by all receivers so far.
lines() {
    curl -s "http://127.0.0.1:$web/metrics" |
        awk '/^drevanto_lines_received_total/ {sum += $2} END {printf "%d", sum}'
}
sleep "$warmup"
before=$(ticks)
linesBefore=$(lines)
sleep "$span"
after=$(ticks)
linesAfter=$(lines)
hz=$(getconf CLK_TCK)
rss=$(awk '/^VmRSS/ {print $2}' "/proc/$service/status")

awk -v t="$((after - before))" -v hz="$hz" -v span="$span" -v rss="$rss" -v n="$receivers" \
    -v rate="$rate" -v taken="$((linesAfter - linesBefore))" 'BEGIN {
        cpu = t / hz / span * 100
        printf "%d receivers at %d lines/s each (taken in: %.0f lines/s in all): CPU %.2f %% of one core (%.2f s in %d s), VmRSS %.1f MB\n",
               n, rate, taken / span, cpu, t / hz, span, rss / 1024
    }'
