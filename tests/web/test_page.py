"""The web build's page in headless Chromium with a phone's screen, driven
through window.morvaDriver as the desktop's driver is through its input.

Needs `make web` (build-web/) and Chromium (`scripts/install-deps web`).
Run from this folder: python3 -m unittest -v test_page
"""

import json
import os
import shutil
import tempfile
import time
import unittest

from browser import PHONE, Browser, PageServer

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
PAGE_DIR = os.environ.get("MORVA_WEB_DIR", os.path.join(ROOT, "build-web"))


class Page(unittest.TestCase):
    def setUp(self):
        if not os.path.exists(os.path.join(PAGE_DIR, "morva.wasm")):
            self.skipTest("no web build in %s (make web)" % PAGE_DIR)
        self.server = PageServer(PAGE_DIR).__enter__()
        self.addCleanup(self.server.__exit__)
        self.browser = Browser().__enter__()
        self.addCleanup(self.browser.__exit__)
        self.page = self.open()

    def open(self, query=""):
        page = self.browser.open_phone(self.server.url("index.html" + query))
        self.assertTrue(page.wait_for("window.morvaReady !== undefined", 120))
        self.assertIs(page.evaluate("window.morvaReady"), True, "\n".join(self.browser.console))
        return page

    def test_loads_on_a_phone_screen_and_reaches_the_main_menu_under_the_driver(self):
        page = self.page
        seen = page.evaluate("[crossOriginIsolated, innerWidth, innerHeight, devicePixelRatio,"
                             " navigator.maxTouchPoints > 0]")
        self.assertEqual(seen, [True, PHONE["width"], PHONE["height"], PHONE["deviceScaleFactor"], True])
        # As the desktop driver: nothing is loaded until a frame is stepped.
        state = page.driver({"cmd": "state"})
        self.assertEqual((state["ok"], state["started"], state["scene"], state["frame"]), (True, False, "", 0))
        stepped = page.driver({"cmd": "step", "frames": 30})
        self.assertEqual((stepped["scene"], stepped["frame"]), ("MainMenu", 30))
        self.assertTrue(page.driver({"cmd": "object", "path": "/Canvas/PrivacyDialog"})["activeInHierarchy"],
                        "a first launch shows the privacy notice")
        # A refusal is the driver's own reply, not a failed page.
        refused = page.driver({"cmd": "state", "fil": 1})
        self.assertEqual((refused["ok"], refused["error"]), (False, 'unknown member "fil" of state'))

    def test_an_acknowledged_preference_survives_a_reload(self):
        self.page.driver({"cmd": "step"})
        self.assertTrue(self.page.driver({"cmd": "prefs_set", "key": "web.reload", "int": 7})["ok"])
        self.page.send("Page.reload")
        page = self.open()
        page.driver({"cmd": "step"})
        self.assertEqual(page.driver({"cmd": "prefs"})["prefs"].get("web.reload"), 7)

    def test_the_bot_wins_all_four_levels_in_the_page_and_the_title_shows_its_last_line(self):
        page = self.open("?autoplay=win")
        played = page.wait_for("window.morvaAutoplay", 600)
        self.assertEqual(played["exitCode"], 0, played)
        self.assertEqual(len(played["lines"]), 4, played)
        for n, line in enumerate(played["lines"], start=1):
            self.assertRegex(line, r"^level %d: won in \d+\.\d s of play, \d+\.\d\d s of wall time$" % n)
        self.assertEqual(page.evaluate("document.title"), played["lines"][-1])
        # The bot's world keeps its data folder in memory: the page's saved game is untouched.
        page.driver({"cmd": "step"})
        self.assertNotIn("UnlockLevels", page.driver({"cmd": "prefs"})["prefs"])

    def test_the_bot_in_lose_mode_is_caught_on_level_one(self):
        page = self.open("?autoplay=lose")
        played = page.wait_for("window.morvaAutoplay", 600)
        self.assertEqual(played["exitCode"], 0, played)
        self.assertRegex(page.evaluate("document.title"), r"^level 1: lost in \d+\.\d s of play")


# The shipped deployment's remote links, pointed at the page's own host.
REMOTE_LINKS = {"mainAccsLink": "main.txt", "adsStateLink": "ads-state.txt",
                "elementsStateLink": "elements.txt", "moreGamesActivatorLink": "",
                "moreGamesCatalogueLink": ""}
APP = "ca-app-pub-1234567890123456~1234567890"


class RemoteChainInThePage(unittest.TestCase):
    """The page's HTTP client (the browser's fetch) against the sample
    switchboard's files, served by the page's own host."""

    def setUp(self):
        if not os.path.exists(os.path.join(PAGE_DIR, "morva.wasm")):
            self.skipTest("no web build in %s (make web)" % PAGE_DIR)
        self.site = tempfile.mkdtemp(prefix="morva-web-site-")
        self.addCleanup(shutil.rmtree, self.site, True)
        self.server = PageServer(self.site).__enter__()
        self.addCleanup(self.server.__exit__)
        for name in ("index.html", "morva.js", "morva.wasm", "morva.worker.js", "morva.data"):
            os.symlink(os.path.join(PAGE_DIR, name), os.path.join(self.site, name))
        board = os.path.join(self.site, "remote")
        shutil.copytree(os.path.join(ROOT, "assets", "remote"), board)
        self.base = self.server.url("remote/")
        with open(os.path.join(board, "main.txt")) as f:
            text = f.read()
        with open(os.path.join(board, "main.txt"), "w") as f:
            f.write(text.replace("http://127.0.0.1:8765/", self.base))
        with open(os.path.join(ROOT, "assets", "config", "deployment.json")) as f:
            settings = json.load(f)
        for key, name in REMOTE_LINKS.items():
            settings[key] = self.base + name if name else ""
        with open(os.path.join(self.site, "deployment.json"), "w") as f:
            json.dump(settings, f)
        self.browser = Browser().__enter__()
        self.addCleanup(self.browser.__exit__)

    def test_the_sample_switchboard_starts_the_ads_through_the_browsers_fetch(self):
        page = self.browser.open_phone(self.server.url("index.html?deployment=deployment.json"))
        self.assertIs(page.wait_for("window.morvaReady !== undefined", 120) and
                      page.evaluate("window.morvaReady"), True, "\n".join(self.browser.console))
        page.driver({"cmd": "step"})
        events = []
        started = lambda: any(e["sdk"] == "admob" and e["event"] == "initialize" for e in events)
        # Game time in slices, each after the transfers in flight have ended
        # (the page's settle waits for them, bounded by wall time).
        def quiet():
            deadline = time.monotonic() + 30
            while page.driver({"cmd": "settle", "timeout": 30})["inFlight"]:
                self.assertLess(time.monotonic(), deadline, "transfers still open after 30 s")

        for _ in range(80):
            quiet()
            page.driver({"cmd": "run", "seconds": 0.25})
            events = page.driver({"cmd": "events"})["events"]
            if started():
                break
        self.assertTrue(started(), "the ads did not start: %r" % events)
        done = {e["url"]: e["status"] for e in events if e["sdk"] == "http" and e["event"] == "done"}
        for name in ("main.txt", "accounts/1.txt", "accounts/2.txt", "accounts/3.txt", "elements.txt",
                     "ads-state.txt"):
            self.assertEqual(done.get(self.base + name), 200, name)
        admob = [e for e in events if e["sdk"] == "admob" and e["event"] == "initialize"]
        self.assertEqual(admob[0]["appId"], APP)
        self.assertEqual(page.driver({"cmd": "prefs"})["prefs"].get("SAVED_ADMOB_APP_ID"), APP)


if __name__ == "__main__":
    unittest.main()
