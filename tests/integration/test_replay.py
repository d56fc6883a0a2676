"""A session recorded by the real executable and replayed headless:
`--record FILE` writes what entered the game frame by frame, `--replay FILE`
runs it again with the network answered from the file and prints the
recorded and the replayed digest (a hash over every live object's transform
and active flag, the preferences and the log), exiting 0 when they agree.

The cases: the driver-based bot's four levels in a window, replayed
headless; a launch against a loopback switchboard (the remote chain and the
more-games cache), replayed with the server gone; a changed byte in a
recorded HTTP body (the replay then ends elsewhere: the check can fail); a
file cut short, a foreign file and one from another version (one message,
exit 2).

Run from this folder: python3 -m unittest -v test_replay
"""

import json
import os
import shutil
import tempfile
import unittest

from autoplay_driver import DriverBot
from morva_driver import Game, offline_deployment, run_once
from test_remote_chain import links
from test_switchboard import Server, copy_sample
from test_window import WindowGame, screenshot_dir
from test_window_keys import WindowKeys

REPLAY_TIMEOUT = 600  # seconds of wall time a replay may take at most (it takes well under one)
SETTLE = 30.0


def digests(stdout):
    lines = dict(l.split(" digest ", 1) for l in stdout.splitlines() if " digest " in l)
    return lines.get("recorded"), lines.get("replayed")


class Replay(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="morva-replay-test-")
        self.addCleanup(shutil.rmtree, self.folder, True)
        self.file = os.path.join(self.folder, "session.jsonl")

    def replay(self, path=None):
        return run_once(["--replay", path or self.file], timeout=REPLAY_TIMEOUT)

    def assert_same_end(self, final):
        r = self.replay()
        recorded, replayed = digests(r.stdout)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertEqual(recorded, final)
        self.assertEqual(replayed, final)

    @unittest.skipIf(shutil.which("xvfb-run") is None, "xvfb-run is not installed (Debian package xvfb)")
    def test_the_bots_four_levels_in_a_window_replay_headless_to_the_same_digest(self):
        with WindowGame(screenshot_dir(), args=["--record", self.file]) as game:
            bot = DriverBot(game)
            game.step()
            bot.through_menus_to_level(1)
            for level in range(1, 5):
                self.assertEqual(bot.play_level("win"), "won", "level %d" % level)
                bot.tap("/Canvas/LevelComplete/Box/Next")
                bot.wait_for_scene("LevelSelection" if level == 4 else "GamePlay")
            final = game.state()["digest"]
            game.quit()
        self.assert_same_end(final)

    @unittest.skipIf(shutil.which("xvfb-run") is None, "xvfb-run is not installed (Debian package xvfb)")
    @unittest.skipIf(shutil.which("xdotool") is None, "xdotool is not installed (Debian package xdotool)")
    def test_f10_in_a_window_saves_the_session_so_far_as_a_replay_next_to_the_screenshots(self):
        shots = os.path.join(self.folder, "shots")
        with WindowGame(shots) as game:
            bot = DriverBot(game)
            game.prefs_set("UnlockLevels", 2)
            game.step()
            bot.through_menus_to_level(1)
            game.step(30)
            WindowKeys(game).press("F10")
            for _ in range(600):
                game.step()
                reports = [n for n in os.listdir(shots) if n.endswith(".replay.jsonl")] if os.path.isdir(shots) else []
                if reports:
                    break
            self.assertEqual(len(reports), 1, "F10 saved no bug report")
            game.quit()
        report = os.path.join(shots, reports[0])
        with open(report) as f:
            header = json.loads(f.readline())
        # The preferences it started from (set before the first frame ran) and its data files.
        self.assertEqual(header["prefs"].get("UnlockLevels"), 2, header["prefs"])
        self.assertIn("prefs.sqlite3", header["dataFiles"])
        r = self.replay(report)
        recorded, replayed = digests(r.stdout)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertEqual(recorded, replayed)

    def switchboard_session(self):
        """A launch whose remote chain and more-games activator point at a
        loopback switchboard, recorded; returns the digest it ended with."""
        board = copy_sample(self)
        server = Server(board)
        self.addCleanup(server.stop)
        base = "http://127.0.0.1:%d/" % server.port
        for name in ("main.txt", "more-games.json"):
            path = os.path.join(board, name)
            with open(path) as f:
                text = f.read()
            with open(path, "w") as f:
                f.write(text.replace("http://127.0.0.1:8765/", base))
        config = offline_deployment(os.path.join(self.folder, "deployment.json"), **links(server.port),
                                    moreGamesActivatorLink=base + "more-games-activator.txt",
                                    moreGamesCatalogueLink=base + "more-games.json")
        with Game(args=["--config", config, "--record", self.file]) as game:
            game.step()
            for _ in range(40):
                game.settle(timeout=SETTLE)
                game.run(0.25)
            inspect = game.cmd({"cmd": "inspect"})
            final = game.state()["digest"]
            game.quit()
        server.stop()
        return inspect, final

    def test_a_switchboard_launch_replays_with_no_server(self):
        inspect, final = self.switchboard_session()
        states = [l["state"] for l in inspect["remote"]["links"]]
        self.assertIn("answered", states, inspect["remote"])
        self.assertGreater(inspect["moreGames"]["texturesReady"], 0, inspect["moreGames"])
        self.assert_same_end(final)

    def test_a_changed_byte_in_a_recorded_body_ends_elsewhere(self):
        self.switchboard_session()
        with open(self.file) as f:
            lines = [json.loads(l) for l in f]
        changed = False
        for line in lines:
            for h in line.get("h", []):
                if not changed and h.get("body") == "true":  # the reward buttons' toggle
                    h["body"] = "trve"
                    changed = True
        self.assertTrue(changed, "no toggle body in the recording")
        with open(self.file, "w") as f:
            f.writelines(json.dumps(l) + "\n" for l in lines)
        r = self.replay()
        recorded, replayed = digests(r.stdout)
        self.assertEqual(r.returncode, 1, r.stdout + r.stderr)
        self.assertNotEqual(recorded, replayed)

    def test_a_file_cut_short_foreign_or_of_another_version_is_one_message_and_exit_2(self):
        r = run_once(["--headless", "--autoplay", "--data-dir", os.path.join(self.folder, "d"),
                      "--record", self.file], timeout=REPLAY_TIMEOUT)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        with open(self.file) as f:
            text = f.read()
        header = json.loads(text.split("\n", 1)[0])
        other = dict(header, version="0.0.1")
        cases = {
            "cut": (text[: len(text) // 2], "is cut short"),
            "foreign": ("PK\x03\x04 not a session\n", "is not a recorded Morva session"),
            "empty": ("", "is not a recorded Morva session"),
            "version": (json.dumps(other) + "\n" + text.split("\n", 1)[1],
                        "was recorded by morva 0.0.1; this is morva " + header["version"]),
        }
        for name, (content, words) in cases.items():
            with self.subTest(name):
                path = os.path.join(self.folder, name + ".jsonl")
                with open(path, "w") as f:
                    f.write(content)
                r = self.replay(path)
                self.assertEqual(r.returncode, 2, r.stdout + r.stderr)
                self.assertEqual(r.stdout, "")
                self.assertEqual(r.stderr.count("\n"), 1, r.stderr)
                self.assertIn(words, r.stderr)

    def test_the_headless_bot_replays_to_its_digest(self):
        r = run_once(["--headless", "--autoplay", "--data-dir", os.path.join(self.folder, "d"),
                      "--record", self.file], timeout=REPLAY_TIMEOUT)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        with open(self.file) as f:
            end = json.loads(f.read().splitlines()[-1])["end"]
        self.assert_same_end(end["digest"])


if __name__ == "__main__":
    unittest.main()
