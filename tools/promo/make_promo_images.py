#!/usr/bin/env python3
"""Makes the sample more-games catalogue and its promotion images.

    tools/promo/make_promo_images.py              writes them into assets/remote/
    tools/promo/make_promo_images.py --out DIR    writes them into DIR instead
    tools/promo/make_promo_images.py --check      exit 1 if assets/remote differs

What it writes (paths under the output folder):
    more-games-activator.txt   the activator switch: exactly "true", no line break
    more-games.json        the catalogue: five games, the last one withdrawn
    more-games/NAME.png    title cards drawn here and encoded as PNG (zlib)
    more-games/NAME.jpg    title cards encoded as JPEG by `cjpeg`
                           (Debian: libjpeg-turbo-progs)

Each card is 512 x 512: a vertical gradient with a vignette, a motif of
simple shapes, and the game's title in large letters drawn from line
segments (a stroke font of our own, below). Everything is computed with
Python's own floats and written byte for byte the same on every run, so
--check can compare the files.
"""

import argparse
import json
import math
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
REMOTE = os.path.join(ROOT, "assets", "remote")

SIZE = 512
IMAGE_FOLDER = "more-games"
CATALOGUE = "more-games.json"
ACTIVATOR = "more-games-activator.txt"
# Where the sample switchboard (`morva-switchboard serve assets/remote`)
# answers; tests serve a copy elsewhere and rewrite the links.
BASE = "http://127.0.0.1:8765"
STORE = "https://play.google.com/store/apps/details?id="
JPEG_QUALITY = 88

# One row per game: file stem, title lines, format, promoted?, colours
# (gradient top, gradient bottom, title), motif.
GAMES = [
    ("mist_ward", ["MIST", "WARD"], "png", True,
     ((0.36, 0.50, 0.52), (0.05, 0.09, 0.11), (0.90, 0.96, 0.94)), "moon"),
    ("night_shift", ["NIGHT", "SHIFT"], "jpg", True,
     ((0.16, 0.12, 0.38), (0.02, 0.02, 0.08), (1.00, 0.86, 0.42)), "building"),
    ("lantern_hall", ["LANTERN", "HALL"], "png", True,
     ((0.46, 0.22, 0.08), (0.08, 0.03, 0.02), (1.00, 0.80, 0.50)), "lantern"),
    ("echo_clinic", ["ECHO", "CLINIC"], "jpg", True,
     ((0.10, 0.34, 0.22), (0.01, 0.06, 0.04), (0.78, 1.00, 0.84)), "rings"),
    ("cold_wing", ["COLD", "WING"], "png", False,
     ((0.56, 0.72, 0.86), (0.08, 0.14, 0.24), (0.96, 0.99, 1.00)), "snow"),
]

# The stroke font: each letter is polylines on a grid 4 wide and 6 high
# (y downwards).
_O = [(1, 0), (3, 0), (4, 1), (4, 5), (3, 6), (1, 6), (0, 5), (0, 1), (1, 0)]
_P = [(0, 6), (0, 0), (3, 0), (4, 1), (4, 2), (3, 3), (0, 3)]
FONT = {
    "A": [[(0, 6), (0, 2), (2, 0), (4, 2), (4, 6)], [(0, 3.6), (4, 3.6)]],
    "B": [[(0, 3), (0, 0), (3, 0), (4, 1), (4, 2), (3, 3), (0, 3), (0, 6), (3, 6), (4, 5), (4, 4), (3, 3)]],
    "C": [[(4, 1), (3, 0), (1, 0), (0, 1), (0, 5), (1, 6), (3, 6), (4, 5)]],
    "D": [[(0, 0), (0, 6), (2.5, 6), (4, 4.5), (4, 1.5), (2.5, 0), (0, 0)]],
    "E": [[(4, 0), (0, 0), (0, 6), (4, 6)], [(0, 3), (3, 3)]],
    "F": [[(4, 0), (0, 0), (0, 6)], [(0, 3), (3, 3)]],
    "G": [[(4, 1), (3, 0), (1, 0), (0, 1), (0, 5), (1, 6), (3, 6), (4, 5), (4, 3.5), (2.4, 3.5)]],
    "H": [[(0, 0), (0, 6)], [(4, 0), (4, 6)], [(0, 3), (4, 3)]],
    "I": [[(1, 0), (3, 0)], [(2, 0), (2, 6)], [(1, 6), (3, 6)]],
    "J": [[(4, 0), (4, 5), (3, 6), (1, 6), (0, 5)]],
    "K": [[(0, 0), (0, 6)], [(4, 0), (0, 3.6)], [(1.4, 2.4), (4, 6)]],
    "L": [[(0, 0), (0, 6), (4, 6)]],
    "M": [[(0, 6), (0, 0), (2, 3), (4, 0), (4, 6)]],
    "N": [[(0, 6), (0, 0), (4, 6), (4, 0)]],
    "O": [_O],
    "P": [_P],
    "Q": [_O, [(2.5, 4.5), (4, 6)]],
    "R": [_P, [(2, 3), (4, 6)]],
    "S": [[(4, 1), (3, 0), (1, 0), (0, 1), (0, 2), (1, 3), (3, 3), (4, 4), (4, 5), (3, 6), (1, 6), (0, 5)]],
    "T": [[(0, 0), (4, 0)], [(2, 0), (2, 6)]],
    "U": [[(0, 0), (0, 5), (1, 6), (3, 6), (4, 5), (4, 0)]],
    "V": [[(0, 0), (2, 6), (4, 0)]],
    "W": [[(0, 0), (1, 6), (2, 3), (3, 6), (4, 0)]],
    "X": [[(0, 0), (4, 6)], [(4, 0), (0, 6)]],
    "Y": [[(0, 0), (2, 3), (4, 0)], [(2, 3), (2, 6)]],
    "Z": [[(0, 0), (4, 0), (0, 6), (4, 6)]],
    " ": [],
}
ADVANCE = 5.6  # letter width 4 plus the gap, in grid units


class Canvas:
    """An RGB picture of floats in 0..1, row by row."""

    def __init__(self, size):
        self.size = size
        self.px = [0.0] * (size * size * 3)

    def blend(self, x, y, colour, alpha):
        if alpha <= 0 or not (0 <= x < self.size and 0 <= y < self.size):
            return
        i = (y * self.size + x) * 3
        a = min(alpha, 1.0)
        for c in range(3):
            self.px[i + c] += (colour[c] - self.px[i + c]) * a

    def gradient(self, top, bottom, vignette):
        n = self.size
        half = n / 2.0
        for y in range(n):
            t = y / (n - 1)
            row = [top[c] + (bottom[c] - top[c]) * t for c in range(3)]
            for x in range(n):
                dx, dy = (x + 0.5 - half) / half, (y + 0.5 - half) / half
                k = 1.0 - vignette * (dx * dx + dy * dy) / 2.0
                i = (y * n + x) * 3
                for c in range(3):
                    self.px[i + c] = row[c] * k

    def disc(self, cx, cy, r, colour, alpha=1.0):
        for y in range(max(0, int(cy - r - 1)), min(self.size, int(cy + r + 2))):
            for x in range(max(0, int(cx - r - 1)), min(self.size, int(cx + r + 2))):
                d = math.hypot(x + 0.5 - cx, y + 0.5 - cy)
                self.blend(x, y, colour, alpha * clamp(r - d + 0.5))

    def ring(self, cx, cy, r, width, colour, alpha=1.0):
        outer = r + width / 2.0
        for y in range(max(0, int(cy - outer - 1)), min(self.size, int(cy + outer + 2))):
            for x in range(max(0, int(cx - outer - 1)), min(self.size, int(cx + outer + 2))):
                d = abs(math.hypot(x + 0.5 - cx, y + 0.5 - cy) - r)
                self.blend(x, y, colour, alpha * clamp(width / 2.0 - d + 0.5))

    def rect(self, x0, y0, x1, y1, colour, alpha=1.0):
        for y in range(max(0, int(y0)), min(self.size, int(math.ceil(y1)))):
            for x in range(max(0, int(x0)), min(self.size, int(math.ceil(x1)))):
                self.blend(x, y, colour, alpha)

    def strokes(self, segments, width, colour, alpha=1.0):
        """Line segments of `width` pixels, overlaps painted once."""
        cover = {}
        for (ax, ay), (bx, by) in segments:
            pad = width / 2.0 + 1
            for y in range(max(0, int(min(ay, by) - pad)), min(self.size, int(max(ay, by) + pad) + 1)):
                for x in range(max(0, int(min(ax, bx) - pad)), min(self.size, int(max(ax, bx) + pad) + 1)):
                    a = clamp(width / 2.0 - segment_distance(x + 0.5, y + 0.5, ax, ay, bx, by) + 0.5)
                    if a > cover.get((x, y), 0.0):
                        cover[(x, y)] = a
        for (x, y) in sorted(cover):
            self.blend(x, y, colour, alpha * cover[(x, y)])

    def rgb_bytes(self):
        return bytes(int(clamp(v) * 255 + 0.5) for v in self.px)


def clamp(v, lo=0.0, hi=1.0):
    return lo if v < lo else hi if v > hi else v


def segment_distance(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    length2 = dx * dx + dy * dy
    t = 0.0 if length2 == 0 else clamp(((px - ax) * dx + (py - ay) * dy) / length2)
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy))


def text_segments(line, left, top, scale):
    out = []
    for k, ch in enumerate(line):
        ox = left + k * ADVANCE * scale
        for poly in FONT[ch]:
            for (x0, y0), (x1, y1) in zip(poly, poly[1:]):
                out.append(((ox + x0 * scale, top + y0 * scale), (ox + x1 * scale, top + y1 * scale)))
    return out


def text_width(line, scale):
    return (len(line) * ADVANCE - (ADVANCE - 4)) * scale


LINE_PITCH = 7.6  # from one title line's top to the next, in grid units


def draw_title(canvas, lines, colour, top, bottom, max_width):
    """The title centred between `top` and `bottom`, as large as fits."""
    block = (len(lines) - 1) * LINE_PITCH + 6
    scale = min((bottom - top) / block, min(max_width / text_width(line, 1.0) for line in lines))
    top += ((bottom - top) - block * scale) / 2.0
    width = 1.15 * scale
    y = top
    for line in lines:
        left = (canvas.size - text_width(line, scale)) / 2.0
        segs = text_segments(line, left, y, scale)
        shadow = [((ax + 5, ay + 6), (bx + 5, by + 6)) for (ax, ay), (bx, by) in segs]
        canvas.strokes(shadow, width, (0, 0, 0), 0.55)
        canvas.strokes(segs, width, colour)
        y += LINE_PITCH * scale


def draw_motif(canvas, motif, title):
    n = canvas.size
    if motif == "moon":
        canvas.disc(360, 120, 62, (0.93, 0.95, 0.88))
        canvas.disc(385, 104, 56, (0.30, 0.43, 0.46), 0.92)
        for k in range(6):
            y = 150 + k * 24
            canvas.rect(0, y, n, y + 12, (0.80, 0.88, 0.88), 0.10 + 0.03 * k)
    elif motif == "building":
        canvas.disc(110, 90, 34, (0.95, 0.92, 0.80))
        canvas.rect(96, 136, 416, 250, (0.04, 0.03, 0.10))
        canvas.rect(216, 96, 296, 136, (0.04, 0.03, 0.10))
        canvas.rect(248, 64, 264, 96, (0.70, 0.10, 0.10))
        canvas.rect(236, 76, 276, 84, (0.70, 0.10, 0.10))
        for row in range(3):
            for col in range(8):
                lit = (row * 8 + col) * 7 % 5 < 2
                x, y = 112 + col * 38, 150 + row * 32
                canvas.rect(x, y, x + 22, y + 20, title if lit else (0.12, 0.10, 0.22), 0.9 if lit else 1.0)
    elif motif == "lantern":
        for k in range(10, 0, -1):
            canvas.disc(256, 150, 14 * k, (1.0, 0.70, 0.30), 0.06)
        canvas.rect(226, 110, 286, 200, (0.20, 0.08, 0.02))
        canvas.rect(234, 118, 278, 192, (1.0, 0.85, 0.45))
        canvas.rect(220, 100, 292, 112, (0.12, 0.05, 0.02))
        canvas.rect(220, 198, 292, 210, (0.12, 0.05, 0.02))
        canvas.ring(256, 88, 14, 5, (0.12, 0.05, 0.02))
    elif motif == "rings":
        for k in range(1, 8):
            canvas.ring(256, 160, 18 * k, 6, title, 0.9 - 0.11 * k)
        canvas.rect(244, 130, 268, 190, (0.90, 0.20, 0.20))
        canvas.rect(226, 148, 286, 172, (0.90, 0.20, 0.20))
    elif motif == "snow":
        segs = []
        for k in range(6):
            a = math.pi * k / 3.0
            ex, ey = 256 + 110 * math.cos(a), 160 + 110 * math.sin(a)
            segs.append(((256, 160), (ex, ey)))
            for f in (0.45, 0.75):
                mx, my = 256 + 110 * f * math.cos(a), 160 + 110 * f * math.sin(a)
                for side in (-1, 1):
                    b = a + side * math.pi / 4.0
                    segs.append(((mx, my), (mx + 30 * math.cos(b), my + 30 * math.sin(b))))
        canvas.strokes(segs, 9, (0.96, 0.99, 1.0), 0.9)
    else:
        raise ValueError("unknown motif " + motif)


def render(game):
    stem, lines, _fmt, _promoted, (top, bottom, title), motif = game
    canvas = Canvas(SIZE)
    canvas.gradient(top, bottom, 0.55)
    draw_motif(canvas, motif, title)
    draw_title(canvas, lines, title, 262, 440, 440)
    canvas.strokes(text_segments("PLAY NOW", (SIZE - text_width("PLAY NOW", 3.2)) / 2.0, 458, 3.2),
                   3.2, title, 0.85)
    for inset, width in ((14, 3), (22, 1.5)):
        e = SIZE - inset
        canvas.strokes([((inset, inset), (e, inset)), ((e, inset), (e, e)), ((e, e), (inset, e)),
                        ((inset, e), (inset, inset))], width, title, 0.7)
    return canvas


def png_bytes(canvas):
    n = canvas.size
    raw = canvas.rgb_bytes()
    rows = b"".join(b"\x00" + raw[y * n * 3:(y + 1) * n * 3] for y in range(n))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", n, n, 8, 2, 0, 0, 0)  # 8-bit RGB, no interlace
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9)) +
            chunk(b"IEND", b""))


def jpeg_bytes(canvas, scratch):
    cjpeg = shutil.which("cjpeg")
    if not cjpeg:
        raise SystemExit("make_promo_images: cjpeg is missing (Debian: libjpeg-turbo-progs; scripts/install-deps)")
    ppm = os.path.join(scratch, "card.ppm")
    with open(ppm, "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (canvas.size, canvas.size) + canvas.rgb_bytes())
    return subprocess.run([cjpeg, "-quality", str(JPEG_QUALITY), "-optimize", ppm],
                          check=True, capture_output=True).stdout


def catalogue(base):
    records = []
    for stem, _lines, fmt, promoted, _colours, _motif in GAMES:
        package = "com.example." + stem.replace("_", "")
        records.append({
            "gameIdentifier": package,
            "gameState": promoted,
            "textureFullName": "/more_games_" + stem + ".png",  # the cache holds PNG whatever the source
            "advertisingImageLink": "%s/%s/%s.%s" % (base, IMAGE_FOLDER, stem, fmt),
            "destinationLink": STORE + package,
        })
    return json.dumps({"allData": records}, indent=2) + "\n"


def outputs(base):
    """{relative path: bytes} of everything the tool writes."""
    out = {ACTIVATOR: b"true", CATALOGUE: catalogue(base).encode("utf-8")}
    with tempfile.TemporaryDirectory(prefix="morva-promo-") as scratch:
        for game in GAMES:
            stem, fmt = game[0], game[2]
            canvas = render(game)
            out["%s/%s.%s" % (IMAGE_FOLDER, stem, fmt)] = png_bytes(canvas) if fmt == "png" else jpeg_bytes(
                canvas, scratch)
    return out


def main(argv):
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--out", default=REMOTE, help="the folder to write into (default assets/remote)")
    p.add_argument("--base", default=BASE, help="the links' scheme, host and port (default %(default)s)")
    p.add_argument("--check", action="store_true", help="compare with the folder instead of writing")
    args = p.parse_args(argv)
    differ = []
    for rel, data in sorted(outputs(args.base).items()):
        path = os.path.join(args.out, rel)
        if args.check:
            try:
                with open(path, "rb") as f:
                    same = f.read() == data
            except OSError:
                same = False
            if not same:
                differ.append(rel)
            continue
        os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
    for rel in differ:
        print("make_promo_images: %s differs from what the tool writes" % rel, file=sys.stderr)
    return 1 if differ else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
