"""A bot that plays Morva through the driver with nothing but the player's
inputs: `pointer` taps on buttons, a finger on the joystick, a mouse drag on
the look field and taps on the hand control. It reads the world with
`object` (where the player stands, what is shown) to decide, never to act.

The routes are the game's own (assets/config/autoplay.json, the file the
built-in `--autoplay` bot walks); see app/autoplay.h for the step kinds.

    with Game() as game:
        bot = DriverBot(game)
        bot.through_menus_to_level(1)
        assert bot.play_level("win") == "won"
"""

import json
import math
import os

HERE = os.path.dirname(os.path.abspath(__file__))
ROUTES = os.path.normpath(os.path.join(HERE, "..", "..", "assets", "config", "autoplay.json"))

FRAMES = 2                # frames per decision
LOOK_POINTER = -1         # the mouse drags the look field
STICK_FINGER = 0
TAP_FINGER = 7
MAX_TURN = 10.0           # degrees per decision
GAIN = 0.6                # share of the aim error corrected per decision
ARRIVE = 0.2              # metres
AIM_TOLERANCE = 1.5       # degrees
LEVEL_TIMEOUT = 240.0     # seconds of game time


def load_routes():
    with open(ROUTES) as f:
        return json.load(f)


def wrap(a):
    while a > 180:
        a -= 360
    while a < -180:
        a += 360
    return a


def rotate(q, v):
    """The vector v turned by the quaternion q = (x, y, z, w)."""
    x, y, z, w = q
    vx, vy, vz = v
    # t = 2 * cross(q.xyz, v); v' = v + w * t + cross(q.xyz, t)
    tx, ty, tz = 2 * (y * vz - z * vy), 2 * (z * vx - x * vz), 2 * (x * vy - y * vx)
    return (vx + w * tx + (y * tz - z * ty), vy + w * ty + (z * tx - x * tz), vz + w * tz + (x * ty - y * tx))


class DriverBot:
    def __init__(self, game, routes=None):
        self.game = game
        self.routes = routes or load_routes()
        self.stick_held = False
        self.look_held = False
        self.look_at = (0.0, 0.0)
        self.sensitivity = None

    # ---- what the bot sees ---------------------------------------------------

    def shown(self, path):
        try:
            return self.game.obj(path)["activeInHierarchy"]
        except Exception:
            return False

    def centre(self, path):
        x, y, w, h = self.game.obj(path)["screenRect"]
        return x + w / 2, y + h / 2

    # ---- what the bot does -----------------------------------------------------

    def tap(self, path):
        x, y = self.centre(path)
        self.game.pointer("down", x, y, TAP_FINGER)
        self.game.step(1)
        self.game.pointer("up", x, y, TAP_FINGER)
        self.game.step(1)

    def stick(self, vx, vy):
        cx, cy = self.centre("/Canvas/controlls/Joystick")
        if vx == 0 and vy == 0:
            if self.stick_held:
                self.game.pointer("up", cx, cy, STICK_FINGER)
            self.stick_held = False
            return
        radius = self.game.obj("/Canvas/controlls/Joystick")["screenRect"][2] / 2
        if not self.stick_held:
            self.game.pointer("down", cx, cy, STICK_FINGER)
            self.stick_held = True
        self.game.pointer("move", cx + vx * radius, cy + vy * radius, STICK_FINGER)

    def look(self, dx, dy):
        cx, cy = self.centre("/Canvas/controlls/TouchField")
        if not self.look_held:
            self.game.pointer("down", cx, cy, LOOK_POINTER)
            self.look_at = (cx, cy)
            self.look_held = True
            return
        nx, ny = self.look_at[0] + dx, self.look_at[1] + dy
        if abs(nx - cx) > 350 or abs(ny - cy) > 300:
            self.game.pointer("up", self.look_at[0], self.look_at[1], LOOK_POINTER)
            self.look_held = False
            return
        self.game.pointer("move", nx, ny, LOOK_POINTER)
        self.look_at = (nx, ny)

    def release(self):
        self.stick(0, 0)
        if self.look_held:
            self.game.pointer("up", self.look_at[0], self.look_at[1], LOOK_POINTER)
        self.look_held = False

    # ---- the player's view -------------------------------------------------------

    def view(self):
        body = self.game.obj("/Player")
        eye = self.game.obj("/Player/PlayerCamera")
        f = rotate(body["rotation"], (0, 0, 1))
        e = rotate(eye["rotation"], (0, 0, 1))
        yaw = math.degrees(math.atan2(f[0], f[2]))
        pitch = math.degrees(math.asin(max(-1.0, min(1.0, e[1]))))
        return body["position"], eye["position"], yaw, pitch

    def turn_towards(self, yaw, pitch, now_yaw, now_pitch):
        if self.sensitivity is None:
            self.sensitivity = (self.game.get("MouseLook", "XSensitivity", path="/Player"),
                                self.game.get("MouseLook", "YSensitivity", path="/Player"))
        dy, dp = wrap(yaw - now_yaw), pitch - now_pitch
        ty = max(-MAX_TURN, min(MAX_TURN, dy * GAIN))
        tp = max(-MAX_TURN, min(MAX_TURN, dp * GAIN))
        self.look(ty / self.sensitivity[0], tp / self.sensitivity[1])
        return abs(dy) < AIM_TOLERANCE and abs(dp) < AIM_TOLERANCE

    # ---- the screens ----------------------------------------------------------------

    def wait_for_scene(self, name, seconds=60):
        for _ in range(int(seconds * 60 / 10)):
            if self.game.state()["scene"] == name:
                return
            self.game.step(10)
        raise AssertionError("the %s scene did not come" % name)

    def through_menus_to_level(self, level):
        """From wherever the game is, taps its way to `level`'s objective."""
        self.wait_for_scene("MainMenu")
        self.game.step(1)
        if self.shown("/Canvas/PrivacyDialog"):
            self.tap("/Canvas/PrivacyDialog/Box/Agree")
        self.tap("/Canvas/Play")
        self.wait_for_scene("LevelSelection")
        self.game.step(1)
        self.tap("/Canvas/Levels/Level%d" % level)
        self.wait_for_scene("GamePlay")

    def play_level(self, mode):
        """Plays the loaded level with the `mode` route ("win" or "lose");
        returns "won" or "lost"."""
        self.game.step(1)
        while not self.shown("/Canvas/Objective"):
            self.game.step(1)
        level = self.game.get("GameManager", "levelNo")
        steps = self.routes[mode][str(level)]
        self.tap("/Canvas/Objective/OK")
        while not self.shown("/Player"):
            self.game.step(10)
        start = self.game.state()["time"]
        index, step_since, tap_since = 0, start, None
        last_pos, progress_since = None, start
        self.stick_held = self.look_held = False
        while True:
            if self.shown("/Canvas/LevelComplete"):
                self.release()
                return "won"
            if self.shown("/Canvas/LevelFailed"):
                self.release()
                return "lost"
            now = self.game.state()["time"]
            if now - start > LEVEL_TIMEOUT:
                raise AssertionError("level %d: no end after %.0f s" % (level, LEVEL_TIMEOUT))
            if index < len(steps):
                kind, arg = next(iter(steps[index].items()))
                done = self.perform(kind, arg, now, step_since, tap_since)
                if kind == "tap" and tap_since is None:
                    tap_since = now
                if kind in ("walk", "chase"):
                    pos = self.game.obj("/Player")["position"]
                    if last_pos is None or math.dist(pos, last_pos) > 0.3:
                        last_pos, progress_since = pos, now
                    elif now - progress_since > 4:
                        raise AssertionError("level %d: stuck at %s on step %d" % (level, pos, index))
                if done:
                    index, step_since, tap_since = index + 1, now, None
                    last_pos, progress_since = None, now
            else:
                self.release()
            self.game.step(FRAMES)

    def perform(self, kind, arg, now, step_since, tap_since):
        if kind == "wait":
            self.release()
            return now - step_since >= arg
        if kind == "tap":
            self.release()
            if self.shown("/Canvas/controlls/Hand"):
                self.tap("/Canvas/controlls/Hand")
                return True
            return tap_since is not None and now - tap_since > 2
        body, eye, yaw, pitch = self.view()
        if kind == "face":
            self.stick(0, 0)
            d = [arg[i] - eye[i] for i in range(3)]
            want_yaw = math.degrees(math.atan2(d[0], d[2]))
            want_pitch = math.degrees(math.atan2(d[1], math.hypot(d[0], d[2])))
            return self.turn_towards(want_yaw, want_pitch, yaw, pitch) and now - step_since > 0.15
        if kind == "chase":
            target = self.game.obj(arg)["position"]
            self.walk(target[0], target[2], body, yaw, pitch, stop=False)
            return False
        return self.walk(arg[0], arg[1], body, yaw, pitch, stop=True)

    def walk(self, x, z, body, yaw, pitch, stop):
        dx, dz = x - body[0], z - body[2]
        dist = math.hypot(dx, dz)
        if stop and dist < ARRIVE:
            self.stick(0, 0)
            return True
        want = math.degrees(math.atan2(dx, dz))
        error = wrap(want - yaw)
        self.turn_towards(want, 0, yaw, pitch)
        if abs(error) > 40:
            self.stick(0, 0)
            return False
        speed = min(1.0, max(0.3, dist * 1.2)) if stop else 1.0
        speed *= math.cos(math.radians(error))
        self.stick(math.sin(math.radians(error)) * speed, speed)
        return False
