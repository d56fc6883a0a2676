"""The page's picture in headless Chromium (software WebGL 2) with a phone's
screen: what the canvas shows, read back from the browser's own screenshot
(Page.captureScreenshot) pixel by pixel.

Needs `make web` (build-web/) and Chromium (`scripts/install-deps web`).
Run from this folder: python3 -m unittest -v test_render
"""

import base64
import struct
import unittest
import zlib

from browser import PHONE, PageTest


# The main menu's title and buttons: each one shown must be drawn.
MENU_ITEMS = ["/Canvas/Title", "/Canvas/Play", "/Canvas/Options", "/Canvas/RateUs", "/Canvas/MoreApps",
              "/Canvas/Exit", "/Canvas/RewardVideo"]


class Picture:
    """An 8-bit RGB or RGBA PNG, decoded: rows top-down of (r, g, b)."""

    def __init__(self, png):
        assert png[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
        pos, data = 8, b""
        while pos < len(png):
            length, kind = struct.unpack(">I4s", png[pos:pos + 8])
            body = png[pos + 8:pos + 8 + length]
            if kind == b"IHDR":
                self.width, self.height, depth, colour = struct.unpack(">IIBB", body[:10])
                assert depth == 8 and colour in (2, 6), "PNG of depth %d, colour type %d" % (depth, colour)
                channels = 3 if colour == 2 else 4
            elif kind == b"IDAT":
                data += body
            pos += 12 + length
        raw, stride = zlib.decompress(data), self.width * channels
        self.rows, previous = [], bytearray(stride)
        for y in range(self.height):
            kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
            for i in range(stride):
                a = line[i - channels] if i >= channels else 0
                b, c = previous[i], previous[i - channels] if i >= channels else 0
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
            self.rows.append([tuple(line[x:x + 3]) for x in range(0, stride, channels)])
            previous = line

    def area(self, left, bottom, width, height, step=4):
        """The pixels of a rectangle in the game's screen pixels (origin
        bottom-left), clipped to the picture, every `step`th each way."""
        x0, x1 = max(0, int(left)), min(self.width, int(left + width))
        y0, y1 = max(0, int(self.height - bottom - height)), min(self.height, int(self.height - bottom))
        return [self.rows[y][x] for y in range(y0, y1, step) for x in range(x0, x1, step)]


def brightness(pixel):
    return max(pixel)


class Render(PageTest):
    def open(self, query):
        return self.open_page(query)

    def picture(self, page):
        return Picture(base64.b64decode(page.send("Page.captureScreenshot", {"format": "png"})["data"]))

    def rect(self, page, path):
        return page.driver({"cmd": "object", "path": path})["screenRect"]

    def test_the_main_menu_is_drawn_at_the_screens_own_pixels_over_its_background(self):
        page = self.open("?driver")
        page.driver({"cmd": "prefs_set", "key": "PrivacyCheck", "int": 1})
        state = page.driver({"cmd": "step", "frames": 30}) and page.driver({"cmd": "state"})
        self.assertEqual(state["scene"], "MainMenu")
        self.assertGreater(state["window"]["framesDrawn"], 0)
        # The canvas is the page's size in device pixels, and so is the game's screen.
        screen = [round(PHONE["width"] * PHONE["deviceScaleFactor"]),
                  round(PHONE["height"] * PHONE["deviceScaleFactor"])]
        self.assertEqual(page.evaluate("[canvas.width, canvas.height]"), screen)
        self.assertEqual(self.rect(page, "/Canvas/Background"), [0, 0] + screen)
        picture = self.picture(page)
        self.assertEqual([picture.width, picture.height], screen)

        # Where only the background lies, the picture is the background's
        # dark colour (its picture darkens it, never lightens it).
        colour = page.driver({"cmd": "get", "component": "Image", "path": "/Canvas/Background",
                              "field": "color"})["value"]
        shown = [path for path in ["/Canvas/" + name for name in
                                   page.driver({"cmd": "object", "path": "/Canvas"})["children"]]
                 if path != "/Canvas/Background"
                 and page.driver({"cmd": "object", "path": path})["activeInHierarchy"]]
        self.assertIn("/Canvas/Play", shown)
        covered = [False] * screen[1]
        for path in shown:
            x, y, w, h = self.rect(page, path)
            if path in MENU_ITEMS:
                self.assertGreater(max(map(brightness, picture.area(x, y, w, h))), 40, path + " is not drawn")
            for row in range(max(0, int(y)), min(screen[1], int(y + h) + 1)):
                covered[row] = True
        gaps = [row for row in range(screen[1]) if not covered[row]]
        self.assertGreater(len(gaps), 50, "the menu leaves no band of background")
        limit = [255 * c + 2 for c in colour[:3]]
        for row in gaps[::7]:
            for pixel in picture.rows[screen[1] - 1 - row][::11]:
                self.assertTrue(all(p <= m for p, m in zip(pixel, limit)),
                                "%s at row %d is not the background's colour %s" % (pixel, row, colour))

    def test_level_one_is_drawn_at_the_lowest_and_the_highest_quality(self):
        for quality in (0, 5):
            with self.subTest(quality=quality):
                page = self.open("?driver")
                for key, value in dict(PrivacyCheck=1, Sound=1, LevelNo=1, qualitylvl=quality).items():
                    page.driver({"cmd": "prefs_set", "key": key, "int": value})
                page.driver({"cmd": "step"})
                page.driver({"cmd": "load", "scene": "GamePlay"})
                page.driver({"cmd": "step", "frames": 2})
                page.driver({"cmd": "click", "path": "/Canvas/Objective/OK"})
                state = page.driver({"cmd": "run", "seconds": 3}) and page.driver({"cmd": "state"})
                self.assertEqual((state["scene"], state["quality"]), ("GamePlay", quality))
                picture = self.picture(page)
                # The 3D view fills the screen: lit walls and floor, not a black frame.
                middle = picture.area(0, picture.height * 0.3, picture.width, picture.height * 0.4, step=9)
                lit = [p for p in middle if brightness(p) > 40]
                self.assertGreater(len(lit), len(middle) // 3, "the 3D view is dark")
                self.assertGreater(len(set(lit)), 50, "the 3D view is one flat colour")
                page.send("Page.close")

    def test_the_page_plays_on_its_own_held_sideways_and_waits_while_the_phone_is_upright(self):
        page = self.open("")
        drawn = "Module.ccall('morva_frames_drawn', 'number', [], [])"
        note = "getComputedStyle(document.getElementById('turn')).display"
        frames = "new Promise(r => { let n = 12; const f = () => --n ? requestAnimationFrame(f) : r(%s); " \
                 "requestAnimationFrame(f); })" % drawn
        # Upright (the page opens that way): the note, and nothing is drawn.
        self.assertEqual(page.evaluate(note), "flex")
        self.assertEqual(page.evaluate(frames), 0)
        # Turned sideways: the game plays at the new size, the title at the top.
        page.send("Emulation.setDeviceMetricsOverride", dict(PHONE, width=PHONE["height"], height=PHONE["width"]))
        landscape = [round(PHONE["height"] * PHONE["deviceScaleFactor"]),
                     round(PHONE["width"] * PHONE["deviceScaleFactor"])]
        page.wait_for("canvas.width == %d && canvas.height == %d" % tuple(landscape), 60)
        self.assertEqual(page.evaluate(note), "none")
        first = page.wait_for(drawn, 60)
        page.wait_for("%s > %d" % (drawn, first), 60)
        picture = self.picture(page)
        self.assertEqual([picture.width, picture.height], landscape)
        top = picture.area(0, picture.height * 0.85, picture.width, picture.height * 0.15)
        self.assertGreater(max(map(brightness, top)), 40)
        self.assertLess(min(map(brightness, top)), 10)
        # Upright again: the game waits where it was.
        page.send("Emulation.setDeviceMetricsOverride", PHONE)
        page.wait_for("%s == 'flex'" % note, 60)
        stopped = page.evaluate(drawn)
        self.assertEqual(page.evaluate(frames), stopped)

if __name__ == "__main__":
    unittest.main()
