"""Walls and doors that hold Morva, and reach that fits the body, played
through the driver with the player's own inputs.

On each level the driver bot lures Morva away as a player would, then walks
to the wall between its room and the room she was sent to, close enough
that she turns on it (the pursuit test ignores walls), and stays there: she
presses against the far side of the wall and never comes through it, never
within striking distance, and the level goes on. Then, at arm's length
(0.6-0.8 m from a closed door or a bed's side) the hand shows, or the lure
fires, as the player looks at it; an opened door's leaves lie inside the
wall's thickness, clear of the room and the corridor.
"""

import math
import os
import sys
import unittest

from autoplay_driver import FRAMES, DriverBot
from morva_driver import Game

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.normpath(os.path.join(HERE, "..", "..", "tools", "level")))
import build_gameplay  # noqa: E402  (the plan's own reader: door openings in metres)

PLAN = build_gameplay.Plan(build_gameplay.read_plan(os.path.join(
    HERE, "..", "..", "tools", "level", "hospital.plan")))
DOORS = {build_gameplay.DOORS[d[0]][0]: d[1:] for d in PLAN.doors()}  # tag -> (x0, x1, z0, z1, axis)
OPENED_FROM_NORTH = ("Ward1", "Ward2", "Ward3", "Ward4", "Ward5", "Exit1")
ATTACK = 1.5
STAND = 8.0  # seconds at the wall

# The lure, as the win route does it, then the way to the wall and the side
# of it (axis, limit) Morva must stay on: x >= limit ("min") or x <= limit ("max").
LURE = {
    1: [{"walk": [3.1, 11.0]}, {"face": [2.0, 0.7, 11.0]}, {"wait": 1.0}],
    2: [{"walk": [12.5, 24.85]}, {"face": [12.5, 0.7, 26.0]}, {"wait": 1.0}],
    3: [{"walk": [20.85, 23.6]}, {"face": [21.9, 0.7, 23.6]}, {"wait": 1.0}],
    4: [{"walk": [29.2, 12.0]}, {"face": [28.2, 0.7, 12.0]}, {"wait": 1.0}],
}
TO_THE_WALL = {
    # Room 1 -> corridor -> room 4, against its wall with room 2 (x 33..34).
    1: ([{"walk": [4.0, 14.35]}, {"face": [3.7, 1.5, 15.05]}, {"tap": "hand"}, {"wait": 1.1},
         {"walk": [4.0, 18.0]}, {"walk": [30.0, 18.0]}, {"walk": [30.0, 16.7]},
         {"face": [29.7, 1.5, 16.0]}, {"tap": "hand"}, {"wait": 1.1},
         {"walk": [30.0, 12.0]}, {"walk": [32.6, 9.8]}],
        "/World/Morva/L1_RoomMorva/Morva", "min", 34.0),
    # Ward 1 -> corridor -> lobby, against its east wall with room 4 (x 26..27).
    2: ([{"walk": [12.0, 21.65]}, {"face": [11.7, 1.5, 20.95]}, {"tap": "hand"}, {"wait": 1.1},
         {"walk": [12.0, 18.0]}, {"walk": [20.5, 18.0]}, {"walk": [22.0, 12.0]}, {"walk": [25.6, 10.0]}],
        "/World/Morva/L2_RoomMorva/Morva", "min", 27.0),
    # Ward 3 -> corridor -> ward 1, against its wall with ward 2 (x 8..9).
    3: ([{"walk": [20.0, 21.65]}, {"face": [19.7, 1.5, 20.95]}, {"tap": "hand"}, {"wait": 1.1},
         {"walk": [20.0, 18.0]}, {"walk": [12.0, 18.0]}, {"walk": [12.0, 19.3]},
         {"face": [11.7, 1.5, 20.0]}, {"tap": "hand"}, {"wait": 1.1},
         {"walk": [12.0, 23.0]}, {"walk": [9.4, 24.5]}],
        "/World/Morva/L3_RoomMorva/Morva", "max", 8.0),
    # Room 4 -> corridor -> room 3, against its wall with room 1 (x 7..8).
    4: ([{"walk": [30.0, 14.35]}, {"face": [29.7, 1.5, 15.05]}, {"tap": "hand"}, {"wait": 1.1},
         {"walk": [30.0, 18.0]}, {"walk": [11.0, 18.0]}, {"walk": [11.0, 16.7]},
         {"face": [10.7, 1.5, 16.0]}, {"tap": "hand"}, {"wait": 1.1},
         {"walk": [11.0, 12.0]}, {"walk": [8.4, 9.8]}],
        "/World/Morva/L4_RoomMorva/Morva", "max", 7.0),
}


def start_level(game, level):
    game.prefs_set("UnlockLevels", 4)
    game.prefs_set("LevelNo", level)
    game.load("GamePlay")
    game.step(2)
    game.click("/Canvas/Objective/OK")
    for _ in range(30 * 6):
        if game.obj("/Player")["activeInHierarchy"]:
            return
        if game.obj("/Canvas/LevelFailed")["activeInHierarchy"]:
            raise AssertionError("level %d: caught during the intro" % level)
        game.step(10)
    raise AssertionError("level %d: the intro did not end" % level)


def walk_route(bot, steps, watch=None):
    """Walks the route's steps with the player's inputs; `watch` is called
    every decision."""
    game = bot.game
    index, since, tap_since = 0, game.state()["time"], None
    bot.stick_held = bot.look_held = False
    decisions = 0
    while index < len(steps):
        now = game.state()["time"]
        kind, arg = next(iter(steps[index].items()))
        decisions += 1
        if bot.shown("/Canvas/LevelFailed"):
            raise AssertionError("caught on step %d (%s)" % (index, steps[index]))
        if now - since > 30 or decisions > 30 * 60 // FRAMES:  # game time may stand still (a level ended)
            raise AssertionError("step %d (%s) not done in 30 s" % (index, steps[index]))
        done = bot.perform(kind, arg, now, since, tap_since)
        if kind == "tap" and tap_since is None:
            tap_since = now
        if done:
            index, since, tap_since = index + 1, now, None
        game.step(FRAMES)
        if watch:
            watch()
    bot.release()


class WallsHoldALuredMorva(unittest.TestCase):
    def test_she_presses_against_the_wall_between_and_never_comes_through(self):
        with Game() as game:
            game.step()
            bot = DriverBot(game)
            for level in range(1, 5):
                with self.subTest(level=level):
                    start_level(game, level)
                    walk_route(bot, LURE[level])
                    route, morva, side, limit = TO_THE_WALL[level]
                    seen = {"pursuing": 0, "nearest": 1e9, "worst": None}

                    def watch():
                        if not game.obj(morva)["activeInHierarchy"]:
                            return
                        m = game.obj(morva)["position"]
                        p = game.obj("/Player")["position"]
                        beyond = m[0] - limit if side == "min" else limit - m[0]
                        if seen["worst"] is None or beyond < seen["worst"]:
                            seen["worst"] = beyond
                        seen["nearest"] = min(seen["nearest"], math.hypot(m[0] - p[0], m[2] - p[2]))
                        if game.get("Enemy", "state", path=morva) == "pursuing":
                            seen["pursuing"] += 1

                    walk_route(bot, route, watch)
                    for _ in range(int(STAND * 60 / FRAMES)):
                        game.step(FRAMES)
                        watch()
                    self.assertGreater(seen["pursuing"], 20, "she never turned on the player behind the wall")
                    self.assertGreater(seen["worst"], 0.25, "she came into the wall (x %s %.2f)" % (side, limit))
                    self.assertGreater(seen["nearest"], ATTACK, "she came within striking distance")
                    self.assertFalse(game.obj("/Canvas/LevelFailed")["activeInHierarchy"])
                    self.assertFalse(game.obj("/Canvas/Blood")["activeInHierarchy"])


class EscapeRoutes(unittest.TestCase):
    def test_the_way_out_keeps_more_than_7_m_from_a_lured_morva(self):
        # The win route of each level (the bot's own), watched from the moment
        # the lure has sent her away to the exit.
        placements = {1: "L1_RoomMorva", 2: "L2_RoomMorva", 3: "L3_RoomMorva", 4: "L4_RoomMorva"}
        with Game() as game:
            game.step()
            bot = DriverBot(game)
            for level in range(1, 5):
                with self.subTest(level=level):
                    start_level(game, level)
                    morva = "/World/Morva/%s/Morva" % placements[level]
                    seen = {"nearest": 1e9, "pursued": False, "sent": False}

                    def watch():
                        if not game.obj(morva)["activeInHierarchy"]:
                            return
                        seen["sent"] = True
                        m, p = game.obj(morva)["position"], game.obj("/Player")["position"]
                        seen["nearest"] = min(seen["nearest"], math.dist(m, p))
                        seen["pursued"] |= game.get("Enemy", "state", path=morva) == "pursuing"

                    route = bot.routes["win"][str(level)]
                    walk_route(bot, route[:-1], watch)  # up to the last step, into the exit
                    self.assertTrue(seen["sent"])
                    self.assertGreater(seen["nearest"], 7.0)
                    self.assertFalse(seen["pursued"])

    def test_on_level_3_she_comes_back_to_the_lobby_far_from_the_exit(self):
        with Game() as game:
            game.step()
            bot = DriverBot(game)
            start_level(game, 3)
            walk_route(bot, LURE[3])
            figure = "/World/Morva/LobbyMorva/Morva"
            for away in (False, True):  # gone to ward 2, then back
                for _ in range(30 * 10):
                    if game.obj(figure)["activeInHierarchy"] == away:
                        break
                    game.step(6)
            self.assertTrue(game.obj(figure)["activeInHierarchy"], "she did not come back")
            x, _, z = game.obj(figure)["position"]
            exit_x0, exit_x1, _, exit_z1, _ = DOORS["Exit1"]
            self.assertGreater(math.hypot(x - (exit_x0 + exit_x1) / 2, z - exit_z1), 9.0)


class ArmsLength(unittest.TestCase):
    """The player placed at a distance from a thing, then turning to it with
    the look field as a player does."""

    def setUp(self):
        self.game = Game()
        self.game.__enter__()
        self.game.step()
        self.bot = DriverBot(self.game)

    def tearDown(self):
        self.game.__exit__(None, None, None)

    def level_without_morva(self, level):
        start_level(self.game, level)
        for placement in ("LobbyMorva", "L1_RoomMorva", "L2_RoomMorva", "L3_RoomMorva", "L4_RoomMorva"):
            self.game.ok({"cmd": "set", "path": "/World/Morva/" + placement, "field": "active", "value": False})

    def look_from(self, stand, target):
        self.game.place("/Player", position=[stand[0], 0.9, stand[1]])
        self.game.step(2)
        walk_route(self.bot, [{"face": list(target)}])
        self.game.step(2)

    def test_the_hand_shows_at_arms_length_from_either_side_of_every_closed_door(self):
        self.level_without_morva(1)
        for tag, (x0, x1, z0, z1, _) in DOORS.items():
            north = tag in OPENED_FROM_NORTH
            leaf = z1 - 0.01 if north else z0 + 0.01  # the leaf's face on the side it is opened from
            far = z0 if north else z1                  # the doorway's other face, where its block ends
            out = 1 if north else -1
            x = (x0 + x1) / 2  # right at the seam between the two leaves
            # Beyond the exit lies the way out (the vestibule's exit trigger), not a door to open.
            sides = (("opening side", leaf),) if tag == "Exit1" else (("opening side", leaf), ("far side", far))
            for side, face in sides:
                sign = out if side == "opening side" else -out
                for d in (0.6, 0.7, 0.8):
                    for look_down in (0, 25):
                        with self.subTest(door=tag, side=side, distance=d, look_down=look_down):
                            self.game.set("Image", "color", [1, 1, 1, 1], path="/Canvas/Plusmark")
                            self.game.ok({"cmd": "set", "path": "/Canvas/controlls/Hand", "field": "active",
                                          "value": False})
                            stand = (x, face + sign * d)
                            y = 1.5 - d * math.tan(math.radians(look_down))
                            self.look_from(stand, (x, y, face))
                            self.assertTrue(self.bot.shown("/Canvas/controlls/Hand"))
                            self.assertEqual(self.game.get("Image", "color", path="/Canvas/Plusmark"), [1, 0, 0, 1])

    def test_a_look_at_a_bed_trolley_or_wheelchair_from_arms_length_lures_her(self):
        # Level, the thing, where the player stands (0.7 m from its side) and
        # the point looked at on it; the gaze plays the bed sound or knocks the
        # trolley over, and sends Morva away.
        cases = [
            (1, "L1_Bed", (3.1, 11.0), (2.0, 0.7, 11.0), "L1_RoomMorva"),
            (1, "RoomThings", (6.2, 12.3), (6.2, 0.9, 13.6), "L1_RoomMorva"),
            (2, "L2_Bed", (12.5, 24.85), (12.5, 0.7, 26.0), "L2_RoomMorva"),
            (3, "Bed", (20.85, 23.6), (21.9, 0.7, 23.6), "L3_RoomMorva"),
            (4, "L4_Bed", (29.2, 12.0), (28.2, 0.7, 12.0), "L4_RoomMorva"),
            (4, "Difficulty", (33.0, 17.7), (33.0, 0.8, 16.6), "L4_RoomMorva"),
        ]
        for level, thing, stand, target, placement in cases:
            with self.subTest(thing=thing):
                start_level(self.game, level)
                self.look_from(stand, target)
                self.game.run(3.5)
                self.assertTrue(self.game.obj("/World/Morva/" + placement)["activeInHierarchy"])
                self.assertFalse(self.game.obj("/World/Morva/LobbyMorva")["activeInHierarchy"])

    def test_an_opened_door_lies_inside_the_wall_clear_of_room_and_corridor(self):
        self.level_without_morva(1)
        routines = {tag: "Open%sDoor" % tag for tag in DOORS}
        routines["Exit1"] = "OpenExit1Door"
        for tag in DOORS:
            self.game.call("RayCast", routines[tag], path="/Player/PlayerCamera")
        self.game.run(1.5)
        for tag, (x0, x1, z0, z1, _) in DOORS.items():
            for leaf in ("Left", "Right"):
                with self.subTest(door=tag, leaf=leaf):
                    o = self.game.obj("/World/Hospital/Doors/Door%s/%s" % (tag, leaf))
                    hinge = o["position"]
                    along = 1 if leaf == "Left" else -1
                    tip = [hinge[i] + v for i, v in enumerate(
                        _rotate(o["rotation"], (along * ((x1 - x0) / 2 - 0.06), 0, 0)))]
                    self.assertGreaterEqual(min(hinge[2], tip[2]), z0 - 0.01)
                    self.assertLessEqual(max(hinge[2], tip[2]), z1 + 0.01)
                    self.assertTrue(x0 <= tip[0] <= x1)
                    self.assertFalse(self.game.obj("/World/Hospital/Doors/Door%s/%s/Block" % (tag, leaf))[
                        "activeInHierarchy"])


def _rotate(q, v):
    x, y, z, w = q
    vx, vy, vz = v
    tx, ty, tz = 2 * (y * vz - z * vy), 2 * (z * vx - x * vz), 2 * (x * vy - y * vx)
    return (vx + w * tx + (y * tz - z * ty), vy + w * ty + (z * tx - x * tz), vz + w * tz + (x * ty - y * tx))


if __name__ == "__main__":
    unittest.main()
