#!/usr/bin/env python3
"""Frame times of a windowed launch while the remote chain runs: the game in
a 1280x720 window under Xvfb with Mesa's software renderer (llvmpipe),
against `morva-switchboard serve` on loopback (the setup of
bench/remote_chain.py), stepped one frame at a time from the first frame
until the ads start (AdMob's `initialize` in the SDK journal).

    bench/remote_window.py [--binary build/morva] [--runs 3] [--json]

Each `step` of one frame is timed from the command's write to its reply (wall
time): the frame, its drawing and showing (`--draw-every-frame`), and the
driver's round trip. The network is not waited for: the transfers run on
their own thread in wall time, as in play. Reports the longest frame and how
many took over 16.67 ms (a 60 Hz display's budget), the first frame (the
main menu's build) named apart. The process's own start (Xvfb, the window,
OpenGL, the renderer's unseen drawing that builds the first scene's shader
variants) comes before the first frame and is not timed; bench/window_launch.py
times it. Standard library only.
"""

import argparse
import json
import os
import shutil
import statistics
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from remote_chain import Driven, Journal, Switchboard  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SCREEN = (1280, 720)
BUDGET_S = 1.0 / 60.0
MAX_FRAMES = 60 * 30


def run_once(binary, switchboard_binary):
    board = Switchboard(switchboard_binary)
    data = tempfile.mkdtemp(prefix="morva-remote-window-")
    game = None
    try:
        env = dict(os.environ, LIBGL_ALWAYS_SOFTWARE="1")
        game = Driven(["xvfb-run", "-a", "-s", "-screen 0 %dx%dx24" % SCREEN, binary, "--driver",
                       "--draw-every-frame", "--config", board.deployment(), "--data-dir", data], env=env)
        journal = Journal(game)
        # Untimed: answers once the process, the display and the window are up;
        # nothing is loaded before the first step.
        game.cmd(cmd="state")
        frames = []
        chain = {}
        started = False
        while len(frames) < MAX_FRAMES and not started:
            t0 = time.perf_counter()
            game.cmd(cmd="step", frames=1)
            frames.append(time.perf_counter() - t0)
            for e in journal.read():
                what = (e.get("sdk"), e.get("event"))
                if what == ("http", "get") and e.get("url", "").endswith("/ads-state.txt"):
                    chain.setdefault("state_get_frame", len(frames))
                if what == ("admob", "initialize"):
                    chain["admob_initialize_frame"] = len(frames)
                    started = True
        if not started:
            raise RuntimeError("AdMob did not start in %d frames" % len(frames))
        window = game.cmd(cmd="state").get("window", {})
        over = [(i + 1, f) for i, f in enumerate(frames) if f > BUDGET_S]
        rest = frames[1:]
        return dict(frames=len(frames), longest_ms=max(frames) * 1e3,
                    longest_frame=frames.index(max(frames)) + 1,
                    over_budget=len(over), over_budget_frames=[[i, f * 1e3] for i, f in over],
                    first_frame_ms=frames[0] * 1e3,
                    longest_after_first_ms=(max(rest) * 1e3 if rest else None),
                    over_budget_after_first=len([f for f in rest if f > BUDGET_S]),
                    median_ms=statistics.median(frames) * 1e3, frames_drawn=window.get("framesDrawn"),
                    **chain)
    finally:
        if game:
            game.close()
        board.close()
        shutil.rmtree(data, ignore_errors=True)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--binary", default=os.path.join(ROOT, "build", "morva"))
    ap.add_argument("--switchboard", default=None, help="morva-switchboard (default: next to --binary)")
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--json", action="store_true")
    args = ap.parse_args()
    switchboard = args.switchboard or os.path.join(os.path.dirname(os.path.abspath(args.binary)),
                                                   "morva-switchboard")
    problem = None
    if shutil.which("xvfb-run") is None:
        problem = "xvfb-run not found"
    for exe in (args.binary, switchboard):
        if not os.access(exe, os.X_OK):
            problem = "%s not found" % exe
    if problem:
        print(json.dumps({"error": problem}) if args.json else problem)
        return 0
    runs = [run_once(args.binary, switchboard) for _ in range(max(1, args.runs))]
    summary = dict(longest_ms=max(r["longest_ms"] for r in runs),
                   over_budget=max(r["over_budget"] for r in runs),
                   longest_after_first_ms=max(r["longest_after_first_ms"] or 0 for r in runs),
                   over_budget_after_first=max(r["over_budget_after_first"] for r in runs),
                   median_ms=statistics.median(r["median_ms"] for r in runs))
    if args.json:
        print(json.dumps({"runs": runs, "summary": summary}))
    else:
        for r in runs:
            print("%d frames to AdMob's start: longest %.1f ms (frame %d), %d over 16.67 ms; first frame "
                  "%.1f ms, longest after it %.1f ms, %d over; median %.1f ms"
                  % (r["frames"], r["longest_ms"], r["longest_frame"], r["over_budget"], r["first_frame_ms"],
                     r["longest_after_first_ms"] or 0, r["over_budget_after_first"], r["median_ms"]))
            if r["over_budget_frames"]:
                print("  over budget: " + ", ".join("frame %d %.1f ms" % (i, ms)
                                                    for i, ms in r["over_budget_frames"]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
