"""The driver's `inspect` through the real executable, against a loopback
`morva-switchboard` and a loopback nginx: the remote links go from waiting
to answered with what was read from them, a failed link carries its error
text, and each more-games image says how it ended (cached, served 304,
failed and why, refused and why). Asking changes nothing: the journal and
the log of a launch that is inspected every slice match one that is not.

The game steps in slices of game time; between slices the driver's `settle`
waits (wall clock, bounded) for the transfers in flight, so no outcome
depends on the machine's speed.

Run from this folder: python3 -m unittest -v test_inspect
"""

import unittest

from morva_driver import Game
from static_host import nginx_binary
from test_more_games import Folders, Launch as MoreGamesLaunch, Site, game, png_bytes
from test_remote_chain import APP, Launch
from test_switchboard import Server, copy_sample, retarget

SECTIONS = {"now", "remote", "ads", "moreGames", "rating", "social", "analytics", "ok"}


def links_by_name(report):
    return {link["name"]: link for link in report["remote"]["links"]}


class RemoteSwitches(unittest.TestCase):
    def serve(self, *faults):
        board = copy_sample(self)
        server = Server(board, *faults)
        self.addCleanup(server.stop)
        retarget(board, server.port)
        return server.port

    def test_the_links_go_from_waiting_to_answered_and_a_failed_one_says_why(self):
        port = self.serve("--status", "/elements.txt=404")
        launch = Launch(self, port)  # one frame stepped: the first requests are out, none answered
        report = launch.game.ok({"cmd": "inspect"})
        self.assertEqual(set(report), SECTIONS)
        first = links_by_name(report)
        self.assertEqual(first["main list"]["state"], "waiting")
        self.assertEqual(first["toggle"]["state"], "waiting")
        self.assertEqual(first["ads-state file"]["state"], "not asked")
        self.assertEqual(report["remote"]["adsState"], {})

        self.assertTrue(launch.play(20, lambda: launch.started("admob")), "the ads did not start")
        report = launch.game.ok({"cmd": "inspect"})
        links = links_by_name(report)
        for name in ("main list", "account 1", "account 2", "account 3", "ads-state file"):
            self.assertEqual(links[name]["state"], "answered", links[name])
            self.assertEqual(links[name]["status"], 200)
            self.assertGreaterEqual(links[name]["answeredAt"], links[name]["askedAt"])
        self.assertEqual([links["account %d" % k]["verdict"] for k in (1, 2, 3)], [True, False, True])
        self.assertEqual(links["toggle"]["state"], "failed")
        self.assertEqual(links["toggle"]["error"], "HTTP 404 Not Found")
        self.assertEqual(links["activator"]["state"], "no link")
        state = report["remote"]["adsState"]
        self.assertEqual((state["accountIndex"], state["ads"], state["appId"]), (1, "on", APP))
        self.assertEqual(report["remote"]["identifiers"]["app"], {"value": APP, "from": "remote file"})
        admob = report["ads"]["networks"][0]
        self.assertEqual((admob["network"], admob["initialized"], admob["allowed"]), ("admob", True, True))
        self.assertEqual([k["kind"] for k in admob["kinds"]], ["banner", "interstitial", "rewarded"])
        self.assertTrue(report["analytics"]["initialized"])

    def test_a_refused_connection_shows_the_transports_text(self):
        from static_host import free_port
        launch = Launch(self, free_port())  # nobody listens there
        launch.play(2)
        main = links_by_name(launch.game.ok({"cmd": "inspect"}))["main list"]
        self.assertEqual(main["state"], "failed")
        self.assertTrue(main["error"], main)
        errors = [line for line in launch.log() if line.startswith("ERROR: ")]
        self.assertEqual(errors, ["ERROR: " + main["error"]], "the text the policer logged")

    def test_inspecting_changes_nothing_the_game_does(self):
        port = self.serve()
        runs = []
        for inspect in (False, True):
            launch = Launch(self, port)
            for _ in range(12):
                launch.quiet()
                launch.game.run(0.25)
                if inspect:
                    launch.game.ok({"cmd": "inspect"})
            # The accounts answer in any order, so each run is compared as a set of entries.
            events = sorted((e["sdk"], e["event"], e.get("url") or "", e.get("format") or "")
                            for e in launch.events())
            runs.append((events, sorted(launch.log())))
            launch.game.close()
        self.assertEqual(runs[0], runs[1])


@unittest.skipUnless(nginx_binary(), "nginx is not installed (Debian: nginx-light)")
class MoreGamesImages(unittest.TestCase):
    def test_each_image_says_how_it_ended(self):
        games = [game("ok"), game("missing"), game("broken"), game("up", name="/../outside/keep.png")]
        site = Site(self, games, images={"ok.png": png_bytes(4, 4, 1), "broken.png": b"not a picture",
                                         "up.png": png_bytes(4, 4, 2)})
        folders = Folders(self)
        launch = MoreGamesLaunch(self, site, folders.data)
        launch.run(5)
        more = launch.game.ok({"cmd": "inspect"})["moreGames"]
        self.assertEqual((more["recordsRead"], more["promoted"], more["texturesReady"]), (4, 4, 1))
        images = {i["game"]: i for i in more["images"]}
        self.assertEqual(images["ok"]["state"], "cached")
        self.assertEqual((images["missing"]["state"], images["missing"]["why"]), ("failed", "HTTP 404 Not Found"))
        self.assertEqual(images["broken"]["state"], "failed")
        self.assertTrue(images["broken"]["why"])
        self.assertEqual(images["up"]["state"], "refused")
        self.assertIn(images["up"]["why"], [l.split(": ", 2)[2] for l in launch.lines() if "refused" in l])
        launch.game.close()

        again = MoreGamesLaunch(self, site, folders.data)
        again.run(5)
        images = {i["game"]: i for i in again.game.ok({"cmd": "inspect"})["moreGames"]["images"]}
        self.assertEqual(images["ok"]["state"], "served 304")


class WithoutAWindow(unittest.TestCase):
    def test_panels_are_not_available_headless(self):
        g = Game()
        self.addCleanup(g.close)
        self.assertEqual(g.cmd({"cmd": "panels", "inspector": True})["error"], "not available")


if __name__ == "__main__":
    unittest.main()
