"""A small client for the `morva` executable's JSON driver.

The game runs as a child process (`morva --headless --driver --data-dir D`)
and answers one JSON command per line on its standard input with one JSON
reply per line on its standard output. This module starts it, sends
commands, and always cleans up:

    with Game() as game:
        game.step()                       # the first step loads MainMenu
        assert game.state()["scene"] == "MainMenu"
        game.click("/Canvas/Play")

`Game(data_dir=None, args=[])`: with no `data_dir` a temporary folder is
made and removed afterwards; a given folder is kept (so a test can start
the game again on the same data). `args` are extra command-line arguments.
Unless `args` names a `--config`, the game gets the shipped deployment
settings with the remote switch links left empty (`offline_deployment`), so
no test reaches out to a switchboard by accident; a test of the remote
chain passes its own `--config`.

The binary is `$MORVA_BINARY` (CTest sets it) or `../../build/morva`
relative to this file. Every reply is read with a timeout, so a game that
hangs fails the test instead of blocking it. The timeout follows the work a
command asks for: a fixed allowance for the command itself and a further
one for every frame it steps (`frame_allowance`, larger for a game that
draws in a window), so a slow machine takes longer but never fails a test
that a fast one passes. A game whose standard error holds a ThreadSanitizer
report (the tsan test stage) fails the test when it is closed, also when the
report came after the test's last command. Standard library only.
"""

import json
import os
import queue
import shutil
import subprocess
import tempfile
import threading

REMOTE_LINKS = ("mainAccsLink", "adsStateLink", "elementsStateLink", "moreGamesActivatorLink",
                "moreGamesCatalogueLink")
REPLY_TIMEOUT = 30.0     # seconds to wait for a reply, beyond the frames it steps
FRAME_ALLOWANCE = 0.02   # seconds more per stepped frame (headless; sanitizer builds included)
EXIT_TIMEOUT = 30.0      # seconds to wait for the process to end
SANITIZER_REPORT = "WARNING: ThreadSanitizer:"


def binary():
    """The path of the `morva` executable under test."""
    env = os.environ.get("MORVA_BINARY")
    if env:
        return env
    here = os.path.dirname(os.path.abspath(__file__))
    return os.path.normpath(os.path.join(here, "..", "..", "build", "morva"))


def offline_deployment(path, **links):
    """Writes the shipped deployment settings to `path` with the remote switch
    links empty, or set as given; returns `path`."""
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, "..", "..", "assets", "config", "deployment.json"), encoding="utf-8") as f:
        settings = json.load(f)
    for key in REMOTE_LINKS:
        settings[key] = links.get(key, "")
    with open(path, "w", encoding="utf-8") as f:
        json.dump(settings, f)
    return path


def run_once(args, timeout=EXIT_TIMEOUT, stdin_text=""):
    """Runs `morva ARGS` to the end; returns the CompletedProcess (text)."""
    return subprocess.run([binary()] + list(args), input=stdin_text, capture_output=True,
                          text=True, timeout=timeout)


class DriverError(Exception):
    """The game did not answer as a driver should (no reply, not JSON, exited)."""


class CommandFailed(Exception):
    """A helper's command got {"ok": false}; `reply` holds the whole reply."""

    def __init__(self, reply):
        super().__init__(reply.get("error", reply))
        self.reply = reply


class Game:
    """One running game under the driver."""

    def __init__(self, data_dir=None, args=(), command=None, env=None, frame_allowance=FRAME_ALLOWANCE,
                 data_prefix="morva-data-", preexec_fn=None):
        """`command` replaces the usual `morva --headless --driver` start (the
        data folder and `args` are added after it); `env` is the child's
        environment; `frame_allowance` the seconds of reply time per frame;
        `preexec_fn` runs in the child before the game starts (e.g. to set
        its resource limits)."""
        self._own_dir = data_dir is None
        self.data_dir = tempfile.mkdtemp(prefix=data_prefix) if data_dir is None else str(data_dir)
        self.args = list(args)
        self._config_dir = None
        if "--config" not in self.args:
            self._config_dir = tempfile.mkdtemp(prefix="morva-config-")
            self.args += ["--config", offline_deployment(os.path.join(self._config_dir, "deployment.json"))]
        self.frame_allowance = frame_allowance
        self._stderr_lines = []
        self._report_raised = False
        self._lines = queue.Queue()
        start = list(command) if command is not None else [binary(), "--headless", "--driver"]
        self.proc = subprocess.Popen(
            start + ["--data-dir", self.data_dir] + self.args,
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
            text=True, encoding="utf-8", errors="replace", bufsize=1, env=env,
            start_new_session=command is not None, preexec_fn=preexec_fn)
        # Readers on their own threads, so a read can time out and a full
        # stderr pipe can never stall the game.
        self._out_thread = threading.Thread(target=self._pump_stdout, daemon=True)
        self._err_thread = threading.Thread(target=self._pump_stderr, daemon=True)
        self._out_thread.start()
        self._err_thread.start()

    # ---- plumbing --------------------------------------------------------

    def _pump_stdout(self):
        for line in self.proc.stdout:
            self._lines.put(line)
        self._lines.put(None)  # end of output

    def _pump_stderr(self):
        for line in self.proc.stderr:
            self._stderr_lines.append(line.rstrip("\n"))

    def send_line(self, line):
        """Writes one raw line (without its line break) to the game."""
        try:
            self.proc.stdin.write(line + "\n")
            self.proc.stdin.flush()
        except (BrokenPipeError, OSError) as e:
            raise DriverError("the game is not reading commands (exit code %r)" % self.proc.poll()) from e

    def read_reply(self, timeout=REPLY_TIMEOUT):
        """The next reply line as a dict; DriverError on a timeout or end of output."""
        try:
            line = self._lines.get(timeout=timeout)
        except queue.Empty:
            raise DriverError("no reply within %.0f s" % timeout) from None
        if line is None:
            raise DriverError("the game ended its output (exit code %r); stderr:\n%s"
                              % (self.proc.poll(), self.stderr))
        try:
            return json.loads(line)
        except ValueError as e:
            raise DriverError("reply is not JSON: %r" % line) from e

    def raw(self, line, timeout=REPLY_TIMEOUT):
        """Sends a raw line and returns the reply (for malformed-input tests)."""
        self.send_line(line)
        return self.read_reply(timeout)

    def reply_timeout(self, command):
        """Seconds to wait for the reply to `command`: the fixed allowance and
        one per frame it steps (`step` frames, `run` seconds at its dt)."""
        frames = 1
        if isinstance(command, dict):
            dt = command.get("dt", 1 / 60)
            dt = dt if isinstance(dt, (int, float)) and dt > 0 else 1 / 60
            if command.get("cmd") == "step" and isinstance(command.get("frames"), (int, float)):
                frames = command["frames"]
            elif command.get("cmd") == "run" and isinstance(command.get("seconds"), (int, float)):
                frames = command["seconds"] / dt
            elif command.get("cmd") == "settle" and isinstance(command.get("timeout"), (int, float)):
                return REPLY_TIMEOUT + max(0, min(command["timeout"], 600)) + self.frame_allowance
        return REPLY_TIMEOUT + max(0, min(frames, 100_000)) * self.frame_allowance

    def cmd(self, command, timeout=None):
        """Sends one command (a dict) and returns its reply, whatever its "ok"."""
        return self.raw(json.dumps(command), self.reply_timeout(command) if timeout is None else timeout)

    def ok(self, command, timeout=None):
        """Like `cmd`, but raises CommandFailed unless the reply has "ok": true."""
        reply = self.cmd(command, timeout)
        if reply.get("ok") is not True:
            raise CommandFailed(reply)
        return reply

    @property
    def stderr(self):
        """What the game has written to standard error so far, as one string."""
        return "\n".join(self._stderr_lines)

    # ---- commands --------------------------------------------------------

    def step(self, frames=1, dt=None):
        """Runs `frames` frames of `dt` seconds (default 1/60); returns the frame state."""
        c = {"cmd": "step", "frames": frames}
        if dt is not None:
            c["dt"] = dt
        return self.ok(c)

    def run(self, seconds, dt=None):
        """Runs frames until `seconds` of real time have passed."""
        c = {"cmd": "run", "seconds": seconds}
        if dt is not None:
            c["dt"] = dt
        return self.ok(c)

    def state(self):
        """Scene, frame, times, quality and whether the game has started."""
        return self.ok({"cmd": "state"})

    def load(self, scene):
        """Asks for a scene load (it happens at the end of the next frame)."""
        return self.ok({"cmd": "load", "scene": scene})

    @staticmethod
    def _target(c, component, path):
        c["component"] = component
        if path is not None:
            c["path"] = path
        return c

    def get(self, component, field, path=None):
        """The value of a component's field."""
        return self.ok(self._target({"cmd": "get", "field": field}, component, path))["value"]

    def set(self, component, field, value, path=None):
        """Sets a component's field; returns the value it holds afterwards."""
        c = self._target({"cmd": "set", "field": field, "value": value}, component, path)
        return self.ok(c)["value"]

    def call(self, component, method, *args, path=None):
        """Calls a component's operation; returns its result (None for none)."""
        c = self._target({"cmd": "call", "method": method, "args": list(args)}, component, path)
        return self.ok(c).get("result")

    def click(self, path):
        """Clicks the Button on the object at `path`."""
        return self.ok({"cmd": "click", "path": path})

    def pointer(self, phase, x, y, pointer_id=0):
        """Posts a pointer event ("down", "move" or "up") at pixel (x, y)."""
        return self.ok({"cmd": "pointer", "phase": phase, "id": pointer_id, "x": x, "y": y})

    def obj(self, path):
        """The object at `path`: name, activity, tag, layer, pose, children, components."""
        return self.ok({"cmd": "object", "path": path})

    def place(self, path, position=None, euler=None):
        """Moves or turns the object at `path` (world space)."""
        c = {"cmd": "place", "path": path}
        if position is not None:
            c["position"] = list(position)
        if euler is not None:
            c["euler"] = list(euler)
        return self.ok(c)

    def prefs(self):
        """Every stored preference as a dict."""
        return self.ok({"cmd": "prefs"})["prefs"]

    def prefs_set(self, key, value):
        """Stores an int or a string preference."""
        kind = "int" if isinstance(value, int) and not isinstance(value, bool) else "string"
        return self.ok({"cmd": "prefs_set", "key": key, kind: value})

    def prefs_delete(self, key):
        return self.ok({"cmd": "prefs_delete", "key": key})

    def log(self, since=0):
        """(lines, next): log lines from index `since`, and the index after the last."""
        r = self.ok({"cmd": "log", "since": since})
        return r["lines"], r["next"]

    def events(self, since=0):
        """(events, next): journal entries from index `since`."""
        r = self.ok({"cmd": "events", "since": since})
        return r["events"], r["next"]

    def net(self, reachable):
        """Reports the network reachable or not."""
        return self.ok({"cmd": "net", "reachable": reachable})

    def settle(self, timeout=None):
        """Waits for background work, then runs one frame."""
        c = {"cmd": "settle"}
        if timeout is not None:
            c["timeout"] = timeout
        return self.ok(c)

    def quit(self, timeout=EXIT_TIMEOUT):
        """Sends "quit" and waits for the process; returns its exit code."""
        self.ok({"cmd": "quit"})
        return self.wait(timeout)

    # ---- lifetime --------------------------------------------------------

    def close_input(self):
        """Ends the game's standard input (as if the controller went away)."""
        try:
            self.proc.stdin.close()
        except OSError:
            pass

    def wait(self, timeout=EXIT_TIMEOUT):
        """Waits for the process to end; returns its exit code."""
        try:
            code = self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise DriverError("the game did not exit within %.0f s" % timeout) from None
        self._err_thread.join(timeout=5)
        return code

    def close(self):
        """Kills the process if it still runs and removes a temporary data
        folder; raises DriverError (once) if the game's standard error holds a
        ThreadSanitizer report."""
        if self.proc.poll() is None:
            self.proc.kill()
        try:
            self.proc.wait(timeout=EXIT_TIMEOUT)
        except subprocess.TimeoutExpired:
            pass
        for stream in (self.proc.stdin, self.proc.stdout, self.proc.stderr):
            try:
                stream.close()
            except OSError:
                pass
        self._out_thread.join(timeout=5)
        self._err_thread.join(timeout=5)
        if self._own_dir:
            shutil.rmtree(self.data_dir, ignore_errors=True)
        if self._config_dir:
            shutil.rmtree(self._config_dir, ignore_errors=True)
        if not self._report_raised and any(SANITIZER_REPORT in line for line in self._stderr_lines):
            self._report_raised = True
            raise DriverError("ThreadSanitizer reported (exit code %r); stderr:\n%s"
                              % (self.proc.returncode, self.stderr))

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False
