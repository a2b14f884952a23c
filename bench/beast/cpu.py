#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Mode S messages decoded per CPU second: Debian's dump1090-mutability in network-only mode
(a black box: the Beast bytes pushed to its input port as fast as it takes them, its CPU time
read from /proc) against drevanto-replay decoding the same bytes into the station (the flight
table, the range plot, the windows, the heatmap), side by side in one run.

usage: cpu.py BEASTFILE --home LAT,LON [--repeat N] [--replay PATH]
The file is repeated N times (default 100) into one input.
"""
import argparse
import os
import resource
import socket
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from compare import free_port, frames, wait_port  # noqa: E402

TICKS = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS


def dump1090_cpu(data, home):
    bi = free_port()
    lat, lon = home.split(",")
    proc = subprocess.Popen(
        ["dump1090-mutability", "--net-only", "--net-bind-address", "127.0.0.1",
         "--net-bi-port", str(bi), "--net-sbs-port", "0", "--net-ri-port", "0",
         "--net-ro-port", "0", "--net-bo-port", "0", "--lat", lat, "--lon", lon, "--quiet"],
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        if not wait_port(bi):
            sys.exit("dump1090-mutability did not open its port")
        time.sleep(0.5)
        before = cpu_seconds(proc.pid)
        with socket.create_connection(("127.0.0.1", bi)) as s:
            s.sendall(data)
        # Until it has taken everything: its CPU time stops growing.
        last = -1.0
        while True:
            time.sleep(0.5)
            now = cpu_seconds(proc.pid)
            if now - last < 0.02:
                break
            last = now
        # Its idle loop costs a little too: measured over the same waiting and taken off.
        idle0 = cpu_seconds(proc.pid)
        time.sleep(1.0)
        idle = cpu_seconds(proc.pid) - idle0
        return max(last - before - idle, 1e-9)
    finally:
        proc.terminate()
        proc.wait()


def drevanto_cpu(path, home, replay):
    with tempfile.TemporaryDirectory() as folder:
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        subprocess.run([replay, "--home", home, "--data-dir", os.path.join(folder, "d"),
                        "--feed-format", "beast", "--start", "2026-01-01 00:00:00", path],
                       check=True, stdout=subprocess.DEVNULL)
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        return (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("beast")
    ap.add_argument("--home", required=True)
    ap.add_argument("--repeat", type=int, default=100)
    ap.add_argument("--replay", default="build/bin/drevanto-replay")
    args = ap.parse_args()
    one = open(args.beast, "rb").read()
    messages = sum(1 for _, raw in frames(one) if raw[1] in (ord("2"), ord("3")))
    data = one * args.repeat
    total = messages * args.repeat
    with tempfile.NamedTemporaryFile(suffix=".beast") as f:
        f.write(data)
        f.flush()
        ours = drevanto_cpu(f.name, args.home, args.replay)
    theirs = dump1090_cpu(data, args.home)
    print(f"messages: {total} ({messages} x {args.repeat})")
    print(f"drevanto-replay:     {ours:.2f} CPU s, {total / ours:,.0f} messages per CPU second")
    print(f"dump1090-mutability: {theirs:.2f} CPU s, {total / theirs:,.0f} messages per CPU second")
    print(f"ratio: {theirs / ours:.2f}")


if __name__ == "__main__":
    main()
