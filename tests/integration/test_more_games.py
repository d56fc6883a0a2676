"""The more-games catalogue and panel through the real executable, against a
loopback nginx: the activator and catalogue are fetched, every promoted
image is cached in the data folder as PNG, the main menu's panel fills and a
tap opens the game's store link; a second launch sends the validators nginx
gave and moves a small share of the first launch's bytes; names that would
leave the data folder, or that reach the game's own files (the preference
store and its companions, the log), are refused and the preferences and the
log survive them across a relaunch; a full and a read-only data folder (a
private tmpfs) and a failed image end as the rules say, touching nothing
outside the data folder.

The game steps in slices of game time; between slices the driver's `settle`
waits (wall clock, bounded) for transfers and background work, so no outcome
depends on the machine's speed.

Run from this folder: python3 -m unittest -v test_more_games
"""

import json
import os
import shutil
import sqlite3
import struct
import subprocess
import tempfile
import unittest
import zlib

import static_host
from morva_driver import Game, binary, offline_deployment
from static_host import Nginx
from test_window import WindowGame, screenshot_dir

SPOTS = ["/Canvas/MoreGamesPanel/Spot%d" % i for i in (1, 2, 3)]


def png_bytes(width, height, seed, noise=False, solid=None):
    """A small RGB PNG, every picture different; with `noise` it barely
    compresses; `solid` (r, g, b) paints it one colour."""
    if solid:  # the top half in the colour, the bottom half grey
        rows = b"".join(b"\x00" + bytes(solid if y < height // 2 else (128, 128, 128)) * width
                        for y in range(height))
    elif noise:
        rows = b"".join(b"\x00" + os.urandom(width * 3) for _ in range(height))
    else:
        rows = b"".join(b"\x00" + bytes(v for x in range(width)
                                         for v in ((x * 7 + y * 3 + seed * 40) & 0xFF, (seed * 90) & 0xFF,
                                                   (x + y) & 0xFF)) for y in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def jpeg_bytes(width, height, seed):
    """A JPEG made by cjpeg (Debian: libjpeg-turbo-progs) from a PPM."""
    cjpeg = shutil.which("cjpeg")
    if cjpeg is None:
        raise unittest.SkipTest("cjpeg is not installed (Debian: libjpeg-turbo-progs)")
    ppm = b"P6 %d %d 255\n" % (width, height) + bytes(
        v for y in range(height) for x in range(width)
        for v in ((x * 5 + seed * 30) & 0xFF, (y * 5) & 0xFF, (seed * 70) & 0xFF))
    return subprocess.run([cjpeg, "-quality", "85"], input=ppm, capture_output=True, check=True).stdout


def game(ident, state=True, name=None, link=None, kind="png"):
    return {"gameIdentifier": ident, "gameState": state, "textureFullName": name or "/%s.png" % ident,
            "advertisingImageLink": link or "%s.%s" % (ident, kind),
            "destinationLink": "https://store.example/%s" % ident}


class Site:
    """A folder served by nginx with an access log (status and bytes sent)."""

    def __init__(self, test, games, activator="TRUE", images=None):
        self.root = os.path.join(tempfile.mkdtemp(prefix="morva-more-"), "site")
        os.makedirs(self.root)
        os.chmod(self.root, 0o755)  # nginx's workers read as another user
        test.addCleanup(shutil.rmtree, os.path.dirname(self.root), True)
        conf = static_host.CONF
        static_host.CONF = conf.replace(
            "access_log off;", "log_format sizes '$status $bytes_sent $request_uri'; "
                               "access_log {tmp}/access.log sizes;")
        try:
            self.host = Nginx(self.root)
        finally:
            static_host.CONF = conf
        test.addCleanup(self.host.stop)
        self.base = "http://127.0.0.1:%d/" % self.host.port
        for g in games:
            if not g["advertisingImageLink"].startswith("http"):
                g["advertisingImageLink"] = self.base + g["advertisingImageLink"]
        self.write("activator.txt", activator.encode())
        self.write("catalogue.json", json.dumps({"allData": games}).encode())
        for name, data in (images or {}).items():
            self.write(name, data)

    def write(self, name, data):
        with open(os.path.join(self.root, name), "wb") as f:
            f.write(data)

    def config(self, test):
        folder = tempfile.mkdtemp(prefix="morva-more-config-")
        test.addCleanup(shutil.rmtree, folder, True)
        return offline_deployment(os.path.join(folder, "deployment.json"),
                                  moreGamesActivatorLink=self.base + "activator.txt",
                                  moreGamesCatalogueLink=self.base + "catalogue.json")

    def log(self):
        """[(status, bytes, uri)] of every request so far."""
        path = os.path.join(self.host.tmp, "access.log")
        if not os.path.exists(path):
            return []
        with open(path) as f:
            return [(int(s), int(b), u) for s, b, u in (line.split() for line in f if line.strip())]


def sample_images():
    return {"a.png": png_bytes(40, 30, 1), "b.jpg": jpeg_bytes(48, 32, 2), "c.png": png_bytes(24, 24, 3),
            "d.jpg": jpeg_bytes(64, 16, 4), "e.png": png_bytes(8, 8, 5)}


def sample_games():
    return [game("a"), game("b", kind="jpg"), game("c"), game("d", kind="jpg"), game("e", state=False)]


class Launch:
    """The game on `data` with the site's links, stepped in slices of game time;
    `before(game)` runs before the first frame."""

    def __init__(self, test, site, data, command=None, before=None):
        self.game = Game(data_dir=data, args=["--config", site.config(test)], command=command)
        test.addCleanup(self.game.close)
        if before:
            before(self.game)
        self.game.step()

    def run(self, seconds, slice_=0.5):
        t = 0.0
        while t < seconds:
            self.game.run(slice_, dt=0.25)
            self.game.settle(timeout=30)
            t += slice_

    def manager(self, field):
        return self.game.get("MoreGManager", field)

    def lines(self):
        return self.game.log()[0]

    def until_ready(self, limit=30):
        t = 0.0
        while not self.manager("HAS_GRABBED_DATA") and t < limit:
            self.run(1)
            t += 1
        return self.manager("HAS_GRABBED_DATA")


class Folders:
    """A data folder and a sibling holding a file that must never change."""

    def __init__(self, test):
        self.top = tempfile.mkdtemp(prefix="morva-more-data-")
        test.addCleanup(shutil.rmtree, self.top, True)
        self.data = os.path.join(self.top, "data")
        os.makedirs(self.data)
        os.makedirs(os.path.join(self.top, "outside"))
        with open(os.path.join(self.top, "outside", "keep.png"), "w") as f:
            f.write("not ours")

    def outside_untouched(self):
        outside = os.path.join(self.top, "outside")
        with open(os.path.join(outside, "keep.png")) as f:
            return os.listdir(outside) == ["keep.png"] and f.read() == "not ours"

    def cached(self):
        return sorted(n for n in os.listdir(self.data) if n.endswith(".png"))


class MoreGamesTest(unittest.TestCase):
    def test_the_menu_panel_fills_with_cached_images_and_a_tap_opens_that_games_link(self):
        site = Site(self, sample_games(), images=sample_images())
        folders = Folders(self)
        with open(os.path.join(folders.data, "e.png"), "wb") as f:
            f.write(b"withdrawn game's old picture")
        launch = Launch(self, site, folders.data)
        self.assertTrue(launch.until_ready())
        lines = launch.lines()
        self.assertEqual(sorted(l for l in lines if l.startswith("Adding the Game: ")),
                         ["Adding the Game: " + x for x in "abcd"])
        self.assertEqual(len([l for l in lines if l.startswith("Texture Saved to: ")]), 4)
        # Every promoted image is cached as PNG, whatever came; the withdrawn one is gone.
        self.assertEqual(folders.cached(), ["a.png", "b.png", "c.png", "d.png"])
        for name in folders.cached():
            with open(os.path.join(folders.data, name), "rb") as f:
                self.assertEqual(f.read(8), b"\x89PNG\r\n\x1a\n", name)
        # The panel's 7-s retry fills its three spots with three different games.
        launch.run(8)
        sizes = {(40, 30): "a", (48, 32): "b", (24, 24): "c", (64, 16): "d"}
        shown = [sizes[tuple(launch.game.get("Image", "pictureSize", path=p))] for p in SPOTS]
        self.assertEqual(len(set(shown)), 3)
        since = launch.game.events()[1]
        launch.game.click(SPOTS[1])
        opened = [e["url"] for e in launch.game.events(since)[0] if e.get("event") == "openUrl"]
        self.assertEqual(opened, ["https://store.example/" + shown[1]])

        # The level-complete dialog's panel: filled as soon as the dialog shows
        # (its pictures land once the workers have read them, one a frame).
        launch.game.load("GamePlay")
        launch.game.step(2)
        launch.game.call("GameManager", "onComplete")
        launch.game.step()
        launch.game.settle()
        launch.game.step(3)
        dialog = ["/Canvas/LevelComplete/Box/MoreGames/Spot%d" % i for i in (1, 2, 3)]
        shown = [sizes[tuple(launch.game.get("Image", "pictureSize", path=p))] for p in dialog]
        self.assertEqual(len(set(shown)), 3)
        self.assertTrue(folders.outside_untouched())

    def test_only_a_whole_true_word_loads_the_catalogue(self):
        for body, loads in (("TRUE", True), ("True", True), ("true\n", False), ("false", False),
                            ("yes", False)):
            with self.subTest(body=body):
                site = Site(self, [game("a")], activator=body, images={"a.png": png_bytes(4, 4, 1)})
                launch = Launch(self, site, Folders(self).data)
                launch.run(20)
                asked = [u for _, _, u in site.log()]
                self.assertEqual("/catalogue.json" in asked, loads, asked)
                self.assertEqual(launch.manager("HAS_GRABBED_DATA"), loads)

    def test_without_network_the_activator_waits_for_the_fifteen_second_try_after_it_returns(self):
        site = Site(self, [game("a")], images={"a.png": png_bytes(4, 4, 1)})
        game_ = Game(data_dir=Folders(self).data, args=["--config", site.config(self), "--offline"])
        self.addCleanup(game_.close)
        game_.step()
        game_.run(20, dt=0.25)  # tries at 15 s (offline), the next at 30 s
        game_.settle()
        self.assertEqual(site.log(), [])
        game_.net(True)
        game_.run(9, dt=0.25)
        game_.settle()
        self.assertEqual(site.log(), [])
        game_.run(2, dt=0.25)
        game_.settle()
        self.assertEqual([u for _, _, u in site.log()][:1], ["/activator.txt"])

    def test_two_promoted_games_fill_the_first_two_spots_in_catalogue_order(self):
        site = Site(self, [game("a"), game("x", state=False), game("b")],
                    images={"a.png": png_bytes(40, 30, 1), "b.png": png_bytes(24, 24, 3)})
        launch = Launch(self, site, Folders(self).data)
        # Before the catalogue is ready the spots keep their scene state (hidden).
        self.assertEqual([launch.game.obj(p)["active"] for p in SPOTS], [False] * 3)
        self.assertTrue(launch.until_ready())
        launch.run(8)
        self.assertEqual([launch.game.get("Image", "pictureSize", path=p) for p in SPOTS[:2]], [[40, 30], [24, 24]])
        self.assertEqual([launch.game.obj(p)["active"] for p in SPOTS], [True, True, False])

    def test_a_second_launch_sends_the_validators_and_moves_a_small_share_of_the_bytes(self):
        images = {"p%d.png" % i: png_bytes(200, 200, i) for i in range(3)}
        images.update({"j%d.jpg" % i: jpeg_bytes(200, 200, i) for i in range(3)})
        games = [game("p%d" % i) for i in range(3)] + [game("j%d" % i, kind="jpg") for i in range(3)]
        site = Site(self, games, images=images)
        folders = Folders(self)
        first = Launch(self, site, folders.data)
        self.assertTrue(first.until_ready())
        first.game.quit()
        first_log = site.log()
        cached = {n: os.path.getmtime(os.path.join(folders.data, n)) for n in folders.cached()}

        second = Launch(self, site, folders.data)
        self.assertTrue(second.until_ready())
        second_log = site.log()[len(first_log):]
        images_second = [r for r in second_log if r[2].endswith((".png", ".jpg"))]
        self.assertEqual(sorted(r[0] for r in images_second), [304] * 6)
        self.assertEqual(second.manager("notModifiedAnswers"), 6)
        self.assertFalse(any(l.startswith("Texture Saved to: ") for l in second.lines()))
        self.assertEqual({n: os.path.getmtime(os.path.join(folders.data, n)) for n in folders.cached()}, cached)
        first_bytes = sum(b for _, b, _ in first_log)
        second_bytes = sum(b for _, b, _ in second_log)
        first_img = sum(b for _, b, u in first_log if u.endswith((".png", ".jpg")))
        second_img = sum(b for _, b, u in images_second)
        print("\nsecond launch / first launch bytes: all %d / %d = %.4f; images %d / %d = %.4f"
              % (second_bytes, first_bytes, second_bytes / first_bytes, second_img, first_img,
                 second_img / first_img))
        self.assertLess(second_img, first_img * 0.05)

    def test_names_that_would_leave_the_data_folder_are_refused_and_never_fetched(self):
        games = [game("ok"), game("up", name="/../outside/keep.png"), game("bare", name="bare.png"),
                 game("gone", state=False, name="/../outside/keep.png")]
        site = Site(self, games, images={"ok.png": png_bytes(4, 4, 1), "up.png": png_bytes(4, 4, 2),
                                         "bare.png": png_bytes(4, 4, 3)})
        folders = Folders(self)
        launch = Launch(self, site, folders.data)
        launch.run(5)
        refused = [l for l in launch.lines() if "refused textureFullName" in l]
        self.assertEqual(len(refused), 3)
        asked = [u for _, _, u in site.log()]
        self.assertIn("/ok.png", asked)
        self.assertNotIn("/up.png", asked)
        self.assertNotIn("/bare.png", asked)
        self.assertEqual(launch.manager("texturesReady"), [1])
        self.assertFalse(launch.manager("HAS_GRABBED_DATA"))
        self.assertTrue(folders.outside_untouched())
        self.assertEqual(folders.cached(), ["ok.png"])

    def test_a_catalogue_naming_the_games_own_files_leaves_preferences_and_log_whole(self):
        # Each kind of the game's own file, and spellings and a link that reach them.
        own = ["/prefs.sqlite3", "/prefs.sqlite3-wal", "/prefs.sqlite3-shm", "/prefs.sqlite3-journal",
               "/prefs.sqlite3.corrupt-1767225600", "/prefs.sqlite3-wal.corrupt-1767225600", "/player.log",
               "/.morva-image-validators.json", "/./prefs.sqlite3", "//player.log", "/store-link.png"]
        earlier = {"prefs.sqlite3.corrupt-1767225600": b"a damaged store of an earlier run",
                   "prefs.sqlite3-wal.corrupt-1767225600": b"a damaged WAL of an earlier run"}
        values = {"probe.number": 41, "probe.text": "kept across launches"}
        for promoted in (False, True):
            with self.subTest(promoted=promoted):
                folders = Folders(self)
                os.makedirs(os.path.join(folders.data, "img"))
                for name, data in earlier.items():
                    with open(os.path.join(folders.data, name), "wb") as f:
                        f.write(data)
                os.symlink("prefs.sqlite3", os.path.join(folders.data, "store-link.png"))
                # A subfolder's file of the store's name is an ordinary cache file.
                picture = os.path.join(folders.data, "img", "prefs.sqlite3")
                if not promoted:
                    with open(picture, "wb") as f:
                        f.write(b"a withdrawn game's picture")
                games = [game("own%d" % i, state=promoted, name=n, link="pic.png") for i, n in enumerate(own)]
                games.append(game("img", state=promoted, name="/img/prefs.sqlite3", link="pic.png"))
                site = Site(self, games, images={"pic.png": png_bytes(4, 4, 1)})

                def set_values(g):  # acknowledged before the catalogue can arrive
                    for key, value in values.items():
                        g.prefs_set(key, value)
                first = Launch(self, site, folders.data, before=set_values)
                first.run(6)
                first.game.prefs_set("probe.later", 7)  # a write after the catalogue
                lines = first.lines()
                refused = [l for l in lines if "refused textureFullName" in l]
                for name in own:  # one line each, naming it
                    self.assertEqual(sum(('"%s"' % name) in l for l in refused), 1, (name, refused))
                self.assertEqual(len(refused), len(own), refused)
                self.assertEqual(first.manager("texturesReady"), [1] if promoted else [])
                self.assertEqual(first.game.quit(), 0)

                # The next launch reads every value back, under the same catalogue again.
                second = Launch(self, site, folders.data)
                stored = second.game.prefs()
                self.assertEqual({k: stored.get(k) for k in list(values) + ["probe.later"]},
                                 dict(values, **{"probe.later": 7}))
                second.run(6)
                self.assertEqual(second.game.quit(), 0)
                with open(os.path.join(folders.data, "player.log"), encoding="utf-8", errors="replace") as f:
                    logged = f.read().splitlines()
                self.assertTrue(set(refused) <= set(logged), "the first launch's lines are gone from player.log")
                self.assertEqual(sum("refused textureFullName" in l for l in logged), 2 * len(own))
                db = sqlite3.connect(os.path.join(folders.data, "prefs.sqlite3"))
                try:
                    in_file = dict(db.execute("SELECT key, value FROM prefs WHERE key LIKE 'probe.%'"))
                finally:
                    db.close()
                self.assertEqual(in_file, dict(values, **{"probe.later": 7}))
                for name, data in earlier.items():
                    with open(os.path.join(folders.data, name), "rb") as f:
                        self.assertEqual(f.read(), data, name)
                self.assertTrue(os.path.islink(os.path.join(folders.data, "store-link.png")))
                self.assertFalse(os.path.exists(os.path.join(folders.data, "prefs.sqlite3-journal")))
                # The subfolder's file was cached (promoted) or deleted (withdrawn).
                if promoted:
                    with open(picture, "rb") as f:
                        self.assertEqual(f.read(8), b"\x89PNG\r\n\x1a\n")
                else:
                    self.assertFalse(os.path.exists(picture))

    def test_a_failed_image_keeps_the_panel_empty_through_ten_more_checks(self):
        cases = {
            "not there (404)": None,
            "an HTML error page with status 200": b"<html><body>Server error</body></html>",
            "a PNG cut short": png_bytes(64, 64, 2)[:300],
            "a JPEG named .png": jpeg_bytes(16, 16, 2),  # decoded by its signature: fine
        }
        for what, bad in cases.items():
            with self.subTest(what):
                images = {"a.png": png_bytes(4, 4, 1), "c.png": png_bytes(4, 4, 3)}
                if bad is not None:
                    images["bad.png"] = bad
                site = Site(self, [game("a"), game("bad"), game("c")], images=images)
                folders = Folders(self)
                launch = Launch(self, site, folders.data)
                if what == "a JPEG named .png":
                    self.assertTrue(launch.until_ready())
                    self.assertEqual(folders.cached(), ["a.png", "bad.png", "c.png"])
                    continue
                launch.run(110, slice_=5)
                self.assertEqual(launch.manager("readyChecksDone"), 10)
                self.assertFalse(launch.manager("HAS_GRABBED_DATA"))
                self.assertEqual(launch.manager("texturesReady"), [1, 1])
                self.assertEqual(folders.cached(), ["a.png", "c.png"])  # nothing partial for the bad one
                self.assertTrue(folders.outside_untouched())
                for p in SPOTS:  # the scene's hidden spots, never filled
                    self.assertFalse(launch.game.obj(p)["active"])

    def test_a_full_or_read_only_data_folder_leaves_no_partial_file_and_nothing_outside(self):
        if shutil.which("unshare") is None:
            self.skipTest("unshare is not installed (Debian: util-linux)")
        for mode in ("size=96k", "size=96k,ro"):
            with self.subTest(mode=mode):
                images = {"big%d.png" % i: png_bytes(300, 300, i, noise=True) for i in range(2)}
                site = Site(self, [game("big%d" % i) for i in range(2)], images=images)
                folders = Folders(self)
                # After the game, the shell lists the folder as the game left it
                # (the private mount is seen only inside).
                script = ('mount -t tmpfs -o %s tmpfs "$0" || exit 9; "$@"; '
                          'echo "listing:$(ls -A "$0" | tr "\\n" " ")" >&2' % mode)
                probe = subprocess.run(["unshare", "-rm", "sh", "-c", script, folders.data, "true"],
                                       capture_output=True)
                if probe.returncode != 0:
                    self.skipTest("no private tmpfs here: %s" % probe.stderr.decode().strip())
                command = ["unshare", "-rm", "sh", "-c", script, folders.data, binary(), "--headless", "--driver"]
                launch = Launch(self, site, folders.data, command=command)
                launch.run(6)
                self.assertFalse(launch.manager("HAS_GRABBED_DATA"))
                self.assertEqual(launch.manager("texturesReady"), [])
                self.assertTrue(any("cannot write" in l for l in launch.lines()), launch.lines()[-5:])
                self.assertFalse(any(l.startswith("Texture Saved to: ") for l in launch.lines()))
                launch.game.quit()
                listing = [l for l in launch.game.stderr.splitlines() if l.startswith("listing:")]
                self.assertEqual(len(listing), 1, launch.game.stderr[-500:])
                names = listing[0][len("listing:"):].split()
                self.assertEqual([n for n in names if n.endswith(".png") or n.startswith(".morva-tmp")], [])
                self.assertTrue(folders.outside_untouched())


@unittest.skipIf(shutil.which("xvfb-run") is None, "xvfb-run is not installed (Debian package xvfb)")
class MoreGamesWindow(unittest.TestCase):
    def test_the_filled_menu_panel_is_drawn_with_each_spots_cached_picture(self):
        colours = {"red": (220, 30, 30), "green": (30, 200, 40), "blue": (30, 60, 220)}
        games = [game(name) for name in colours]
        images = {name + ".png": png_bytes(64, 64, 0, solid=c) for name, c in colours.items()}
        site = Site(self, games, images=images)
        shots = screenshot_dir()
        os.makedirs(shots, exist_ok=True)
        window = WindowGame(shots, args=["--config", site.config(self)])
        self.addCleanup(window.close)
        window.step()
        window.click("/Canvas/PrivacyDialog/Box/Agree")
        t = 0
        while not window.get("MoreGManager", "HAS_GRABBED_DATA") and t < 30:
            window.run(1, dt=0.25)
            window.settle(timeout=30)
            t += 1
        window.run(8, dt=0.25)  # the panel's 7-s retry
        window.settle(timeout=30)  # the spots' pictures, read off the main thread
        window.step(3)  # and landing one a frame
        reply, picture = window.shot("more_games_panel")
        self.assertTrue(os.path.exists(reply["path"]))
        seen = set()
        for path in SPOTS:
            x, y, w, h = window.obj(path)["screenRect"]
            # Screen pixels run from the bottom: the picture's top half is the upper band.
            top = picture.mean(x + w * 0.2, y + h * 0.6, w * 0.6, h * 0.3)
            bottom = picture.mean(x + w * 0.2, y + h * 0.1, w * 0.6, h * 0.3)
            nearest = min(colours, key=lambda n: max(abs(a - b) for a, b in zip(colours[n], top)))
            self.assertLess(max(abs(a - b) for a, b in zip(colours[nearest], top)), 40, (path, top))
            self.assertLess(max(abs(a - 128) for a in bottom), 40, (path, bottom))
            seen.add(nearest)
        self.assertEqual(seen, set(colours))


if __name__ == "__main__":
    unittest.main()
