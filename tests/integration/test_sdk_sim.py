"""The simulated SDKs under the JSON driver: the `sdk` command's state and
refusals, the review prompt's flag across two launches, settings-file
values that are wrong, and the social and analytics start-up of the real
game (its one activation event, an SDK initialised already or failing, the
SDK's screens over the game).

Run from this folder: python3 -m unittest -v test_sdk_sim
"""

import json
import os
import shutil
import tempfile
import unittest

from morva_driver import Game


def sdk(game, name, action, **more):
    c = {"cmd": "sdk", "sdk": name, "action": action}
    c.update(more)
    return game.cmd(c)


class SdkCommand(unittest.TestCase):
    def make_dir(self):
        d = tempfile.mkdtemp(prefix="morva-sdk-test-")
        self.addCleanup(shutil.rmtree, d, True)
        return d

    def test_state_describes_the_simulators_in_driver_mode(self):
        with Game() as game:
            game.step()
            state = sdk(game, "any", "state")
            self.assertIs(state["ok"], True)
            self.assertIs(state["driverMode"], True)
            for part in ("admob", "second", "review", "social", "analytics"):
                self.assertIn(part, state)
            self.assertEqual(state["review"]["promptShowing"], False)

    def test_actions_without_their_ad_are_refused(self):
        with Game() as game:
            game.step()
            cases = [
                (("admob", "close"), {}, "no ad is showing"),
                (("admob", "earn"), {}, "no ad is showing"),
                (("second", "finish"), {"placement": "nowhere", "result": "skipped"},
                 "placement 'nowhere' is not showing"),
                (("review", "answer"), {"answer": "rate"}, "no rating prompt is showing"),
                (("bank", "close"), {}, "unknown sdk \"bank\" (admob, second, review, social or any)"),
            ]
            for (name, action), more, error in cases:
                with self.subTest(sdk=name, action=action):
                    self.assertEqual(sdk(game, name, action, **more), {"ok": False, "error": error})

    def test_the_do_not_ask_flag_holds_in_the_next_launch(self):
        data = self.make_dir()
        with Game(data_dir=data) as game:
            game.step()
            self.assertIs(sdk(game, "review", "disable", disabled=True)["ok"], True)
            game.quit()
        with Game(data_dir=data) as game:
            game.step()
            self.assertIs(sdk(game, "any", "state")["review"]["disabled"], True)

    def test_a_wrong_settings_value_logs_one_line_and_the_game_runs(self):
        folder = self.make_dir()
        settings = os.path.join(folder, "sim.json")
        with open(settings, "w") as f:
            json.dump({"admob": {"fill": 2}, "threadedEvents": True}, f)
        with Game(args=["--sim", settings]) as game:
            game.step()
            lines, _ = game.log()
            self.assertEqual(len([l for l in lines if "\"admob.fill\"" in l]), 1, lines)
            state = sdk(game, "any", "state")
            self.assertIs(state["threadedEvents"], True)


ACTIVATION = {"name": "fb_mobile_activate_app", "valueToSum": None,
              "parameters": {"fb_content_id": "App_Activated_Success"}, "initialized": True}
INIT_FAILED = "Failed to Initialize the Facebook SDK"


class SocialStartup(unittest.TestCase):
    def launch(self, **social):
        """A game whose simulator settings are the shipped ones with `social`."""
        folder = tempfile.mkdtemp(prefix="morva-social-test-")
        self.addCleanup(shutil.rmtree, folder, True)
        here = os.path.dirname(os.path.abspath(__file__))
        with open(os.path.join(here, "..", "..", "assets", "config", "sdk-sim.json"), encoding="utf-8") as f:
            settings = json.load(f)
        settings["social"].update(social)
        path = os.path.join(folder, "sim.json")
        with open(path, "w", encoding="utf-8") as f:
            json.dump(settings, f)
        game = Game(args=["--sim", path])
        self.addCleanup(game.close)
        return game

    @staticmethod
    def journal(game, name):
        events, _ = game.events()
        return [e for e in events if e["sdk"] == name]

    def test_each_start_ends_as_its_path_says(self):
        cases = [
            ("first launch", {}, ["initialize", "initComplete", "activateApp", "logAppEvent"], 0),
            ("already initialised", {"initializedAtStart": True}, ["activateApp"], 0),
            ("initialisation fails", {"failInit": True}, ["initialize", "initComplete"], 1),
        ]
        for what, social, expected, failure_lines in cases:
            with self.subTest(what):
                game = self.launch(**social)
                game.step()
                game.run(5)
                social_events = self.journal(game, "social")
                self.assertEqual([e["event"] for e in social_events], expected)
                if "logAppEvent" in expected:
                    event = social_events[-1]
                    self.assertEqual({k: event[k] for k in ACTIVATION}, ACTIVATION)
                    self.assertIsNone(social_events[0]["authResponse"])
                self.assertEqual(len(self.journal(game, "analytics")), 1)
                lines, _ = game.log()
                self.assertEqual(len([l for l in lines if INIT_FAILED in l]), failure_lines, lines)
                game.quit()

    def test_the_sdks_screens_freeze_the_game_and_handing_back_sets_time_scale_one(self):
        game = self.launch()
        game.step()
        game.run(1)
        steps = [(1, False, 0.0), (0, True, 1.0), (0.5, False, 0.0), (0.5, True, 1.0)]
        for before, shown, after in steps:
            with self.subTest(before=before, shown=shown):
                game.ok({"cmd": "time", "scale": before})
                self.assertEqual(sdk(game, "social", "hideGame", shown=shown), {"ok": True})
                self.assertEqual(game.step()["timeScale"], after)
        self.assertEqual([e["shown"] for e in self.journal(game, "social") if e["event"] == "hideGame"],
                         [False, True, False, True])

    def test_hide_game_is_refused_without_the_callback_of_a_successful_init(self):
        cases = [
            ({"initializedAtStart": True},
             "the game gave the social SDK no hide-game callback (Init was not called)"),
            ({"failInit": True}, "the social SDK is not initialised"),
        ]
        for social, error in cases:
            with self.subTest(error):
                game = self.launch(**social)
                game.step()
                game.run(2)
                self.assertEqual(sdk(game, "social", "hideGame", shown=False), {"ok": False, "error": error})
                self.assertEqual(game.step()["timeScale"], 1.0)
                game.quit()

    def test_one_controller_across_scene_loads_and_each_menu_copy_initialises_analytics(self):
        game = self.launch()
        game.step()
        game.run(1)
        for scene in ("LevelSelection", "MainMenu", "LevelSelection", "MainMenu"):
            game.load(scene)
            game.step(3)
        self.assertEqual(len(self.journal(game, "analytics")), 3)
        self.assertEqual([e["event"] for e in self.journal(game, "social")],
                         ["initialize", "initComplete", "activateApp", "logAppEvent"])
        scene = game.ok({"cmd": "scene"})
        self.assertIn("SocialStartup", json.dumps(scene))


if __name__ == "__main__":
    unittest.main()
