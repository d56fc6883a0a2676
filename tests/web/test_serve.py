"""The web build served as a phone sees it from a real host, in headless
Chromium: by `morva-switchboard serve build-web` (the module as
application/wasm and gzip-compressed, the page cross-origin isolated, the
game at its main menu under the driver), and the remote chain through the
browser's fetch against a switchboard on another origin, which works with
the switchboard's Access-Control-Allow-Origin and fails without it; then
the same from nginx started with README's lines for the page and for the
switch files.

Needs `make web` (build-web/), the release build's morva-switchboard and
Chromium (`scripts/install-deps`).
Run from this folder: python3 -m unittest -v test_serve
"""

import json
import os
import re
import select
import sys
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

from browser import Browser, PageServer, need_web_build

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "integration"))
from static_host import Nginx, nginx_binary  # noqa: E402

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
PAGE_DIR = os.environ.get("MORVA_WEB_DIR", os.path.join(ROOT, "build-web"))
PAGE_FILES = ("index.html", "morva.js", "morva.wasm", "morva.worker.js", "morva.data", "morva-st.js",
              "morva-st.wasm", "morva-st.data")
START_TIMEOUT = 30.0  # seconds for the switchboard's serving line
APP = "ca-app-pub-1234567890123456~1234567890"
# The remote links of the shipped deployment; those a test does not name stay empty.
REMOTE_LINKS = ("mainAccsLink", "adsStateLink", "elementsStateLink", "moreGamesActivatorLink",
                "moreGamesCatalogueLink")
SWITCH_FILES = ("main.txt", "accounts/1.txt", "accounts/2.txt", "accounts/3.txt", "elements.txt",
                "ads-state.txt")


def switchboard_binary():
    """`morva-switchboard` next to $MORVA_BINARY, else in build/."""
    env = os.environ.get("MORVA_BINARY")
    return os.path.join(os.path.dirname(env) if env else os.path.join(ROOT, "build"), "morva-switchboard")


class Switchboard:
    """`morva-switchboard serve FOLDER --port 0`, stopped with SIGTERM."""

    def __init__(self, folder):
        # Its request lines ("GET /main.txt 200"), for what the page asked.
        self.log = tempfile.TemporaryFile(mode="w+")
        self.proc = subprocess.Popen([switchboard_binary(), "serve", folder, "--port", "0"],
                                     stdout=subprocess.PIPE, stderr=self.log, text=True)
        ready, _, _ = select.select([self.proc.stdout], [], [], START_TIMEOUT)
        line = self.proc.stdout.readline() if ready else ""
        if not line.startswith("serving "):
            self.stop()
            raise AssertionError("no serving line from the switchboard: %r" % line)
        self.port = int(line.rsplit(":", 1)[1])

    def url(self, path):
        return "http://127.0.0.1:%d/%s" % (self.port, path)

    def stop(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
        self.proc.wait(timeout=30)
        self.proc.stdout.close()
        self.log.close()

    def requests(self):
        """The methods and paths asked so far, in order."""
        self.log.flush()
        self.log.seek(0)
        return [tuple(line.split()[:2]) for line in self.log.read().splitlines() if line.count(" ") >= 2]


def site_with_page(test):
    """A folder holding a copy of the web build's files (a server keeps to
    its folder: links out of it are not followed)."""
    parent = tempfile.mkdtemp(prefix="morva-web-site-")
    test.addCleanup(shutil.rmtree, parent, True)
    site = os.path.join(parent, "page")
    os.mkdir(site)
    for name in PAGE_FILES:
        shutil.copy(os.path.join(PAGE_DIR, name), os.path.join(site, name))
    return site


def board_for(test):
    """A copy of the sample switchboard (links as shipped: see retarget)."""
    parent = tempfile.mkdtemp(prefix="morva-web-board-")
    test.addCleanup(shutil.rmtree, parent, True)
    board = os.path.join(parent, "remote")
    shutil.copytree(os.path.join(ROOT, "assets", "remote"), board)
    return board


def retarget(board, base):
    """Points the board's links under `base` (rewritten from the sample's)."""
    for name in ("main.txt", "more-games.json"):
        with open(os.path.join(ROOT, "assets", "remote", name)) as f:
            text = f.read()
        with open(os.path.join(board, name), "w") as f:
            f.write(text.replace("http://127.0.0.1:8765/", base))


def write_deployment(site, base, names):
    """deployment.json in `site`: the shipped settings with the remote links
    of `names` under `base`, the others empty."""
    with open(os.path.join(ROOT, "assets", "config", "deployment.json")) as f:
        settings = json.load(f)
    for key in REMOTE_LINKS:
        settings[key] = base + names[key] if key in names else ""
    with open(os.path.join(site, "deployment.json"), "w") as f:
        json.dump(settings, f)


class ServedPage:
    """What the tests of a page on a host check; the host's tests mix it in
    with `self.browser` and a method `page_url(path)`."""

    def open_page(self, query=""):
        page = self.browser.open_phone(self.page_url("index.html" + query))
        page.wait_for("window.morvaReady !== undefined", 120)
        self.assertIs(page.evaluate("window.morvaReady"), True, "\n".join(self.browser.console))
        return page

    def check_served_as_on_a_phone(self, page):
        """Isolated, the module compiled as it arrived (application/wasm) and
        compressed on the wire, the main menu under the driver."""
        self.assertIs(page.evaluate("crossOriginIsolated"), True)
        # The page's own load of the module, as the browser timed it: fewer
        # bytes on the wire than in the module.
        sizes = page.evaluate("(() => { const e = performance.getEntriesByType('resource')"
                              ".find(r => r.name.endsWith('/morva.wasm'));"
                              " return e ? [e.encodedBodySize, e.decodedBodySize] : null; })()")
        self.assertIsNotNone(sizes)
        self.assertEqual(sizes[1], os.path.getsize(os.path.join(PAGE_DIR, "morva.wasm")))
        self.assertLess(sizes[0], sizes[1] * 0.6, sizes)
        answer = page.evaluate("fetch('morva.wasm', {method: 'HEAD'}).then(r =>"
                               " [r.headers.get('content-type'), r.headers.get('content-encoding')])")
        self.assertEqual(answer, ["application/wasm", "gzip"])
        # With another type the browser compiles it only after a warning, from a copy.
        self.assertFalse([l for l in self.browser.console if "streaming compil" in l], self.browser.console)
        stepped = page.driver({"cmd": "step", "frames": 30})
        self.assertEqual((stepped["scene"], stepped["frame"]), ("MainMenu", 30))

    def play(self, page, seconds, until, slice_=0.25):
        """Game time in slices, each once no transfer is open, until
        `until(events)` holds or `seconds` have passed; the page's events."""
        events = []
        t = 0.0
        while t < seconds:
            deadline = time.monotonic() + 30
            while page.driver({"cmd": "settle", "timeout": 30})["inFlight"]:
                self.assertLess(time.monotonic(), deadline, "transfers still open after 30 s")
            events = page.driver({"cmd": "events"})["events"]
            if until(events):
                break
            page.driver({"cmd": "run", "seconds": slice_})
            t += slice_
        return events

    def play_until_ads_start(self, page, seconds=20):
        return self.play(page, seconds,
                         lambda events: any(e["sdk"] == "admob" and e["event"] == "initialize" for e in events))

    def check_the_ads_start_from(self, page, base):
        events = self.play_until_ads_start(page)
        done = {e["url"]: e["status"] for e in events if e["sdk"] == "http" and e["event"] == "done"}
        for name in SWITCH_FILES:
            self.assertEqual(done.get(base + name), 200, (name, done))
        admob = [e for e in events if e["sdk"] == "admob" and e["event"] == "initialize"]
        self.assertTrue(admob, "the ads did not start: %r" % events)
        self.assertEqual(admob[0]["appId"], APP)


class FromTheSwitchboard(ServedPage, unittest.TestCase):
    """The page served by `morva-switchboard serve`, the switch files by a
    second one on another port: another origin."""

    def setUp(self):
        need_web_build(self, PAGE_DIR)
        self.site = site_with_page(self)
        self.host = Switchboard(self.site)
        self.addCleanup(self.host.stop)
        self.browser = Browser().__enter__()
        self.addCleanup(self.browser.__exit__)

    def page_url(self, path):
        return self.host.url(path)

    def test_the_build_folder_itself_is_served_as_a_phone_sees_it(self):
        host = Switchboard(PAGE_DIR)
        self.addCleanup(host.stop)
        page = self.browser.open_phone(host.url("?driver"))  # the folder's path: its index.html
        page.wait_for("window.morvaReady !== undefined", 120)
        self.assertIs(page.evaluate("window.morvaReady"), True, "\n".join(self.browser.console))
        self.check_served_as_on_a_phone(page)

    def test_the_remote_chain_reads_a_switchboard_on_another_origin_and_a_host_without_cors_fails(self):
        board = board_for(self)
        remote = Switchboard(board)
        self.addCleanup(remote.stop)
        base = remote.url("")
        retarget(board, base)  # files are read at each request
        names = {"mainAccsLink": "main.txt", "adsStateLink": "ads-state.txt",
                 "elementsStateLink": "elements.txt"}
        write_deployment(self.site, base, names)
        page = self.open_page("?driver&deployment=deployment.json")
        page.driver({"cmd": "step"})
        self.check_the_ads_start_from(page, base)
        # The game's GETs carry no header a browser asks leave for: no preflight.
        asked = remote.requests()
        self.assertIn(("GET", "/main.txt"), asked)
        self.assertEqual({method for method, _ in asked}, {"GET"}, asked)

        # The same files from a host that sends no Access-Control-Allow-Origin:
        # the browser keeps the answers from the page, and nothing starts.
        with PageServer(board) as plain:
            plain_base = plain.url("")
            retarget(board, plain_base)
            write_deployment(self.site, plain_base, names)
            page = self.open_page("?driver&deployment=deployment.json")
            page.driver({"cmd": "step"})
            events = self.play_until_ads_start(page, seconds=6)
        done = {e["url"]: e["status"] for e in events if e["sdk"] == "http" and e["event"] == "done"}
        self.assertIn(plain_base + "main.txt", done, events)
        self.assertNotEqual(done[plain_base + "main.txt"], 200)
        self.assertFalse([e for e in events if e["sdk"] == "admob"], events)


# The lines of README's nginx examples a loopback server takes as they are:
# all but the host's own (address, name, certificates, folder).
HOST_LINES = re.compile(r"^\s*(listen|server_name|ssl_certificate|ssl_certificate_key|root)\s")


def readme_server_lines(root_folder):
    """The body of README's nginx `server` block whose root is `root_folder`,
    without the host's own lines."""
    with open(os.path.join(ROOT, "README.md")) as f:
        lines = f.read().split("\n")
    for start, line in enumerate(lines):
        if line != "    server {":
            continue
        end = lines.index("    }", start)
        block = lines[start + 1:end]
        if any(l.strip().startswith("root %s;" % root_folder) for l in block):
            return "\n".join(l for l in block if not HOST_LINES.match(l))
    raise AssertionError("README has no nginx server block with root %s" % root_folder)


class FromNginxWithTheReadmesLines(ServedPage, unittest.TestCase):
    def setUp(self):
        need_web_build(self, PAGE_DIR)
        if not nginx_binary():  # `make test` installs it (scripts/install-deps)
            (self.fail if os.environ.get("MORVA_WEB_REQUIRED") else self.skipTest)(
                "nginx is not installed (Debian: nginx-light)")
        self.host = Nginx(site_with_page(self), server=readme_server_lines("/srv/morva-web"))
        self.addCleanup(self.host.stop)
        self.browser = Browser().__enter__()
        self.addCleanup(self.browser.__exit__)

    def page_url(self, path):
        return "http://127.0.0.1:%d/%s" % (self.host.port, path)

    def test_the_page_loads_isolated_with_the_module_compressed(self):
        page = self.browser.open_phone(self.page_url("?driver"))
        page.wait_for("window.morvaReady !== undefined", 120)
        self.assertIs(page.evaluate("window.morvaReady"), True, "\n".join(self.browser.console))
        self.check_served_as_on_a_phone(page)

    def test_the_remote_chain_reads_the_switch_files_from_the_other_block(self):
        board = board_for(self)
        remote = Nginx(board, server=readme_server_lines("/srv/morva-remote"))
        self.addCleanup(remote.stop)
        base = "http://127.0.0.1:%d/" % remote.port
        retarget(board, base)
        write_deployment(self.host.root, base, {"mainAccsLink": "main.txt", "adsStateLink": "ads-state.txt",
                                                "elementsStateLink": "elements.txt"})
        page = self.open_page("?driver&deployment=deployment.json")
        page.driver({"cmd": "step"})
        self.check_the_ads_start_from(page, base)


    def test_a_cached_picture_is_asked_again_with_its_validators_through_a_preflight(self):
        board = board_for(self)
        remote = Nginx(board, server=readme_server_lines("/srv/morva-remote"))
        self.addCleanup(remote.stop)
        base = "http://127.0.0.1:%d/" % remote.port
        retarget(board, base)
        write_deployment(self.host.root, base, {"moreGamesActivatorLink": "more-games-activator.txt",
                                                "moreGamesCatalogueLink": "more-games.json"})
        with open(os.path.join(board, "more-games.json")) as f:
            pictures = {g["advertisingImageLink"] for g in json.load(f)["allData"] if g["gameState"]}

        def answers(events):
            return {e["url"]: e["status"] for e in events
                    if e["sdk"] == "http" and e["event"] == "done" and e["url"] in pictures}

        def cached(page):
            lines = page.driver({"cmd": "log"})["lines"]
            return len([l for l in lines if l.startswith("Texture Saved to: ")]) == len(pictures)

        page = self.open_page("?driver&deployment=deployment.json")
        page.driver({"cmd": "step"})
        first = answers(self.play(page, 40, lambda events: cached(page), slice_=1))
        self.assertEqual(first, dict.fromkeys(pictures, 200))
        self.play(page, 3, lambda events: False, slice_=1)  # the validators are stored after the pictures
        # The next launch has the pictures and their validators in its data
        # folder: each GET carries If-None-Match (nginx sends ETag), which the
        # browser sends only once the preflight is answered.
        page = self.open_page("?driver&deployment=deployment.json")
        page.driver({"cmd": "step"})
        again = answers(self.play(page, 40, lambda events: len(answers(events)) == len(pictures), slice_=1))
        self.assertEqual(again, dict.fromkeys(pictures, 304))

if __name__ == "__main__":
    unittest.main()
