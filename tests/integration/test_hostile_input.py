"""The `morva` executable against input a hostile tester would give it:
buttons bound to click each other, values and scenes nested without end,
numbers beyond their range, files that are not small regular files,
simulator values out of range, one command asking for too much work, and
too little memory, and remote text holding NUL bytes or broken UTF-8. Each
gets one error reply or one log line and the game goes on; out of memory
ends the game with one line and a non-zero exit code. Nothing crashes.

Run from this folder: python3 -m unittest -v test_hostile_input
"""

import http.server
import json
import os
import shutil
import subprocess
import tempfile
import threading
import unittest

from morva_driver import Game, binary, offline_deployment, run_once

LIMIT = 256  # how deep the game lets arrays and objects nest
MAX_FRAMES = 100000  # the most frames one driver command steps
CRASH_SIGNS = ("terminate called", "Sanitizer", "runtime error", "Segmentation", "Aborted", "core dumped")


def nested(depth, inner="1"):
    return "[" * depth + inner + "]" * depth


def ghost(name):
    """A call that logs one line per run: no component named Ghost exists."""
    return {"target": "/Canvas/Label", "component": "Ghost", "method": name}


def clicks(path):
    return {"target": path, "component": "Button", "method": "Click"}


# Buttons bound to click one another: a ring of two and one that clicks
# itself. Each also makes one Ghost call, so the log counts its runs.
RING_SCENE = {"objects": [{"name": "Canvas", "layer": 5, "children": [
    {"name": "A", "components": [{"type": "Button", "fields": {"onClick": [clicks("/Canvas/B"), ghost("A")]}}]},
    {"name": "B", "components": [{"type": "Button", "fields": {"onClick": [clicks("/Canvas/A"), ghost("B")]}}]},
    {"name": "Self", "components": [{"type": "Button", "fields": {
        "onClick": [clicks("/Canvas/Self"), ghost("Self")]}}]},
    {"name": "Tint", "components": [{"type": "Image"}]},
    {"name": "Label"},
]}]}


def deep_children_scene(depth):
    return '{"objects": [' + '{"name": "c", "children": [' * depth + "]}" * depth + "]}"


def deep_field_scene(depth):
    return ('{"objects": [{"name": "Canvas", "components": [{"type": "Button", "fields": {"interactable": '
            + nested(depth, "true") + "}}]}]}")


class Hostile(unittest.TestCase):
    def make_dir(self):
        d = tempfile.mkdtemp(prefix="morva-hostile-")
        self.addCleanup(shutil.rmtree, d, True)
        return d

    def assets(self, scenes):
        """An assets folder with these scene files (name -> dict, text, or None for a folder)."""
        folder = self.make_dir()
        os.makedirs(os.path.join(folder, "scenes"))
        for name, content in scenes.items():
            path = os.path.join(folder, "scenes", name + ".json")
            if content is None:
                os.makedirs(path)
                continue
            with open(path, "w") as f:
                f.write(content if isinstance(content, str) else json.dumps(content))
        return folder

    def game(self, **kwargs):
        game = Game(**kwargs)
        self.addCleanup(game.close)
        game.step()
        return game

    def log_count(self, game, fragment, since=0):
        lines, _ = game.log(since)
        return sum(fragment in line for line in lines)

    def assert_no_crash(self, text):
        for sign in CRASH_SIGNS:
            self.assertNotIn(sign, text)


class Recursion(Hostile):
    def test_buttons_that_click_each_other_or_themselves_run_once_and_refuse_the_click_that_comes_back(self):
        game = self.game(args=["--assets", self.assets({"MainMenu": RING_SCENE})])
        # (button tapped, Ghost calls that run, the button whose click is refused)
        cases = [("/Canvas/A", ["A", "B"], "/Canvas/A"),
                 ("/Canvas/B", ["A", "B"], "/Canvas/B"),
                 ("/Canvas/Self", ["Self"], "/Canvas/Self")]
        for path, ran, refused in cases:
            for tap in range(2):  # the next tap works the same: nothing stays stuck
                with self.subTest(path=path, tap=tap):
                    _, since = game.log()
                    game.click(path)
                    lines, _ = game.log(since)
                    for name in ("A", "B", "Self"):
                        self.assertEqual(sum("cannot call Ghost." + name in l for l in lines),
                                         1 if name in ran else 0, lines)
                    self.assertEqual(sum("click refused" in l for l in lines), 1, lines)
                    self.assertEqual(self.log_count(game, "Button %s: click refused" % refused, since), 1)
                    game.step()
        self.assertEqual(game.quit(), 0)
        self.assert_no_crash(game.stderr)


class Nesting(Hostile):
    def test_driver_values_nested_beyond_the_limit_are_refused_and_the_game_goes_on(self):
        game = self.game(args=["--assets", self.assets({"MainMenu": RING_SCENE})])
        # Written as text: Python's own JSON reader recurses too.
        target = '"component": "Button", "path": "/Canvas/A"'
        cases = [
            ('{"cmd": "set", %s, "field": "onClick", "value": %s}' % (target, nested(20000)),
             "nested deeper than 256"),
            ('{"cmd": "set", %s, "field": "interactable", "value": %s}' % (target, nested(LIMIT + 1)),
             "nested deeper than 256"),
            ('{"cmd": "call", %s, "method": "Click", "args": %s}' % (target, nested(20000)),
             "nested deeper than 256"),
            ('{"cmd": %s}' % nested(20000, '"step"'), "nested deeper than 256"),
            # Within the limit it is an ordinary wrong value.
            ('{"cmd": "set", %s, "field": "interactable", "value": %s}' % (target, nested(LIMIT - 2)),
             "expected true or false"),
        ]
        for line, fragment in cases:
            with self.subTest(line=line[:80]):
                r = game.raw(line)
                self.assertIs(r["ok"], False, r)
                self.assertIn(fragment, r["error"])
                self.assertLess(len(r["error"]), 2000, "the error does not print the value")
        self.assertEqual(game.get("Button", "interactable", path="/Canvas/A"), True)
        self.assertEqual(game.quit(), 0)
        self.assert_no_crash(game.stderr)

    def test_scene_files_nested_beyond_the_limit_are_one_log_line_and_the_scene_stays(self):
        scenes = {"MainMenu": RING_SCENE, "DeepChildren": deep_children_scene(5000),
                  "DeepField": deep_field_scene(20000), "Shallow": deep_children_scene(100)}
        game = self.game(args=["--assets", self.assets(scenes)])
        for name in ("DeepChildren", "DeepField"):
            with self.subTest(scene=name):
                _, since = game.log()
                game.load(name)
                game.step(2)
                self.assertEqual(game.state()["scene"], "MainMenu")
                lines, _ = game.log(since)
                about = [l for l in lines if name + ".json" in l]
                self.assertEqual(len(about), 1, lines)
                self.assertIn("nested deeper than 256 levels", about[0])
        game.load("Shallow")
        game.step(2)
        self.assertEqual(game.state()["scene"], "Shallow", "nesting within the limit loads")
        self.assertEqual(game.quit(), 0)
        self.assert_no_crash(game.stderr)


class Numbers(Hostile):
    def test_prefs_set_of_an_int_beyond_its_range_is_refused(self):
        game = self.game()
        before = game.prefs()
        for value in ("2147483648", "-2147483649", "9223372036854775807", "9223372036854775808",
                      "18446744073709551615", "18446744073709551616", "-9223372036854775809"):
            with self.subTest(value=value):
                r = game.raw('{"cmd": "prefs_set", "key": "K", "int": %s}' % value)
                self.assertIs(r["ok"], False, r)
                self.assertIn("32-bit", r["error"])
        self.assertEqual(game.prefs(), before)

    def test_numbers_beyond_the_float_range_are_refused(self):
        game = self.game(args=["--assets", self.assets({"MainMenu": RING_SCENE})])
        tint = {"cmd": "set", "component": "Image", "path": "/Canvas/Tint", "field": "color"}
        colour = game.get("Image", "color", path="/Canvas/Tint")
        place = game.obj("/Canvas/A")["position"]
        cases = [
            (dict(tint, value=[1e39, 0, 0, 1]), "out of range"),
            (dict(tint, value=[0, 0, -1e300]), "out of range"),
            ({"cmd": "place", "path": "/Canvas/A", "position": [1e39, 0, 0]}, "float range"),
            ({"cmd": "place", "path": "/Canvas/A", "euler": [0, -1e300, 0]}, "float range"),
            ({"cmd": "pointer", "phase": "down", "id": 0, "x": 1e300, "y": 0}, "float range"),
        ]
        for command, fragment in cases:
            with self.subTest(command=command):
                r = game.cmd(command)
                self.assertIs(r["ok"], False, r)
                self.assertIn(fragment, r["error"])
        self.assertEqual(game.get("Image", "color", path="/Canvas/Tint"), colour)
        self.assertEqual(game.obj("/Canvas/A")["position"], place)

    def test_a_scene_name_holding_a_nul_is_refused_and_never_reaches_the_log(self):
        game = self.game()
        r = game.cmd({"cmd": "load", "scene": "Level\u0000Selection"})
        self.assertIs(r["ok"], False, r)
        self.assertIn("NUL", r["error"])
        game.step(2)
        self.assertEqual(game.state()["scene"], "MainMenu")
        self.assertEqual(game.quit(), 0)
        with open(os.path.join(game.data_dir, "player.log"), "rb") as f:
            self.assertNotIn(b"\0", f.read())

    def test_stored_numbers_outside_their_range_are_kept_as_read_and_open_nothing(self):
        game = self.game()
        game.prefs_set("LevelNo", 7)
        game.prefs_set("Sound", 2)
        since = game.log()[1]
        game.load("GamePlay")
        game.step(2)
        self.assertEqual(game.get("GameManager", "levelNo"), 7)
        self.assertEqual(game.get("GameManager", "soundState"), 2)
        self.assertIn("7", game.log(since)[0], "the bare number as read")
        self.assertFalse(game.obj("/Canvas/Objective")["active"])
        self.assertEqual(game.state()["timeScale"], 1)
        self.assertEqual(game.quit(), 0)

    def test_a_stored_level_at_the_int_limit_completes_without_locking_every_level(self):
        game = self.game()
        game.prefs_set("LevelNo", 2147483647)
        game.prefs_set("UnlockLevels", 2)
        game.load("GamePlay")
        game.step(2)
        game.call("GameManager", "onComplete")
        self.assertEqual(game.prefs()["UnlockLevels"], 5, "past the last level, never negative")
        game.load("LevelSelection")
        game.step(3)
        self.assertEqual(game.prefs()["UnlockLevels"], 4)
        for level in range(1, 5):
            self.assertFalse(game.obj("/Canvas/Levels/Level%d/Lock" % level)["active"], level)
        self.assertEqual(game.quit(), 0)
        self.assert_no_crash(game.stderr)


class Files(Hostile):
    def test_settings_files_that_are_not_small_regular_files_exit_with_one_message(self):
        data = self.make_dir()
        huge = os.path.join(data, "huge.json")
        with open(huge, "w") as f:
            f.write('{"padding": "' + " " * (16 << 20) + '"}')
        deep = os.path.join(data, "deep.json")
        with open(deep, "w") as f:
            f.write('{"a": ' + nested(20000) + "}")
        cases = [
            (["--config", "/dev/zero"], "/dev/zero: is not a regular file"),
            (["--sim", "/dev/zero"], "/dev/zero: is not a regular file"),
            (["--config", huge], "is larger than 16 MiB"),
            (["--sim", deep], "nested deeper than 256 levels"),
        ]
        for args, fragment in cases:
            with self.subTest(args=args):
                r = run_once(["--headless", "--frames", "1", "--data-dir", data] + args)
                self.assertEqual(r.returncode, 2, r.stderr[-2000:])
                lines = r.stderr.splitlines()
                self.assertTrue(lines and lines[-1].startswith("morva: "), r.stderr[-2000:])
                self.assertIn(fragment, lines[-1])
                self.assertLess(len(lines[-1]), 300)
                self.assert_no_crash(r.stderr)

    def test_a_scene_file_that_is_a_folder_is_one_log_line_and_the_game_goes_on(self):
        game = self.game(args=["--assets", self.assets({"MainMenu": RING_SCENE, "Ward": None})])
        _, since = game.log()
        game.load("Ward")
        game.step(2)
        self.assertEqual(game.state()["scene"], "MainMenu")
        lines, _ = game.log(since)
        about = [l for l in lines if "Ward.json" in l]
        self.assertEqual(len(about), 1, lines)
        self.assertIn("is not a regular file", about[0])
        self.assertEqual(game.quit(), 0)
        self.assert_no_crash(game.stderr)


class SimulatorSettings(Hostile):
    def test_a_device_value_out_of_range_or_of_the_wrong_type_logs_one_line_and_keeps_its_default(self):
        # (device settings, the key the line names or None, the screen the canvas covers)
        cases = [
            ({"width": 1280, "height": 720}, None, [0, 0, 1280, 720]),
            ({"width": -5}, "device.width", [0, 0, 2400, 1080]),
            ({"width": 0}, "device.width", [0, 0, 2400, 1080]),
            ({"width": 1e30}, "device.width", [0, 0, 2400, 1080]),
            ({"width": "wide"}, "device.width", [0, 0, 2400, 1080]),
            ({"height": 0, "width": 800}, "device.height", [0, 0, 800, 1080]),
            ({"safeArea": [0, 0, 9999, 10]}, "device.safeArea", [0, 0, 2400, 1080]),
            ({"platform": "symbian"}, "device.platform", [0, 0, 2400, 1080]),
        ]
        data = self.make_dir()
        for device, key, screen in cases:
            with self.subTest(device=device):
                sim = os.path.join(data, "sim.json")
                with open(sim, "w") as f:
                    json.dump({"device": device}, f)
                with Game(args=["--sim", sim]) as game:
                    game.step()
                    lines, _ = game.log()
                    about = [l for l in lines if "device." in l]
                    self.assertEqual(len(about), 0 if key is None else 1, lines)
                    if key:
                        self.assertIn('"%s"' % key, about[0])
                        self.assertIn("using", about[0])
                    self.assertEqual([round(v) for v in game.obj("/Canvas")["screenRect"]], screen)
                    self.assertEqual(game.quit(), 0)


class CommandWork(Hostile):
    def test_a_command_asking_for_more_frames_than_the_cap_is_refused_with_the_cap_in_its_error(self):
        game = self.game()
        frame = game.state()["frame"]
        for command in ({"cmd": "step", "frames": 10000000}, {"cmd": "step", "frames": MAX_FRAMES + 1},
                        {"cmd": "run", "seconds": 100000}, {"cmd": "run", "seconds": 1000, "dt": 0.001}):
            with self.subTest(command=command):
                r = game.cmd(command, timeout=60)
                self.assertIs(r["ok"], False, r)
                self.assertIn("at most %d frames" % MAX_FRAMES, r["error"])
        self.assertEqual(game.state()["frame"], frame, "a refused command steps nothing")
        self.assertEqual(game.run(1, dt=0.5)["frame"], frame + 2)


def sanitized(path):
    """Whether the binary was built with AddressSanitizer (which reserves far
    more address space than any limit here): it calls the runtime's start."""
    marker, tail = b"__asan_init", b""
    with open(path, "rb") as f:
        while True:
            chunk = f.read(1 << 20)
            if not chunk:
                return False
            if marker in tail + chunk:
                return True
            tail = chunk[-len(marker):]


class RemoteText(Hostile):
    def test_remote_text_with_nul_bytes_and_broken_utf8_reaches_the_log_escaped(self):
        # A catalogue whose names hold NULs, and an image answered 404 with a
        # Latin-1 reason phrase holding a control byte.
        catalogue = {"allData": [
            {"gameIdentifier": "nul\u0000id\u001b[2J", "gameState": True, "textureFullName": "/a\u0000b.png",
             "advertisingImageLink": "", "destinationLink": ""},
            {"gameIdentifier": "missing", "gameState": True, "textureFullName": "/missing.png",
             "advertisingImageLink": "{base}missing.png", "destinationLink": ""}]}

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                if self.path == "/missing.png":
                    self.send_response(404, "N\xe9ant\x01")
                    body = b""
                else:
                    self.send_response(200)
                    body = (b"TRUE" if self.path == "/activator.txt" else json.dumps(catalogue).replace(
                        "{base}", "http://127.0.0.1:%d/" % server.server_port).encode())
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        self.addCleanup(server.server_close)
        self.addCleanup(server.shutdown)
        base = "http://127.0.0.1:%d/" % server.server_port
        config = offline_deployment(os.path.join(self.make_dir(), "deployment.json"),
                                    moreGamesActivatorLink=base + "activator.txt",
                                    moreGamesCatalogueLink=base + "catalogue.json")
        game = self.game(args=["--config", config])
        for _ in range(8):
            game.run(0.5, dt=0.25)
            game.settle(timeout=30)
        lines, _ = game.log()
        self.assertEqual(game.quit(), 0)
        with open(os.path.join(game.data_dir, "player.log"), "rb") as f:
            stored = f.read()
        self.assertNotIn(b"\0", stored)
        self.assertNotIn(b"\x1b", stored)
        text = stored.decode("utf-8")  # strict: every byte is well-formed UTF-8
        for expected in ("Adding the Game: nul\\x00id\\x1b[2J", "\"/a\\x00b.png\"", "HTTP 404 N\\xe9ant\\x01"):
            self.assertEqual(sum(expected in line for line in text.splitlines()), 1, expected)
            self.assertEqual(sum(expected in line for line in lines), 1, expected)


class OutOfMemory(Hostile):
    # A short session that loads both kinds of scene (the menu, then
    # GamePlay with its physics world), run under address-space limits from
    # 16 MiB up in steps of 1 MiB until one is enough. Where the game runs
    # out depends on its own memory use, not on the machine's speed; below
    # about 60 MiB the dynamic loader cannot map the libraries, which is
    # before any code of ours runs, and those limits are passed over, as are
    # those where a library's own start aborts before our main.
    SESSION = "".join(json.dumps(c) + "\n" for c in (
        {"cmd": "step"}, {"cmd": "load", "scene": "GamePlay"}, {"cmd": "step", "frames": 3}, {"cmd": "quit"}))
    FIRST_KB, STEP_KB, LAST_KB = 16 << 10, 1 << 10, 1 << 20

    @staticmethod
    def before_main(r):
        """The limit was too small for the process to reach our main: the
        loader could not map a library, or a library's own start (GLib's,
        which the sound libraries bring) aborted on its first allocation."""
        if r.returncode == 127 and "error while loading shared libraries" in r.stderr:
            return True
        return r.returncode == -6 and r.stderr.startswith("GLib") and "morva" not in r.stderr

    def test_too_little_memory_ends_the_game_with_one_line_and_a_nonzero_exit_never_a_crash(self):
        if sanitized(binary()):
            self.skipTest("a sanitizer build reserves terabytes of address space")
        data = self.make_dir()
        config = offline_deployment(os.path.join(data, "deployment.json"))
        ran_out = []
        kb = self.FIRST_KB
        while True:
            self.assertLessEqual(kb, self.LAST_KB, "the session never had enough memory")
            game_data = os.path.join(data, "run-%d" % kb)
            command = 'ulimit -v %d; exec "$0" "$@"' % kb
            r = subprocess.run(["bash", "-c", command, binary(), "--headless", "--driver", "--data-dir", game_data,
                                "--config", config], input=self.SESSION, capture_output=True, text=True,
                               errors="replace", timeout=120)
            if self.before_main(r):
                kb += self.STEP_KB
                continue
            with self.subTest(limit_kb=kb):
                self.assert_no_crash(r.stderr)
                self.assertGreaterEqual(r.returncode, 0, "killed by signal %d" % -r.returncode)
                if r.returncode == 0:
                    break
                lines = r.stderr.splitlines()
                self.assertEqual(r.returncode, 3, r.stderr[-2000:])
                self.assertTrue(lines and lines[-1].startswith("morva: out of memory"), r.stderr[-2000:])
                self.assertEqual(sum(l.startswith("morva: ") for l in lines), 1, r.stderr[-2000:])
                ran_out.append(kb)
            kb += self.STEP_KB
        self.assertTrue(ran_out, "some limit between the loader's and the game's needs must run out")


if __name__ == "__main__":
    unittest.main()
