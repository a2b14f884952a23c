#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The same Beast bytes decoded by Debian's dump1090-mutability (a black box: Beast pushed to
its input port, its SBS-1 output read back) and by drevanto-replay --positions-csv; prints,
per direction, the share of one program's positions that the other has for the same aircraft
within 1e-4 degrees.

usage: compare.py BEASTFILE --home LAT,LON [--replay PATH] [--speed X] [--start TIME]

The frames are pushed paced by their 12 MHz counter, in real time unless --speed says
otherwise: dump1090-mutability judges an aircraft's jump from its last position by its own
clock, so a faster push makes it drop positions of fast aircraft that it would keep live.
Exit status 0 when at least 99 % of dump1090-mutability's positions are found in Drevanto's
and 97 % the other way.
"""
import argparse
import os
import socket
import subprocess
import sys
import tempfile
import threading
import time
from collections import defaultdict

TOLERANCE = 1e-4


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def frames(data):
    """(timestamp, raw frame bytes) of every frame, escapes kept as sent."""
    lengths = {ord("1"): 2, ord("2"): 7, ord("3"): 14, ord("4"): 14}
    i, n = 0, len(data)
    while i < n:
        if data[i] != 0x1A or i + 1 >= n or data[i + 1] not in lengths:
            i += 1
            continue
        start = i
        need = 7 + lengths[data[i + 1]]
        body = bytearray()
        i += 2
        while i < n and len(body) < need:
            b = data[i]
            if b == 0x1A:
                if i + 1 < n and data[i + 1] == 0x1A:
                    i += 1
                else:
                    break
            body.append(b)
            i += 1
        if len(body) == need:
            yield int.from_bytes(body[:6], "big"), data[start:i]


def wait_port(port, deadline=20.0):
    end = time.time() + deadline
    while time.time() < end:
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=1):
                return True
        except OSError:
            time.sleep(0.1)
    return False


def dump1090_positions(path, home, speed):
    bi, sbs = free_port(), free_port()
    lat, lon = home.split(",")
    proc = subprocess.Popen(
        ["dump1090-mutability", "--net-only", "--net-bind-address", "127.0.0.1",
         "--net-bi-port", str(bi), "--net-sbs-port", str(sbs), "--net-ri-port", "0",
         "--net-ro-port", "0", "--net-bo-port", "0", "--lat", lat, "--lon", lon,
         "--max-range", "300", "--quiet"],
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        if not (wait_port(bi) and wait_port(sbs)):
            sys.exit("dump1090-mutability did not open its ports")
        lines = []
        reader = socket.create_connection(("127.0.0.1", sbs))
        done = threading.Event()

        def read():
            buf = b""
            reader.settimeout(0.5)
            while not done.is_set():
                try:
                    chunk = reader.recv(65536)
                except socket.timeout:
                    continue
                if not chunk:
                    break
                buf += chunk
                *whole, buf = buf.split(b"\n")
                lines.extend(whole)

        t = threading.Thread(target=read)
        t.start()
        data = open(path, "rb").read()
        writer = socket.create_connection(("127.0.0.1", bi))
        first = None
        begun = time.time()
        for ts, raw in frames(data):
            if ts != 0xFF004D4C4154 and ts != 0:
                if first is None:
                    first = ts
                due = begun + (ts - first) / 12e6 / speed
                delay = due - time.time()
                if delay > 0:
                    time.sleep(delay)
            writer.sendall(raw)
        time.sleep(2.0)
        writer.close()
        done.set()
        t.join()
        reader.close()
    finally:
        proc.terminate()
        proc.wait()
    out = defaultdict(list)
    for line in lines:
        f = line.decode("ascii", "replace").strip().split(",")
        if len(f) > 15 and f[0] == "MSG" and f[1] == "3" and f[14] and f[15]:
            out[f[4].upper()].append((float(f[14]), float(f[15])))
    return out


def drevanto_positions(path, home, replay, start):
    with tempfile.TemporaryDirectory() as folder:
        csv = os.path.join(folder, "positions.csv")
        cmd = [replay, "--home", home, "--data-dir", os.path.join(folder, "data"),
               "--positions-csv", csv, path]
        if start:
            cmd[1:1] = ["--start", start]
        subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL)
        out = defaultdict(list)
        with open(csv) as f:
            next(f)
            for line in f:
                hexid, _, lat, lon, *_ = line.strip().split(",")
                out[hexid.upper()].append((float(lat), float(lon)))
        return out


def share_found(mine, theirs):
    total = found = 0
    for hexid, points in mine.items():
        others = theirs.get(hexid, [])
        for lat, lon in points:
            total += 1
            if any(abs(lat - a) <= TOLERANCE and abs(lon - b) <= TOLERANCE for a, b in others):
                found += 1
    return found, total


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("beast")
    ap.add_argument("--home", required=True)
    ap.add_argument("--replay", default="build/bin/drevanto-replay")
    ap.add_argument("--speed", type=float, default=1.0)
    ap.add_argument("--start", default="")
    args = ap.parse_args()
    theirs = dump1090_positions(args.beast, args.home, args.speed)
    ours = drevanto_positions(args.beast, args.home, args.replay, args.start)
    f1, t1 = share_found(theirs, ours)
    f2, t2 = share_found(ours, theirs)
    p1 = 100.0 * f1 / t1 if t1 else 0.0
    p2 = 100.0 * f2 / t2 if t2 else 0.0
    print(f"dump1090-mutability positions found in Drevanto's: {f1}/{t1} = {p1:.2f} %")
    print(f"Drevanto positions found in dump1090-mutability's: {f2}/{t2} = {p2:.2f} %")
    return 0 if p1 >= 99.0 and p2 >= 97.0 else 1


if __name__ == "__main__":
    sys.exit(main())
