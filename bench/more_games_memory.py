#!/usr/bin/env python3
"""Peak resident memory of a real launch while the more-games cache fills
with large pictures: `morva --headless --driver` against a loopback nginx
whose catalogue has N promoted records that all point at one small PNG
(a few KB) that decodes to 4096 x 4096 (64 MiB of RGBA), on an empty data
folder, stepped (and settled) until all N images are counted (`texturesReady`), then quit.
The peak RSS is GNU time's %M for the whole process.

    bench/more_games_memory.py [--binary build/morva] [--records 6,36] [--json]

With the cache holding only a fixed number of decoded pictures at a time the
figure stays flat as N grows; were every picture held until its write, it
would grow by about 64 MiB per record. The other remote links are left empty
so only the more-games work runs. Standard library only.
"""

import argparse
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(ROOT, "tests", "integration"))
from remote_chain import Driven  # noqa: E402
from static_host import Nginx  # noqa: E402
from more_games_window import deployment  # noqa: E402

SIDE = 4096
GNU_TIME = "/usr/bin/time"
MAX_ROUNDS = 600          # rounds of a few frames and a settle
CHECK_EVERY = 10          # frames stepped per round


def large_png(side=SIDE):
    """An RGBA PNG of side x side in one colour: tiny on the wire, 64 MiB decoded."""
    row = b"\x00" + b"\x30\x60\x90\xff" * side
    data = zlib.compress(row * side, 9)

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", side, side, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", data) + chunk(b"IEND", b""))


def serve(root, base, records, picture):
    with open(os.path.join(root, "large.png"), "wb") as f:
        f.write(picture)
    games = [dict(gameIdentifier="bench.large%03d" % i, gameState=True, textureFullName="/large_%03d.png" % i,
                  advertisingImageLink=base + "large.png", destinationLink="https://store.example/%d" % i)
             for i in range(records)]
    with open(os.path.join(root, "activator.txt"), "w") as f:
        f.write("TRUE")
    with open(os.path.join(root, "catalogue.json"), "w") as f:
        json.dump({"allData": games}, f)


def run_once(binary, records, picture):
    parent = tempfile.mkdtemp(prefix="morva-more-games-memory-")
    root = os.path.join(parent, "www")
    os.makedirs(root)
    rss_file = os.path.join(parent, "maxrss")
    game = host = None
    try:
        host = Nginx(root)
        base = "http://127.0.0.1:%d/" % host.port
        serve(root, base, records, picture)
        config = deployment(os.path.join(parent, "deployment.json"), base)
        game = Driven([GNU_TIME, "-f", "%M", "-o", rss_file, binary, "--headless", "--driver",
                       "--config", config, "--data-dir", os.path.join(parent, "data")])
        counted = frames = rounds = 0
        while counted < records and rounds < MAX_ROUNDS:
            # The transfers, decodes and writes run in wall time: `settle`
            # waits for them (bounded), then the frames hand their results in.
            game.cmd(cmd="settle", timeout=2)
            game.cmd(cmd="step", frames=CHECK_EVERY)
            frames += CHECK_EVERY + 1
            rounds += 1
            counted = len(game.cmd(cmd="get", component="MoreGManager", field="texturesReady")["value"])
        game.close()
        game = None
        if counted < records:
            raise RuntimeError("only %d of %d images were counted in %d frames" % (counted, records, frames))
        with open(rss_file) as f:
            rss_kib = int(f.read().split()[-1])
        return dict(records=records, frames=frames, rss_mib=rss_kib / 1024.0)
    finally:
        if game:
            game.close()
        if host:
            host.stop()
        shutil.rmtree(parent, ignore_errors=True)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--binary", default=os.path.join(ROOT, "build", "morva"))
    ap.add_argument("--records", default="6,36", help="record counts to launch with, comma-separated")
    ap.add_argument("--json", action="store_true")
    args = ap.parse_args()
    problem = None
    if not os.access(GNU_TIME, os.X_OK):
        problem = "GNU time (%s) not found" % GNU_TIME
    if not os.access(args.binary, os.X_OK):
        problem = "%s not found" % args.binary
    if problem:
        print(json.dumps({"error": problem}) if args.json else problem)
        return 0
    picture = large_png()
    try:
        runs = [run_once(args.binary, int(n), picture) for n in args.records.split(",")]
    except Exception as e:  # a failed launch is reported, not raised
        print(json.dumps({"error": str(e)}) if args.json else "failed: %s" % e)
        return 0
    summary = {"rss_%d_mib" % r["records"]: r["rss_mib"] for r in runs}
    if args.json:
        print(json.dumps({"runs": runs, "summary": summary}))
    else:
        for r in runs:
            print("%d records of one 4096 x 4096 PNG: peak RSS %.0f MiB (%d frames)"
                  % (r["records"], r["rss_mib"], r["frames"]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
