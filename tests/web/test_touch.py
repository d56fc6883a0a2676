"""Level 1 played in the page with the browser's own input: touches sent
through the DevTools protocol as a phone's touch screen makes them (several
fingers at once), the mouse and keys of a desktop browser, frames advanced
with the driver's `step`; and the page's sound, which the browser lets start
only at the player's first gesture.

Needs `make web` (build-web/) and Chromium (`scripts/install-deps web`).
Run from this folder: python3 -m unittest -v test_touch
"""

import math
import unittest

from browser import PHONE, SIDEWAYS, PageTest


LANDSCAPE = SIDEWAYS
RATIO = PHONE["deviceScaleFactor"]

JOYSTICK = "/Canvas/controlls/Joystick"
LOOK_FIELD = "/Canvas/controlls/TouchField"
HAND = "/Canvas/controlls/Hand"
CAMERA = "/Player/PlayerCamera"
# Inside room 1, 0.7 m from its closed door and facing it.
AT_ROOM1_DOOR = {"position": [4.0, 0.9, 15.01 - 0.7], "euler": [0, 0, 0]}


def yaw_of(rotation):
    """The heading (degrees, 0 along +z, growing to the right) of a quaternion (x, y, z, w)."""
    x, y, z, w = rotation
    fx, fz = 2 * (x * z + w * y), 1 - 2 * (x * x + y * y)
    return math.degrees(math.atan2(fx, fz))


class TouchPlay(PageTest):
    def setUp(self):
        super().setUp()
        # ?driver: the page's world under the driver, as `morva --driver`.
        self.page = self.open_page("?driver", LANDSCAPE)
        self.step()
        self.cmd(cmd="click", path="/Canvas/PrivacyDialog/Box/Agree")
        self.start_level_one()

    # ---- the driver -----------------------------------------------------------

    def cmd(self, **command):
        reply = self.page.driver(command)
        self.assertTrue(reply["ok"], reply)
        return reply

    def step(self, frames=1):
        return self.cmd(cmd="step", frames=frames)

    def obj(self, path):
        return self.cmd(cmd="object", path=path)

    def start_level_one(self):
        """Level 1 (again) after its intro, the player standing at its start."""
        self.cmd(cmd="prefs_set", key="LevelNo", int=1)
        self.cmd(cmd="load", scene="GamePlay")
        self.step(2)
        self.cmd(cmd="click", path="/Canvas/Objective/OK")
        self.cmd(cmd="run", seconds=10.5)
        self.assertTrue(self.obj("/Player")["activeInHierarchy"])

    # ---- the browser's input ----------------------------------------------------

    def css_centre(self, path):
        """The centre of an object's screen rectangle, in the page's CSS pixels."""
        x, y, w, h = self.obj(path)["screenRect"]
        height = self.page.evaluate("innerHeight")
        return (x + w / 2) / RATIO, height - (y + h / 2) / RATIO

    def touch(self, kind, *fingers):
        """One touch event: `fingers` are (id, x, y) in CSS pixels, every
        finger still on the screen after it."""
        points = [{"id": f, "x": x, "y": y, "radiusX": 1, "radiusY": 1} for f, x, y in fingers]
        self.page.send("Input.dispatchTouchEvent", {"type": kind, "touchPoints": points})

    def tap(self, x, y):
        self.touch("touchStart", (7, x, y))
        self.touch("touchEnd")

    def mouse(self, kind, x, y, button="left"):
        """A mouse event; moves carry the buttons held, as a real mouse's do."""
        mask = {"left": 1, "right": 2}[button]
        held = getattr(self, "_held", 0)
        held = held | mask if kind == "mousePressed" else held & ~mask if kind == "mouseReleased" else held
        self._held = held
        self.page.send("Input.dispatchMouseEvent", {
            "type": kind, "x": x, "y": y, "button": button if kind != "mouseMoved" else "none",
            "buttons": held, "clickCount": 1 if kind != "mouseMoved" else 0})

    def key(self, kind, code, key, keycode):
        self.page.send("Input.dispatchKeyEvent", {"type": kind, "code": code, "key": key,
                                                  "windowsVirtualKeyCode": keycode})

    def press(self, code, key, keycode):
        self.key("keyDown", code, key, keycode)
        self.key("keyUp", code, key, keycode)

    # ---- the player -------------------------------------------------------------

    def pose(self):
        body = self.obj("/Player")
        return body["position"], yaw_of(body["rotation"])

    def test_the_joystick_walks_and_a_second_finger_on_the_look_field_turns_the_view_meanwhile(self):
        jx, jy = self.css_centre(JOYSTICK)
        lx, ly = self.css_centre(LOOK_FIELD)
        (x0, _, z0), yaw0 = self.pose()
        self.assertAlmostEqual(yaw0, 0, delta=1)  # facing +z, down the room
        # One finger pushes the stick forward (up the screen): the player walks ahead.
        self.touch("touchStart", (1, jx, jy))
        self.touch("touchMove", (1, jx, jy - 30))
        self.step(30)
        (x1, _, z1), yaw1 = self.pose()
        self.assertGreater(z1 - z0, 0.3, "the stick held forward did not walk forward")
        self.assertLess(abs(x1 - x0), 0.1)
        self.assertAlmostEqual(yaw1, yaw0, delta=1, msg="walking alone turned the view")
        # A second finger drags to the right on the look field while the
        # first still holds the stick: the view turns right and the walk goes on.
        self.touch("touchStart", (1, jx, jy - 30), (2, lx, ly))
        for n in range(1, 6):
            self.touch("touchMove", (1, jx, jy - 30), (2, lx + 8 * n, ly))
            self.step(2)
        (x2, _, z2), yaw2 = self.pose()
        self.assertGreater(yaw2 - yaw1, 5, "the drag on the look field did not turn the view right")
        self.assertGreater(math.hypot(x2 - x1, z2 - z1), 0.1, "the walk stopped while looking")
        # Both fingers up: the player stands and the view stays.
        self.touch("touchEnd")
        self.step(10)
        (x3, _, z3), yaw3 = self.pose()
        self.step(20)
        (x4, _, z4), yaw4 = self.pose()
        self.assertLess(math.hypot(x4 - x3, z4 - z3), 0.01, "the player walks on with no finger down")
        self.assertAlmostEqual(yaw4, yaw3, delta=0.01)

    def test_the_stick_walks_with_the_touches_read_from_a_canvas_once_the_page_has_one(self):
        # A canvas 80 CSS pixels in from the page's left edge (the page's
        # own, moved, or a new one): the touches are read from its corner,
        # not the page's, once it is there.
        left = 80
        self.page.evaluate("""(() => {
            let canvas = document.querySelector('#canvas');
            if (!canvas) {
                canvas = document.createElement('canvas');
                canvas.id = 'canvas';
                document.body.appendChild(canvas);
            }
            canvas.style = 'position: fixed; left: %dpx; top: 0; width: calc(100vw - %dpx); height: 100vh';
            return 1; })()""" % (left, left))
        self.step()
        jx, jy = self.css_centre(JOYSTICK)
        z0 = self.pose()[0][2]
        self.touch("touchStart", (1, left + jx, jy))
        self.touch("touchMove", (1, left + jx, jy - 30))
        self.step(30)
        self.touch("touchEnd")
        self.assertGreater(self.pose()[0][2] - z0, 0.3, "the stick on the canvas did not walk")

    def test_a_look_at_a_door_shows_the_hand_and_a_tap_opens_it(self):
        # The tap of a finger, of the mouse's left button and the E key.
        ways = {
            "finger": lambda x, y: self.tap(x, y),
            "mouse": lambda x, y: (self.mouse("mousePressed", x, y), self.mouse("mouseReleased", x, y)),
            "key E": lambda x, y: self.press("KeyE", "e", 69),
        }
        for way, tap in ways.items():
            with self.subTest(way):
                if way != "finger":
                    self.start_level_one()
                self.step()
                self.assertFalse(self.obj(HAND)["activeInHierarchy"], "a hand with no door in sight")
                self.cmd(cmd="place", path="/Player", **AT_ROOM1_DOOR)
                self.step(3)
                self.assertTrue(self.obj(HAND)["activeInHierarchy"], "no hand at the door")
                self.assertFalse(self.cmd(cmd="get", component="RayCast", path=CAMERA,
                                          field="room1Opened")["value"])
                tap(*self.css_centre(HAND))
                self.step(2)
                self.assertTrue(self.cmd(cmd="get", component="RayCast", path=CAMERA,
                                         field="room1Opened")["value"], "the tap did not open the door")

    def test_the_drivers_window_input_switch_lets_go_of_a_held_stick_and_shuts_the_page_out(self):
        jx, jy = self.css_centre(JOYSTICK)
        self.touch("touchStart", (1, jx, jy))
        self.touch("touchMove", (1, jx, jy - 30))
        self.step(10)
        self.assertEqual(self.cmd(cmd="window_input", on=False)["ok"], True)
        self.step(5)
        z0 = self.pose()[0][2]
        self.step(20)
        self.assertAlmostEqual(self.pose()[0][2], z0, delta=0.01, msg="the held stick was not let go")
        self.touch("touchEnd")
        self.touch("touchStart", (1, jx, jy))
        self.touch("touchMove", (1, jx, jy - 30))
        self.step(20)
        self.assertAlmostEqual(self.pose()[0][2], z0, delta=0.01, msg="a touch reached the game while shut out")
        self.touch("touchEnd")
        self.cmd(cmd="window_input", on=True)
        self.touch("touchStart", (1, jx, jy))
        self.touch("touchMove", (1, jx, jy - 30))
        self.step(20)
        self.assertGreater(self.pose()[0][2] - z0, 0.2, "the page's touches did not come back")

    def test_the_mouse_held_by_its_right_button_or_space_turns_the_view_by_its_motion(self):
        lx, ly = self.css_centre(LOOK_FIELD)
        holds = {
            "right button": (lambda: self.mouse("mousePressed", lx, ly, "right"),
                             lambda: self.mouse("mouseReleased", lx + 40, ly, "right")),
            "Space": (lambda: self.key("keyDown", "Space", " ", 32), lambda: self.key("keyUp", "Space", " ", 32)),
        }
        for hold, (press, release) in holds.items():
            with self.subTest(hold):
                self.mouse("mouseMoved", lx, ly)
                self.step()
                yaw0 = self.pose()[1]
                press()
                self.step()
                for n in range(1, 5):
                    self.mouse("mouseMoved", lx + 10 * n, ly)
                    self.step(2)
                release()
                self.step(5)
                yaw1 = self.pose()[1]
                self.assertGreater(yaw1 - yaw0, 5, "moving the mouse to the right did not turn the view right")
                # Let go, the mouse moves the pointer only.
                self.mouse("mouseMoved", lx - 40, ly)
                self.step(5)
                self.assertAlmostEqual(self.pose()[1], yaw1, delta=0.01)

    def test_keys_walk_and_escape_pauses_and_resumes_one_step_a_press(self):
        (_, _, z0), _ = self.pose()
        self.key("keyDown", "KeyW", "w", 87)
        self.step(30)
        self.key("keyUp", "KeyW", "w", 87)
        self.step(10)
        (_, _, z1), _ = self.pose()
        self.assertGreater(z1 - z0, 0.3, "W did not walk forward")
        self.step(10)
        self.assertAlmostEqual(self.pose()[0][2], z1, delta=0.01, msg="the walk went on after W was let go")
        for shown in (True, False, True):
            self.press("Escape", "Escape", 27)
            self.step(2)
            self.assertIs(self.obj("/Canvas/PauseDialog")["activeInHierarchy"], shown)


    def test_escape_closes_the_pause_interstitial_then_the_pause_dialog_one_press_each(self):
        self.cmd(cmd="call", component="PlexoAdmbAdsController", method="NewGlobalInitAds", args=[True])
        self.cmd(cmd="run", seconds=16.0)  # past the interstitial cool-down, the networks' ads loaded

        def seen():
            state = self.cmd(cmd="sdk", sdk="any", action="state")
            ad = state["admob"]["showing"] is not None or state["second"]["showing"] is not None
            return ad, self.obj("/Canvas/PauseDialog")["activeInHierarchy"], self.cmd(cmd="state")["timeScale"]

        # The pause brings its interstitial first.
        self.cmd(cmd="click", path="/Canvas/controlls/PauseButton")
        self.step(30)
        self.assertEqual(seen(), (True, False, 1))
        # (the ad card shown, the pause dialog shown, the time scale) after
        # each press: the first closes only the ad (the pause dialog comes
        # after it and stays), the second resumes play.
        for press, after in enumerate([(False, True, 0), (False, False, 1)], start=1):
            self.press("Escape", "Escape", 27)
            self.step(30)
            self.assertEqual(seen(), after, "after press %d" % press)

MUSIC = "window.morvaAudio && Object.values(morvaAudio.voices).filter(v => v.file.endsWith('/music.wav'))"


class PageSound(PageTest):
    def setUp(self):
        super().setUp()
        # ?driver: the page's world under the driver, as `morva --driver`.
        self.page = self.open_page()

    def cmd(self, **command):
        reply = self.page.driver(command)
        self.assertTrue(reply["ok"], reply)
        return reply

    def wait_until_heard(self):
        """Waits for the music to sound: the browser decodes a clip on its
        own time, the first time it plays."""
        self.page.wait_for("morvaAudio.state() === 'running' && (%s).some(v => v.source)" % MUSIC, 60)

    def music(self):
        """The menu music's voices: [[has a playing source, its gain]]."""
        return self.page.evaluate("(%s).map(v => [!!v.source, v.gain ? v.gain.gain.value : null])" % MUSIC)

    def test_sound_starts_at_the_first_tap_and_nothing_fails_or_is_logged_before_it(self):
        page = self.page
        self.cmd(cmd="step", frames=30)
        self.cmd(cmd="click", path="/Canvas/PrivacyDialog/Box/Agree")  # the driver's tap, not the browser's
        self.cmd(cmd="step", frames=30)
        # The music plays for the game, but the browser has no sound yet.
        self.assertEqual(page.evaluate("[morvaAudio.state(), morvaAudio.sourcesStarted]"), ["none", 0])
        self.assertEqual(self.music(), [[False, None]])
        self.assertEqual([line for line in self.browser.console
                          if line.startswith("exception") or "Audio" in line or "AudioContext" in line], [])
        # The first tap starts the sound: the looping music is heard.
        page.send("Input.dispatchTouchEvent", {"type": "touchStart", "touchPoints": [{"x": 5, "y": 5, "id": 1}]})
        page.send("Input.dispatchTouchEvent", {"type": "touchEnd", "touchPoints": []})
        self.cmd(cmd="step", frames=2)
        self.wait_until_heard()
        self.assertEqual(page.evaluate("morvaAudio.sourcesStarted"), 1)
        [[playing, gain]] = self.music()
        self.assertTrue(playing)
        self.assertAlmostEqual(gain, 0.8, places=3)  # the menu music's own volume

    def test_the_sound_setting_and_a_pause_stop_the_music_and_it_starts_again(self):
        page = self.page
        self.cmd(cmd="step", frames=30)
        self.cmd(cmd="click", path="/Canvas/PrivacyDialog/Box/Agree")
        for kind in ("mousePressed", "mouseReleased"):  # a click starts the sound too
            page.send("Input.dispatchMouseEvent", {"type": kind, "x": 5, "y": 5, "button": "left",
                                                   "clickCount": 1})
        self.cmd(cmd="step", frames=2)
        self.wait_until_heard()
        # (what stops it, what the music's voices are then, what starts it again)
        cases = [
            (dict(component="MainMenu", method="Soundoff"), [],
             dict(component="MainMenu", method="SoundOn")),
            (dict(component="AudioSource", path="/MenuMusic", method="Pause"), [[False, 0.8]],
             dict(component="AudioSource", path="/MenuMusic", method="UnPause")),
        ]
        for stop, stopped, again in cases:
            with self.subTest(stop["method"]):
                started = page.evaluate("morvaAudio.sourcesStarted")
                self.cmd(cmd="call", **stop)
                self.cmd(cmd="step", frames=2)
                self.assertEqual([[p, round(g, 3)] for p, g in self.music()], stopped)
                self.cmd(cmd="call", **again)
                self.cmd(cmd="step", frames=2)
                self.assertEqual([playing for playing, _ in self.music()], [True])
                self.assertEqual(page.evaluate("morvaAudio.sourcesStarted"), started + 1)

if __name__ == "__main__":
    unittest.main()
