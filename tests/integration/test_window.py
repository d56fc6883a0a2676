"""Morva in a real window under Xvfb (Mesa's software renderer), driven
through the JSON driver: the main menu, the level selection, a level after
its intro, the level-complete dialog and an interstitial, each written as a
PNG and checked where a player would look: the buttons are drawn where the
driver says they are, the 3D view is not black, the crosshair sits at the
centre, a banner changes the strip it is shown in.

The shots land in the build's screenshots folder (menu.png,
level_selection.png, level_morva.png, interstitial.png, level_complete.png,
door_hand.png, morva_held_by_door.png, morva_behind_the_door.png;
WhatAPlayerSees adds the lobby, a ward door and Morva from 8 m at the lowest
and highest quality, a caption, the dialogs' texts and the settings panel).
Skipped, with the reason, when xvfb-run is not installed.

Run from this folder: python3 -m unittest -v test_window
"""

import os
import shutil
import signal
import struct
import unittest
import zlib

from morva_driver import Game, binary

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
SCREEN = (1280, 720)


def screenshot_dir():
    """The build folder next to the binary under test, so CI keeps the shots."""
    return os.path.join(os.path.dirname(os.path.abspath(binary())), "screenshots")


def read_png(path):
    """(width, height, rows): rows top-down, each a list of (r, g, b).
    8-bit RGB or RGBA, not interlaced: what the game writes."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    pos, idat, width = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert depth == 8 and colour in (2, 6) and interlace == 0, (depth, colour, interlace)
            bpp = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
    raw = zlib.decompress(idat)
    stride = width * bpp
    rows, prev = [], bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append([tuple(line[x * bpp:x * bpp + 3]) for x in range(width)])
        prev = line
    return width, height, rows


class Picture:
    """A screenshot, addressed in the game's screen pixels (origin bottom-left)."""

    def __init__(self, path):
        self.width, self.height, self.rows = read_png(path)

    def at(self, x, y):
        return self.rows[self.height - 1 - int(y)][int(x)]

    def mean(self, x, y, w, h):
        """Mean colour over a rectangle (screen pixels), sampled on a grid."""
        total, n = [0, 0, 0], 0
        for j in range(8):
            for i in range(8):
                px = min(self.width - 1, max(0, int(x + (i + 0.5) * w / 8)))
                py = min(self.height - 1, max(0, int(y + (j + 0.5) * h / 8)))
                for k, v in enumerate(self.at(px, py)):
                    total[k] += v
                n += 1
        return tuple(t / n for t in total)

    def strip(self, y0, y1):
        return [self.rows[self.height - 1 - y] for y in range(y0, y1)]


def brightness(c):
    return sum(c) / 3


def distance(a, b):
    return max(abs(x - y) for x, y in zip(a, b))


class WindowGame(Game):
    """The driver client of morva_driver, with the game in a window under
    its own Xvfb server (xvfb-run -a), Mesa's software renderer and no
    --headless."""

    # A frame that is drawn costs far more than a headless one; the driver
    # draws only a command's last frame and a display's rate in between.
    FRAME_ALLOWANCE = 0.05

    def __init__(self, shots, args=()):
        env = dict(os.environ, LIBGL_ALWAYS_SOFTWARE="1")
        super().__init__(
            command=["xvfb-run", "-a", "-s", "-screen 0 %dx%dx24" % SCREEN, binary(), "--driver"],
            args=["--screenshot-dir", shots] + list(args), env=env, frame_allowance=self.FRAME_ALLOWANCE,
            data_prefix="morva-window-")

    def drawn(self):
        return self.state()["window"]["framesDrawn"]

    def close(self):
        # Ask the game to end, then take down what xvfb-run started with it.
        if self.proc.poll() is None:
            try:
                self.cmd({"cmd": "quit"}, timeout=10)
                self.proc.wait(timeout=10)
            except Exception:
                pass
        try:
            os.killpg(self.proc.pid, signal.SIGKILL)
        except (ProcessLookupError, PermissionError):
            pass
        super().close()

    def shot(self, name):
        r = self.ok({"cmd": "screenshot", "name": name})
        return r, Picture(r["path"])

    def has(self, path):
        return self.cmd({"cmd": "object", "path": path}).get("ok") is True

    def live_count(self, component):
        """0, 1 or 2 (two or more) live components of a class."""
        r = self.cmd({"cmd": "get", "component": component, "field": "enabled"})
        if r.get("ok"):
            return 1
        return 0 if "no live" in r.get("error", "") else 2


def overlay_draws():
    """False while the SDK overlay is the placeholder that draws nothing."""
    try:
        with open(os.path.join(ROOT, "app", "desktop", "sim_overlay.h"), encoding="utf-8") as f:
            return "SIM_OVERLAY_PLACEHOLDER" not in f.read()
    except OSError:
        return True


def into_level(game, level, quality, **prefs):
    """GamePlay at `level` and graphics `quality`, its objective answered and
    its intro over: the player stands at the level's start."""
    game.step()
    for key, value in dict(dict(PrivacyCheck=1, Sound=0, UnlockLevels=4), LevelNo=level, qualitylvl=quality,
                           **prefs).items():
        game.prefs_set(key, value)
    game.load("GamePlay")
    game.step(2)
    game.click("/Canvas/Objective/OK")
    game.run({1: 10.5, 2: 8.5, 3: 5.5, 4: 8.5}[level])


def project(camera, point, fov=60):
    """Where a world point shows in a SCREEN-sized view from a camera
    {position, euler (yaw only)}: screen pixels, origin bottom-left."""
    import math
    yaw = math.radians(camera["euler"][1])
    dx, dy, dz = (p - c for p, c in zip(point, camera["position"]))
    forward = dx * math.sin(yaw) + dz * math.cos(yaw)
    right = dx * math.cos(yaw) - dz * math.sin(yaw)
    focal = SCREEN[1] / 2 / math.tan(math.radians(fov / 2))
    return SCREEN[0] / 2 + right / forward * focal, SCREEN[1] / 2 + dy / forward * focal


class WindowCase(unittest.TestCase):
    """A windowed game per test, and a way to stand the player somewhere."""

    def setUp(self):
        self.shots = screenshot_dir()
        os.makedirs(self.shots, exist_ok=True)
        self.game = WindowGame(self.shots)
        self.addCleanup(self.game.close)

    def stand(self, x, z, yaw):
        game = self.game
        game.place("/Player", position=[x, 0.9, z], euler=[0, yaw, 0])
        cam = game.obj("/Player/PlayerCamera")
        return {"position": cam["position"], "euler": [0, yaw, 0]}


@unittest.skipIf(shutil.which("xvfb-run") is None, "xvfb-run is not installed (Debian package xvfb)")
class WhatAPlayerSees(WindowCase):
    """The lobby's exit and Morva seen from 8 m at the lowest and highest
    graphics quality, the captions of scripted sounds, and the dialogs'
    texts: lobby_quality0.png, lobby_quality5.png, ward_door_quality0.png,
    ward_door_quality5.png, morva_dark_quality0.png, morva_dark_quality5.png,
    caption_door.png, level_failed.png, level4_timer.png, level4_escaped.png,
    settings.png, level_selection_locks.png."""

    EYE = 1.6  # the camera's height over the floor when the player stands

    def answer_rating_later(self):
        """A won or failed level may ask for a rating first: the store's
        dialog over the game, answered so the game's own dialog shows."""
        game = self.game
        if game.cmd({"cmd": "sdk", "sdk": "review", "action": "state"}).get("review", {}).get("promptShowing"):
            game.cmd({"cmd": "sdk", "sdk": "review", "action": "answer", "answer": "later"})
            game.step(2)

    def morva_away(self):
        # Morva out of the way (and out of reach), so only the room is seen.
        self.game.place("/World/Morva/LobbyMorva/Morva", position=[-30, 0, -30])

    def test_the_exit_door_shows_from_eight_metres_across_the_lobby_at_the_lowest_and_highest_quality(self):
        game = self.game
        seen = {}
        for quality in (0, 5):
            into_level(game, 1, quality)
            self.assertEqual(game.state()["quality"], quality)
            self.morva_away()
            cam = self.stand(20.0, 12.5, 180)  # the door's middle is 8 m south
            game.step(3)
            _, pic = game.shot("lobby_quality%d" % quality)
            left, bottom = project(cam, (19.1, 0.3, 5.0))
            right, top = project(cam, (20.9, 2.0, 5.0))
            door = pic.mean(left, bottom, right - left, top - bottom)
            # The wall beside the door, as far again to the west.
            wall = pic.mean(left - 1.6 * (right - left), bottom, right - left, top - bottom)
            sx, sy = project(cam, (20.0, 2.6, 5.03))
            sign = pic.mean(sx - 15, sy - 6, 30, 12)
            seen[quality] = door
            # Ward 3's door, across the corridor 8 m north, seen the other way.
            cam = self.stand(20.0, 12.5, 0)
            game.step(2)
            _, north = game.shot("ward_door_quality%d" % quality)
            left, bottom = project(cam, (19.1, 0.3, 20.5))
            right, top = project(cam, (20.9, 2.0, 20.5))
            ward = north.mean(left, bottom, right - left, top - bottom)
            beside = north.mean(right + 0.3 * (right - left), bottom, right - left, top - bottom)
            self.assertGreater(brightness(ward), 30, "quality %d: ward 3's door is too dark: %s" % (quality, ward))
            self.assertGreater(distance(ward, beside), 10,
                               "quality %d: ward 3's door looks like the wall: %s vs %s" % (quality, ward, beside))
            self.assertGreater(brightness(door), 30, "quality %d: the exit door is too dark: %s" % (quality, door))
            self.assertGreater(distance(door, wall), 12,
                               "quality %d: the door looks like the wall: %s vs %s" % (quality, door, wall))
            self.assertGreater(sign[1], 120, "quality %d: the exit sign does not glow: %s" % (quality, sign))
            self.assertGreater(sign[1], sign[0] + 60, sign)
        # Quality changes sharpness, not how bright the way out is.
        self.assertLess(abs(brightness(seen[0]) - brightness(seen[5])), 0.25 * brightness(seen[5]), seen)

    def test_morva_is_a_dark_figure_with_glowing_eyes_from_eight_metres_at_the_lowest_and_highest_quality(self):
        for quality in (0, 5):
            with self.subTest(quality=quality):
                self.morva_from_eight_metres(quality)

    def morva_from_eight_metres(self, quality):
        game = self.game
        into_level(game, 1, quality)
        cam = self.stand(20.5, 17.0, 180)
        # Facing the player, 8 m down the view, in the lobby's dimmer half.
        game.place("/World/Morva/LobbyMorva/Morva", position=[20.5, 0, 9.0], euler=[0, 0, 0])
        game.step(2)
        _, pic = game.shot("morva_dark_quality%d" % quality)
        ex, ey = project(cam, (20.5, 2.1, 9.22))
        eyes = max((pic.at(x, y) for x in range(int(ex) - 12, int(ex) + 13) for y in range(int(ey) - 4, int(ey) + 5)),
                   key=lambda c: c[0] - c[2])
        self.assertGreater(eyes[0], 150, "no glowing eyes at %s: %s" % ((ex, ey), eyes))
        self.assertGreater(eyes[0], eyes[2] + 80, eyes)
        # Her body, against the torch-lit wall behind her (the lobby's south
        # wall, 4 m further, east of the exit door).
        bx, by = project(cam, (20.5, 0.9, 9.0))
        body = pic.mean(bx - 6, by - 20, 12, 40)
        wx, wy = project(cam, (22.2, 1.3, 5.0))
        beside = pic.mean(wx - 6, wy - 20, 12, 40)
        self.assertLess(brightness(body) + 15, brightness(beside), "no silhouette: %s vs %s" % (body, beside))

    def test_a_door_that_opens_elsewhere_is_captioned_at_the_bottom_of_the_screen(self):
        game = self.game
        into_level(game, 1, 0)
        self.morva_away()
        # Room 1, looking north; the bed's creak, then room 2's door opens to the east.
        self.stand(4.0, 11.0, 0)
        game.call("RayCast", "PlayBedSoundOnce")
        game.call("RayCast", "ScriptedOpenRoom2Door")
        game.step(3)
        lines = game.get("Text", "text", path="/Canvas/Captions/Box/Text").split("\n")
        self.assertIn("The bed creaks loudly", lines)
        door = [line for line in lines if line.startswith("A door creaks open")]
        self.assertEqual(len(door), 1, lines)
        self.assertRegex(door[0], r"somewhere to the (north-)?east$")
        _, pic = game.shot("caption_door")
        x, y, w, h = game.obj("/Canvas/Captions/Box")["screenRect"]
        self.assertLess(y + h, SCREEN[1] * 0.25, "the caption is not at the bottom")
        inside = [brightness(pic.at(x + w * i / 40, y + h * j / 6)) for i in range(4, 37) for j in range(1, 6)]
        self.assertGreater(max(inside), 180, "no caption text drawn")
        # It is gone a few seconds later.
        game.run(5.0)
        self.assertFalse(game.obj("/Canvas/Captions/Box")["activeInHierarchy"])

    def test_the_level_dialogs_say_what_happened_and_level_4s_bar_is_clear_of_give_up(self):
        game = self.game
        into_level(game, 4, 0)
        self.morva_away()
        game.run(1.0)  # the timer panel is up 8 s into the level
        self.assertTrue(game.obj("/Level4/RewardDialogue")["activeInHierarchy"])
        game.shot("level4_timer")
        bar = game.obj("/Level4/RewardDialogue/Bar")["screenRect"]
        give_up = game.obj("/Level4/RewardDialogue/GiveUp")["screenRect"]
        self.assertLess(bar[0] + bar[2], give_up[0], "Give up covers the bar: %s %s" % (bar, give_up))

        game.call("GameManager", "LevelFail")
        game.step(2)
        self.answer_rating_later()
        title = game.get("Text", "text", path="/Canvas/LevelFailed/Box/Title")
        self.assertNotIn("Morva", title, "the bar running out is not Morva catching the player")
        _, failed = game.shot("level_failed")
        # The panel is opaque: the lit floor and the timer panel behind it do
        # not show through its corner below the buttons.
        x, y, w, h = game.obj("/Canvas/LevelFailed/Box")["screenRect"]
        corner = [failed.at(x + w * i / 10, y + 8 + j * 6) for i in range(1, 10) for j in range(3)]
        self.assertLess(max(distance(c, corner[0]) for c in corner), 6, corner)

        game.call("GameManager", "Restart")
        game.step(2)
        game.click("/Canvas/Objective/OK")
        game.run(8.5)
        game.call("GameManager", "onComplete")
        game.step(2)
        self.answer_rating_later()
        title = game.get("Text", "text", path="/Canvas/LevelComplete/Box/Title")
        self.assertIn("escaped", title)
        game.shot("level4_escaped")

    def test_the_settings_panel_hides_the_menu_and_marks_and_locks_leave_their_labels_clear(self):
        game = self.game
        game.step()
        game.prefs_set("UnlockLevels", 2)
        game.click("/Canvas/PrivacyDialog/Box/Agree")
        game.step(2)
        _, menu = game.shot("menu_before_settings")
        game.click("/Canvas/Options")
        game.step(3)
        game.click("/Canvas/SettingsDialog/Box/High")
        game.step(2)
        _, settings = game.shot("settings")
        box = "/Canvas/SettingsDialog/Box"
        # Opaque: where the Play button lies behind the box (between the
        # Graphics label and the Sound buttons, where the box draws nothing of
        # its own) only the box shows.
        px, py, pw, ph = game.obj("/Canvas/Play")["screenRect"]
        bx, by, bw, bh = game.obj(box)["screenRect"]
        units = SCREEN[1] / 1920  # screen pixels per canvas unit
        cx, cy = SCREEN[0] / 2, SCREEN[1] / 2
        points = [(cx + side * 260 * units, cy + up * units) for side in (-1, 1) for up in (60, 100, 140)]
        for x, y in points:
            self.assertTrue(px < x < px + pw and py < y < py + ph, "the Play button is not behind %s" % ((x, y),))
            self.assertGreater(distance(menu.at(x, y), settings.at(x, y)), 6, "nothing covers the menu at %s" % ((x, y),))
        # The word "Play" runs on behind the gap too: its white strokes would
        # show through a see-through box.
        points += [(cx + i * units, cy + j * units) for i in range(-70, 71, 4) for j in range(126, 152, 3)]
        bare = settings.at(bx + 12, cy)
        behind = [settings.at(x, y) for x, y in points]
        self.assertLess(max(distance(b, bare) for b in behind), 3,
                        "the menu shows through the settings box: %s vs %s" % (max(behind), bare))
        # Each mark sits on its button's corner, clear of the label's middle
        # (the label is centred and no wider than half the button).
        for button in ("High", "Medium", "Low", "SoundOn", "CaptionsOn"):
            with self.subTest(mark=button):
                x, y, w, h = game.obj("%s/%s" % (box, button))["screenRect"]
                mx, my, mw, mh = game.obj("%s/%s/Mark" % (box, button))["screenRect"]
                self.assertGreaterEqual(mx, x + w * 0.75, "%s's mark reaches into its label" % button)
        for shown in ("High/Mark", "SoundOn/Mark", "CaptionsOn/Mark"):
            self.assertTrue(game.obj("%s/%s" % (box, shown))["activeInHierarchy"], shown)

        game.click(box + "/Close")
        game.step(3)
        game.click("/Canvas/Play")
        game.step(3)
        _, levels = game.shot("level_selection_locks")
        for level in (3, 4):
            with self.subTest(level=level):
                x, y, w, h = game.obj("/Canvas/Levels/Level%d" % level)["screenRect"]
                lx, ly, lw, lh = game.obj("/Canvas/Levels/Level%d/Lock/Padlock" % level)["screenRect"]
                self.assertGreaterEqual(lx, x + w * 0.65, "the padlock covers level %d's number" % level)
                self.assertGreaterEqual(ly, y + h * 0.65, "the padlock covers level %d's number" % level)
                # The number still shows: bright strokes in the button's middle.
                middle = [brightness(levels.at(x + w * (0.35 + 0.3 * i / 12), y + h * (0.3 + 0.4 * j / 12)))
                          for i in range(13) for j in range(13)]
                self.assertGreater(max(middle), 90, "level %d's number is hidden" % level)


@unittest.skipIf(shutil.which("xvfb-run") is None, "xvfb-run is not installed (Debian package xvfb)")
class Window(unittest.TestCase):
    def setUp(self):
        self.shots = screenshot_dir()
        os.makedirs(self.shots, exist_ok=True)
        self.game = WindowGame(self.shots)
        self.addCleanup(self.game.close)

    def assert_drawn(self, picture, path):
        """The object's rectangle is drawn: its inside differs from the
        screen right outside it, or it is bright on its own."""
        rect = self.game.obj(path)["screenRect"]
        x, y, w, h = rect
        inside = picture.mean(x + w * 0.05, y + h * 0.05, w * 0.9, h * 0.15)  # a band under the label
        outside = picture.mean(max(0, x - 30), y, 20, h) if x >= 30 else picture.mean(x + w + 10, y, 20, h)
        self.assertGreater(distance(inside, outside), 6,
                           "%s at %s looks like its surroundings: %s vs %s" % (path, rect, inside, outside))

    def test_menus_a_level_and_its_dialog_are_drawn_where_the_game_puts_them(self):
        game = self.game
        self.assertEqual(game.step()["scene"], "MainMenu")
        game.click("/Canvas/PrivacyDialog/Box/Agree")
        game.step(2)
        reply, menu = game.shot("menu")
        self.assertEqual((reply["width"], reply["height"]), SCREEN)
        self.assertEqual((menu.width, menu.height), SCREEN)
        self.assertTrue(reply["path"].endswith("menu.png"))
        for button in ("/Canvas/Play", "/Canvas/Options"):
            if game.has(button):
                self.assert_drawn(menu, button)

        game.click("/Canvas/Play")
        game.step(2)
        self.assertEqual(game.state()["scene"], "LevelSelection")
        _, levels = game.shot("level_selection")
        self.assert_drawn(levels, "/Canvas/Levels/Level1")
        self.assertGreater(distance(menu.mean(0, 0, *SCREEN), levels.mean(0, 0, *SCREEN)), 0.5)

        game.click("/Canvas/Levels/Level1")
        game.run(3.25)
        self.assertEqual(game.state()["scene"], "GamePlay")
        game.click("/Canvas/Objective/OK")
        game.run(10.5)
        pose = "/Level1/ShotPoints/MorvaInView"
        if game.has(pose) and game.has("/Player"):
            p = game.obj(pose)
            game.place("/Player", position=p["position"], euler=p["euler"])
            # Morva, a few metres down the view, walking this way.
            morva = "/World/Morva/LobbyMorva/Morva"
            if game.has(morva):
                x, y, z = p["position"]
                game.place(morva, position=[x, 0, z - 4.5], euler=[0, 0, 0])
        game.step(2)
        _, level = game.shot("level_morva")
        cx, cy = SCREEN[0] / 2, SCREEN[1] / 2
        if game.live_count("MeshRenderer") and game.live_count("Camera"):
            # The 3D view: away from the centre (crosshair) and the controls.
            view = level.mean(SCREEN[0] * 0.3, SCREEN[1] * 0.55, SCREEN[0] * 0.4, SCREEN[1] * 0.3)
            self.assertGreater(brightness(view), 4, "the 3D view is black")
        if game.obj("/Canvas/controlls")["activeInHierarchy"]:
            centre = level.at(cx, cy)
            beside = level.at(cx + 60, cy + 60)
            self.assertGreater(brightness(centre), 150, "no crosshair at the centre")
            self.assertGreater(brightness(centre) - brightness(beside), 40)

        game.call("GameManager", "onComplete")
        game.step(2)
        self.assertTrue(game.obj("/Canvas/LevelComplete")["activeInHierarchy"])
        # Winning asks for a rating first: the store's dialog over the game.
        if game.cmd({"cmd": "sdk", "sdk": "review", "action": "state"}).get("review", {}).get("promptShowing"):
            game.shot("rating_prompt")
            game.cmd({"cmd": "sdk", "sdk": "review", "action": "answer", "answer": "later"})
            game.step(2)
        _, done = game.shot("level_complete")
        self.assert_drawn(done, "/Canvas/LevelComplete/Box/Next")

    def start_level_one(self):
        """Level 1 after its intro, the player standing at its start."""
        game = self.game
        game.step()
        game.click("/Canvas/PrivacyDialog/Box/Agree")
        game.prefs_set("LevelNo", 1)
        game.load("GamePlay")
        game.step(2)
        game.click("/Canvas/Objective/OK")
        game.run(10.5)
        self.assertTrue(game.obj("/Player")["activeInHierarchy"])

    def test_a_doors_hand_at_arms_length(self):
        # Room 1's door from inside the room, the body's centre 0.7 m from
        # the closed leaf, looking at it: the hand is up and the crosshair red.
        game = self.game
        self.start_level_one()
        game.place("/Player", position=[4.0, 0.9, 15.01 - 0.7], euler=[0, 0, 0])
        game.step(3)
        self.assertTrue(game.obj("/Canvas/controlls/Hand")["activeInHierarchy"])
        _, shot = game.shot("door_hand")
        self.assert_drawn(shot, "/Canvas/controlls/Hand")
        r, g, b = shot.at(SCREEN[0] / 2, SCREEN[1] / 2)
        self.assertGreater(r, 150, "the crosshair is not red")
        self.assertLess(max(g, b), 90, "the crosshair is not red")

    def test_a_lured_morva_behind_a_closed_door_that_holds(self):
        # Morva lured away on level 1, then standing in room 4 behind its
        # closed door with the player 1.5 m from the door in the corridor:
        # she turns on the player and walks into the door, which holds her.
        # Opening it shows her right behind it, coming through.
        game = self.game
        self.start_level_one()
        game.call("RayCast", "ShowL1RoomMorva", path="/Player/PlayerCamera")
        morva = "/World/Morva/L1_RoomMorva/Morva"
        game.place(morva, position=[30.0, 0, 12.5], euler=[0, 0, 0])
        game.place("/Player", position=[30.0, 0.9, 17.5], euler=[0, 180, 0])
        for _ in range(6):
            game.run(0.5)
            self.assertEqual(game.get("Enemy", "state", path=morva), "pursuing")
        at = game.obj(morva)["position"]
        self.assertLess(at[2], 15.01 - 0.29, "she is in the doorway")
        self.assertGreater(at[2], 15.01 - 0.32, "she did not walk up to the door")
        self.assertFalse(game.obj("/Canvas/LevelFailed")["activeInHierarchy"])
        self.assertFalse(game.obj("/Canvas/Blood")["activeInHierarchy"])
        _, held = game.shot("morva_held_by_door")

        game.place("/Player", position=[30.0, 0.9, 16.7], euler=[0, 180, 0])
        game.step(2)
        self.assertTrue(game.obj("/Canvas/controlls/Hand")["activeInHierarchy"], "no hand at the door")
        game.call("RayCast", "HandClick", path="/Player/PlayerCamera")
        game.run(0.3)
        _, opened = game.shot("morva_behind_the_door")
        doorway = (SCREEN[0] * 0.4, SCREEN[1] * 0.3, SCREEN[0] * 0.2, SCREEN[1] * 0.4)
        self.assertGreater(distance(held.mean(*doorway), opened.mean(*doorway)), 3,
                           "the open doorway looks like the closed door")

    def test_the_driver_draws_each_commands_last_frame_and_every_frame_when_asked(self):
        game = self.game
        game.step()
        self.assertFalse(game.state()["window"]["drawEveryFrame"])
        for frames, least in ((1, 1), (0, 0), (600, 1)):
            before = game.drawn()
            game.step(frames)
            added = game.drawn() - before
            self.assertGreaterEqual(added, least, "step %d" % frames)
            self.assertLessEqual(added, frames, "step %d" % frames)
        # A command that steps nothing draws nothing more.
        before = game.drawn()
        game.click("/Canvas/PrivacyDialog/Box/Agree")
        game.state()
        self.assertEqual(game.drawn(), before)

        watched = WindowGame(self.shots, args=["--draw-every-frame"])
        self.addCleanup(watched.close)
        watched.step()
        self.assertTrue(watched.state()["window"]["drawEveryFrame"])
        before = watched.drawn()
        watched.step(30)
        self.assertEqual(watched.drawn() - before, 30)

    def test_an_interstitial_and_a_banner_on_screen(self):
        game = self.game
        game.step()
        game.click("/Canvas/PrivacyDialog/Box/Agree")
        game.step(2)
        _, before = game.shot("menu_before_ads")
        game.call("PlexoAdmbAdsController", "NewGlobalInitAds", True)
        game.run(3.0)
        banner_up = False
        for _ in range(20):
            state = game.ok({"cmd": "sdk", "sdk": "any", "action": "state"})
            banners = [a for a in state["admob"]["ads"] if a["format"] == "banner" and a.get("visible")]
            if banners or state["second"]["banner"]["visible"]:
                banner_up = True
                break
            game.run(0.5)
        if banner_up:
            _, with_banner = game.shot("menu_banner")
            strip = SCREEN[1] // 8
            changed = (before.strip(SCREEN[1] - strip, SCREEN[1]) != with_banner.strip(SCREEN[1] - strip, SCREEN[1])
                       or before.strip(0, strip) != with_banner.strip(0, strip))
            if overlay_draws():
                self.assertTrue(changed, "a banner is shown but neither screen edge changed")

        game.run(40.0)
        game.click("/Canvas/Play")
        game.step(5)
        self.assertEqual(game.state()["scene"], "MainMenu", "the change waits behind the ad")
        state = game.ok({"cmd": "sdk", "sdk": "any", "action": "state"})
        self.assertTrue(state["admob"]["showing"] is not None or state["second"]["showing"] is not None, state)
        _, card = game.shot("interstitial")
        if overlay_draws():
            self.assertGreater(distance(card.mean(0, 0, *SCREEN), before.mean(0, 0, *SCREEN)), 2,
                               "the interstitial card is not drawn")


if __name__ == "__main__":
    unittest.main()
