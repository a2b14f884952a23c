#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The soak test: weeks of a receiver box compressed into HOURS of real time.
#
#   scripts/soak.sh HOURS [OUTPUT_FOLDER]      e.g. scripts/soak.sh 0.05 (3 minutes, CI)
#
# Runs drevantod (build/bin, built here when missing) against drevanto-feedsim --synthetic:
#   - the simulator drops the connection every few seconds, always between two lines, and
#     drevantod connects again by itself;
#   - the station's clock runs fast (drevantod --clock-rate, a test option), so that two weeks
#     of hours are filed in the run: the first fills the rolling windows' whole ring, the
#     second reuses it;
#   - web clients poll every path of the web service, each about once a second;
#   - resident memory, open descriptors and threads of drevantod are sampled every minute (at
#     least 12 times in a short run).
# It fails (exit 1) on growth after the warm-up (the first half, while the ring fills), on a
# lost position (the positions drevantod entered must equal the positions the simulator sent
# within the "Ignore beyond" range while connected), on any web error, or when drevantod ends.
#
# Everything is kept in OUTPUT_FOLDER (default: a new soak-results/<UTC time>/): samples.csv,
# the logs, summary.txt, and soak.png when gnuplot is installed.
set -euo pipefail
cd "$(dirname "$0")/.."

hours="${1:?usage: scripts/soak.sh HOURS [OUTPUT_FOLDER]}"
out="${2:-soak-results/$(date -u +%Y%m%dT%H%M%SZ)}"
mkdir -p "$out"

BIN=build/bin
if [ ! -x "$BIN/drevantod" ] || [ ! -x "$BIN/drevanto-feedsim" ]; then
    echo "soak: building drevantod and drevanto-feedsim (default preset)"
    if [ ! -f build/build.ninja ]; then cmake --preset default >"$out/build.log" 2>&1; fi
    cmake --build --preset default -j2 --target drevantod drevanto-feedsim >>"$out/build.log" 2>&1 ||
        { tail -n 30 "$out/build.log"; exit 1; }
fi

exec /usr/bin/python3 - "$hours" "$out" "$BIN" <<'PYTHON'
import json
import os
import re
import signal
import subprocess
import sys
import tempfile
import threading
import time
import urllib.error
import urllib.request

hours = float(sys.argv[1])
out = sys.argv[2]
bin_dir = sys.argv[3]
duration = hours * 3600.0
if duration < 60:
    sys.exit("soak: HOURS must give at least one minute")

HOME = (59.80, 32.80)
FILTER_INDEX, FILTER_NM = 8, 250  # "Ignore beyond" 250 NM: some synthetic traffic lies beyond
DROP_EVERY = 5.0                   # seconds between dropped connections
# Two weeks of station time in the run: the first half fills the windows' ring (warm-up).
CLOCK_RATE = 2 * 168 * 3600.0 / duration
SAMPLE_EVERY = min(60.0, duration / 12)
WARM_UP = duration / 2
# Growth allowed after the warm-up: the first sample after it is the baseline.
RSS_SLACK_KB = 4096
FD_SLACK = 4
THREAD_SLACK = 2

failures = []
log_lock = threading.Lock()


def fail(text):
    with log_lock:
        failures.append(text)
        print("soak: FAIL: " + text, flush=True)


data = tempfile.mkdtemp(prefix="drevanto-soak-")
with open(os.path.join(data, "kelvadrome.ini"), "w") as f:
    f.write("[filter]\nrange=%d\n" % FILTER_INDEX)

feedsim_log = open(os.path.join(out, "feedsim.log"), "w+")
feedsim = subprocess.Popen(
    [os.path.join(bin_dir, "drevanto-feedsim"), "--port", "0", "--synthetic",
     "--home", "%.2f,%.2f" % HOME, "--aircraft", "300", "--drop-every", str(DROP_EVERY),
     "--count-within", str(FILTER_NM), "--duration", str(duration)],
    stderr=feedsim_log)


def wait_for(path, pattern, seconds=30):
    end = time.time() + seconds
    while time.time() < end:
        with open(path) as f:
            m = re.search(pattern, f.read())
        if m:
            return m
        time.sleep(0.05)
    return None


m = wait_for(feedsim_log.name, r"listening on 127\.0\.0\.1:(\d+)")
if not m:
    feedsim.kill()
    sys.exit("soak: drevanto-feedsim did not start")
feed_port = int(m.group(1))

daemon_log = open(os.path.join(out, "drevantod.log"), "w+")
daemon = subprocess.Popen(
    [os.path.join(bin_dir, "drevantod"), "--data-dir", data, "--feed", "127.0.0.1:%d" % feed_port,
     "--home", "%.2f,%.2f" % HOME, "--http-port", "0", "--clock-rate", "%.3f" % CLOCK_RATE],
    stderr=daemon_log, stdout=daemon_log)
m = wait_for(daemon_log.name, r"web service on port (\d+)")
if not m:
    daemon.kill()
    feedsim.kill()
    sys.exit("soak: drevantod did not start; its log:\n" + open(daemon_log.name).read())
web = "http://127.0.0.1:%d" % int(m.group(1))
print("soak: %.2f h, station clock x%.1f, feed drops every %.0f s, web %s, output %s"
      % (hours, CLOCK_RATE, DROP_EVERY, web, out), flush=True)

PATHS = [
    "/", "/?nopos=0&flags=1&stats=1", "/?mobile-s=1", "/?table=1", "/?since=1",
    "/range", "/range?band=2&range=360&window=24h", "/range.svg?window=7d",
    "/data/receiver.json", "/data/outline.json?window=24h", "/data/range.json?window=7d",
    "/data/aircraft.json", "/data/history.json", "/metrics",
    "/map?window=24h", "/range.kml?window=7d", "/range.geojson?band=1",
    "/data/heatmap.json?window=24h", "/data/history.json?days=30",
]
stop = threading.Event()
requests = [0]
started = time.time()


def client(offset):
    i = offset
    while not stop.is_set():
        path = PATHS[i % len(PATHS)]
        i += 1
        try:
            with urllib.request.urlopen(web + path, timeout=30) as answer:
                body = answer.read()
                if answer.status != 200:
                    fail("%s answered %d" % (path, answer.status))
                elif path.startswith("/data/"):
                    json.loads(body)
        except urllib.error.HTTPError as e:
            body = e.read().decode("latin-1")
            if not stop.is_set():
                fail("%s answered %d: %s" % (path, e.code, body[:200]))
        except Exception as e:  # a refused connection, a timeout, a bad answer, bad JSON
            if not stop.is_set():
                fail("%s: %s" % (path, e))
        with log_lock:
            requests[0] += 1
        stop.wait(1.0 / 3)  # three clients: about three requests a second in all


clients = [threading.Thread(target=client, args=(k * 5,)) for k in range(3)]
for c in clients:
    c.start()


def sample():
    status = open("/proc/%d/status" % daemon.pid).read()
    rss = int(re.search(r"VmRSS:\s+(\d+)", status).group(1))
    threads = int(re.search(r"Threads:\s+(\d+)", status).group(1))
    fds = len(os.listdir("/proc/%d/fd" % daemon.pid))
    return rss, fds, threads


def metric(name):
    with urllib.request.urlopen(web + "/metrics", timeout=30) as answer:
        for line in answer.read().decode().splitlines():
            if line.startswith(name + " "):
                return float(line.split()[1])
    return None


samples = []
csv = open(os.path.join(out, "samples.csv"), "w")
csv.write("seconds,rss_kb,fds,threads,positions_entered,lines_received\n")
start = time.time()
next_sample = start
while time.time() - start < duration:
    if daemon.poll() is not None:
        fail("drevantod ended (exit %s)" % daemon.returncode)
        break
    now = time.time()
    if now >= next_sample:
        try:
            rss, fds, threads = sample()
            entered = metric("drevanto_positions_entered_total")
            lines = metric("drevanto_lines_received_total")
        except Exception as e:
            fail("sampling: %s" % e)
            break
        t = now - start
        samples.append((t, rss, fds, threads))
        csv.write("%.0f,%d,%d,%d,%d,%d\n" % (t, rss, fds, threads, entered or 0, lines or 0))
        csv.flush()
        print("soak: %6.0f s  rss %7d kB  fds %3d  threads %3d  positions %9d  requests %d"
              % (t, rss, fds, threads, entered or 0, requests[0]), flush=True)
        next_sample += SAMPLE_EVERY
    time.sleep(min(1.0, max(0.0, next_sample - time.time())))

# The simulator stops by itself at the end of its --duration, closing its last connection
# between two lines, and reports what it sent.
try:
    feedsim.wait(timeout=60)
except subprocess.TimeoutExpired:
    fail("drevanto-feedsim did not stop")
    feedsim.kill()
stop.set()
for c in clients:
    c.join()
m = re.search(r"stopped after (\d+) connections; sent (\d+) lines, (\d+) positions within",
              open(feedsim_log.name).read())
if not m:
    fail("drevanto-feedsim reported no totals")
    connections = sent_positions = 0
else:
    connections, sent_positions = int(m.group(1)), int(m.group(3))

# drevantod publishes its counters once a second: wait until they settle.
entered = None
deadline = time.time() + 30
while time.time() < deadline and daemon.poll() is None:
    entered = metric("drevanto_positions_entered_total")
    if entered is not None and int(entered) == sent_positions:
        break
    time.sleep(0.5)
if entered is None or int(entered) != sent_positions:
    fail("positions: the simulator sent %d within %d NM while connected, drevantod entered %s"
         % (sent_positions, FILTER_NM, entered))
if connections < 2:
    fail("the feed was never dropped and restored (%d connections)" % connections)

if daemon.poll() is None:
    daemon.send_signal(signal.SIGTERM)
    try:
        daemon.wait(timeout=60)
    except subprocess.TimeoutExpired:
        fail("drevantod did not stop on SIGTERM")
        daemon.kill()
    if daemon.returncode not in (0, None):
        fail("drevantod exited with %s" % daemon.returncode)

# Growth after the warm-up.
after = [s for s in samples if s[0] >= WARM_UP]
if len(after) < 2:
    fail("too few samples after the warm-up (%d)" % len(after))
else:
    base = after[0]
    worst = [max(s[i] for s in after) for i in (1, 2, 3)]
    if worst[0] > base[1] + RSS_SLACK_KB:
        fail("resident memory grew after the warm-up: %d kB to %d kB" % (base[1], worst[0]))
    if worst[1] > base[2] + FD_SLACK:
        fail("open descriptors grew after the warm-up: %d to %d" % (base[2], worst[1]))
    if worst[2] > base[3] + THREAD_SLACK:
        fail("threads grew after the warm-up: %d to %d" % (base[3], worst[2]))

summary = (
    "hours %.3f, station clock x%.1f (%.1f days filed), %d samples, %d connections, "
    "%d positions sent within %d NM, %s entered, %d web requests; rss %d..%d kB, fds %d..%d, "
    "threads %d..%d; %s\n" % (
        hours, CLOCK_RATE, duration * CLOCK_RATE / 86400, len(samples), connections,
        sent_positions, FILTER_NM, "%d" % entered if entered is not None else "none",
        requests[0],
        min(s[1] for s in samples) if samples else 0, max(s[1] for s in samples) if samples else 0,
        min(s[2] for s in samples) if samples else 0, max(s[2] for s in samples) if samples else 0,
        min(s[3] for s in samples) if samples else 0, max(s[3] for s in samples) if samples else 0,
        "FAILED: " + "; ".join(failures[:5]) if failures else "passed"))
open(os.path.join(out, "summary.txt"), "w").write(summary)
print("soak: " + summary, end="", flush=True)

if samples and subprocess.run(["sh", "-c", "command -v gnuplot"],
                              stdout=subprocess.DEVNULL).returncode == 0:
    script = """
set terminal pngcairo size 1000,700
set output '%(out)s/soak.png'
set datafile separator ','
set multiplot layout 3,1 title 'drevantod soak: %(hours)g h, two weeks of station time'
set xlabel 'minutes'
set key off
set ylabel 'resident MB'
plot '%(out)s/samples.csv' every ::1 using ($1/60):($2/1024) with linespoints
set ylabel 'open descriptors'
set yrange [0:*]
plot '%(out)s/samples.csv' every ::1 using ($1/60):3 with linespoints
set ylabel 'threads'
plot '%(out)s/samples.csv' every ::1 using ($1/60):4 with linespoints
unset multiplot
""" % {"out": out, "hours": hours}
    subprocess.run(["gnuplot"], input=script.encode(), check=False)

subprocess.run(["rm", "-rf", data])
sys.exit(1 if failures else 0)
PYTHON
