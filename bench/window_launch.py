#!/usr/bin/env python3
"""A windowed launch's first second: Morva in a 1280x720 window on an Xvfb
display with Mesa's software renderer (llvmpipe), under the driver, timed
from the moment the process is started to the reply of its first frame (the
process's start, the window, OpenGL and the renderer's set-up, then the main
menu's build, its drawing and showing), and each of the first second's 60
frames, one `step` at a time from the write of the command to its reply
(`--draw-every-frame`: each is drawn and shown). The process is asked for
its state first, so the first step's own time is had apart from the start.

    bench/window_launch.py [--binary build/morva] [--runs 5] [--json]

The display is started once, before any run, and is not timed. Reports, over
the runs, the median start to first frame and the longest frame of the first
second (a frame over 33 ms, two 60 Hz periods, is a visible stall). The
remote switch links are left empty, so no transfer runs. Standard library
only.
"""

import argparse
import json
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SCREEN = (1280, 720)
FRAMES = 60  # the first second at 60 frames a second
REMOTE_LINKS = ("mainAccsLink", "adsStateLink", "elementsStateLink", "moreGamesActivatorLink",
                "moreGamesCatalogueLink")


class Display:
    """An Xvfb server of its own, on the first free display number."""

    def __init__(self):
        read, write = os.pipe()
        self.proc = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "%dx%dx24" % SCREEN,
                                      "-nolisten", "tcp"], pass_fds=(write,), stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL, start_new_session=True)
        os.close(write)
        with os.fdopen(read) as f:
            number = f.readline().strip()
        if not number:
            self.close()
            raise RuntimeError("Xvfb did not start")
        self.name = ":" + number

    def close(self):
        try:
            os.killpg(self.proc.pid, signal.SIGTERM)
            self.proc.wait(timeout=10)
        except (ProcessLookupError, PermissionError, subprocess.TimeoutExpired):
            pass


def quiet_deployment(path):
    with open(os.path.join(ROOT, "assets", "config", "deployment.json"), encoding="utf-8") as f:
        settings = json.load(f)
    for key in REMOTE_LINKS:
        settings[key] = ""
    with open(path, "w", encoding="utf-8") as f:
        json.dump(settings, f)
    return path


def command(proc, cmd):
    proc.stdin.write(json.dumps(cmd) + "\n")
    proc.stdin.flush()
    line = proc.stdout.readline()
    if not line:
        raise RuntimeError("the game ended its output")
    return json.loads(line)


def run_once(binary, display):
    data = tempfile.mkdtemp(prefix="morva-launch-")
    env = dict(os.environ, DISPLAY=display, LIBGL_ALWAYS_SOFTWARE="1")
    env.pop("WAYLAND_DISPLAY", None)
    argv = [binary, "--driver", "--draw-every-frame", "--data-dir", data,
            "--config", quiet_deployment(os.path.join(data, "deployment.json"))]
    proc = None
    try:
        t0 = time.perf_counter()
        proc = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                text=True, bufsize=1, env=env)
        reply = command(proc, {"cmd": "state"})
        ready = time.perf_counter() - t0
        frames = []
        for _ in range(FRAMES):
            start = time.perf_counter()
            reply = command(proc, {"cmd": "step"})
            if not reply.get("ok"):
                raise RuntimeError(reply)
            frames.append(time.perf_counter() - start)
        window = command(proc, {"cmd": "state"}).get("window")
        if not window or window.get("framesDrawn") != FRAMES:
            raise RuntimeError("the frames were not all drawn in a window: %r" % window)
        later = frames[1:]
        return dict(ready_ms=ready * 1e3, first_frame_ms=(ready + frames[0]) * 1e3, first_step_ms=frames[0] * 1e3,
                    longest_ms=max(frames) * 1e3, longest_frame=frames.index(max(frames)) + 1,
                    longest_later_ms=max(later) * 1e3, over_33ms=len([f for f in frames if f > 0.033]),
                    median_ms=statistics.median(frames) * 1e3)
    finally:
        if proc:
            try:
                proc.stdin.write(json.dumps({"cmd": "quit"}) + "\n")
                proc.stdin.flush()
                proc.wait(timeout=10)
            except Exception:
                proc.kill()
        shutil.rmtree(data, ignore_errors=True)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--binary", default=os.path.join(ROOT, "build", "morva"))
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--json", action="store_true")
    args = ap.parse_args()
    problem = None
    if shutil.which("Xvfb") is None:
        problem = "Xvfb not found"
    elif not os.access(args.binary, os.X_OK):
        problem = "%s not found" % args.binary
    if problem:
        print(json.dumps({"error": problem}) if args.json else problem)
        return 0
    display = Display()
    try:
        runs = [run_once(args.binary, display.name) for _ in range(max(1, args.runs))]
    finally:
        display.close()
    summary = dict(first_frame_ms=statistics.median(r["first_frame_ms"] for r in runs),
                   ready_ms=statistics.median(r["ready_ms"] for r in runs),
                   first_step_ms=statistics.median(r["first_step_ms"] for r in runs),
                   longest_ms=max(r["longest_ms"] for r in runs),
                   longest_later_ms=max(r["longest_later_ms"] for r in runs),
                   over_33ms=max(r["over_33ms"] for r in runs),
                   median_ms=statistics.median(r["median_ms"] for r in runs))
    if args.json:
        print(json.dumps({"runs": runs, "summary": summary}))
    else:
        for r in runs:
            print("start to first frame %.1f ms (ready %.1f ms, first step %.1f ms); the first second's frames: "
                  "longest %.1f ms (frame %d), after the first %.1f ms, %d over 33 ms, median %.1f ms"
                  % (r["first_frame_ms"], r["ready_ms"], r["first_step_ms"], r["longest_ms"], r["longest_frame"],
                     r["longest_later_ms"], r["over_33ms"], r["median_ms"]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
