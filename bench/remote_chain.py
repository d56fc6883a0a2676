#!/usr/bin/env python3
"""Launch to StartTheWork: how long, in game time, the remote chain of a real
launch takes from the main accounts list's arrival to the ads-state request.

    bench/remote_chain.py [--binary build/morva] [--runs 3] [--json]

The real executable runs headless under the driver (`morva --headless
--driver --config F --data-dir D`) against `morva-switchboard serve` on a
free loopback port, serving a temporary copy of assets/remote whose links
point at that port; the three accounts answer at once. The driver steps one
frame at a time with `settle`, which first waits (wall time) for the open
transfers and then steps the frame, so the network's wall time never becomes
game time. The times come from the SDK journal (`events`): each http "get"
and "done" entry carries the game's real-time stamp `t`, which under the
driver moves 1/60 s a frame, and the time scale stays 1.

Expected: the account policer looks at the verdicts once every 1.5 s of game
time from the list's arrival, so the ads-state request comes at the first
look after the last account answer: at most 1.5 s plus a frame after it.
Prints one line per run, or with --json one JSON object. Standard library
only.
"""

import argparse
import json
import os
import select
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SAMPLE = os.path.join(ROOT, "assets", "remote")
DEPLOYMENT = os.path.join(ROOT, "assets", "config", "deployment.json")
FRAME = 1.0 / 60.0
MAX_FRAMES = 60 * 30   # game time allowed for the chain: 30 s
SETTLE_S = 5.0         # wall time one frame may wait for its transfers


class Switchboard:
    """`morva-switchboard serve` on a temporary copy of assets/remote whose
    account links point at the port it listens on."""

    def __init__(self, binary):
        self.parent = tempfile.mkdtemp(prefix="morva-remote-chain-")
        self.board = os.path.join(self.parent, "remote")
        shutil.copytree(SAMPLE, self.board, symlinks=True)
        self.proc = subprocess.Popen([binary, "serve", self.board, "--port", "0"], stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, text=True, start_new_session=True)
        ready, _, _ = select.select([self.proc.stdout], [], [], 30)
        line = self.proc.stdout.readline() if ready else ""
        if " on http://127.0.0.1:" not in line:
            self.close()
            raise RuntimeError("the switchboard did not start: %r" % line)
        self.port = int(line.rsplit(":", 1)[1])
        main = os.path.join(self.board, "main.txt")
        with open(main) as f:
            text = f.read()
        with open(main, "w", newline="") as f:
            f.write(text.replace("127.0.0.1:8765", "127.0.0.1:%d" % self.port))

    def deployment(self):
        """The shipped deployment settings with the three links on our port."""
        with open(DEPLOYMENT) as f:
            settings = json.load(f)
        base = "http://127.0.0.1:%d/" % self.port
        settings.update(mainAccsLink=base + "main.txt", adsStateLink=base + "ads-state.txt",
                        elementsStateLink=base + "elements.txt")
        path = os.path.join(self.parent, "deployment.json")
        with open(path, "w") as f:
            json.dump(settings, f)
        return path

    def close(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                os.killpg(self.proc.pid, signal.SIGKILL)
                self.proc.wait()
        self.proc.stdout.close()
        shutil.rmtree(self.parent, ignore_errors=True)


class Driven:
    """The game under the driver: one JSON command in, one JSON line out."""

    def __init__(self, argv, env=None):
        self.proc = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, text=True, bufsize=1, env=env,
                                     start_new_session=True)

    def cmd(self, **c):
        self.proc.stdin.write(json.dumps(c) + "\n")
        self.proc.stdin.flush()
        line = self.proc.stdout.readline()
        if not line:
            raise RuntimeError("the game ended its output")
        reply = json.loads(line)
        if not reply.get("ok"):
            raise RuntimeError("%s: %s" % (c.get("cmd"), reply.get("error")))
        return reply

    def close(self):
        try:
            self.proc.stdin.write(json.dumps({"cmd": "quit"}) + "\n")
            self.proc.stdin.flush()
            self.proc.wait(timeout=10)
        except Exception:
            pass
        try:
            os.killpg(self.proc.pid, signal.SIGKILL)
        except (ProcessLookupError, PermissionError):
            pass
        self.proc.wait()


class Journal:
    """Reads the driver's `events` as they come, keeping every entry."""

    def __init__(self, game):
        self.game = game
        self.since = 0
        self.entries = []

    def read(self):
        reply = self.game.cmd(cmd="events", since=self.since)
        fresh = reply.get("events", [])
        self.since = reply.get("next", self.since + len(fresh))
        self.entries += fresh
        return fresh

    def http(self, event, url):
        return [e for e in self.entries if e.get("sdk") == "http" and e.get("event") == event
                and e.get("url") == url]


def chain_times(journal, base):
    """The chain's stamps from the journal, or None where one is missing."""
    first = lambda es: es[0]["t"] if es else None
    main_done = first(journal.http("done", base + "main.txt"))
    accounts = [first(journal.http("done", base + "accounts/%d.txt" % k)) for k in (1, 2, 3)]
    state_get = first(journal.http("get", base + "ads-state.txt"))
    return main_done, accounts, state_get


def run_once(binary, switchboard_binary):
    board = Switchboard(switchboard_binary)
    data = tempfile.mkdtemp(prefix="morva-remote-chain-data-")
    game = None
    try:
        base = "http://127.0.0.1:%d/" % board.port
        t0 = time.perf_counter()
        game = Driven([binary, "--headless", "--driver", "--config", board.deployment(), "--data-dir", data])
        journal = Journal(game)
        frames = 0
        state_get = None
        while frames < MAX_FRAMES:
            game.cmd(cmd="settle", timeout=SETTLE_S)
            frames += 1
            journal.read()
            main_done, accounts, state_get = chain_times(journal, base)
            if state_get is not None:
                break
        wall = time.perf_counter() - t0
        if state_get is None:
            raise RuntimeError("no ads-state request in %d frames" % frames)
        if main_done is None or None in accounts:
            raise RuntimeError("the ads-state request came before every account had answered")
        last_account = max(accounts)
        return dict(frames=frames, wall_s=wall, main_done_t=main_done, accounts_done_t=accounts,
                    state_get_t=state_get, from_main_s=state_get - main_done,
                    from_last_account_s=state_get - last_account, from_launch_s=state_get,
                    within_expected=state_get - last_account <= 1.5 + FRAME + 1e-6)
    finally:
        if game:
            game.close()
        board.close()
        shutil.rmtree(data, ignore_errors=True)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--binary", default=os.path.join(ROOT, "build", "morva"))
    ap.add_argument("--switchboard", default=None,
                    help="morva-switchboard (default: next to --binary)")
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--json", action="store_true")
    args = ap.parse_args()
    switchboard = args.switchboard or os.path.join(os.path.dirname(os.path.abspath(args.binary)),
                                                   "morva-switchboard")
    for exe in (args.binary, switchboard):
        if not os.access(exe, os.X_OK):
            message = "%s not found" % exe
            print(json.dumps({"error": message}) if args.json else message)
            return 0
    runs = [run_once(args.binary, switchboard) for _ in range(max(1, args.runs))]
    summary = dict(from_main_s=statistics.median(r["from_main_s"] for r in runs),
                   from_last_account_s=statistics.median(r["from_last_account_s"] for r in runs),
                   from_launch_s=statistics.median(r["from_launch_s"] for r in runs),
                   wall_s=statistics.median(r["wall_s"] for r in runs),
                   worst_from_last_account_s=max(r["from_last_account_s"] for r in runs),
                   expected_max_from_last_account_s=1.5 + FRAME,
                   all_within_expected=all(r["within_expected"] for r in runs))
    if args.json:
        print(json.dumps({"runs": runs, "summary": summary}))
    else:
        for r in runs:
            print("ads-state request at %.3f s game time: %.3f s after the main list, %.3f s after the "
                  "last account answer (%d frames, %.2f s wall)"
                  % (r["from_launch_s"], r["from_main_s"], r["from_last_account_s"], r["frames"], r["wall_s"]))
        print("expected: at most %.3f s after the last account answer: %s"
              % (1.5 + FRAME, "yes" if summary["all_within_expected"] else "NO"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
