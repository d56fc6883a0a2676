"""A catalogue of 1,500 promoted games whose image server takes every
connection and never answers, under the usual limit of 1,024 open files:
the game caps its connections and keeps descriptors for its own files, so a
player still goes from the main menu through the level selection into a
level, and nothing crashes (the sanitizer build included).

The activator and the catalogue come from a small loopback HTTP server; the
images' server is a raw socket that accepts and holds. The game's limit is
set in the child before it starts (RLIMIT_NOFILE 1,024, soft and hard).

Run from this folder: python3 -m unittest -v test_held_images
"""

import http.server
import json
import os
import resource
import shutil
import socket
import tempfile
import threading
import unittest

from morva_driver import Game, offline_deployment

RECORDS = 1500
GAME_DESCRIPTORS = 1024
MOST_CONNECTIONS = 64  # the client's cap in all, whatever the limit


class HoldingServer:
    """A loopback port that accepts every connection and never reads or
    answers; it counts what it holds."""

    def __init__(self):
        self.sock = socket.socket()
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(4096)
        self.port = self.sock.getsockname()[1]
        self.held = []
        self.lock = threading.Lock()
        self.thread = threading.Thread(target=self._accept, daemon=True)
        self.thread.start()

    def _accept(self):
        while True:
            try:
                conn, _ = self.sock.accept()
            except OSError:
                return
            with self.lock:
                self.held.append(conn)

    def count(self):
        with self.lock:
            return len(self.held)

    def stop(self):
        try:
            self.sock.shutdown(socket.SHUT_RDWR)  # wakes the accept
        except OSError:
            pass
        self.sock.close()
        self.thread.join(timeout=5)
        with self.lock:
            for conn in self.held:
                conn.close()
            self.held.clear()


class Files(http.server.ThreadingHTTPServer):
    """Serves a dict of path -> bytes on a loopback port."""

    daemon_threads = True

    def __init__(self, files):
        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                body = files.get(self.path)
                if body is None:
                    self.send_error(404)
                    return
                self.send_response(200)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        super().__init__(("127.0.0.1", 0), Handler)
        self.thread = threading.Thread(target=self.serve_forever, daemon=True)
        self.thread.start()

    def url(self, path):
        return "http://127.0.0.1:%d%s" % (self.server_address[1], path)

    def stop(self):
        self.shutdown()
        self.server_close()


def limit_descriptors():
    resource.setrlimit(resource.RLIMIT_NOFILE, (GAME_DESCRIPTORS, GAME_DESCRIPTORS))


class HeldImages(unittest.TestCase):
    def setUp(self):
        # This process holds what the game opens to the image server.
        soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
        wanted = hard if hard == resource.RLIM_INFINITY else min(hard, RECORDS + 512)
        if soft != resource.RLIM_INFINITY and soft < wanted:
            resource.setrlimit(resource.RLIMIT_NOFILE, (wanted, hard))
            self.addCleanup(resource.setrlimit, resource.RLIMIT_NOFILE, (soft, hard))
        self.images = HoldingServer()
        self.addCleanup(self.images.stop)
        records = [{"gameIdentifier": "held%04d" % i, "gameState": True, "textureFullName": "/held%04d.png" % i,
                    "advertisingImageLink": "http://127.0.0.1:%d/held%04d.png" % (self.images.port, i),
                    "destinationLink": "https://store.example/held%04d" % i} for i in range(RECORDS)]
        self.files = Files({"/activator.txt": b"TRUE",
                            "/catalogue.json": json.dumps({"allData": records}).encode()})
        self.addCleanup(self.files.stop)
        folder = tempfile.mkdtemp(prefix="morva-held-config-")
        self.addCleanup(shutil.rmtree, folder, True)
        self.config = offline_deployment(os.path.join(folder, "deployment.json"),
                                         moreGamesActivatorLink=self.files.url("/activator.txt"),
                                         moreGamesCatalogueLink=self.files.url("/catalogue.json"))

    def active(self, game, path):
        return game.obj(path)["activeInHierarchy"]

    def test_fifteen_hundred_held_images_under_1024_descriptors_still_let_the_player_into_a_level(self):
        game = Game(args=["--config", self.config], preexec_fn=limit_descriptors)
        self.addCleanup(game.close)
        self.assertEqual(game.step()["scene"], "MainMenu")
        game.click("/Canvas/PrivacyDialog/Box/Agree")
        # The activator, then the catalogue: every image is asked for at once.
        for _ in range(100):
            game.settle(timeout=0.2)
            if len(game.get("MoreGManager", "PROMOTABLE_GAMESDATA")) == RECORDS:
                break
        self.assertEqual(len(game.get("MoreGManager", "PROMOTABLE_GAMESDATA")), RECORDS)
        for _ in range(100):
            game.settle(timeout=0.2)
            if self.images.count() > 0:
                break
        self.assertGreater(self.images.count(), 0, "the images were asked for")
        game.run(1.0)

        game.click("/Canvas/Play")
        game.step(2)
        self.assertEqual(game.state()["scene"], "LevelSelection")
        game.click("/Canvas/Levels/Level1")
        game.run(3.25)
        self.assertEqual(game.state()["scene"], "GamePlay")
        self.assertEqual(game.get("GameManager", "levelNo"), 1)
        self.assertTrue(self.active(game, "/Canvas/Objective/Level1Objective"))

        self.assertLessEqual(self.images.count(), MOST_CONNECTIONS)
        self.assertEqual(len(game.get("MoreGManager", "texturesReady")), 0, "no image ever came")
        self.assertEqual(game.quit(), 0)
        problems = [line for line in game.stderr.splitlines()
                    if "runtime error" in line or "AddressSanitizer" in line or "could not be loaded" in line]
        self.assertEqual(problems, [])


if __name__ == "__main__":
    unittest.main()
