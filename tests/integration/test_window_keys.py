"""Morva in a real window under Xvfb, with keys typed into the window by
xdotool (the driver's window_input lets the window's own input in) and the
store-review prompt's rules through the driver.

Escape is a phone's back button, one step per press: the pause button's
interstitial, then the pause dialog, then play (escape_1_pause_interstitial.png,
escape_2_pause_dialog.png, escape_3_back_in_play.png), and the main menu's
settings dialog (escape_settings_open.png, escape_settings_closed.png).
"Rate" says which store page a phone would open (rate_store_page_line.png),
and a player who has rated is not asked again; a second launch within the
store's quota shows no prompt. `make run` builds only what play starts.

Skipped, with the reason, when xvfb-run or xdotool is not installed.

Run from this folder: python3 -m unittest -v test_window_keys
"""

import os
import re
import shutil
import subprocess
import tempfile
import unittest

from morva_driver import Game, binary
from test_window import ROOT, SCREEN, WindowGame, brightness, distance, into_level, screenshot_dir

# Frames a key may take to reach the game: X delivers it to the window
# between two of the driver's frames, whatever the machine's load.
KEY_FRAMES = 120


def descendants(pid):
    """The process ids under `pid` (children first)."""
    out, todo = [], [pid]
    while todo:
        parent = todo.pop()
        try:
            with open("/proc/%d/task/%d/children" % (parent, parent)) as f:
                kids = [int(k) for k in f.read().split()]
        except OSError:
            kids = []
        out += kids
        todo += kids
    return out


class WindowKeys:
    """xdotool on the display of a WindowGame's own Xvfb server."""

    def __init__(self, game):
        game_exe = os.path.realpath(binary())
        env = None
        for pid in descendants(game.proc.pid):
            try:
                if os.path.realpath("/proc/%d/exe" % pid) != game_exe:
                    continue
                with open("/proc/%d/environ" % pid, "rb") as f:
                    pairs = [e.split(b"=", 1) for e in f.read().split(b"\0") if b"=" in e]
            except OSError:
                continue
            env = {k.decode(): v.decode() for k, v in pairs if k in (b"DISPLAY", b"XAUTHORITY")}
        if not env or "DISPLAY" not in env:
            raise AssertionError("cannot find the game's display")
        self.env = dict(os.environ, **env)
        window = self.xdotool("search", "--name", "^Morva$").split()
        if not window:
            raise AssertionError("no window named Morva on %s" % env["DISPLAY"])
        self.xdotool("windowfocus", window[0])

    def xdotool(self, *args):
        r = subprocess.run(["xdotool"] + list(args), env=self.env, capture_output=True, text=True, timeout=30)
        if r.returncode != 0 and args[0] != "search":
            raise AssertionError("xdotool %s: %s" % (" ".join(args), r.stderr))
        return r.stdout

    def press(self, key):
        self.xdotool("key", key)


def ad_showing(game):
    state = game.ok({"cmd": "sdk", "sdk": "any", "action": "state"})
    return state["admob"]["showing"] is not None or state["second"]["showing"] is not None


def active(game, path):
    return game.obj(path)["activeInHierarchy"]


@unittest.skipIf(shutil.which("xvfb-run") is None, "xvfb-run is not installed (Debian package xvfb)")
@unittest.skipIf(shutil.which("xdotool") is None, "xdotool is not installed (Debian package xdotool)")
class EscapeIsTheBackButton(unittest.TestCase):
    PAUSE = "/Canvas/PauseDialog"
    SETTINGS = "/Canvas/SettingsDialog"

    def setUp(self):
        self.shots = screenshot_dir()
        os.makedirs(self.shots, exist_ok=True)
        self.game = WindowGame(self.shots)
        self.addCleanup(self.game.close)

    def press_until(self, keys, done, what):
        """Types Escape into the window and steps frames until `done()`."""
        keys.press("Escape")
        for _ in range(KEY_FRAMES):
            self.game.step()
            if done():
                return
        self.fail("Escape did not %s within %d frames" % (what, KEY_FRAMES))

    def test_escape_closes_the_pause_interstitial_then_the_pause_dialog_one_press_each(self):
        game = self.game
        game.step()
        game.call("PlexoAdmbAdsController", "NewGlobalInitAds", True)
        into_level(game, 1, 0)
        game.place("/World/Morva/LobbyMorva/Morva", position=[-30, 0, -30])
        game.run(16.0)  # past the interstitial cool-down, the networks' ads loaded
        keys = WindowKeys(game)
        self.assertEqual(game.ok({"cmd": "window_input", "on": True})["on"], True)

        # In play, Escape pauses: the ad gate shows its interstitial first.
        self.press_until(keys, lambda: ad_showing(game) or active(game, self.PAUSE), "pause")
        self.assertTrue(ad_showing(game), "no interstitial came with the pause")
        game.shot("escape_1_pause_interstitial")

        # The next press closes the ad, and only the ad: the pause dialog the
        # gate then shows stays up.
        self.press_until(keys, lambda: not ad_showing(game) and active(game, self.PAUSE), "close the ad")
        game.step(30)
        self.assertTrue(active(game, self.PAUSE), "the press that closed the ad closed the pause dialog too")
        self.assertFalse(ad_showing(game))
        self.assertEqual(game.state()["timeScale"], 0)
        _, paused = game.shot("escape_2_pause_dialog")

        # The third press resumes play.
        self.press_until(keys, lambda: not active(game, self.PAUSE), "close the pause dialog")
        game.step(10)
        self.assertEqual(game.state()["timeScale"], 1)
        self.assertFalse(ad_showing(game))
        _, playing = game.shot("escape_3_back_in_play")
        self.assertGreater(distance(paused.mean(0, 0, *SCREEN), playing.mean(0, 0, *SCREEN)), 2,
                           "the pause dialog is still drawn")

    def test_escape_closes_the_settings_dialog(self):
        game = self.game
        game.step()
        game.click("/Canvas/PrivacyDialog/Box/Agree")
        game.step(2)
        game.click("/Canvas/Options")
        game.step(3)
        self.assertTrue(active(game, self.SETTINGS))
        _, open_ = game.shot("escape_settings_open")
        keys = WindowKeys(game)
        game.ok({"cmd": "window_input", "on": True})
        self.press_until(keys, lambda: not active(game, self.SETTINGS), "close the settings dialog")
        game.step(10)
        self.assertEqual(game.state()["scene"], "MainMenu")
        _, closed = game.shot("escape_settings_closed")
        self.assertGreater(distance(open_.mean(0, 0, *SCREEN), closed.mean(0, 0, *SCREEN)), 2)


def review_state(game):
    return game.ok({"cmd": "sdk", "sdk": "review", "action": "state"})["review"]


@unittest.skipIf(shutil.which("xvfb-run") is None, "xvfb-run is not installed (Debian package xvfb)")
class TheRatingPrompt(unittest.TestCase):
    def setUp(self):
        self.shots = screenshot_dir()
        os.makedirs(self.shots, exist_ok=True)
        self.game = WindowGame(self.shots)
        self.addCleanup(self.game.close)

    def test_rate_shows_the_store_page_line_and_ends_the_asking(self):
        game = self.game
        game.step()
        game.click("/Canvas/PrivacyDialog/Box/Agree")
        game.step(2)
        game.click("/Canvas/RateUs")
        game.step(2)
        self.assertTrue(review_state(game)["promptShowing"])
        _, before = game.shot("rate_prompt")
        _, log_since = game.log()
        game.ok({"cmd": "sdk", "sdk": "review", "action": "answer", "answer": "rate"})
        game.step(1)
        state = review_state(game)
        self.assertTrue(state["rated"])
        self.assertTrue(state["disabled"])
        self.assertIn("would open the game's page on", state["storeNotice"])
        lines, _ = game.log(log_since)
        self.assertEqual([l for l in lines if l.startswith("StoreReview: ")], ["StoreReview: " + state["storeNotice"]])
        _, line = game.shot("rate_store_page_line")
        # A dark strip across the middle of the screen with white letters on it.
        w, h = SCREEN
        strip = [line.at(w * (0.1 + 0.8 * i / 40), h * 0.45 + 4) for i in range(1, 40)]
        self.assertLess(max(brightness(c) for c in strip), 60, strip)
        letters = [line.at(x, y) for x in range(int(w * 0.2), int(w * 0.8), 2)
                   for y in range(int(h * 0.45 + 12), int(h * 0.45 + 66), 3)]
        self.assertGreater(max(brightness(c) for c in letters), 200, "no text on the strip")
        self.assertGreater(distance(before.mean(w * 0.1, h * 0.45, w * 0.8, 60),
                                    line.mean(w * 0.1, h * 0.45, w * 0.8, 60)), 10)
        # The line goes after a few seconds; asked again past the interval,
        # the player who rated sees no prompt.
        game.run(5.0)
        self.assertEqual(review_state(game)["storeNotice"], "")
        interval = game.get("RatingControllerBasedOnTime", "intervalInMinutes")
        game.run(interval * 60 + 1, dt=0.5)
        _, since = game.events()
        game.click("/Canvas/RateUs")
        game.step(2)
        events, _ = game.events(since)
        review = [(e["event"], e.get("result")) for e in events if e["sdk"] == "review"]
        self.assertEqual(review, [("isDisabled", True)])
        self.assertFalse(review_state(game)["promptShowing"])


class TheStoresQuota(unittest.TestCase):
    """Two launches on one data folder: the second one's first level end
    asks (the controller's interval starts anew each launch), and the
    store's own rule shows nothing within a month of the last prompt."""

    def test_a_second_launch_within_the_quota_shows_no_prompt(self):
        data = tempfile.mkdtemp(prefix="morva-quota-")
        self.addCleanup(shutil.rmtree, data, True)
        for launch, shown in ((1, True), (2, False)):
            with Game(data_dir=data) as game:
                game.step()
                game.prefs_set("LevelNo", 1)
                game.load("GamePlay")
                game.step(2)
                _, since = game.events()
                game.call("GameManager", "LevelFail")
                game.step(2)
                events, _ = game.events(since)
                asked = [e for e in events if e["sdk"] == "review" and e["event"] == "requestRating"]
                self.assertEqual(len(asked), 1, (launch, events))
                self.assertEqual(asked[0]["shown"], shown, (launch, asked))
                if shown:
                    game.ok({"cmd": "sdk", "sdk": "review", "action": "answer", "answer": "later"})
                else:
                    self.assertEqual(asked[0]["refused"], "too soon")
                game.quit()


@unittest.skipIf(shutil.which("make") is None, "make is not installed")
class MakeRun(unittest.TestCase):
    def test_make_run_builds_the_programs_play_starts_and_nothing_else(self):
        r = subprocess.run(["make", "-n", "run"], cwd=ROOT, capture_output=True, text=True, timeout=60)
        self.assertEqual(r.returncode, 0, r.stderr)
        builds = [line for line in r.stdout.splitlines() if "cmake --build" in line]
        self.assertEqual(len(builds), 1, r.stdout)
        targets = re.search(r"--target ((?:[\w-]+ ?)+)$", builds[0])
        self.assertIsNotNone(targets, "make run builds every target: " + builds[0])
        with open(os.path.join(ROOT, "scripts", "play"), encoding="utf-8") as f:
            # The programs it runs: build/NAME as a command's first word.
            started = set(re.findall(r"(?m)^\s*(?:[\w\s]*\s)?build/([\w-]+)(?=\s|$)", f.read()))
        self.assertEqual(set(targets.group(1).split()), started)


if __name__ == "__main__":
    unittest.main()
