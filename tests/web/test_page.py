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

from browser import PHONE, Browser, PageServer, PageTest, need_web_build

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
PAGE_DIR = os.environ.get("MORVA_WEB_DIR", os.path.join(ROOT, "build-web"))


# The build each host's page loads: threads need the isolation headers.
BUILDS = {True: "morva", False: "morva-st"}


class PageCase(PageTest):
    """The page from a host with the cross-origin isolation headers
    (ISOLATED, the threaded build) or without them (the build without
    threads)."""

    def setUp(self):
        super().setUp()
        self.page = self.open()

    def open(self, query="?driver"):
        return self.open_page(query)


class EitherHost:
    """What holds from either host (mixed into the two classes below)."""

    def test_loads_on_a_phone_screen_and_reaches_the_main_menu_under_the_driver(self):
        page = self.page
        seen = page.evaluate("[crossOriginIsolated, morvaBuild, innerWidth, innerHeight, devicePixelRatio,"
                             " navigator.maxTouchPoints > 0]")
        self.assertEqual(seen, [self.ISOLATED, BUILDS[self.ISOLATED], PHONE["width"], PHONE["height"],
                                PHONE["deviceScaleFactor"], True])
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


class Page(EitherHost, PageCase):
    def test_an_acknowledged_preference_survives_a_reload(self):
        self.page.driver({"cmd": "step"})
        self.assertTrue(self.page.driver({"cmd": "prefs_set", "key": "web.reload", "int": 7})["ok"])
        self.page.send("Page.reload")
        page = self.open()
        page.driver({"cmd": "step"})
        self.assertEqual(page.driver({"cmd": "prefs"})["prefs"].get("web.reload"), 7)

    def test_the_bot_in_lose_mode_is_caught_on_level_one(self):
        page = self.open("?autoplay=lose")
        played = page.wait_for("window.morvaAutoplay", 600)
        self.assertEqual(played["exitCode"], 0, played)
        self.assertRegex(page.evaluate("document.title"), r"^level 1: lost in \d+\.\d s of play")

    def test_a_host_without_the_isolation_headers_gets_the_page_without_threads(self):
        with PageServer(PAGE_DIR, isolated=False) as plain:
            page = self.browser.open_phone(plain.url("index.html?driver"))
            self.assertTrue(page.wait_for("window.morvaReady !== undefined", 120))
            self.assertIs(page.evaluate("window.morvaReady"), True, "\n".join(self.browser.console))
            self.assertEqual(page.evaluate("[crossOriginIsolated, typeof SharedArrayBuffer, morvaBuild]"),
                             [False, "undefined", "morva-st"])
            loaded = page.evaluate("performance.getEntriesByType('resource').map(e => e.name.split('/').pop())")
            self.assertIn("morva-st.wasm", loaded)
            self.assertNotIn("morva.wasm", loaded)
            stepped = page.driver({"cmd": "step", "frames": 30})
            self.assertEqual((stepped["ok"], stepped["scene"]), (True, "MainMenu"))


class PageWithoutIsolation(EitherHost, PageCase):
    ISOLATED = False


# The shipped deployment's remote links, pointed at the page's own host.
REMOTE_LINKS = {"mainAccsLink": "main.txt", "adsStateLink": "ads-state.txt",
                "elementsStateLink": "elements.txt", "moreGamesActivatorLink": "",
                "moreGamesCatalogueLink": ""}
APP = "ca-app-pub-1234567890123456~1234567890"
SPOTS = ["/Canvas/MoreGamesPanel/Spot%d" % i for i in (1, 2, 3)]


class RemoteCase(unittest.TestCase):
    """The page's HTTP client (the browser's fetch) against the sample
    switchboard's files, served by the page's own host, with the isolation
    headers (ISOLATED) or without them."""

    ISOLATED = True

    def setUp(self):
        need_web_build(self, PAGE_DIR)
        self.site = tempfile.mkdtemp(prefix="morva-web-site-")
        self.addCleanup(shutil.rmtree, self.site, True)
        self.server = PageServer(self.site, isolated=self.ISOLATED).__enter__()
        self.addCleanup(self.server.__exit__)
        for name in ("index.html", "morva.js", "morva.wasm", "morva.worker.js", "morva.data",
                     "morva-st.js", "morva-st.wasm", "morva-st.data"):
            os.symlink(os.path.join(PAGE_DIR, name), os.path.join(self.site, name))
        # The sample switchboard's files, their links pointed at this host.
        self.board = os.path.join(self.site, "remote")
        shutil.copytree(os.path.join(ROOT, "assets", "remote"), self.board)
        self.base = self.server.url("remote/")
        for name in ("main.txt", "more-games.json"):
            with open(os.path.join(self.board, name)) as f:
                text = f.read()
            with open(os.path.join(self.board, name), "w") as f:
                f.write(text.replace("http://127.0.0.1:8765/", self.base))
        self.browser = Browser().__enter__()
        self.addCleanup(self.browser.__exit__)

    def launch(self, **links):
        """The page, started with the shipped deployment whose remote links
        are `links` (names in the board), the others empty."""
        with open(os.path.join(ROOT, "assets", "config", "deployment.json")) as f:
            settings = json.load(f)
        for key in REMOTE_LINKS:
            settings[key] = self.base + links[key] if links.get(key) else ""
        with open(os.path.join(self.site, "deployment.json"), "w") as f:
            json.dump(settings, f)
        page = self.browser.open_phone(self.server.url("index.html?driver&deployment=deployment.json"))
        self.assertIs(page.wait_for("window.morvaReady !== undefined", 120) and
                      page.evaluate("window.morvaReady"), True, "\n".join(self.browser.console))
        page.driver({"cmd": "step"})
        return page

    def quiet(self, page):
        """Waits (wall clock, bounded) until no transfer or job is open."""
        deadline = time.monotonic() + 30
        while page.driver({"cmd": "settle", "timeout": 30})["inFlight"]:
            self.assertLess(time.monotonic(), deadline, "transfers still open after 30 s")

    def play(self, page, seconds, until=lambda: False, slice_=0.25):
        """Game time in slices, each after the transfers in flight have ended;
        stops early once `until()` holds and returns its last value."""
        t = 0.0
        while t < seconds and not until():
            self.quiet(page)
            page.driver({"cmd": "run", "seconds": slice_})
            t += slice_
        return until()

    def more_games(self, page, field):
        return page.driver({"cmd": "get", "component": "MoreGManager", "field": field})["value"]


class RemoteEitherHost:
    """What holds from either host (mixed into the two classes below)."""

    def test_the_sample_switchboard_starts_the_ads_through_the_browsers_fetch(self):
        page = self.launch(mainAccsLink="main.txt", adsStateLink="ads-state.txt",
                           elementsStateLink="elements.txt")
        events = []

        def started():
            events[:] = page.driver({"cmd": "events"})["events"]
            return any(e["sdk"] == "admob" and e["event"] == "initialize" for e in events)

        self.assertTrue(self.play(page, 20, started), "the ads did not start: %r" % events)
        done = {e["url"]: e["status"] for e in events if e["sdk"] == "http" and e["event"] == "done"}
        for name in ("main.txt", "accounts/1.txt", "accounts/2.txt", "accounts/3.txt", "elements.txt",
                     "ads-state.txt"):
            self.assertEqual(done.get(self.base + name), 200, name)
        admob = [e for e in events if e["sdk"] == "admob" and e["event"] == "initialize"]
        self.assertEqual(admob[0]["appId"], APP)
        self.assertEqual(page.driver({"cmd": "prefs"})["prefs"].get("SAVED_ADMOB_APP_ID"), APP)

    def test_the_more_games_panel_fills_with_the_catalogues_pictures(self):
        page = self.launch(moreGamesActivatorLink="more-games-activator.txt",
                           moreGamesCatalogueLink="more-games.json")
        self.assertTrue(self.play(page, 30, lambda: self.more_games(page, "HAS_GRABBED_DATA"), slice_=1))
        self.play(page, 8)  # the panel's retry fills its spots
        sizes = [page.driver({"cmd": "get", "component": "Image", "field": "pictureSize", "path": p})["value"]
                 for p in SPOTS]
        self.assertTrue(all(w > 0 and h > 0 for w, h in sizes), sizes)
        # Every promoted game's picture (PNG and JPEG) was decoded and cached in the page.
        with open(os.path.join(self.board, "more-games.json")) as f:
            promoted = [g for g in json.load(f)["allData"] if g["gameState"]]
        lines = page.driver({"cmd": "log"})["lines"]
        self.assertEqual(len([l for l in lines if l.startswith("Texture Saved to: ")]), len(promoted), lines)



class RemoteChainInThePage(RemoteEitherHost, RemoteCase):
    def test_an_image_not_there_keeps_the_panel_empty_as_on_the_desktop(self):
        with open(os.path.join(self.board, "more-games.json")) as f:
            catalogue = json.load(f)
        os.remove(os.path.join(self.board, catalogue["allData"][1]["advertisingImageLink"]
                               .split("/remote/", 1)[1]))
        page = self.launch(moreGamesActivatorLink="more-games-activator.txt",
                           moreGamesCatalogueLink="more-games.json")
        self.play(page, 110, slice_=5)
        self.assertEqual(self.more_games(page, "readyChecksDone"), 10)
        self.assertFalse(self.more_games(page, "HAS_GRABBED_DATA"))
        for p in SPOTS:
            self.assertFalse(page.driver({"cmd": "object", "path": p})["active"])


class RemoteChainWithoutIsolation(RemoteEitherHost, RemoteCase):
    ISOLATED = False


if __name__ == "__main__":
    unittest.main()
