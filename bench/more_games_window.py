#!/usr/bin/env python3
"""Frame times of a windowed launch while the more-games cache fills: the game
in a 1280x720 window under Xvfb with Mesa's software renderer (llvmpipe),
against a loopback nginx serving the activator, a catalogue of 30 promoted
games and their images (the five sample title cards of assets/remote, PNG and
JPEG, each under six names), on an empty data folder, stepped one frame at a
time from the first frame until all 30 images are counted (`texturesReady`).

    bench/more_games_window.py [--binary build/morva] [--runs 3] [--json]

Each `step` of one frame is timed from the command's write to its reply (wall
time): the frame, its drawing and showing (`--draw-every-frame`), and the
driver's round trip. Downloads, decoding, encoding and file writes run on
their own threads in wall time, as in play. Reports the 99th percentile and
the longest frame, how many took over 16.67 ms (a 60 Hz display's budget) and
over 50 ms, with the first frame (the main menu's build) named apart. The
other remote links are left empty so only the more-games work runs. Standard
library only.
"""

import argparse
import json
import os
import shutil
import statistics
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(ROOT, "tests", "integration"))
from remote_chain import Driven  # noqa: E402
from static_host import Nginx  # noqa: E402

SCREEN = (1280, 720)
BUDGET_S = 1.0 / 60.0
LONG_S = 0.050
GAMES = 30
MAX_FRAMES = 60 * 60      # game time allowed: a minute
CHECK_EVERY = 10          # frames between reads of the count (not timed)
BASELINE_FRAMES = 30      # --baseline: the same launch with the activator off
SAMPLE = os.path.join(ROOT, "assets", "remote", "more-games")
DEPLOYMENT = os.path.join(ROOT, "assets", "config", "deployment.json")


def serve_catalogue(root, base, activator="TRUE"):
    """The activator, 30 records and their images in nginx's `root`."""
    images = sorted(os.listdir(SAMPLE))
    os.makedirs(os.path.join(root, "img"))
    records = []
    for i in range(GAMES):
        source = images[i % len(images)]
        name = "%02d_%s" % (i, source)
        shutil.copyfile(os.path.join(SAMPLE, source), os.path.join(root, "img", name))
        records.append(dict(gameIdentifier="bench.game%02d" % i, gameState=True,
                            textureFullName="/bench_game_%02d.png" % i, advertisingImageLink=base + "img/" + name,
                            destinationLink="https://store.example/%d" % i))
    with open(os.path.join(root, "activator.txt"), "w") as f:
        f.write(activator)
    with open(os.path.join(root, "catalogue.json"), "w") as f:
        json.dump({"allData": records}, f)


def deployment(path, base):
    with open(DEPLOYMENT) as f:
        settings = json.load(f)
    settings.update(mainAccsLink="", adsStateLink="", elementsStateLink="",
                    moreGamesActivatorLink=base + "activator.txt", moreGamesCatalogueLink=base + "catalogue.json")
    with open(path, "w") as f:
        json.dump(settings, f)
    return path


def percentile(values, p):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(p / 100.0 * (len(ordered) - 1))))]


def run_once(binary, baseline=False):
    parent = tempfile.mkdtemp(prefix="morva-more-games-window-")
    root = os.path.join(parent, "www")
    os.makedirs(root)
    data = os.path.join(parent, "data")
    game = None
    host = None
    try:
        host = Nginx(root)
        base = "http://127.0.0.1:%d/" % host.port
        serve_catalogue(root, base, "false" if baseline else "TRUE")
        config = deployment(os.path.join(parent, "deployment.json"), base)
        env = dict(os.environ, LIBGL_ALWAYS_SOFTWARE="1")
        game = Driven(["xvfb-run", "-a", "-s", "-screen 0 %dx%dx24" % SCREEN, binary, "--driver",
                       "--draw-every-frame", "--config", config, "--data-dir", data], env=env)
        game.cmd(cmd="state")  # untimed: the process, the display and the window are up
        frames = []
        counted = 0
        frame_limit = BASELINE_FRAMES if baseline else MAX_FRAMES
        while len(frames) < frame_limit and (baseline or counted < GAMES):
            t0 = time.perf_counter()
            game.cmd(cmd="step", frames=1)
            frames.append(time.perf_counter() - t0)
            if not baseline and len(frames) % CHECK_EVERY == 0:
                counted = len(game.cmd(cmd="get", component="MoreGManager", field="texturesReady")["value"])
        if counted < GAMES and not baseline:
            raise RuntimeError("only %d of %d images were counted in %d frames" % (counted, GAMES, len(frames)))
        rest = frames[1:]
        return dict(frames=len(frames), first_frame_ms=frames[0] * 1e3,
                    p99_ms=percentile(rest, 99) * 1e3, longest_ms=max(rest) * 1e3,
                    longest_frame=rest.index(max(rest)) + 2, median_ms=statistics.median(rest) * 1e3,
                    over_budget=len([f for f in rest if f > BUDGET_S]),
                    over_50ms=len([f for f in rest if f > LONG_S]))
    finally:
        if game:
            game.close()
        if host:
            host.stop()
        shutil.rmtree(parent, ignore_errors=True)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--binary", default=os.path.join(ROOT, "build", "morva"))
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--json", action="store_true")
    ap.add_argument("--baseline", action="store_true",
                    help="the activator answers false: the same launch's first %d frames without the cache's work"
                    % BASELINE_FRAMES)
    args = ap.parse_args()
    problem = None
    if shutil.which("xvfb-run") is None:
        problem = "xvfb-run not found"
    if not os.access(args.binary, os.X_OK):
        problem = "%s not found" % args.binary
    if problem:
        print(json.dumps({"error": problem}) if args.json else problem)
        return 0
    runs = [run_once(args.binary, args.baseline) for _ in range(max(1, args.runs))]
    summary = dict(p99_ms=max(r["p99_ms"] for r in runs), longest_ms=max(r["longest_ms"] for r in runs),
                   over_50ms=max(r["over_50ms"] for r in runs), over_budget=max(r["over_budget"] for r in runs),
                   first_frame_ms=max(r["first_frame_ms"] for r in runs))
    if args.json:
        print(json.dumps({"runs": runs, "summary": summary}))
    else:
        for r in runs:
            head = "%d frames with the activator off:" if args.baseline else "%d frames until 30 images were cached:"
            print((head + " p99 %.1f ms, longest %.1f ms (frame %d), %d over "
                  "16.67 ms, %d over 50 ms, median %.1f ms; first frame %.1f ms")
                  % (r["frames"], r["p99_ms"], r["longest_ms"], r["longest_frame"], r["over_budget"],
                     r["over_50ms"], r["median_ms"], r["first_frame_ms"]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
