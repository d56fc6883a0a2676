#!/usr/bin/env python3
"""Frame times of a windowed launch while the more-games cache fills: the game
in a 1280x720 window under Xvfb with Mesa's software renderer (llvmpipe),
against a loopback nginx serving the activator, a catalogue of 30 promoted
games and their images (the five sample title cards of assets/remote, PNG and
JPEG, each under six names), on an empty data folder, stepped one frame at a
time from the first frame until all 30 images are counted (`texturesReady`,
read every 10 frames, untimed) and 30 frames at least; beside it the same
launch with the activator off, stepped as many frames and read alike, so the
two are compared over the same frames.

    bench/more_games_window.py [--binary build/morva] [--runs 3] [--json]
    bench/more_games_window.py --panel [--fills 4]

Each `step` of one frame is timed from the command's write to its reply (wall
time): the frame, its drawing and showing (`--draw-every-frame`), and the
driver's round trip. Downloads, decoding, encoding and file writes run on
their own threads in wall time, as in play. Reports the 99th percentile and
the longest frame, how many took over 16.67 ms (a 60 Hz display's budget),
over 33 ms and over 50 ms, with the first frame (the main menu's build)
named apart, for the caching launch and the launch with the activator off
side by side, and the p99's difference between them.

--panel: the menu's more-games panel filled with large pictures: six
promoted games whose images are 2048 x 2048 (three PNG, three JPEG), cached
first (untimed), then the panel hidden and shown again `--fills` times (each
showing fills its three spots with a fresh pick); the showing is timed with
the frame that follows it, and every frame after until the three spots have
their pictures and 30 frames more. Reports the longest of those frames and
how many took over 33 ms: reading, decoding and uploading a picture of 16 MiB
of RGBA is what a fill may put on a frame. The other remote links are left
empty so only the more-games work runs. Standard library only.
"""

import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(ROOT, "tests", "integration"))
from remote_chain import Driven  # noqa: E402
from static_host import Nginx  # noqa: E402

SCREEN = (1280, 720)
BUDGET_S = 1.0 / 60.0
LONG_S = 0.050
JANK_S = 0.033
GAMES = 30
MAX_FRAMES = 60 * 60      # game time allowed: a minute
CHECK_EVERY = 10          # frames between reads of the count (not timed)
BASELINE_FRAMES = 30      # each launch: at least this many frames
PANEL = "/Canvas/MoreGamesPanel"
PANEL_SPOTS = [PANEL + "/Spot%d" % i for i in (1, 2, 3)]
PANEL_GAMES = 6
PANEL_SIDE = 2048
AFTER_FILL_FRAMES = 30
SAMPLE = os.path.join(ROOT, "assets", "remote", "more-games")
DEPLOYMENT = os.path.join(ROOT, "assets", "config", "deployment.json")


def serve_catalogue(root, base, activator="TRUE", files=None):
    """The activator, 30 records and their images in nginx's `root` (or one
    record for each of `files`, a list of (name, bytes))."""
    images = sorted(os.listdir(SAMPLE))
    os.makedirs(os.path.join(root, "img"))
    records = []
    for i in range(len(files) if files else GAMES):
        if files:
            name = "%02d_%s" % (i, files[i][0])
            with open(os.path.join(root, "img", name), "wb") as f:
                f.write(files[i][1])
        else:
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


def big_pictures(side=PANEL_SIDE, count=PANEL_GAMES):
    """`count` different pictures of side x side, alternately PNG and JPEG
    (JPEG by cjpeg, Debian: libjpeg-turbo-progs; PNG only without it):
    diagonal bands and a little noise, so neither format has it easy."""
    cjpeg = shutil.which("cjpeg")
    out = []
    for i in range(count):
        base = bytes(((x * (7 + i)) ^ (x >> 4) ^ (i * 53)) & 0xFF for x in range(side * 6))
        rows = [base[(y * (3 + i)) % (side * 3):][:side * 3] for y in range(side)]
        rows = [r[:64] + os.urandom(32) + r[96:] if y % 7 == 0 else r for y, r in enumerate(rows)]
        if i % 2 and cjpeg:
            ppm = b"P6 %d %d 255\n" % (side, side) + b"".join(rows)
            data = subprocess.run([cjpeg, "-quality", "85"], input=ppm, capture_output=True, check=True).stdout
            out.append(("big%d.jpg" % i, data))
            continue
        def chunk(kind, data):
            return (len(data).to_bytes(4, "big") + kind + data
                    + (zlib.crc32(kind + data) & 0xFFFFFFFF).to_bytes(4, "big"))
        ihdr = side.to_bytes(4, "big") * 2 + bytes([8, 2, 0, 0, 0])
        idat = zlib.compress(b"".join(b"\x00" + r for r in rows), 6)
        out.append(("big%d.png" % i, b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", idat)
                    + chunk(b"IEND", b"")))
    return out


def frame_figures(frames):
    rest = frames[1:] or frames
    return dict(frames=len(frames), frames_ms=[round(f * 1e3, 2) for f in frames], first_frame_ms=frames[0] * 1e3,
                p99_ms=percentile(rest, 99) * 1e3, longest_ms=max(rest) * 1e3,
                longest_frame=rest.index(max(rest)) + 2, median_ms=statistics.median(rest) * 1e3,
                over_budget=len([f for f in rest if f > BUDGET_S]),
                over_33ms=len([f for f in rest if f > JANK_S]),
                over_50ms=len([f for f in rest if f > LONG_S]))


def percentile(values, p):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(p / 100.0 * (len(ordered) - 1))))]


class Launch:
    """The game in a window on an empty data folder, against a loopback
    nginx serving the catalogue."""

    def __init__(self, binary, activator="TRUE", files=None):
        self.parent = tempfile.mkdtemp(prefix="morva-more-games-window-")
        root = os.path.join(self.parent, "www")
        os.makedirs(root)
        data = os.path.join(self.parent, "data")
        self.game = None
        self.host = None
        try:
            self.host = Nginx(root)
            base = "http://127.0.0.1:%d/" % self.host.port
            serve_catalogue(root, base, activator, files)
            config = deployment(os.path.join(self.parent, "deployment.json"), base)
            env = dict(os.environ, LIBGL_ALWAYS_SOFTWARE="1")
            self.game = Driven(["xvfb-run", "-a", "-s", "-screen 0 %dx%dx24" % SCREEN, binary, "--driver",
                                "--draw-every-frame", "--config", config, "--data-dir", data], env=env)
            self.game.cmd(cmd="state")  # untimed: the process, the display and the window are up
        except BaseException:
            self.close()
            raise

    def timed(self, **c):
        t0 = time.perf_counter()
        self.game.cmd(**c)
        return time.perf_counter() - t0

    def close(self):
        if self.game:
            self.game.close()
        if self.host:
            self.host.stop()
        shutil.rmtree(self.parent, ignore_errors=True)


def run_once(binary, baseline=False, frame_count=None):
    """Frames of a launch until 30 images are counted and at least 30 frames
    (or, with `baseline`, `frame_count` frames with the activator off). Both
    launches read the count between the same frames (untimed), so each is
    driven alike and the two are compared over the same frames."""
    launch = Launch(binary, "false" if baseline else "TRUE")
    try:
        frames = []
        counted = 0
        while len(frames) < (frame_count if baseline else MAX_FRAMES) and (
                baseline or counted < GAMES or len(frames) < BASELINE_FRAMES):
            frames.append(launch.timed(cmd="step", frames=1))
            if len(frames) % CHECK_EVERY == 0:
                counted = len(launch.game.cmd(cmd="get", component="MoreGManager",
                                              field="texturesReady")["value"])
        if counted < GAMES and not baseline:
            raise RuntimeError("only %d of %d images were counted in %d frames" % (counted, GAMES, len(frames)))
        return frame_figures(frames)
    finally:
        launch.close()


def run_panel(binary, fills):
    """Frames of the menu panel's fills with six 2048 x 2048 pictures."""
    launch = Launch(binary, files=big_pictures())
    game = launch.game
    try:
        ready = False
        for _ in range(120):  # untimed: the cache fills
            game.cmd(cmd="run", seconds=1, dt=0.25)
            game.cmd(cmd="settle", timeout=60)
            ready = game.cmd(cmd="get", component="MoreGManager", field="HAS_GRABBED_DATA")["value"]
            if ready:
                break
        if not ready:
            raise RuntimeError("the catalogue of large pictures never became ready")

        def pictures():
            return [bool(game.cmd(cmd="get", component="Image", path=p, field="pictureSize")["value"])
                    and game.cmd(cmd="get", path=p, field="active")["value"] for p in PANEL_SPOTS]

        frames, fill_frames = [], []
        for _ in range(fills):
            game.cmd(cmd="set", path=PANEL, field="active", value=False)
            game.cmd(cmd="step", frames=2)
            game.cmd(cmd="settle", timeout=60)  # what the hiding left behind is done
            # The showing (which fills the panel) and the frame that follows it.
            first = launch.timed(cmd="set", path=PANEL, field="active", value=True)
            first += launch.timed(cmd="step", frames=1)
            fill = [first]
            after = None
            while len(fill) < MAX_FRAMES:
                if after is None and all(pictures()):
                    after = 0
                if after is not None:
                    after += 1
                    if after > AFTER_FILL_FRAMES:
                        break
                fill.append(launch.timed(cmd="step", frames=1))
            if after is None:
                raise RuntimeError("the panel's spots never got their pictures")
            fill_frames.append(len(fill) - AFTER_FILL_FRAMES)
            frames += fill
        return dict(fills=fills, frames=len(frames), longest_ms=max(frames) * 1e3,
                    p99_ms=percentile(frames, 99) * 1e3, median_ms=statistics.median(frames) * 1e3,
                    over_33ms=len([f for f in frames if f > JANK_S]),
                    frames_to_pictures=max(fill_frames))
    finally:
        launch.close()


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--binary", default=os.path.join(ROOT, "build", "morva"))
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--json", action="store_true")
    ap.add_argument("--panel", action="store_true",
                    help="the menu panel's fills with six 2048 x 2048 pictures instead")
    ap.add_argument("--fills", type=int, default=4, help="with --panel: how many fills are timed")
    args = ap.parse_args()
    problem = None
    if shutil.which("xvfb-run") is None:
        problem = "xvfb-run not found"
    if not os.access(args.binary, os.X_OK):
        problem = "%s not found" % args.binary
    if problem:
        print(json.dumps({"error": problem}) if args.json else problem)
        return 0
    if args.panel:
        r = run_panel(args.binary, max(1, args.fills))
        if args.json:
            print(json.dumps({"summary": r}))
        else:
            print(("%d panel fills with 2048 x 2048 pictures, %d frames: longest %.1f ms, p99 %.1f ms, "
                   "median %.1f ms, %d over 33 ms; pictures shown within %d frames of the showing")
                  % (r["fills"], r["frames"], r["longest_ms"], r["p99_ms"], r["median_ms"], r["over_33ms"],
                     r["frames_to_pictures"]))
        return 0
    runs, baselines = [], []
    for _ in range(max(1, args.runs)):
        runs.append(run_once(args.binary))
        baselines.append(run_once(args.binary, baseline=True, frame_count=runs[-1]["frames"]))
    worst = lambda rs, k: max(r[k] for r in rs)  # noqa: E731
    summary = dict(p99_ms=worst(runs, "p99_ms"), longest_ms=worst(runs, "longest_ms"),
                   over_33ms=worst(runs, "over_33ms"), over_50ms=worst(runs, "over_50ms"),
                   over_budget=worst(runs, "over_budget"), first_frame_ms=worst(runs, "first_frame_ms"),
                   off_p99_ms=worst(baselines, "p99_ms"), off_longest_ms=worst(baselines, "longest_ms"),
                   off_over_33ms=worst(baselines, "over_33ms"))
    summary["p99_over_off_ms"] = summary["p99_ms"] - summary["off_p99_ms"]
    if args.json:
        print(json.dumps({"runs": runs, "baselines": baselines, "summary": summary}))
        return 0
    line = ("%-9s %4d frames: p99 %5.1f ms, longest %5.1f ms (frame %d), %d over 16.67 ms, %d over 33 ms, "
            "%d over 50 ms, median %.1f ms; first frame %.1f ms")
    for r, b in zip(runs, baselines):
        for name, x in (("caching", r), ("off", b)):
            print(line % (name, x["frames"], x["p99_ms"], x["longest_ms"], x["longest_frame"], x["over_budget"],
                          x["over_33ms"], x["over_50ms"], x["median_ms"], x["first_frame_ms"]))
    print("p99 while caching %.1f ms, with the activator off %.1f ms: %+.1f ms"
          % (summary["p99_ms"], summary["off_p99_ms"], summary["p99_over_off_ms"]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
