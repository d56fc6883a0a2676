#!/usr/bin/env python3
"""Frames per second of Morva in a window: 1280x720 under Xvfb with Mesa's
software renderer (llvmpipe), in level 1 after its intro with Morva in view
(the player at /Level1/ShotPoints/MorvaInView when the level has it), at
quality levels 0 and 5; and the peak resident memory of that windowed run.

    bench/window_fps.py [--binary build/morva] [--frames 300] [--json]

Each frame is a full engine frame drawn and shown (the driver steps it), so
the figure is what a player's machine of this kind would see. Prints one
line per level, or with --json one JSON object. Standard library only.
"""

import argparse
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SCREEN = (1280, 720)


class WindowedGame:
    def __init__(self, binary, data_dir, assets=None):
        env = dict(os.environ, LIBGL_ALWAYS_SOFTWARE="1")
        # Every stepped frame drawn: without this flag the driver draws only a
        # display's rate of them and the figure would count undrawn steps.
        argv = ["xvfb-run", "-a", "-s", "-screen 0 %dx%dx24" % SCREEN, binary, "--driver",
                "--draw-every-frame", "--data-dir", data_dir]
        if assets:
            argv += ["--assets", assets]
        self.proc = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, text=True, bufsize=1, env=env,
                                     start_new_session=True)

    def cmd(self, **c):
        self.proc.stdin.write(json.dumps(c) + "\n")
        self.proc.stdin.flush()
        line = self.proc.stdout.readline()
        if not line:
            raise RuntimeError("the game ended its output")
        return json.loads(line)

    def morva_pid(self):
        """The game's own process under xvfb-run (for its memory figures)."""
        want = os.path.basename(self.proc.args[4])
        pending = [self.proc.pid]
        while pending:
            pid = pending.pop()
            try:
                with open("/proc/%d/comm" % pid) as f:
                    if f.read().strip() == want[:15]:
                        return pid
                for task in os.listdir("/proc/%d/task" % pid):
                    with open("/proc/%d/task/%s/children" % (pid, task)) as f:
                        pending += [int(p) for p in f.read().split()]
            except OSError:
                continue
        return None

    def peak_rss_kib(self):
        pid = self.morva_pid()
        if pid is None:
            return None
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
        return None

    def close(self):
        try:
            self.cmd(cmd="quit")
            self.proc.wait(timeout=10)
        except Exception:
            pass
        try:
            os.killpg(self.proc.pid, signal.SIGKILL)
        except (ProcessLookupError, PermissionError):
            pass


def measure(binary, quality, frames, assets=None, scene=None):
    data = tempfile.mkdtemp(prefix="morva-fps-")
    game = WindowedGame(binary, data, assets)
    try:
        game.cmd(cmd="prefs_set", key="qualitylvl", int=quality)
        game.cmd(cmd="prefs_set", key="PrivacyCheck", int=1)
        game.cmd(cmd="step")
        if scene:
            game.cmd(cmd="load", scene=scene)
            game.cmd(cmd="step", frames=2)
        else:
            game.cmd(cmd="click", path="/Canvas/Play")
            game.cmd(cmd="step", frames=2)
            game.cmd(cmd="click", path="/Canvas/Levels/Level1")
            game.cmd(cmd="run", seconds=3.25)
            game.cmd(cmd="click", path="/Canvas/Objective/OK")
            game.cmd(cmd="run", seconds=10.5)
            pose = game.cmd(cmd="object", path="/Level1/ShotPoints/MorvaInView")
            if pose.get("ok"):
                game.cmd(cmd="place", path="/Player", position=pose["position"], euler=pose["euler"])
        game.cmd(cmd="step", frames=30)  # warm up: textures, caches
        drawn = game.cmd(cmd="state")["window"]["framesDrawn"]
        t0 = time.perf_counter()
        r = game.cmd(cmd="step", frames=frames)
        wall = time.perf_counter() - t0
        if not r.get("ok"):
            raise RuntimeError(r)
        drawn = game.cmd(cmd="state")["window"]["framesDrawn"] - drawn
        if drawn != frames:
            raise RuntimeError("%d of %d measured frames were drawn" % (drawn, frames))
        return dict(quality=quality, fps=frames / wall, frames=frames, rss_kib=game.peak_rss_kib(),
                    scene=r.get("scene"))
    finally:
        game.close()
        shutil.rmtree(data, ignore_errors=True)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--binary", default=os.path.join(ROOT, "build", "morva"))
    ap.add_argument("--frames", type=int, default=300)
    ap.add_argument("--assets", default=None, help="another assets folder (--assets of morva)")
    ap.add_argument("--scene", default=None, help="measure in this scene instead of level 1")
    ap.add_argument("--json", action="store_true")
    args = ap.parse_args()
    if shutil.which("xvfb-run") is None:
        print(json.dumps({"error": "xvfb-run not found"}) if args.json else "xvfb-run not found")
        return 0
    results = [measure(args.binary, q, args.frames, args.assets, args.scene) for q in (0, 5)]
    if args.json:
        print(json.dumps({"results": results}))
    else:
        for r in results:
            print("quality %d: %.0f fps over %d frames in %s, peak RSS %.1f MB"
                  % (r["quality"], r["fps"], r["frames"], r["scene"], (r["rss_kib"] or 0) / 1024))
    return 0


if __name__ == "__main__":
    sys.exit(main())
