"""The inspector (F9) and the frame graph (F3) in a real window under Xvfb,
shown through the driver's `panels` (what the keys toggle), against a
loopback `morva-switchboard` whose toggle file is missing: the inspector's
rows carry the colours of their states (answered links green, the failed
toggle red), the frame graph's bars (every frame drawn, so each has its
draw step) stand in the bottom-right corner, and
the screenshots hold what is shown (inspector.png, frame_graph.png,
inspector_frame_graph.png in the build's screenshots folder). Hiding both
gives back the plain game.

Run from this folder: python3 -m unittest -v test_window_inspect
"""

import os
import shutil
import tempfile
import unittest

from morva_driver import offline_deployment
from test_remote_chain import links
from test_switchboard import Server, copy_sample, retarget
from test_window import SCREEN, WindowGame, distance, screenshot_dir

GOOD = (89, 217, 115)  # the inspector's colour of an answered link, in 8-bit RGB
BAD = (255, 89, 82)    # of a failed one
DRAW = (242, 89, 89)   # the frame graph's colour of the window's drawing
WHITE = (255, 255, 255)


def count_near(picture, colour, x0, y0, x1, y1, step=2, within=30):
    n = 0
    for y in range(y0, y1, step):
        for x in range(x0, x1, step):
            if distance(picture.at(x, y)[:3], colour) <= within:
                n += 1
    return n


@unittest.skipIf(shutil.which("xvfb-run") is None, "xvfb-run is not installed (Debian package xvfb)")
class Panels(unittest.TestCase):
    def setUp(self):
        board = copy_sample(self)
        server = Server(board, "--status", "/elements.txt=404")
        self.addCleanup(server.stop)
        retarget(board, server.port)
        folder = tempfile.mkdtemp(prefix="morva-inspect-window-")
        self.addCleanup(shutil.rmtree, folder, True)
        config = offline_deployment(os.path.join(folder, "deployment.json"), **links(server.port))
        self.shots = screenshot_dir()
        os.makedirs(self.shots, exist_ok=True)
        # Every stepped frame is drawn, so every bar of the graph has its draw step.
        self.game = WindowGame(self.shots, args=["--config", config, "--draw-every-frame"])
        self.addCleanup(self.game.close)
        self.game.step()
        for _ in range(80):  # until the ads have started, each slice after the transfers ended
            self.game.settle(timeout=30)
            self.game.run(0.25)
            if any(e["sdk"] == "admob" and e["event"] == "initialize" for e in self.game.events()[0]):
                break

    def panels(self, **shown):
        return self.game.ok(dict({"cmd": "panels"}, **shown))

    def test_the_inspector_colours_its_rows_and_the_frame_graph_draws_its_bars(self):
        w, h = SCREEN
        _, plain = self.game.shot("inspector_hidden")
        self.assertEqual(self.panels(inspector=True)["inspector"], True)
        self.game.step()
        _, inspector = self.game.shot("inspector")
        left = (0, h // 3, w // 2, h)  # the panel's first column, from the top
        self.assertGreater(count_near(inspector, GOOD, *left), 10, "no answered link drawn green")
        self.assertGreater(count_near(inspector, BAD, *left), 10, "the failed toggle is not drawn red")

        self.assertEqual(self.panels(inspector=False, frameGraph=True),
                         {"ok": True, "inspector": False, "frameGraph": True})
        self.game.step(120)
        _, graph = self.game.shot("frame_graph")
        corner = (w // 2, 0, w, h // 3)
        # The bars stand on the graph's floor, below the 16.7 ms line: one
        # column of drawing for each of the frames since the graph was shown.
        bars = [x for x in range(w // 2, w) if any(distance(graph.at(x, y)[:3], DRAW) <= 30 for y in range(28, 40))]
        self.assertGreater(len(bars), 60, "the frames' bars are not drawn")
        self.assertGreater(count_near(graph, WHITE, *corner, step=1, within=20), 50, "no 16.7 and 33 ms lines")
        self.assertLess(count_near(graph, GOOD, *left), count_near(inspector, GOOD, *left),
                        "the inspector is hidden again")

        self.panels(inspector=True)
        self.game.step()
        _, both = self.game.shot("inspector_frame_graph")
        self.assertGreater(count_near(both, BAD, *left), 10)
        self.assertGreater(count_near(both, WHITE, *corner, step=1, within=20), 50)

        self.panels(inspector=False, frameGraph=False)
        self.game.step()
        _, hidden = self.game.shot("panels_hidden")
        self.assertEqual(count_near(hidden, BAD, *left), count_near(plain, BAD, *left))


if __name__ == "__main__":
    unittest.main()
