#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# drevanto-replay (whole process: start, read, ingest, save) against the parse-only rate of the
# npm "sbs1" parser, on the same generated feed in the same run.
#
#   bench/sbs1/run.sh [BUILD_DIR] [LINES] [AIRCRAFT]
#
# BUILD_DIR is a Release build (default build-release, as `make bench` makes it); its
# drevanto-replay and drevanto-feedsim are built if needed. The feed is drevanto-feedsim's
# synthetic traffic (default 500,000 lines of 2000 aircraft). The peer is installed from the npm
# registry into a temporary folder. Each side runs three times; the best run counts.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build-release}
lines=${2:-500000}
aircraft=${3:-2000}
home=52.0,10.0

cmake --build "$build" --target drevanto-replay drevanto-feedsim >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

(cd "$work" && npm install --silent --no-audit --no-fund --no-save sbs1 >/dev/null)
"$build/bin/drevanto-feedsim" --synthetic --home "$home" --aircraft "$aircraft" \
    --start 1733950000 --print "$lines" >"$work/feed.sbs"
bytes=$(stat -c %s "$work/feed.sbs")
count=$(wc -l <"$work/feed.sbs")

best_sbs1=0
best_replay=0
for run in 1 2 3; do
    read -r parsed seconds < <(node "$here/parse.js" "$work" "$work/feed.sbs")
    rate=$(awk -v n="$parsed" -v s="$seconds" 'BEGIN { printf "%.0f", n / s }')
    ((rate > best_sbs1)) && best_sbs1=$rate

    rm -rf "$work/data"
    # Wall-clock time of the whole process, and its CPU time (user + system) beside it.
    read -r wall user system < <(/usr/bin/time -f "%e %U %S" "$build/bin/drevanto-replay" \
        --home "$home" --data-dir "$work/data" --now 1733950000 "$work/feed.sbs" 2>&1 >/dev/null |
        tail -n 1)
    rate=$(awk -v n="$count" -v w="$wall" 'BEGIN { printf "%.0f", n / w }')
    if ((rate > best_replay)); then
        best_replay=$rate
        replay_cpu=$(awk -v u="$user" -v s="$system" 'BEGIN { printf "%.2f", u + s }')
        replay_wall=$wall
    fi
done

echo "feed: $count lines, $aircraft aircraft, $bytes bytes"
echo "sbs1 $(cd "$work" && npm ls sbs1 --depth=0 2>/dev/null | grep -o 'sbs1@[^ ]*') parse only (node $(node --version)): $best_sbs1 lines/s"
echo "drevanto-replay whole process: $best_replay lines/s ($replay_wall s wall, $replay_cpu s CPU)"
awk -v r="$best_replay" -v s="$best_sbs1" 'BEGIN { printf "ratio: %.2f\n", r / s }'
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
