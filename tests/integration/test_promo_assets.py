"""The sample more-games assets in assets/remote: the tool that makes them
writes exactly the committed files; the catalogue has the game's member
names and types, five games with one withdrawn, cache names that lie inside
the data folder and are all different, image links that the sample
switchboard serves and store links over https; every promotion image is a
512 x 512 PNG or JPEG (both kinds present); the activator is exactly "true";
and the switchboard serves them byte for byte.

Run from this folder: python3 -m unittest -v test_promo_assets
"""

import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

from test_switchboard import Server

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
TOOL = os.path.join(ROOT, "tools", "promo", "make_promo_images.py")
REMOTE = os.path.join(ROOT, "assets", "remote")
CATALOGUE = os.path.join(REMOTE, "more-games.json")
ACTIVATOR = os.path.join(REMOTE, "more-games-activator.txt")
BASE = "http://127.0.0.1:8765/"
MEMBERS = {"gameIdentifier": str, "gameState": bool, "textureFullName": str,
           "advertisingImageLink": str, "destinationLink": str}
TOOL_TIMEOUT = 600  # seconds; drawing five cards in plain Python


def load_catalogue():
    with open(CATALOGUE, encoding="utf-8") as f:
        return json.load(f)


def image_size(data):
    """(kind, width, height) of PNG or JPEG bytes; kind None for neither."""
    if data.startswith(b"\x89PNG\r\n\x1a\n") and data[12:16] == b"IHDR":
        width, height = struct.unpack(">II", data[16:24])
        return "png", width, height
    if data.startswith(b"\xff\xd8"):
        i = 2
        while i + 4 <= len(data) and data[i] == 0xFF:
            marker = data[i + 1]
            length = struct.unpack(">H", data[i + 2:i + 4])[0]
            if marker in (0xC0, 0xC1, 0xC2):  # start of frame: precision, height, width
                height, width = struct.unpack(">HH", data[i + 5:i + 9])
                return "jpeg", width, height
            i += 2 + length
    return None, 0, 0


def served_path(link):
    """The file under assets/remote that a sample link names."""
    return os.path.join(REMOTE, *link[len(BASE):].split("/"))


class Tool(unittest.TestCase):
    @unittest.skipUnless(shutil.which("cjpeg"), "cjpeg is not installed (Debian: libjpeg-turbo-progs)")
    def test_the_tool_writes_exactly_the_committed_files(self):
        out = tempfile.mkdtemp(prefix="morva-promo-test-")
        self.addCleanup(shutil.rmtree, out, True)
        subprocess.run([sys.executable, TOOL, "--out", out], check=True, timeout=TOOL_TIMEOUT)
        written = sorted(os.path.relpath(os.path.join(d, f), out) for d, _, fs in os.walk(out) for f in fs)
        self.assertEqual(len(written), 7, written)  # activator, catalogue, five images
        for rel in written:
            with self.subTest(rel):
                with open(os.path.join(out, rel), "rb") as a, open(os.path.join(REMOTE, rel), "rb") as b:
                    self.assertEqual(a.read(), b.read(), "run tools/promo/make_promo_images.py")

    @unittest.skipUnless(shutil.which("cjpeg"), "cjpeg is not installed (Debian: libjpeg-turbo-progs)")
    def test_check_finds_a_changed_file(self):
        out = tempfile.mkdtemp(prefix="morva-promo-test-")
        self.addCleanup(shutil.rmtree, out, True)
        subprocess.run([sys.executable, TOOL, "--out", out], check=True, timeout=TOOL_TIMEOUT)
        with open(os.path.join(out, "more-games-activator.txt"), "w") as f:
            f.write("true\n")
        done = subprocess.run([sys.executable, TOOL, "--out", out, "--check"], capture_output=True, text=True,
                              timeout=TOOL_TIMEOUT)
        self.assertEqual(done.returncode, 1)
        self.assertIn("more-games-activator.txt differs", done.stderr)


class Catalogue(unittest.TestCase):
    def test_the_activator_is_exactly_true(self):
        with open(ACTIVATOR, "rb") as f:
            self.assertEqual(f.read(), b"true")

    def test_five_games_with_the_members_and_types_the_game_reads_one_withdrawn(self):
        doc = load_catalogue()
        self.assertEqual(list(doc), ["allData"])
        games = doc["allData"]
        self.assertEqual(len(games), 5)
        for game in games:
            with self.subTest(game.get("gameIdentifier")):
                self.assertEqual(set(game), set(MEMBERS))
                for name, kind in MEMBERS.items():
                    self.assertIsInstance(game[name], kind, name)
        self.assertEqual([g["gameState"] for g in games].count(False), 1)

    def test_cache_names_lie_inside_the_data_folder_and_differ(self):
        names = [g["textureFullName"] for g in load_catalogue()["allData"]]
        self.assertEqual(len(set(names)), len(names))
        for name in names:
            with self.subTest(name):
                self.assertTrue(name.startswith("/"), "joined to the data folder path as it stands")
                self.assertEqual(name.count("/"), 1)
                self.assertNotIn("..", name)
                self.assertNotIn("\0", name)
                self.assertTrue(name.endswith(".png"), "the cache holds PNG")

    def test_links_are_served_by_the_sample_and_stores_are_https(self):
        for game in load_catalogue()["allData"]:
            with self.subTest(game["gameIdentifier"]):
                self.assertTrue(game["advertisingImageLink"].startswith(BASE))
                self.assertTrue(os.path.isfile(served_path(game["advertisingImageLink"])))
                self.assertTrue(game["destinationLink"].startswith("https://"))

    def test_every_image_is_a_512_square_png_or_jpeg_and_both_kinds_are_there(self):
        kinds = []
        for game in load_catalogue()["allData"]:
            link = game["advertisingImageLink"]
            with self.subTest(link):
                with open(served_path(link), "rb") as f:
                    kind, width, height = image_size(f.read())
                self.assertEqual((width, height), (512, 512))
                self.assertEqual(kind, {"png": "png", "jpg": "jpeg"}[link.rsplit(".", 1)[1]])
                kinds.append(kind)
        self.assertEqual(set(kinds), {"png", "jpeg"})


class Served(unittest.TestCase):
    def test_the_switchboard_serves_the_activator_catalogue_and_images_as_they_are(self):
        paths = ["/more-games-activator.txt", "/more-games.json"]
        paths += ["/" + g["advertisingImageLink"][len(BASE):] for g in load_catalogue()["allData"]]
        with Server(REMOTE) as server:
            for path in paths:
                with self.subTest(path):
                    status, _, body = server.request(path)
                    self.assertEqual(status, 200)
                    with open(os.path.join(REMOTE, *path[1:].split("/")), "rb") as f:
                        self.assertEqual(body, f.read())


if __name__ == "__main__":
    unittest.main()
