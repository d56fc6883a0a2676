"""The `morva` executable under its JSON driver, as a black box: start-up,
the clocks, objects and components, clicks, preferences, the log, the
answers to malformed commands, members the command table does not know,
the scene, time and screenshot commands, the command list that README
shows, and how the process ends.

Run from this folder: python3 -m unittest -v test_driver
"""

import glob
import json
import os
import re
import shutil
import tempfile
import unittest

from morva_driver import Game, CommandFailed, run_once
from test_window import SCREEN, WindowGame, read_png

README = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "README.md")
KEPT_ALIVE = "kept alive"
# The long-lived controllers every scene carries, kept from the first scene on.
LONG_LIVED = ["/AccountPolicer", "/AdsController", "/AdsState", "/ElementsManager", "/MoreGManager",
              "/RatingController", "/SocialStartup"]
# What the launch itself stores: the reward buttons' remote toggle saves its
# last answer (0 when the check fails).
LAUNCH_KEYS = {"pref_rewards_btns_saved"}


def player_prefs(game):
    """The stored preferences but those the launch writes by itself."""
    return {k: v for k, v in game.prefs().items() if k not in LAUNCH_KEYS}


FRAME = 1.0 / 60.0

# A main menu with buttons, for tests that need components. Clicking Play
# clicks Counter; Counter's only call names a component nobody has, which
# logs one line per click, so the log shows every click that got through.
BUTTON_SCENE = {
    "objects": [
        {"name": "Canvas", "layer": 5, "children": [
            {"name": "Play", "components": [{"type": "Button", "fields": {"onClick": [
                {"target": "/Canvas/Counter", "component": "Button", "method": "Click"}]}}]},
            {"name": "Counter", "components": [{"type": "Button", "fields": {"onClick": [
                {"target": "/Canvas/Label", "component": "Ghost", "method": "Boo"}]}}]},
            {"name": "Hidden", "active": False, "components": [{"type": "Button"}]},
            {"name": "Label"},
        ]},
    ],
}
GHOST_LINE = "Button /Canvas/Counter: cannot call Ghost.Boo"


class TempDirs:
    """Temporary folders removed at the end of a test."""

    def make_dir(self):
        d = tempfile.mkdtemp(prefix="morva-test-")
        self.addCleanup(shutil.rmtree, d, True)
        return d

    def button_assets(self):
        """An assets folder whose MainMenu is BUTTON_SCENE."""
        assets = self.make_dir()
        os.makedirs(os.path.join(assets, "scenes"))
        with open(os.path.join(assets, "scenes", "MainMenu.json"), "w") as f:
            json.dump(BUTTON_SCENE, f)
        return assets

    def started_game(self, **kwargs):
        """A running game (closed at the end of the test) that has stepped once."""
        game = Game(**kwargs)
        self.addCleanup(game.close)
        game.step()
        return game


def ghost_clicks(game, since=0):
    lines, _ = game.log(since)
    return sum(GHOST_LINE in line for line in lines)


class StartAndClocks(TempDirs, unittest.TestCase):
    def test_nothing_is_loaded_before_the_first_step(self):
        with Game() as game:
            s = game.state()
            self.assertEqual(s["scene"], "")
            self.assertFalse(s["started"])
            self.assertEqual(s["frame"], 0)
            self.assertEqual(s["realtime"], 0)
            self.assertEqual(game.cmd({"cmd": "object", "path": "/Canvas"})["ok"], False)

            r = game.step()
            self.assertEqual(r["scene"], "MainMenu")
            self.assertEqual(r["frame"], 1)
            self.assertTrue(game.state()["started"])
            self.assertEqual(game.obj("/Canvas")["name"], "Canvas")

    def test_step_and_run_advance_frames_and_both_clocks(self):
        # (command, frames, real seconds, game seconds) added by each command.
        cases = [
            ({"cmd": "step"}, 1, FRAME, FRAME),
            ({"cmd": "step", "frames": 3, "dt": 0.1}, 3, 0.3, 0.3),
            ({"cmd": "step", "frames": 0}, 0, 0, 0),
            ({"cmd": "run", "seconds": 0.5}, 30, 0.5, 0.5),
            ({"cmd": "run", "seconds": 1, "dt": 0.25}, 4, 1.0, 1.0),
            ({"cmd": "run", "seconds": 0}, 0, 0, 0),
            # A long frame moves game time by at most a third of a second.
            ({"cmd": "step", "dt": 0.5}, 1, 0.5, 1.0 / 3.0),
        ]
        with Game() as game:
            before = game.step()
            for command, frames, real, played in cases:
                with self.subTest(command=command):
                    after = game.ok(command)
                    self.assertEqual(after["frame"] - before["frame"], frames)
                    self.assertAlmostEqual(after["realtime"] - before["realtime"], real, places=4)
                    self.assertAlmostEqual(after["time"] - before["time"], played, places=4)
                    self.assertEqual(after["timeScale"], 1)
                    before = after
            s = game.state()
            self.assertEqual(s["frame"], before["frame"])
            self.assertEqual(s["realtime"], before["realtime"])

    def test_state_reports_the_quality_level(self):
        with Game() as game:
            quality = game.state()["quality"]
            self.assertIsInstance(quality, int)
            self.assertIn(quality, range(0, 6))


class Objects(TempDirs, unittest.TestCase):
    def test_object_by_path(self):
        game = self.started_game()
        camera = game.obj("/Main Camera")
        self.assertEqual(camera["path"], "/Main Camera")
        self.assertEqual(camera["tag"], "MainCamera")
        for got, want in zip(camera["position"], [0, 1, -10]):
            self.assertAlmostEqual(got, want, places=5)
        title = game.obj("/Canvas/Title")
        self.assertEqual(title["name"], "Title")
        self.assertEqual(title["layer"], 5)
        self.assertTrue(title["active"])
        self.assertTrue(title["activeInHierarchy"])
        self.assertEqual(title["children"], [])
        self.assertIn("Title", game.obj("/Canvas")["children"])

    def test_missing_object_is_an_error(self):
        game = self.started_game()
        for command, fragment in [
            ({"cmd": "object", "path": "/Canvas/Nope"}, "no object at /Canvas/Nope"),
            ({"cmd": "object", "path": 3}, "\"path\" must be a string"),
            ({"cmd": "place", "path": "/Nope", "position": [0, 0, 0]}, "no object at /Nope"),
        ]:
            with self.subTest(command=command):
                r = game.cmd(command)
                self.assertIs(r["ok"], False)
                self.assertIn(fragment, r["error"])


class Components(TempDirs, unittest.TestCase):
    def setUp(self):
        self.game = self.started_game(args=["--assets", self.button_assets()])

    def test_scene_from_the_assets_folder(self):
        self.assertEqual(self.game.obj("/Canvas/Play")["components"], ["Button"])
        self.assertFalse(self.game.obj("/Canvas/Hidden")["active"])

    def test_get_and_set_enabled_and_interactable(self):
        g = self.game
        for field in ("enabled", "interactable"):
            with self.subTest(field=field):
                self.assertIs(g.get("Button", field, path="/Canvas/Counter"), True)
                self.assertIs(g.set("Button", field, False, path="/Canvas/Counter"), False)
                self.assertIs(g.get("Button", field, path="/Canvas/Counter"), False)
                self.assertIs(g.get("Button", field, path="/Canvas/Play"), True)
                self.assertIs(g.set("Button", field, True, path="/Canvas/Counter"), True)

    def test_get_and_set_errors(self):
        cases = [
            ({"cmd": "get", "field": "enabled"}, "\"component\""),
            ({"cmd": "get", "component": "Button", "field": "enabled"}, "add a \"path\""),
            ({"cmd": "get", "component": "Lantern", "field": "enabled"}, "no live Lantern"),
            ({"cmd": "get", "component": "Button", "field": "enabled", "path": "/Canvas/Label"},
             "no live Button on /Canvas/Label"),
            ({"cmd": "get", "component": "Button", "field": "enabled", "path": "/Canvas/Gone"},
             "no object at /Canvas/Gone"),
            ({"cmd": "get", "component": "Button", "field": "colour", "path": "/Canvas/Play"},
             "Button has no field colour"),
            ({"cmd": "get", "component": "Button", "path": "/Canvas/Play"}, "\"field\" is required"),
            ({"cmd": "set", "component": "Button", "field": "enabled", "path": "/Canvas/Play"},
             "\"value\" is required"),
            ({"cmd": "set", "component": "Button", "field": "enabled", "value": "no", "path": "/Canvas/Play"},
             "expected true or false"),
            ({"cmd": "set", "component": "Button", "field": "interactable", "value": 1, "path": "/Canvas/Play"},
             "Button.interactable"),
        ]
        for command, fragment in cases:
            with self.subTest(command=command):
                r = self.game.cmd(command)
                self.assertIs(r["ok"], False)
                self.assertIn(fragment, r["error"])
        self.assertIs(self.game.get("Button", "enabled", path="/Canvas/Play"), True, "a failed set changes nothing")
        self.assertIs(self.game.get("Button", "interactable", path="/Canvas/Play"), True)

    def test_click_runs_the_bound_calls(self):
        g = self.game
        _, start = g.log()
        g.click("/Canvas/Play")
        self.assertEqual(ghost_clicks(g, start), 1)

        # A bound call to a button that cannot be clicked does nothing.
        _, start = g.log()
        g.set("Button", "interactable", False, path="/Canvas/Counter")
        g.click("/Canvas/Play")
        self.assertEqual(ghost_clicks(g, start), 0)

        g.set("Button", "interactable", True, path="/Canvas/Counter")
        g.call("Button", "Click", path="/Canvas/Play")
        self.assertEqual(ghost_clicks(g, start), 1)

    def test_click_errors(self):
        g = self.game
        g.set("Button", "enabled", False, path="/Canvas/Counter")
        g.set("Button", "interactable", False, path="/Canvas/Play")
        cases = [
            ({"cmd": "click"}, "\"path\" is required"),
            ({"cmd": "click", "path": "/Canvas/Gone"}, "no object at /Canvas/Gone"),
            ({"cmd": "click", "path": "/Canvas/Hidden"}, "/Canvas/Hidden is not active"),
            ({"cmd": "click", "path": "/Canvas/Label"}, "/Canvas/Label has no Button"),
            ({"cmd": "click", "path": "/Canvas/Counter"}, "its Button is disabled"),
            ({"cmd": "click", "path": "/Canvas/Play"}, "its Button is not interactable"),
        ]
        _, start = g.log()
        for command, fragment in cases:
            with self.subTest(command=command):
                r = g.cmd(command)
                self.assertIs(r["ok"], False)
                self.assertIn(fragment, r["error"])
        self.assertEqual(ghost_clicks(g, start), 0)

    def test_call_errors(self):
        cases = [
            ({"cmd": "call", "component": "Button", "path": "/Canvas/Play"}, "\"method\" is required"),
            ({"cmd": "call", "component": "Button", "method": "Explode", "path": "/Canvas/Play"},
             "Button has no operation Explode"),
            ({"cmd": "call", "component": "Button", "method": "Click", "args": [1], "path": "/Canvas/Play"},
             "Click takes 0 argument(s)"),
            ({"cmd": "call", "component": "Button", "method": "Click", "args": 1, "path": "/Canvas/Play"},
             "\"args\" must be an array"),
        ]
        for command, fragment in cases:
            with self.subTest(command=command):
                r = self.game.cmd(command)
                self.assertIs(r["ok"], False)
                self.assertIn(fragment, r["error"])

    def test_pointer_events_are_accepted(self):
        g = self.game
        for phase in ("down", "move", "up"):
            self.assertTrue(g.pointer(phase, 10, 20.5)["ok"])
        g.step()
        for command in [
            {"cmd": "pointer", "phase": "hover", "id": 0, "x": 1, "y": 1},
            {"cmd": "pointer", "phase": "down", "x": 1, "y": 1},
            {"cmd": "pointer", "phase": "down", "id": 0, "x": "1", "y": 1},
        ]:
            with self.subTest(command=command):
                self.assertIs(g.cmd(command)["ok"], False)


class Prefs(TempDirs, unittest.TestCase):
    def test_set_read_delete_and_keep_across_a_restart(self):
        data = self.make_dir()
        with Game(data_dir=data) as game:
            self.assertEqual(game.prefs(), {})
            game.prefs_set("Level", 3)
            game.prefs_set("Name", "Nurse")
            game.prefs_set("Gone", 1)
            game.prefs_delete("Gone")
            game.prefs_delete("NeverThere")
            self.assertEqual(game.prefs(), {"Level": 3, "Name": "Nurse"})
            self.assertEqual(game.quit(), 0)
        with Game(data_dir=data) as game:
            self.assertEqual(game.prefs(), {"Level": 3, "Name": "Nurse"})

    def test_bad_values_are_refused(self):
        with Game() as game:
            for command in [
                {"cmd": "prefs_set", "int": 1},
                {"cmd": "prefs_set", "key": "K"},
                {"cmd": "prefs_set", "key": "K", "int": 2 ** 31},
                {"cmd": "prefs_set", "key": "K", "int": 1.5},
                {"cmd": "prefs_set", "key": "K", "string": 5},
                {"cmd": "prefs_delete"},
            ]:
                with self.subTest(command=command):
                    self.assertIs(game.cmd(command)["ok"], False)
            self.assertEqual(game.prefs(), {})

    def test_corrupt_store_is_moved_aside_and_the_game_starts(self):
        data = self.make_dir()
        store = os.path.join(data, "prefs.sqlite3")
        with open(store, "wb") as f:
            f.write(b"\x00not a database\xff" * 300)
        with Game(data_dir=data) as game:
            lines, _ = game.log()
            about_prefs = [line for line in lines if "prefs.sqlite3" in line]
            self.assertEqual(len(about_prefs), 1, lines)
            self.assertEqual(len(glob.glob(store + ".corrupt-*")), 1, os.listdir(data))
            self.assertEqual(game.step()["scene"], "MainMenu")
            self.assertEqual(player_prefs(game), {})
            game.prefs_set("Level", 2)
            self.assertEqual(game.quit(), 0)
        with Game(data_dir=data) as game:
            self.assertEqual(player_prefs(game), {"Level": 2})
            lines, _ = game.log()
            self.assertEqual([line for line in lines if "prefs" in line], [], "the fresh store is fine")


    def test_unusable_data_folder_keeps_prefs_in_memory(self):
        not_a_folder = os.path.join(self.make_dir(), "file")
        with open(not_a_folder, "w") as f:
            f.write("x")
        with Game(data_dir=not_a_folder) as game:
            self.assertEqual(game.step()["scene"], "MainMenu")
            game.prefs_set("Level", 4)
            self.assertEqual(player_prefs(game), {"Level": 4})
            lines, _ = game.log()
            self.assertEqual(len([line for line in lines if "prefs" in line]), 1, lines)
            self.assertEqual(game.quit(), 0)


class LogEventsAndServices(TempDirs, unittest.TestCase):
    def test_log_lines_since_an_index(self):
        game = self.started_game()
        _, start = game.log()
        self.assertEqual(game.load("Nowhere")["ok"], True)
        self.assertEqual(game.step()["scene"], "MainMenu", "a missing scene leaves the current one")
        lines, end = game.log(start)
        self.assertGreaterEqual(len(lines), 1)
        self.assertEqual(end, start + len(lines))
        self.assertTrue(any("Nowhere" in line for line in lines), lines)
        self.assertEqual(game.log(start + 1)[0], lines[1:])
        self.assertEqual(game.log(end), ([], end))
        self.assertEqual(game.log(end + 100), ([], end))
        self.assertIs(game.cmd({"cmd": "log", "since": -1})["ok"], False)

    def test_events_start_with_the_launchs_remote_checks_only(self):
        game = self.started_game()
        events, end = game.events()
        # The account policer, the reward buttons' toggle and the more-games
        # activator ask at once (their links are empty here, so all end as
        # network errors); of the SDKs only the social and analytics start-up
        # speak (no ad network yet).
        self.assertEqual([(e["sdk"], e["event"], e["url"]) for e in events if e["event"] == "get"],
                         [("http", "get", "")] * 3)
        self.assertEqual({e["sdk"] for e in events}, {"http", "analytics", "social"})
        self.assertEqual([e["event"] for e in events if e["sdk"] in ("analytics", "social")],
                         ["initialize", "initialize"])
        self.assertEqual(game.events(end), ([], end))

    def test_net_switches_reachability(self):
        game = self.started_game()
        self.assertTrue(game.net(False)["ok"])
        self.assertTrue(game.net(True)["ok"])
        self.assertIs(game.cmd({"cmd": "net"})["ok"], False)
        self.assertIs(game.cmd({"cmd": "net", "reachable": "yes"})["ok"], False)

    def test_screenshot_is_not_available_headless(self):
        game = self.started_game()
        self.assertEqual(game.cmd({"cmd": "screenshot"}), {"ok": False, "error": "not available"})


class UnknownMembers(TempDirs, unittest.TestCase):
    def test_a_member_the_table_does_not_know_is_refused_and_nothing_runs(self):
        game = self.started_game()
        before = game.state()
        cases = [
            ({"cmd": "screenshot", "fil": "/tmp/a.png"}, "fil", "screenshot"),
            ({"cmd": "step", "frame": 3}, "frame", "step"),
            ({"cmd": "state", "verbose": True}, "verbose", "state"),
            ({"cmd": "set", "path": "/Canvas", "field": "active", "value": False, "Component": "Image"},
             "Component", "set"),
            ({"cmd": "quit", "now": True}, "now", "quit"),
        ]
        for command, member, name in cases:
            with self.subTest(command=command):
                self.assertEqual(game.cmd(command),
                                 {"ok": False, "error": "unknown member \"%s\" of %s" % (member, name)})
        after = game.state()
        self.assertEqual(after["frame"], before["frame"], "a refused step runs no frame")
        self.assertIs(game.obj("/Canvas")["active"], True, "a refused set changes nothing")

    def test_screenshot_without_a_window_is_not_available_whatever_it_names(self):
        game = self.started_game()
        for command in [
            {"cmd": "screenshot", "name": "menu"},
            {"cmd": "screenshot", "file": os.path.join(self.make_dir(), "menu.png")},
            {"cmd": "screenshot", "name": "menu", "file": "/tmp/menu.png"},
        ]:
            with self.subTest(command=command):
                self.assertEqual(game.cmd(command), {"ok": False, "error": "not available"})


def in_gameplay(test):
    """A started game in GamePlay, two steps after its load (start hooks run)."""
    game = test.started_game()
    game.load("GamePlay")
    game.step(2)
    return game


@unittest.skipIf(shutil.which("xvfb-run") is None, "xvfb-run is not installed (Debian package xvfb)")
class WindowScreenshots(TempDirs, unittest.TestCase):
    def test_file_writes_exactly_there_and_name_in_the_screenshot_folder(self):
        shots, elsewhere = self.make_dir(), self.make_dir()
        game = WindowGame(shots)
        self.addCleanup(game.close)
        game.step()
        target = os.path.join(elsewhere, "main menu.png")
        cases = [
            ({"file": target}, target),
            ({"name": "menu"}, os.path.join(shots, "menu.png")),
        ]
        for members, path in cases:
            with self.subTest(members=members):
                r = game.ok(dict(members, cmd="screenshot"))
                self.assertEqual(os.path.realpath(r["path"]), os.path.realpath(path))
                self.assertEqual(read_png(path)[:2], SCREEN)
        self.assertEqual(sorted(os.listdir(shots)), ["menu.png"], "a file shot leaves nothing behind")
        self.assertEqual(os.listdir(elsewhere), ["main menu.png"])

        refused = [
            ({}, "give \"name\""),
            ({"name": "menu", "file": target}, "give \"name\""),
            ({"name": "../menu"}, "a screenshot name is"),
            ({"name": 3}, "\"name\" must be a string"),
            ({"file": ""}, "\"file\" must be a path"),
            ({"file": os.path.join(elsewhere, "missing", "a.png")}, "no folder"),
            ({"file": elsewhere}, "is a folder"),
        ]
        for members, error in refused:
            with self.subTest(members=members):
                r = game.cmd(dict(members, cmd="screenshot"))
                self.assertIs(r["ok"], False)
                self.assertIn(error, r["error"])
        self.assertEqual(sorted(os.listdir(shots)), ["menu.png"])


class ObjectField(TempDirs, unittest.TestCase):
    def test_a_components_reference_field_names_the_object_to_describe(self):
        game = in_gameplay(self)
        gm = {"component": "GameManager"}
        cases = [
            ({"path": "/GameManager"}, "/GameManager"),
            (dict(gm, path="/GameManager", field="Pause_Dialouge_Box"), "/Canvas/PauseDialog"),
            (dict(gm, field="Pause_Dialouge_Box"), "/Canvas/PauseDialog"),
            (dict(gm, path="/GameManager", field="Levels", index=1), "/Level2"),
        ]
        for members, path in cases:
            with self.subTest(members=members):
                self.assertEqual(game.ok(dict(members, cmd="object"))["path"], path)

    def test_fields_that_name_no_object_are_refused(self):
        game = in_gameplay(self)
        gm = {"cmd": "object", "component": "GameManager"}
        cases = [
            (dict(gm, path="/GameManager", field="levelNo"), "levelNo does not refer to a live object"),
            (dict(gm, path="/Canvas", field="Pause_Dialouge_Box"), "no live GameManager on /Canvas"),
            (dict(gm, path="/GameManager", field="Nothing"), "GameManager has no field Nothing"),
            (dict(gm, path="/GameManager"), "\"field\" is required"),
            (dict(gm, path="/GameManager", field="Levels", index=9), "index 9 is outside Levels"),
            ({"cmd": "object", "path": "/GameManager", "field": "Pause_Dialouge_Box"}, "\"component\""),
        ]
        for command, error in cases:
            with self.subTest(command=command):
                r = game.cmd(command)
                self.assertIs(r["ok"], False)
                self.assertIn(error, r["error"])


# One object with two components of each of two classes, and a third
# collider of another class: a solid box, a trigger box and a capsule; two
# buttons whose clicks log which one ran.
TWINS_SCENE = {
    "objects": [
        {"name": "Crate", "components": [
            {"type": "BoxCollider"},
            {"type": "Button", "fields": {"onClick": [{"target": "/Label", "component": "Ghost", "method": "First"}]}},
            {"type": "BoxCollider", "fields": {"isTrigger": True}},
            {"type": "Button", "fields": {"onClick": [{"target": "/Label", "component": "Ghost", "method": "Second"}]}},
            {"type": "CapsuleCollider"},
        ]},
        {"name": "Label"},
    ],
}


class ComponentsOfOneClass(TempDirs, unittest.TestCase):
    def setUp(self):
        assets = self.make_dir()
        os.makedirs(os.path.join(assets, "scenes"))
        with open(os.path.join(assets, "scenes", "MainMenu.json"), "w") as f:
            json.dump(TWINS_SCENE, f)
        self.game = self.started_game(args=["--assets", assets])

    def test_object_lists_each_components_trigger_flag_beside_its_class(self):
        crate = self.game.obj("/Crate")
        self.assertEqual(crate["components"], ["BoxCollider", "Button", "BoxCollider", "Button", "CapsuleCollider"])
        self.assertEqual(crate["triggers"], [False, None, True, None, False])

    def test_index_names_one_of_them_in_the_order_object_lists_them(self):
        g = self.game
        box = {"component": "BoxCollider", "path": "/Crate", "field": "isTrigger"}
        self.assertIs(g.ok(dict(box, cmd="get", index=0))["value"], False)
        self.assertIs(g.ok(dict(box, cmd="get", index=1))["value"], True)
        # The base class counts every collider of the object, in its order.
        self.assertIs(g.ok(dict(box, cmd="get", component="Collider", index=2))["value"], False)
        self.assertIs(g.ok(dict(box, cmd="set", index=0, value=True))["value"], True)
        self.assertEqual(g.obj("/Crate")["triggers"], [True, None, True, None, False])
        self.assertIs(g.ok(dict(box, cmd="set", component="Collider", index=2, value=True))["value"], True)
        self.assertEqual(g.obj("/Crate")["triggers"], [True, None, True, None, True])

        for index, method in ((1, "Second"), (0, "First")):
            with self.subTest(call=index):
                _, start = g.log()
                g.ok({"cmd": "call", "component": "Button", "path": "/Crate", "index": index, "method": "Click"})
                lines, _ = g.log(start)
                self.assertEqual(sum("cannot call Ghost." in line for line in lines), 1, lines)
                self.assertTrue(any("cannot call Ghost." + method in line for line in lines), lines)

    def test_a_name_that_fits_several_says_what_to_add(self):
        box = {"component": "BoxCollider", "path": "/Crate", "field": "isTrigger"}
        cases = [
            (dict(box, cmd="get"), '2 live BoxCollider components on /Crate; add an "index" (0 to 1)'),
            (dict(box, cmd="set", value=True), '2 live BoxCollider components on /Crate; add an "index" (0 to 1)'),
            ({"cmd": "call", "component": "Button", "path": "/Crate", "method": "Click"},
             '2 live Button components on /Crate; add an "index" (0 to 1)'),
            (dict(box, cmd="get", component="Collider"), '3 live Collider components on /Crate; add an "index" (0 to 2)'),
            (dict(box, cmd="object"), '2 live BoxCollider components on /Crate; add a "componentIndex" (0 to 1)'),
            (dict(box, cmd="get", index=2), '"index" 2 is outside the 2 live BoxCollider components on /Crate'),
            (dict(box, cmd="get", index=-1), '"index" -1 is outside the 2 live BoxCollider components on /Crate'),
            (dict(box, cmd="get", index="1"), '"index" must be a whole number'),
            (dict(box, cmd="get", index=0.5), '"index" must be a whole number'),
            ({"cmd": "get", "component": "BoxCollider", "field": "isTrigger", "index": 0}, '"index" needs a "path": it counts the components of one object'),
            # Past the choice of component, object goes on to the field, which names no object.
            (dict(box, cmd="object", componentIndex=1), "isTrigger does not refer to a live object"),
        ]
        for command, error in cases:
            with self.subTest(command=command):
                r = self.game.cmd(command)
                self.assertIs(r["ok"], False)
                self.assertEqual(r["error"], error)
        self.assertIs(self.game.ok(dict(box, cmd="get", index=0))["value"], False, "a refused set changes nothing")


class Scenes(TempDirs, unittest.TestCase):
    def test_scene_lists_the_active_scene_then_the_kept_alive_one(self):
        with Game() as game:
            self.assertEqual(game.ok({"cmd": "scene"})["scenes"], [{"name": KEPT_ALIVE, "roots": []}],
                             "nothing is loaded before the first step")
            game.step()
            for scene in ("MainMenu", "GamePlay"):
                with self.subTest(scene=scene):
                    if scene != "MainMenu":
                        game.load(scene)
                        game.step(2)
                    active, kept = game.ok({"cmd": "scene"})["scenes"]
                    self.assertEqual(active["name"], scene)
                    self.assertEqual(kept["name"], KEPT_ALIVE)
                    self.assertIn("/Canvas", active["roots"])
                    self.assertEqual(sorted(kept["roots"]), LONG_LIVED)
                    for path in active["roots"] + kept["roots"]:
                        self.assertEqual(game.obj(path)["path"], path)


class TimeScale(TempDirs, unittest.TestCase):
    def test_the_scale_moves_game_time_and_leaves_real_time(self):
        game = self.started_game()
        for scale in (0, 0.5, 2.5, 100, 1):
            with self.subTest(scale=scale):
                self.assertEqual(game.ok({"cmd": "time", "scale": scale})["timeScale"], scale)
                before = game.state()
                after = game.step(dt=0.1)
                self.assertAlmostEqual(after["realtime"] - before["realtime"], 0.1, places=4)
                self.assertAlmostEqual(after["time"] - before["time"], 0.1 * scale, places=3)
                self.assertEqual(after["timeScale"], scale)

    def test_bad_scales_are_refused(self):
        game = self.started_game()
        game.ok({"cmd": "time", "scale": 0.5})
        for line in ['{"cmd":"time"}', '{"cmd":"time","scale":-1}', '{"cmd":"time","scale":100.5}',
                     '{"cmd":"time","scale":"2"}', '{"cmd":"time","scale":true}', '{"cmd":"time","scale":null}']:
            with self.subTest(line=line):
                r = game.raw(line)
                self.assertIs(r["ok"], False)
                self.assertIn("\"scale\"", r["error"])
        self.assertEqual(game.state()["timeScale"], 0.5)


class ActiveFlag(TempDirs, unittest.TestCase):
    def test_set_shows_and_hides_an_object_without_a_component(self):
        game = in_gameplay(self)
        dialog = "/Canvas/PauseDialog"
        self.assertIs(game.obj(dialog)["active"], False)
        for value in (True, False, True):
            with self.subTest(value=value):
                r = game.ok({"cmd": "set", "path": dialog, "field": "active", "value": value})
                self.assertEqual(r, {"ok": True, "value": value})
                self.assertIs(game.ok({"cmd": "get", "path": dialog, "field": "active"})["value"], value)
                self.assertIs(game.obj(dialog + "/Box/Resume")["activeInHierarchy"], value)

    def test_bad_active_flags_are_refused(self):
        game = in_gameplay(self)
        cases = [
            ({"cmd": "set", "path": "/Canvas/PauseDialog", "field": "active", "value": "yes"},
             "active: expected true or false"),
            ({"cmd": "set", "path": "/Canvas/PauseDialog", "field": "active"}, "\"value\" is required"),
            ({"cmd": "set", "field": "active", "value": True}, "\"path\" is required"),
            ({"cmd": "set", "path": "/Canvas/Nope", "field": "active", "value": True}, "no object at /Canvas/Nope"),
            ({"cmd": "get", "path": "/Canvas/PauseDialog", "field": "visible"}, "\"component\""),
        ]
        for command, error in cases:
            with self.subTest(command=command):
                r = game.cmd(command)
                self.assertIs(r["ok"], False)
                self.assertIn(error, r["error"])
        self.assertIs(game.obj("/Canvas/PauseDialog")["active"], False)


def readme_command_block():
    """The lines of README's fenced block that follows the --driver-commands note."""
    with open(README, encoding="utf-8") as f:
        text = f.read()
    found = re.search(r"`build/morva --driver-commands`.*?-->\n```\n(.*?)```\n", text, re.S)
    return found.group(1).splitlines() if found else None


class CommandList(unittest.TestCase):
    def test_readme_shows_what_the_binary_prints(self):
        r = run_once(["--driver-commands"])
        self.assertEqual(r.returncode, 0, r.stderr)
        printed = r.stdout.splitlines()
        self.assertEqual(readme_command_block(), printed,
                         "README's driver command list differs from `morva --driver-commands`; "
                         "regenerate it with that command")

    def test_help_lists_the_commands_after_the_options(self):
        listing = run_once(["--driver-commands"]).stdout.rstrip("\n")
        r = run_once(["--help"])
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn(listing, r.stdout)
        self.assertLess(r.stdout.index("--driver-commands"), r.stdout.index(listing))
        names = [line.split()[0] for line in listing.splitlines() if not line.startswith(" ")]
        for name in ("step", "scene", "object", "set", "time", "sdk", "screenshot", "quit"):
            self.assertIn(name, names)


class MalformedInput(TempDirs, unittest.TestCase):
    LINES = [
        "",
        "not json",
        "{\"cmd\": \"step\"",
        "[{\"cmd\": \"step\"}]",
        "\"step\"",
        "{}",
        "{\"command\": \"step\"}",
        "{\"cmd\": 5}",
        "{\"cmd\": \"fly\"}",
        "{\"cmd\": \"step\", \"frames\": -1}",
        "{\"cmd\": \"step\", \"frames\": 1.5}",
        "{\"cmd\": \"step\", \"frames\": \"3\"}",
        "{\"cmd\": \"step\", \"frames\": 100000000}",
        "{\"cmd\": \"step\", \"dt\": 0}",
        "{\"cmd\": \"step\", \"dt\": -0.1}",
        "{\"cmd\": \"step\", \"dt\": 11}",
        "{\"cmd\": \"step\", \"dt\": \"fast\"}",
        "{\"cmd\": \"step\", \"dt\": NaN}",
        "{\"cmd\": \"run\"}",
        "{\"cmd\": \"run\", \"seconds\": -1}",
        "{\"cmd\": \"run\", \"seconds\": 1e300}",
        "{\"cmd\": \"load\"}",
        "{\"cmd\": \"settle\", \"timeout\": -1}",
        "{\"cmd\": \"pointer\", \"phase\": 3}",
    ]

    def test_each_bad_line_gets_an_error_and_the_game_goes_on(self):
        game = self.started_game()
        before = game.state()
        for line in self.LINES:
            with self.subTest(line=line):
                r = game.raw(line)
                self.assertIs(r.get("ok"), False, r)
                self.assertIsInstance(r.get("error"), str)
                self.assertTrue(r["error"])
                self.assertEqual(game.state()["frame"], before["frame"], "a refused command runs no frame")
        self.assertEqual(game.step()["frame"], before["frame"] + 1)
        self.assertEqual(game.quit(), 0)


class ProcessEnd(TempDirs, unittest.TestCase):
    def test_quit_exits_with_zero(self):
        game = Game()
        self.addCleanup(game.close)
        game.step()
        self.assertEqual(game.quit(), 0)

    def test_end_of_input_exits_with_zero(self):
        game = Game()
        self.addCleanup(game.close)
        game.step(5)
        game.close_input()
        self.assertEqual(game.wait(), 0)

    def test_headless_run_of_a_few_frames(self):
        r = run_once(["--headless", "--frames", "3", "--data-dir", self.make_dir()])
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stdout, "")

    def test_bad_command_lines_exit_with_one_message(self):
        data = self.make_dir()
        not_json = os.path.join(data, "deployment.json")
        with open(not_json, "w") as f:
            f.write("{ this is not json")
        missing = os.path.join(data, "missing.json")
        not_object = os.path.join(data, "sim-array.json")
        with open(not_object, "w") as f:
            json.dump([{"device": {}}], f)
        cases = [
            (["--headless", "--frames", "-1"], "--frames"),
            (["--headless", "--frames", "many"], "--frames"),
            (["--headless", "--seed", "-1"], "--seed"),
            (["--bogus"], "--bogus"),
            (["--headless", "--driver", "--autoplay"], "cannot be used together"),
            (["--headless", "--autoplay", "sometimes"], "--autoplay"),
            (["--headless", "--config", missing], "missing.json"),
            (["--headless", "--config", not_json], "not valid JSON"),
            (["--headless", "--sim", not_object], "must be a JSON object"),
            (["--headless", "--assets", os.path.join(data, "no-such-folder")], "--assets"),
        ]
        for args, fragment in cases:
            with self.subTest(args=args):
                r = run_once(args + ["--data-dir", data])
                self.assertGreater(r.returncode, 0, "an error exit, not a crash")
                first = r.stderr.splitlines()[0] if r.stderr else ""
                self.assertTrue(first.startswith("morva: "), r.stderr)
                self.assertIn(fragment, first)
                self.assertLess(len(first), 300, "a message a person can read")
                self.assertLessEqual(len(r.stderr.splitlines()), 2, r.stderr)
                for crash in ("terminate called", "Sanitizer", "runtime error", "Segmentation", "Aborted"):
                    self.assertNotIn(crash, r.stderr)


if __name__ == "__main__":
    unittest.main()
