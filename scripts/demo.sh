#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs Drevanto against the bundled sample feed.
#
#   scripts/demo.sh [--xvfb] [--fresh]
#
# Starts drevanto-feedsim with data/sample-feed.sbs on port 30003 (over and over, paced so the
# plot grows for about half a minute per pass), then Drevanto with the demo data folder
# build/demo-home/kelvadrome1, whose "basestation.ini" holds the sample's home position. Press
# START in the window and watch the plot grow; the web service answers on
# http://127.0.0.1:30080/ (try ?table=1). The simulator stops when Drevanto ends.
#
#   --xvfb   no desktop at hand: run on a virtual X server (Xvfb, with the openbox window
#            manager and a trayer notification area) and print how to look at it
#   --fresh  forget what earlier demo runs kept (settings and plot file)
#
# BUILD_DIR (default: build) names the build folder whose bin/ holds the programs.
set -euo pipefail
cd "$(dirname "$0")/.."

use_xvfb=0
fresh=0
for arg in "$@"; do
  case "$arg" in
    --xvfb) use_xvfb=1 ;;
    --fresh) fresh=1 ;;
    -h | --help)
      sed -n '2,16p' "$0" | sed 's/^# \{0,1\}//'
      exit 0
      ;;
    *)
      echo "demo: unknown option $arg (try --help)" >&2
      exit 2
      ;;
  esac
done

build_dir="${BUILD_DIR:-build}"
program="$build_dir/bin/drevanto"
feedsim="$build_dir/bin/drevanto-feedsim"
for exe in "$program" "$feedsim"; do
  if [ ! -x "$exe" ]; then
    echo "demo: $exe is not built; run 'make demo' (or scripts/setup.sh default) first." >&2
    exit 1
  fi
done

home_dir="$PWD/$build_dir/demo-home"
data_dir="$home_dir/kelvadrome1"
if ((fresh)); then
  rm -rf "$home_dir"
fi
mkdir -p "$data_dir"
IFS=, read -r home_lat home_lon <data/sample-home.txt
printf '[homestation]\r\nlatitude=%s\r\nlongitude=%s\r\n' "$home_lat" "$home_lon" \
  >"$data_dir/basestation.ini"

pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in "${pids[@]}"; do
    wait "$pid" 2>/dev/null || true
  done
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Polls until a command succeeds, for at most $1 tenths of a second.
wait_for() {
  local tries=$1
  shift
  while ! "$@" >/dev/null 2>&1; do
    tries=$((tries - 1))
    if ((tries <= 0)); then return 1; fi
    sleep 0.1
  done
}

if ((use_xvfb)); then
  for tool in Xvfb openbox trayer xdpyinfo; do
    if ! command -v "$tool" >/dev/null; then
      echo "demo: --xvfb needs $tool (scripts/setup.sh installs it)" >&2
      exit 1
    fi
  done
  display_number=42
  while [ -e "/tmp/.X11-unix/X$display_number" ] || [ -e "/tmp/.X$display_number-lock" ]; do
    display_number=$((display_number + 1))
  done
  export DISPLAY=":$display_number" QT_QPA_PLATFORM=xcb
  Xvfb "$DISPLAY" -screen 0 1024x768x24 -nolisten tcp >"$home_dir/xvfb.log" 2>&1 &
  pids+=("$!")
  if ! wait_for 100 xdpyinfo; then
    echo "demo: Xvfb did not start on $DISPLAY (see $home_dir/xvfb.log)" >&2
    exit 1
  fi
  openbox >"$home_dir/openbox.log" 2>&1 &
  pids+=("$!")
  trayer --edge top --align right --widthtype pixel --width 64 --height 24 \
    >"$home_dir/trayer.log" 2>&1 &
  pids+=("$!")
  echo "demo: virtual display $DISPLAY; look at it with e.g."
  echo "      DISPLAY=$DISPLAY import -window root shot.png   or   x11vnc -display $DISPLAY"
elif [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "demo: no display: DISPLAY is empty, so the Drevanto window cannot be shown." >&2
  echo "      Run this from a desktop session, or use 'scripts/demo.sh --xvfb' for a virtual" >&2
  echo "      X server." >&2
  exit 1
fi

feed_log="$home_dir/feedsim.log"
"$feedsim" --port 30003 --loop --rate 200 data/sample-feed.sbs 2>"$feed_log" &
feed_pid=$!
pids+=("$feed_pid")
if ! wait_for 100 grep -q "listening on" "$feed_log"; then
  echo "demo: the feed simulator did not start on port 30003:" >&2
  cat "$feed_log" >&2
  exit 1
fi

echo "demo: sample feed on 127.0.0.1:30003 (home position $home_lat, $home_lon)"
echo "demo: data folder $data_dir"
echo "demo: press START in the Drevanto window; close the window to end the demo"
status=0
DREVANTO_HOME_DIR="$home_dir" "$program" || status=$?
echo "demo: Drevanto ended (exit status $status); stopping the feed simulator"
exit "$status"
