"""The money layer on the game's screens: the reward button of the
level-failed dialog follows the saved remote toggle as the main menu's
does; the banner leaves every screen's titles and buttons clear, and the
screen moves back up when it hides; a
full-screen ad hides the game completely; the level-complete dialog's
more-games pictures sit in a labelled row of their own.

The toggle is checked through the headless driver; the rest in a real
window under Xvfb (as in test_window), each writing its shot to the build's
screenshots folder: reward_button_failed_dialog.png,
rewarded_over_level_failed.png, interstitial_over_level_complete.png,
banner_main_menu.png, banner_level_selection.png, banner_gameplay.png,
banner_not_yet_main_menu.png, banner_shown_main_menu.png,
banner_hidden_main_menu.png (the menu follows the banner as it shows and
hides), more_games_level_complete.png. The window tests are skipped, with the
reason, when xvfb-run is not installed.

Run from this folder: python3 -m unittest -v test_window_screens
"""

import os
import shutil
import unittest

from morva_driver import Game
from test_more_games import Site, game as promoted_game, png_bytes
from test_window import SCREEN, WindowGame, distance, into_level, screenshot_dir

SAVED_STATE = "pref_rewards_btns_saved"
REWARD_BUTTON = "/Canvas/LevelFailed/Box/RewardVideo"
UNITS = SCREEN[1] / 1920  # screen pixels per canvas unit
# The simulated banner is 50 dp high, a dp being the screen height / 411.4.
BANNER_STRIP = 50 * SCREEN[1] * 420 / (1080 * 160)
# The simulated ad card's ground, (0.07, 0.07, 0.09) in 8 bits.
CARD_GROUND = (18, 18, 23)


def answer_rating_later(game):
    """A won or failed level may ask for a rating first; answered, so the
    game's own dialog shows."""
    if game.cmd({"cmd": "sdk", "sdk": "review", "action": "state"}).get("review", {}).get("promptShowing"):
        game.cmd({"cmd": "sdk", "sdk": "review", "action": "answer", "answer": "later"})
        game.step(2)


def failed_level_one(game, saved_state, ads=False):
    """Level 1 lost, its failed dialog up, in a launch whose reward-button
    toggle has `saved_state` saved when the level loads. The menu's own check
    (no link under the driver) has failed by then and saved 0, as a launch
    without network does; the state the level finds is set after it."""
    game.step()
    game.settle()
    if ads:
        game.call("PlexoAdmbAdsController", "NewGlobalInitAds", True)
        game.run(46.0)  # the simulated loads are in and AdMob's rewarded cool-down has passed
    into_level(game, 1, 0, **{SAVED_STATE: saved_state})
    game.call("GameManager", "LevelFail")
    game.step(2)
    answer_rating_later(game)
    assert game.obj("/Canvas/LevelFailed")["activeInHierarchy"]


def showing(game):
    state = game.ok({"cmd": "sdk", "sdk": "any", "action": "state"})
    return state["admob"]["showing"] or state["second"]["showing"]


class RewardButtonOnTheFailedDialog(unittest.TestCase):
    def test_the_failed_dialogs_reward_button_follows_the_saved_toggle(self):
        for saved, shown in ((1, True), (0, False)):
            with self.subTest(saved=saved), Game() as game:
                failed_level_one(game, saved)
                self.assertEqual(game.obj(REWARD_BUTTON)["activeInHierarchy"], shown)
                # The scene's copy of the toggle has gone; the menu's is kept.
                only = game.cmd({"cmd": "get", "component": "SomeElementsManager", "field": "enabled"})
                self.assertTrue(only.get("ok"), only)


@unittest.skipIf(shutil.which("xvfb-run") is None, "xvfb-run is not installed (Debian package xvfb)")
class ScreensInAWindow(unittest.TestCase):
    def setUp(self):
        self.shots = screenshot_dir()
        os.makedirs(self.shots, exist_ok=True)

    def window(self, args=()):
        game = WindowGame(self.shots, args=args)
        self.addCleanup(game.close)
        return game

    def assert_card_hides(self, game, dialog, name):
        """The ad's card over `dialog`: the same picture with the dialog
        hidden, its ground the card's own colour."""
        _, over = game.shot(name)
        game.ok({"cmd": "set", "path": dialog, "field": "active", "value": False})
        _, bare = game.shot(name + "_dialog_hidden")
        x, y, w, h = game.obj(dialog + "/Box")["screenRect"]
        differ = [(i, j) for j in range(int(y), int(y + h), 3) for i in range(int(x), int(x + w), 3)
                  if over.at(i, j) != bare.at(i, j)]
        self.assertEqual(len(differ), 0, "the dialog shows through the ad, e.g. at %s" % differ[:3])
        for corner in ((4, 4), (4, SCREEN[1] / 2), (SCREEN[0] - 5, SCREEN[1] - 5)):
            self.assertLess(distance(over.at(*corner), CARD_GROUND), 2, (corner, over.at(*corner)))

    def test_the_reward_button_on_the_failed_dialog_opens_an_opaque_rewarded_card(self):
        game = self.window()
        failed_level_one(game, 1, ads=True)
        _, dialog = game.shot("reward_button_failed_dialog")
        self.assertTrue(game.obj(REWARD_BUTTON)["activeInHierarchy"])
        x, y, w, h = game.obj(REWARD_BUTTON)["screenRect"]
        bx, by, bw, bh = game.obj("/Canvas/LevelFailed/Box")["screenRect"]
        # The button's amber face against the panel beside it.
        self.assertGreater(distance(dialog.mean(x + w * 0.05, y + h * 0.1, w * 0.1, h * 0.8),
                                    dialog.mean(bx + 8, y + h * 0.1, 20, h * 0.8)), 12)
        game.click(REWARD_BUTTON)
        game.step(2)
        self.assertTrue(showing(game), "no rewarded ad after a tap on the reward button")
        self.assert_card_hides(game, "/Canvas/LevelFailed", "rewarded_over_level_failed")

    def test_an_interstitial_over_the_level_complete_dialog_hides_it(self):
        game = self.window()
        game.step()
        game.call("PlexoAdmbAdsController", "NewGlobalInitAds", True)
        game.run(40.0)  # past the gate's cool-down after start-up
        into_level(game, 1, 0)
        game.call("GameManager", "onComplete")
        game.step(2)
        answer_rating_later(game)
        game.click("/Canvas/LevelComplete/Box/Next")
        game.step(2)
        self.assertTrue(showing(game), "no interstitial at the gate")
        self.assertEqual(game.state()["scene"], "GamePlay")
        self.assert_card_hides(game, "/Canvas/LevelComplete", "interstitial_over_level_complete")

    def start_the_banner(self, game):
        """Starts the ads and waits for AdMob's banner to show."""
        game.call("PlexoAdmbAdsController", "NewGlobalInitAds", True)
        game.run(3.0)
        for _ in range(20):
            state = game.ok({"cmd": "sdk", "sdk": "any", "action": "state"})
            if any(a["format"] == "banner" and a.get("visible") for a in state["admob"]["ads"]):
                return
            game.run(0.5)
        self.fail("no banner came up")

    def test_the_screen_moves_below_the_banner_when_it_shows_and_back_up_when_it_hides(self):
        game = self.window()
        game.step()
        game.click("/Canvas/PrivacyDialog/Box/Agree")
        game.step(2)

        def title_gap():
            """Screen pixels from the top of the window to the title's top."""
            x, y, w, h = game.obj("/Canvas/Title")["screenRect"]
            return SCREEN[1] - (y + h)

        def strip_shows(shot):
            left = (SCREEN[0] - BANNER_STRIP * 320 / 50) / 2 + 6
            return min(shot.mean(left, SCREEN[1] - BANNER_STRIP + 6, 40, BANNER_STRIP - 12)) > 200

        game.shot("banner_not_yet_main_menu")
        without = title_gap()
        self.assertLess(without, BANNER_STRIP, "the title keeps clear of a banner that is not there")
        self.start_the_banner(game)
        game.step(2)
        _, shot = game.shot("banner_shown_main_menu")
        self.assertTrue(strip_shows(shot))
        bar = game.obj("/AdsController/BannerBackground")
        self.assertGreaterEqual(title_gap(), max(BANNER_STRIP, bar["screenRect"][3]) - 0.01)
        game.call("PlexoAdmbAdsController", "HideBanners")
        game.step(2)
        _, shot = game.shot("banner_hidden_main_menu")
        self.assertFalse(strip_shows(shot))
        self.assertAlmostEqual(title_gap(), without, delta=0.5)

    def test_the_banner_leaves_each_screens_title_and_buttons_clear(self):
        game = self.window()
        game.step()
        game.prefs_set("UnlockLevels", 4)
        game.click("/Canvas/PrivacyDialog/Box/Agree")
        self.start_the_banner(game)
        screens = [
            ("banner_main_menu", None, ["/Canvas/Title", "/Canvas/Play", "/Canvas/MoreGamesPanel/Title"]),
            ("banner_level_selection", "LevelSelection",
             ["/Canvas/Title", "/Canvas/Back", "/Canvas/Levels/Level1"]),
            ("banner_gameplay", "GamePlay", ["/Canvas/controlls/PauseButton", "/Canvas/controlls/TouchField"]),
        ]
        for name, scene, paths in screens:
            with self.subTest(screen=name):
                if scene == "GamePlay":
                    game.prefs_set("LevelNo", 1)
                if scene:
                    game.load(scene)
                    game.step(3)
                if scene == "GamePlay":
                    game.click("/Canvas/Objective/OK")
                    game.run(10.5)
                _, shot = game.shot(name)
                bar = game.obj("/AdsController/BannerBackground")
                self.assertTrue(bar["activeInHierarchy"])
                bar_height = bar["screenRect"][3]
                clear_below = SCREEN[1] - max(BANNER_STRIP, bar_height)
                # The banner's light strip is drawn at the top centre.
                left = (SCREEN[0] - BANNER_STRIP * 320 / 50) / 2  # clear of its centred label
                self.assertGreater(min(shot.mean(left + 6, SCREEN[1] - BANNER_STRIP + 6, 40, BANNER_STRIP - 12)), 200)
                for path in paths:
                    x, y, w, h = game.obj(path)["screenRect"]
                    self.assertLessEqual(y + h, clear_below + 0.01,
                                         "%s reaches %.1f px into the banner's area" % (path, y + h - clear_below))

    def test_the_level_complete_dialog_holds_the_more_games_pictures_in_a_labelled_row(self):
        colours = {"red": (220, 30, 30), "green": (30, 200, 40), "blue": (30, 60, 220)}
        site = Site(self, [promoted_game(name) for name in colours],
                    images={name + ".png": png_bytes(64, 64, 0, solid=c) for name, c in colours.items()})
        game = self.window(args=["--config", site.config(self)])
        game.step()
        for _ in range(30):
            if game.get("MoreGManager", "HAS_GRABBED_DATA"):
                break
            game.run(1, dt=0.25)
            game.settle(timeout=30)
        into_level(game, 1, 0)
        game.call("GameManager", "onComplete")
        game.step(2)
        answer_rating_later(game)
        game.settle(timeout=30)
        game.step(2)
        _, shot = game.shot("more_games_level_complete")

        box = "/Canvas/LevelComplete/Box"
        bx, by, bw, bh = game.obj(box)["screenRect"]
        rx, ry, rw, rh = game.obj(box + "/MoreGames")["screenRect"]
        margin = 20 * UNITS
        self.assertGreaterEqual(rx - bx, margin, "the row touches the panel's left edge")
        self.assertGreaterEqual(bx + bw - (rx + rw), margin, "the row touches the panel's right edge")
        self.assertGreaterEqual(ry - by, margin, "the row touches the panel's bottom edge")
        mx, my, mw, mh = game.obj(box + "/MainMenu")["screenRect"]
        self.assertGreaterEqual(my - (ry + rh), margin, "the row touches the Main menu button")
        self.assertEqual(game.get("Text", "text", path=box + "/MoreGames/Title"), "More games")
        lx, ly, lw, lh = game.obj(box + "/MoreGames/Title")["screenRect"]
        self.assertTrue(rx <= lx and lx + lw <= rx + rw and ry <= ly and ly + lh <= ry + rh, "the label is off the row")
        seen = set()
        for i in (1, 2, 3):
            spot = game.obj("%s/MoreGames/Spot%d" % (box, i))
            self.assertTrue(spot["activeInHierarchy"], "spot %d is empty" % i)
            x, y, w, h = spot["screenRect"]
            self.assertGreaterEqual(x - rx, margin)
            self.assertGreaterEqual(rx + rw - (x + w), margin)
            self.assertGreaterEqual(y - ry, margin)
            self.assertGreaterEqual(ly - (y + h), 0, "spot %d reaches into the label" % i)
            top = shot.mean(x + w * 0.2, y + h * 0.6, w * 0.6, h * 0.3)
            nearest = min(colours, key=lambda n: distance(colours[n], top))
            self.assertLess(distance(colours[nearest], top), 40, (i, top))
            seen.add(nearest)
        self.assertEqual(seen, set(colours))


if __name__ == "__main__":
    unittest.main()
