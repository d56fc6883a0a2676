"""The game flow played through the real executable: from the main menu by
the play button to the level selection, into level 1, the level won, and on
to level 2 by the Next button, checking what a player and the shipping team
would see: the scenes, the stored progress and the recorded SDK events.

Until the remote ads state has been fetched no ad network runs, so every
ad gate passes its scene change on at once.

Run from this folder: python3 -m unittest -v test_game_flow
"""

import unittest

from morva_driver import Game

FRAME = 1.0 / 60.0


def is_subsequence(wanted, seen):
    """True if `wanted` appears in `seen` in order, other items between."""
    it = iter(seen)
    return all(any(w == s for s in it) for w in wanted)


class GameFlow(unittest.TestCase):
    def setUp(self):
        self.game = Game()
        self.addCleanup(self.game.close)

    def active(self, path):
        return self.game.obj(path)["activeInHierarchy"]

    def loaded_scenes(self):
        events, _ = self.game.events()
        return [e.get("scene") for e in events if e.get("sdk") == "system" and e.get("event") == "loadScene"]

    def test_menu_to_level_selection_to_level_one_won_and_on_to_level_two(self):
        game = self.game
        self.assertEqual(game.step()["scene"], "MainMenu")
        self.assertTrue(self.active("/Canvas/PrivacyDialog"), "a first launch shows the privacy notice")
        game.click("/Canvas/PrivacyDialog/Box/Agree")
        self.assertEqual(game.prefs().get("PrivacyCheck"), 1)

        game.click("/Canvas/Play")
        game.step(2)
        self.assertEqual(game.state()["scene"], "LevelSelection")
        self.assertEqual(game.prefs().get("UnlockLevels"), 1)
        self.assertFalse(self.active("/Canvas/Levels/Level1/Lock"))
        self.assertTrue(self.active("/Canvas/Levels/Level2/Lock"))

        game.click("/Canvas/Levels/Level1")
        self.assertEqual(game.prefs().get("LevelNo"), 1)
        self.assertTrue(self.active("/Canvas/Loading"))
        game.run(3.25)
        state = game.state()
        self.assertEqual(state["scene"], "GamePlay")
        self.assertEqual(state["timeScale"], 0, "frozen behind the objective panel")
        self.assertEqual(game.get("GameManager", "levelNo"), 1)
        self.assertTrue(self.active("/Canvas/Objective/Level1Objective"))

        game.click("/Canvas/Objective/OK")
        game.run(10.5)
        self.assertTrue(self.active("/Player"))
        self.assertTrue(self.active("/Canvas/controlls"))

        game.call("GameManager", "onComplete")
        self.assertEqual(game.prefs().get("UnlockLevels"), 2)
        self.assertTrue(self.active("/Canvas/LevelComplete"))
        self.assertEqual(game.state()["timeScale"], 0)

        game.click("/Canvas/LevelComplete/Box/Next")
        game.step()
        state = game.state()
        self.assertEqual(state["scene"], "GamePlay")
        self.assertEqual(game.prefs().get("LevelNo"), 2)
        self.assertEqual(game.get("GameManager", "levelNo"), 2)
        self.assertTrue(self.active("/Canvas/Objective/Level2Objective"))
        self.assertTrue(self.active("/Level2"))
        self.assertFalse(self.active("/Level1"))

        self.assertTrue(is_subsequence(["LevelSelection", "GamePlay", "GamePlay"], self.loaded_scenes()),
                        self.loaded_scenes())
        # One of each long-lived controller, whichever scenes carried copies.
        self.assertIsNotNone(game.get("RatingControllerBasedOnTime", "intervalInMinutes"))

    def test_progress_survives_a_relaunch_and_the_finished_game_returns_to_level_selection(self):
        game = self.game
        game.prefs_set("LevelNo", 4)
        game.prefs_set("UnlockLevels", 4)
        game.prefs_set("PrivacyCheck", 1)
        game.step()
        game.load("GamePlay")
        game.step()
        self.assertEqual(game.get("GameManager", "levelNo"), 4)
        game.call("GameManager", "_ObjectiveOK")
        game.run(8.5)
        game.call("GameManager", "onComplete")
        self.assertEqual(game.prefs()["UnlockLevels"], 5)
        game.call("GameManager", "Next")
        game.step(2)
        self.assertEqual(game.state()["scene"], "LevelSelection")
        prefs = game.prefs()
        self.assertEqual(prefs["LevelNo"], 5)
        self.assertEqual(prefs["UnlockLevels"], 4, "level selection clamps the count to its four buttons")
        for level in range(1, 5):
            self.assertFalse(self.active("/Canvas/Levels/Level%d/Lock" % level))

        data_dir = game.data_dir
        self.assertEqual(game.quit(), 0)
        with Game(data_dir=data_dir) as again:
            again.step()
            self.assertFalse(again.obj("/Canvas/PrivacyDialog")["activeInHierarchy"])
            self.assertEqual(again.prefs()["UnlockLevels"], 4)


class Taps(unittest.TestCase):
    """Buttons pressed by touching the screen where the layout puts them."""

    def setUp(self):
        self.game = Game()
        self.addCleanup(self.game.close)

    def tap(self, path, finger=0):
        x, y, w, h = self.game.obj(path)["screenRect"]
        cx, cy = x + w / 2, y + h / 2
        self.game.pointer("down", cx, cy, pointer_id=finger)
        self.game.step()
        self.game.pointer("up", cx, cy, pointer_id=finger)
        self.game.step()

    def test_a_finger_and_the_mouse_press_the_menu_buttons(self):
        game = self.game
        game.step()
        self.tap("/Canvas/PrivacyDialog/Box/Agree")
        self.assertEqual(game.prefs().get("PrivacyCheck"), 1)
        self.tap("/Canvas/Play", finger=-1)
        game.step(2)
        self.assertEqual(game.state()["scene"], "LevelSelection")

    def test_a_finger_that_slides_off_does_not_press(self):
        game = self.game
        game.step()
        x, y, w, h = game.obj("/Canvas/PrivacyDialog/Box/Agree")["screenRect"]
        game.pointer("down", x + w / 2, y + h / 2)
        game.step()
        game.pointer("move", x + w * 3, y + h * 3)
        game.pointer("up", x + w * 3, y + h * 3)
        game.step()
        self.assertNotIn("PrivacyCheck", game.prefs())


if __name__ == "__main__":
    unittest.main()
