"""Finding the way through the hospital and knowing why you died.

Through the driver, headless: the level-failed dialog names the cause
(Morva's blow or the countdown), the level still fails when it always did,
the captions go quiet while a dialog is up, and the objective texts name
the places the signs name, with level 3's lure timed as the game times it.

In a window under Xvfb (helpers of test_window): the signs on the walls
read the right way round, level 3's empty bed is a bare mattress, Morva up
close is a tall stooped figure with a face and long arms, and her blow
flashes the screen and turns the view to her. The shots land in the
build's screenshots folder: signs_corridor.png, signs_lobby_opening.png,
level3_bare_mattress.png, morva_up_close.png, morva_side.png, strike_flash.png,
strike_view.png, failed_caught.png.

Run from this folder: python3 -m unittest -v test_window_world
"""

import json
import math
import os
import re
import shutil
import unittest

from autoplay_driver import FRAMES, DriverBot
from morva_driver import Game
from test_level_walls import walk_route
from test_window import SCREEN, WindowCase, brightness, into_level, project

HERE = os.path.dirname(os.path.abspath(__file__))
SCENE = os.path.join(HERE, "..", "..", "assets", "scenes", "GamePlay.json")
LOBBY_MORVA = "/World/Morva/LobbyMorva/Morva"
TITLE = "/Canvas/LevelFailed/Box/Title"
CAPTION_BOX = "/Canvas/Captions/Box"
CAPTION_TEXT = "/Canvas/Captions/Box/Text"


def start_level(game, level, **prefs):
    """Headless: GamePlay at `level`, its objective answered, its intro over."""
    game.step()
    for key, value in dict(dict(PrivacyCheck=1, Sound=1, UnlockLevels=4), LevelNo=level, **prefs).items():
        game.prefs_set(key, value)
    game.load("GamePlay")
    game.step(2)
    game.click("/Canvas/Objective/OK")
    game.run({1: 10.5, 2: 8.5, 3: 5.5, 4: 8.5}[level])


def strike(game, morva=LOBBY_MORVA, at=(20.5, 12.0), behind=1.0):
    """The player at `at` looking north, Morva `behind` metres behind him
    (south), in reach: her first attack frame is the next one."""
    x, z = at
    game.place("/Player", position=[x, 0.9, z], euler=[0, 0, 0])
    game.place(morva, position=[x + 0.3, 0, z - behind], euler=[0, 0, 0])
    game.step(1)


def captions(game):
    if not game.obj(CAPTION_BOX)["activeInHierarchy"]:
        return []
    return game.get("Text", "text", path=CAPTION_TEXT).split("\n")


def scene_objects():
    """Every object of the committed GamePlay scene by path."""
    with open(SCENE, encoding="utf-8") as f:
        scene = json.load(f)
    out = {}

    def walk(o, parent):
        path = parent + "/" + o["name"]
        out[path] = o
        for child in o.get("children", []):
            walk(child, path)

    for o in scene["objects"]:
        walk(o, "")
    return out


class WhyYouDied(unittest.TestCase):
    def setUp(self):
        self.game = Game()
        self.addCleanup(self.game.close)

    def answer_rating_later(self):
        game = self.game
        if game.cmd({"cmd": "sdk", "sdk": "review", "action": "state"}).get("review", {}).get("promptShowing"):
            game.cmd({"cmd": "sdk", "sdk": "review", "action": "answer", "answer": "later"})
            game.step(2)

    def failed(self):
        return self.game.obj("/Canvas/LevelFailed")["activeInHierarchy"]

    def test_the_failed_dialog_names_the_cause(self):
        cases = [
            ("caught by Morva", 1, lambda g: (strike(g), g.run(1.6)), "Morva caught you"),
            ("the countdown ran out", 4,
             lambda g: (g.place(LOBBY_MORVA, position=[-30, 0, -30]), g.run(1.0),
                        # The bar at its end: its animator stopped where the drain ends.
                        g.set("Animator", "enabled", False, path="/Level4/RewardDialogue/Bar"),
                        g.set("Image", "fillAmount", 0, path="/Level4/RewardDialogue/Bar"), g.step(2)),
             "Time ran out"),
            ("gave up", 4,
             lambda g: (g.place(LOBBY_MORVA, position=[-30, 0, -30]), g.run(1.0),
                        g.click("/Level4/RewardDialogue/GiveUp"), g.step(2)),
             "You did not get out"),
        ]
        for what, level, lose, title in cases:
            with self.subTest(what):
                game = self.game
                start_level(game, level)
                lose(game)
                self.answer_rating_later()
                self.assertTrue(self.failed(), what)
                self.assertEqual(game.get("Text", "text", path=TITLE), title)

    def test_her_blow_flashes_and_turns_the_view_and_the_level_fails_when_it_always_did(self):
        game = self.game
        start_level(game, 1)
        strike(game)  # she stands behind the player
        self.assertTrue(game.obj("/Canvas/Strike")["activeInHierarchy"], "the blow shows")
        self.assertGreater(game.get("Image", "color", path="/Canvas/Strike")[3], 0.5, "the screen flashes")
        game.run(1.35)
        self.assertFalse(self.failed(), "the level fails 1.5 s after her first attack frame, not sooner")
        self.assertTrue(game.obj("/Canvas/Blood")["activeInHierarchy"], "the hit came 1.0 s after it")
        self.assertEqual(game.get("Image", "color", path="/Canvas/Strike")[3], 0, "the flash is over")
        # The view has turned round to her (she is south, the player looked north).
        cam = game.obj("/Player/PlayerCamera")
        her = game.obj(LOBBY_MORVA)["position"]
        yaw = math.degrees(math.atan2(her[0] - cam["position"][0], her[2] - cam["position"][2]))
        turn = (cam["euler"][1] - yaw + 540) % 360 - 180
        self.assertLess(abs(turn), 5, "the view looks %s, she is at %s" % (cam["euler"], yaw))
        self.assertFalse(game.get("MouseLook", "enabled", path="/Player"), "a drag cannot turn it away")
        game.run(0.25)
        self.assertTrue(self.failed())


class CaptionsGiveWayToDialogs(unittest.TestCase):
    def setUp(self):
        self.game = Game()
        self.addCleanup(self.game.close)

    def breathing_close_by(self):
        # Morva 5 m behind the player: pursuing, breathing, out of reach
        # for the few frames the test looks.
        game = self.game
        game.place("/Player", position=[20.5, 0.9, 14.0], euler=[0, 0, 0])
        game.place(LOBBY_MORVA, position=[20.5, 0, 9.0], euler=[0, 0, 0])
        game.step(3)
        self.assertTrue(any(line.startswith("Morva is breathing") for line in captions(game)), captions(game))

    def test_a_dialog_clears_the_captions_and_keeps_them_clear_while_it_is_up(self):
        game = self.game
        start_level(game, 1)
        cases = [
            ("the level fails", lambda: game.call("GameManager", "LevelFail"), None),
            ("the pause dialog", lambda: game.call("GameManager", "ShowPauseDialog"),
             lambda: game.call("GameManager", "Resume")),
            ("the level is won", lambda: game.call("GameManager", "onComplete"), None),
        ]
        for what, open_dialog, close_dialog in cases:
            with self.subTest(what):
                self.breathing_close_by()
                open_dialog()
                game.step(1)
                self.assertEqual(captions(game), [], "captions over the dialog")
                # Her breath goes on while the game is frozen; it is not told.
                game.step(30)
                self.assertEqual(captions(game), [], "captions over the dialog")
                if close_dialog:
                    close_dialog()
                    self.breathing_close_by()
                else:
                    game.call("GameManager", "Restart")
                    game.step(2)
                    game.click("/Canvas/Objective/OK")
                    game.run(10.5)


class ObjectivesNameWhatTheSignsSay(unittest.TestCase):
    def test_every_place_an_objective_names_has_its_sign(self):
        objects = scene_objects()
        labels = " ".join(c["fields"].get("label", "") for o in objects.values()
                          for c in o.get("components", []) if c["type"] == "MeshRenderer")
        for level in range(1, 5):
            text = objects["/Canvas/Objective/Level%dObjective" % level]["components"][1]["fields"]["text"]
            places = re.findall(r"\b(Lobby|Exit|Ward \d|Room \d)\b", text)
            self.assertTrue(places, text)
            for place in places:
                self.assertIn(place.upper(), labels, "level %d names %s, no sign does" % (level, place))

    def test_level_3_says_how_long_morva_is_away_as_the_game_times_it(self):
        objects = scene_objects()
        text = objects["/Canvas/Objective/Level3Objective"]["components"][1]["fields"]["text"]
        leaves, back = (int(n) for n in re.search(r"(\d+) seconds later.*?(\d+) seconds after that", text).groups())
        game = Game()
        self.addCleanup(game.close)
        start_level(game, 3)
        # The look at the bare mattress from its side, with the player's inputs.
        game.place("/Player", position=[20.85, 0.9, 23.6])
        game.step(2)
        bot = DriverBot(game)
        heard = []  # the game time of the first decision the bed's creak is heard at

        def listen():
            if not heard and game.call("AudioSource", "isPlaying", path="/World/Sounds/Bed"):
                heard.append(game.state()["time"])

        walk_route(bot, [{"face": [21.9, 0.7, 23.6]}], watch=listen)
        self.assertTrue(heard, "the look did not lure")
        looked = heard[0] - FRAMES / 60  # within a decision before it
        game.place("/Player", position=[20.5, 0.9, 24.0])
        lobby = "/World/Morva/LobbyMorva"
        game.run(leaves - 0.15 - (game.state()["time"] - looked))
        self.assertTrue(game.obj(lobby)["activeInHierarchy"], "she left sooner than the text says")
        game.run(0.3)
        self.assertFalse(game.obj(lobby)["activeInHierarchy"], "she has not left when the text says")
        game.run(back - 0.3)
        self.assertFalse(game.obj(lobby)["activeInHierarchy"], "she is back sooner than the text says")
        game.run(0.3)
        self.assertTrue(game.obj(lobby)["activeInHierarchy"], "she is not back when the text says")


def tallest_white_run(pic, x0, x1, y0, y1):
    """(column, length) of the longest vertical run of white pixels
    (a torch-lit wall is yellower than a sign's letters)."""
    best = (x0, 0)
    for x in range(int(x0), int(x1)):
        run = 0
        for y in range(int(y0), int(y1)):
            c = pic.at(x, y)
            run = run + 1 if min(c) > 190 and max(c) - min(c) < 30 else 0
            if run > best[1]:
                best = (x, run)
    return best


@unittest.skipIf(shutil.which("xvfb-run") is None, "xvfb-run is not installed (Debian package xvfb)")
class WhatThePlayerSees(WindowCase):
    def morva_away(self):
        self.game.place(LOBBY_MORVA, position=[-30, 0, -30])

    def sign_rect(self, cam, path):
        """The screen rectangle of a wall sign (x, y, w, h)."""
        o = scene_objects()[path]
        mesh = next(c for c in o["components"] if c["type"] == "MeshRenderer")
        w, h = mesh["fields"]["size"][0], mesh["fields"]["size"][1]
        x, y, z = o["position"]
        yaw = math.radians(o.get("euler", [0, 0, 0])[1])
        ax, az = math.cos(yaw) * w / 2, -math.sin(yaw) * w / 2
        left = project(cam, (x - ax, y - h / 2, z - az))
        right = project(cam, (x + ax, y + h / 2, z + az))
        x0, x1 = sorted((left[0], right[0]))
        y0, y1 = sorted((left[1], right[1]))
        return x0, y0, x1 - x0, y1 - y0

    def test_the_corridor_signs_read_the_right_way_round_and_point_to_the_lobby(self):
        game = self.game
        into_level(game, 1, 0)
        self.morva_away()
        # In the corridor in front of ward 1, looking north at its wall: its
        # name over the door, and beside it the way east to the lobby.
        cam = self.stand(13.0, 17.0, 0)
        game.step(3)
        _, pic = game.shot("signs_corridor")
        for path, arrow in (("/World/Signs/Ward1Name", None), ("/World/Signs/Ward1Route", "right")):
            with self.subTest(path):
                x, y, w, h = self.sign_rect(cam, path)
                x, y, w, h = x + 0.03 * w, y + 0.05 * h, 0.94 * w, 0.9 * h  # inside its edges
                plate = pic.mean(x + 0.02 * w, y + 0.05 * h, 0.03 * w, 0.15 * h)  # its corner
                self.assertGreater(plate[2], plate[0] + 40, "%s: no blue plate: %s" % (path, plate))
                column, run = tallest_white_run(pic, x, x + w, y, y + h)
                self.assertGreater(run, 0.3 * h, "%s: no white letters" % path)
                if arrow == "right":
                    # The arrow's head is the tallest white mark: at the right
                    # end, where a mirrored sign would have its letters.
                    self.assertGreater(column, x + 0.8 * w, "%s reads mirrored (arrow at %d of %d..%d)"
                                       % (path, column, x, x + w))
        # From the corridor the lobby's opening is lit and signed.
        cam = self.stand(20.5, 19.0, 180)
        game.step(3)
        _, pic = game.shot("signs_lobby_opening")
        x, y, w, h = self.sign_rect(cam, "/World/Signs/LobbyAhead")
        x, y, w, h = x + 0.03 * w, y + 0.05 * h, 0.94 * w, 0.9 * h
        column, run = tallest_white_run(pic, x, x + w, y, y + h)
        self.assertLess(column, x + 0.2 * w, "the ahead arrow leads the sign")
        lx, ly = project(cam, (20.5, 2.96, 15.5))
        self.assertGreater(brightness(pic.mean(lx - 60, ly - 2, 120, 4)), 200, "the opening's light strip")

    def test_level_3s_empty_bed_is_a_bare_mattress(self):
        game = self.game
        into_level(game, 3, 0)
        self.morva_away()
        cam = self.stand(20.0, 21.8, 30)
        game.step(3)
        _, pic = game.shot("level3_bare_mattress")
        # The empty bed's mattress (2.1 m long east-west, 0.64 m up) and a
        # made bed of the same ward against the north wall.
        ex, ey = project(cam, (22.3, 0.64, 23.6))
        bare = pic.mean(ex - 8, ey - 4, 16, 8)
        mx, my = project(cam, (22.4, 0.72, 26.0))
        made = pic.mean(mx - 8, my - 4, 16, 8)
        self.assertGreater(bare[2], bare[0] + 15, "the empty bed is not a bare blue-grey mattress: %s" % (bare,))
        self.assertLess(abs(made[2] - made[0]), 0.6 * abs(bare[2] - bare[0]),
                        "a made bed looks like the bare one: %s vs %s" % (made, bare))

    def test_morva_up_close_is_tall_and_stooped_with_a_face_and_long_arms(self):
        game = self.game
        into_level(game, 1, 5)
        # 2.5 m before the player, facing him; a frame is all she gets to move.
        cam = self.stand(20.5, 13.0, 180)
        game.place(LOBBY_MORVA, position=[20.5, 0, 10.5], euler=[0, 0, 0])
        game.step(1)
        _, pic = game.shot("morva_up_close")
        at = lambda x, y, dz=0.0: project(cam, (20.5 + x, y, 10.5 + dz))

        def most(x, y, reach, key, dz=0.0):
            cx, cy = at(x, y, dz)
            return max((pic.at(px, py) for px in range(int(cx - reach), int(cx + reach) + 1, 2)
                        for py in range(int(cy - reach), int(cy + reach) + 1, 2)), key=key)

        # Her eyes glow in a pale face.
        eye = most(-0.065, 2.1, 6, lambda c: c[0] - c[2], dz=0.55)
        self.assertGreater(eye[0], eye[2] + 80, "no glowing eye: %s" % (eye,))
        fx, fy = at(0, 2.21, 0.5)
        face = pic.mean(fx - 4, fy - 3, 8, 6)
        gx, gy = at(0, 1.0, 0.2)
        gown = pic.mean(gx - 6, gy - 10, 12, 20)
        self.assertGreater(brightness(face), brightness(gown) + 40, "no pale face over the dark gown: %s %s"
                           % (face, gown))
        # Her hands hang at her knees: pale skin beside the gown, 0.3 m out.
        for side in (-1, 1):
            hand = most(side * 0.3, 0.75, 40, lambda c: min(c[0] - c[2], brightness(c) - 100), dz=0.3)
            self.assertGreater(min(hand[0] - hand[2], brightness(hand) - 100), 25, "no hand at her knee: %s"
                               % (hand,))
        # From the side her face hangs well forward of her gown: she stoops.
        # (Held still: near the player she would turn to face him at once.)
        game.set("Enemy", "enabled", False, path=LOBBY_MORVA)
        game.place(LOBBY_MORVA, position=[20.5, 0, 10.5], euler=[0, 90, 0])
        game.step(1)
        _, side = game.shot("morva_side")
        her = game.obj(LOBBY_MORVA)
        yaw = math.radians(her["euler"][1])
        forward = (math.sin(yaw), math.cos(yaw))

        def point(ahead, y):
            return project(cam, (her["position"][0] + forward[0] * ahead, y, her["position"][2] + forward[1] * ahead))

        hx, hy = point(0.5, 2.2)
        head = side.mean(hx - 3, hy - 3, 6, 6)
        bx, by = point(0.0, 0.35)  # the skirt, below the swing of her hands
        body = side.mean(bx - 6, by - 10, 12, 20)
        self.assertGreater(brightness(head), brightness(body) + 40, "no face 0.5 m before her gown: %s %s"
                           % (head, body))

    def test_her_blow_flashes_the_screen_and_turns_the_view_to_her(self):
        game = self.game
        into_level(game, 1, 0)
        strike(game)  # from behind
        _, flash = game.shot("strike_flash")
        corners = [flash.mean(x, y, 80, 80) for x in (20, SCREEN[0] - 100) for y in (20, SCREEN[1] - 100)]
        self.assertGreater(min(brightness(c) for c in corners), 170, "no flash: %s" % corners)
        # Before the hit's blood (1.0 s): the view has turned to her face.
        game.run(0.8)
        self.assertFalse(game.obj("/Canvas/Blood")["activeInHierarchy"])
        _, view = game.shot("strike_view")
        middle = [view.at(x, y) for x in range(SCREEN[0] // 2 - 240, SCREEN[0] // 2 + 241, 3)
                  for y in range(SCREEN[1] // 2 - 200, SCREEN[1] // 2 + 201, 3)]
        eye = max(middle, key=lambda c: c[0] - c[2])
        self.assertGreater(eye[0], 200, "her glowing eyes are not in view: %s" % (eye,))
        self.assertGreater(eye[0], eye[2] + 120, eye)
        centre = [view.at(x, y) for x in range(SCREEN[0] // 2 - 100, SCREEN[0] // 2 + 101, 4)
                  for y in range(SCREEN[1] // 2 - 100, SCREEN[1] // 2 + 101, 4)]
        # Her grey-white skin under the warm torch; the lit ceiling is pinker.
        pale = [c for c in centre if brightness(c) > 110 and c[0] - c[1] < 40]
        self.assertGreater(len(pale), 0.15 * len(centre), "her pale face is not in the middle of the view")
        # Then the failed dialog, which says why, with no caption over it.
        game.run(0.8)
        if game.cmd({"cmd": "sdk", "sdk": "review", "action": "state"}).get("review", {}).get("promptShowing"):
            game.cmd({"cmd": "sdk", "sdk": "review", "action": "answer", "answer": "later"})
        game.step(2)
        self.assertEqual(game.get("Text", "text", path=TITLE), "Morva caught you")
        self.assertFalse(game.obj(CAPTION_BOX)["activeInHierarchy"], "a caption over the failed dialog")
        _, failed = game.shot("failed_caught")
        x, y, w, h = game.obj(TITLE)["screenRect"]
        inside = [brightness(failed.at(x + w * i / 40, y + h * j / 6)) for i in range(4, 37) for j in range(1, 6)]
        self.assertGreater(max(inside), 180, "no title drawn")


if __name__ == "__main__":
    unittest.main()
