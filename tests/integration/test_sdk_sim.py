"""The simulated SDKs under the JSON driver: the `sdk` command's state and
refusals, the review prompt's flag across two launches, and settings-file
values that are wrong.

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
            for part in ("admob", "second", "review"):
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


if __name__ == "__main__":
    unittest.main()
