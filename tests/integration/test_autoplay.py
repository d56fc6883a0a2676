"""The game played to its end by bots that use only the player's inputs.

The built-in bot (`morva --headless --autoplay`) plays all four levels from
the main menu through the menus and the ad gate; its second mode walks into
Morva. The driver-based bot (autoplay_driver.py) does the same through the
driver's `pointer` commands: it wins the four levels in a row, then loses
each of them to Morva.
"""

import os
import sqlite3
import tempfile
import unittest

from autoplay_driver import DriverBot
from morva_driver import EXIT_TIMEOUT, FRAME_ALLOWANCE, Game, run_once

# The built-in bot's work: about 65 s of play over four levels and the menus
# between them, at 60 frames a second, with room for a slower route.
BOT_FRAMES = 4 * 40 * 60
BOT_TIMEOUT = EXIT_TIMEOUT + BOT_FRAMES * FRAME_ALLOWANCE


def stored(data_dir):
    with sqlite3.connect(os.path.join(data_dir, "prefs.sqlite3")) as db:
        return {k: v for k, v in db.execute("SELECT key, value FROM prefs")}


class BuiltInBot(unittest.TestCase):
    def test_wins_all_four_levels_from_the_main_menu(self):
        with tempfile.TemporaryDirectory() as data:
            r = run_once(["--headless", "--autoplay", "--data-dir", data], timeout=BOT_TIMEOUT)
            self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
            lines = [l for l in r.stdout.splitlines() if l.startswith("level ")]
            self.assertEqual(len(lines), 4, r.stdout)
            for n, line in enumerate(lines, start=1):
                self.assertRegex(line, r"^level %d: won in \d+\.\d s of play, \d+\.\d\d s of wall time$" % n)
            prefs = stored(data)
            # Level 4 raised progress to 5; the level selection that Next
            # leads to afterwards keeps it at 4. Next after level 4 wrote 5.
            self.assertEqual(prefs.get("UnlockLevels"), 4)
            self.assertEqual(prefs.get("LevelNo"), 5)

    def test_lose_mode_walks_into_morva(self):
        with tempfile.TemporaryDirectory() as data:
            r = run_once(["--headless", "--autoplay", "lose", "--data-dir", data], timeout=BOT_TIMEOUT)
            self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
            self.assertRegex(r.stdout, r"(?m)^level 1: lost in \d+\.\d s of play")
            prefs = stored(data)
            self.assertIn(prefs.get("UnlockLevels"), (None, 0, 1), "a lost level unlocks nothing")


class DriverBotPlays(unittest.TestCase):
    def test_wins_every_level_in_a_row_through_the_menus(self):
        with Game() as game:
            bot = DriverBot(game)
            game.step()
            bot.through_menus_to_level(1)
            for level in range(1, 5):
                self.assertEqual(game.get("GameManager", "levelNo"), level)
                self.assertEqual(bot.play_level("win"), "won", "level %d" % level)
                self.assertEqual(game.prefs()["UnlockLevels"], level + 1)
                bot.tap("/Canvas/LevelComplete/Box/Next")
                bot.wait_for_scene("LevelSelection" if level == 4 else "GamePlay")
                game.step(2)
            self.assertEqual(game.prefs()["LevelNo"], 5)
            self.assertEqual(game.prefs()["UnlockLevels"], 4, "level selection shows at most 4")

    def test_morva_catches_a_player_who_walks_into_her_on_every_level(self):
        with Game() as game:
            bot = DriverBot(game)
            game.step()
            game.prefs_set("UnlockLevels", 4)
            for level in range(1, 5):
                with self.subTest(level=level):
                    game.prefs_set("LevelNo", level)
                    game.load("GamePlay")
                    game.step(2)
                    self.assertEqual(bot.play_level("lose"), "lost")
                    self.assertTrue(bot.shown("/Canvas/Blood"), "the blood overlay came with the hit")
                    self.assertEqual(game.state()["timeScale"], 0)


class Level4Countdown(unittest.TestCase):
    """Level 4's reward dialogue: its bar appears when the intro ends and
    runs empty in 90 s of play, failing the level; "Give up" fails it at once."""

    def start_level_4(self, game):
        game.step()
        game.prefs_set("LevelNo", 4)
        game.load("GamePlay")
        game.step(2)
        game.click("/Canvas/Objective/OK")
        game.run(7.5)
        self.assertFalse(game.obj("/Level4/RewardDialogue")["activeInHierarchy"], "not during the intro")
        game.run(1.0)
        self.assertTrue(game.obj("/Level4/RewardDialogue")["activeInHierarchy"])

    def test_the_bar_running_out_fails_the_level(self):
        with Game() as game:
            self.start_level_4(game)
            game.run(60)
            fill = game.get("Image", "fillAmount", path="/Level4/RewardDialogue/Bar")
            self.assertGreater(fill, 0.2)
            self.assertLess(fill, 0.45)
            self.assertFalse(game.obj("/Canvas/LevelFailed")["activeInHierarchy"])
            game.run(31)
            self.assertTrue(game.obj("/Canvas/LevelFailed")["activeInHierarchy"])
            self.assertFalse(game.obj("/Level4/RewardDialogue")["activeInHierarchy"])
            self.assertEqual(game.state()["timeScale"], 0)
            self.assertFalse(game.get("ANimBAr", "enabled", path="/Level4/RewardDialogue/Bar"))

    def test_giving_up_fails_at_once(self):
        with Game() as game:
            self.start_level_4(game)
            game.run(5)
            game.click("/Level4/RewardDialogue/GiveUp")
            game.step()
            self.assertTrue(game.obj("/Canvas/LevelFailed")["activeInHierarchy"])
            self.assertFalse(game.obj("/Level4/RewardDialogue")["activeInHierarchy"])


if __name__ == "__main__":
    unittest.main()
