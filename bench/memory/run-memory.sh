#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Resident memory of drevantod with every rolling window, heatmap block and history day filled
# (drevanto-fill-windows: every cell out to 320 NM in every block) while it takes synthetic
# traffic at 5,000 lines/s, writing its checkpoint every 20 s. Prints VmRSS and VmHWM after the
# warm-up, before the requests, after each request and at the end.
#
#   bench/memory/run-memory.sh [BUILD_DIR] [SECONDS]
set -euo pipefail
build="${1:-build}"
seconds="${2:-60}"
work="$(mktemp -d)"
trap 'kill $daemon $feed 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$work"' EXIT
now="$(date +%s)"
"$build/bin/drevanto-fill-windows" "$work" "$now"
feedport=$((20000 + RANDOM % 20000))
"$build/bin/drevanto-feedsim" --synthetic --home 52.0,10.0 --aircraft 2000 --start "$now" \
  --rate 5000 --port "$feedport" >/dev/null 2>&1 &
feed=$!
sleep 1
"$build/bin/drevantod" --data-dir "$work" --feed "127.0.0.1:$feedport" --home 52.0,10.0 \
  --http-port 0 --save-every 20 >"$work/log.txt" 2>&1 &
daemon=$!
sleep 10
echo "after 10 s: $(grep -E 'VmRSS|VmHWM' /proc/$daemon/status | tr -s ' \n' ' ')"
# Every window's document once, as the web pages would ask.
port="$(grep -o 'port [0-9]*' "$work/log.txt" | head -1 | cut -d' ' -f2 || true)"
sleep "$seconds"
echo "after $((seconds + 10)) s, before the requests: $(grep -E 'VmRSS|VmHWM' /proc/$daemon/status | tr -s ' \n' ' ')"
if [ -n "$port" ]; then
  for w in all 24h 7d; do
    for path in data/heatmap.json map; do
      curl -s -o /dev/null "http://127.0.0.1:$port/$path?window=$w"
      echo "  after /$path?window=$w: $(grep -E 'VmRSS|VmHWM' /proc/$daemon/status | tr -s ' \n' ' ')"
    done
  done
  # The reception quality over a week and over all 400 days, the pages and the comparison.
  from="$(date -u -d @$((now - 399 * 86400)) +%F)"
  for path in "data/quality.json" "data/quality.json?from=$from" "quality?from=$from" \
              "data/compare.json" "compare" "metrics"; do
    curl -s -o /dev/null "http://127.0.0.1:$port/$path"
    echo "  after /$path: $(grep -E 'VmRSS|VmHWM' /proc/$daemon/status | tr -s ' \n' ' ')"
  done
fi
echo "after the requests: $(grep -E 'VmRSS|VmHWM' /proc/$daemon/status | tr -s ' \n' ' ')"
echo "lines: $(grep -c . "$work/log.txt") log lines; web port ${port:-unknown}"
