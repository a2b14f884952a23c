#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Two simulated receivers at one site hearing the same traffic (one random seed, one start), the
# second 30 NM better in 0-90 degrees, replayed as one station's receivers with --receiver; then
# drevantod on that data folder answers compare.json between them for the day, and the script
# prints the summary and band 3's verdict per sector.
# Usage: bench/receivers/compare-at-one-site.sh [BIN_DIR [LINES [HTTP_PORT]]]
set -euo pipefail
bin=${1:-build/bin}
lines=${2:-4000000}
port=${3:-38123}
work=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT
start=1765584000  # 2025-12-13 00:00 UTC
day=2025-12-13
for site in "roof 180" "mast 180,0-90:+30"; do
  set -- $site
  "$bin/drevanto-feedsim" --synthetic --home 52.0,5.0 --aircraft 1000 --start "$start" \
    --seed 7 --reception "$2" --print "$lines" >"$work/$1.sbs"
done
"$bin/drevanto-replay" --home 52.0,5.0 --data-dir "$work/data" \
  --receiver "roof=$work/roof.sbs" --receiver "mast=$work/mast.sbs" 2>/dev/null
# The feeds point at closed ports: drevantod only answers from what the replay left.
"$bin/drevantod" --data-dir "$work/data" --home 52.0,5.0 --http-port "$port" \
  --receiver roof=127.0.0.1:9 --receiver mast=127.0.0.1:10 >"$work/drevantod.log" 2>&1 &
pid=$!
for _ in $(seq 1 100); do
  curl -sf -o /dev/null "http://127.0.0.1:$port/data/receivers.json" && break
  sleep 0.1
done
curl -sf "http://127.0.0.1:$port/data/compare.json?a=roof:$day..$day&b=mast:$day..$day" \
  >"$work/compare.json"
python3 - "$work/compare.json" <<'PY'
import json, sys
d = json.load(open(sys.argv[1]))
print("\n".join(d["summary"]))
for s in d["sectors"]:
    if s["band"] == 3:
        print(f'band 3 sector {s["sector"]:2}: {s["verdict"]:6} {s["a_nm"]} -> {s["b_nm"]} ({s["diff_nm"]:+} NM)')
PY
