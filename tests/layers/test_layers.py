"""The include check against the layer table of docs/ARCHITECTURE.md: the
tree as it is passes, and planted faults (an arrow up, an arrow across, a
loop between two folders, a low-layer test that includes the application,
a game layer that includes a simulated SDK) are each found, naming the file
and the line.

Run from this folder: python3 -m unittest -v test_layers
"""

import os
import shutil
import tempfile
import unittest

import check_layers

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))


class TheTree(unittest.TestCase):
    def test_every_include_of_the_tree_follows_the_table(self):
        problems = check_layers.check(ROOT)
        self.assertEqual(problems, [], "\n".join(problems))


class PlantedFaults(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="morva-layers-")
        self.addCleanup(shutil.rmtree, self.root, ignore_errors=True)
        os.makedirs(os.path.join(self.root, "docs"))
        shutil.copy(os.path.join(ROOT, "docs", "ARCHITECTURE.md"), os.path.join(self.root, "docs"))
        # A small clean tree: each file includes only what its layer may.
        self.write("platform/core/engine.h", "#pragma once\n")
        self.write("platform/ui/button.h", '#include "platform/core/engine.h"\n')
        self.write("platform/prefs/pref_store.h", '#include "platform/core/engine.h"\n')
        self.write("game/flow/game_manager.h", '#include "platform/ui/button.h"\n')
        self.write("game/world/ray_cast.h", '#include "game/flow/game_manager.h"\n')
        self.write("app/game_app.h", '#include "game/world/ray_cast.h"\n')
        self.write("tests/game/flow/flow_test.cpp", '#include "game/world/ray_cast.h"\n')

    def write(self, rel, text):
        path = os.path.join(self.root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "a", encoding="utf-8") as f:
            f.write(text)

    def test_the_small_tree_is_clean(self):
        self.assertEqual(check_layers.check(self.root), [])

    def test_each_planted_fault_is_found_with_its_file_and_line(self):
        cases = [
            # (file, line to add, what the report says)
            ("platform/core/engine.h", '#include "app/game_app.h"\n', "the layer table forbids"),
            ("game/flow/game_manager.h", '#include "app/game_app.h"\n', "the layer table forbids"),
            ("platform/ui/button.h", '#include "game/flow/game_manager.h"\n', "the layer table forbids"),
            ("game/flow/game_manager.h", '#include "game/world/ray_cast.h"\n', "the layer table forbids"),
            ("platform/sdk/admob.h", '#include "platform/render/draw_list.h"\n', "the layer table forbids"),
            ("platform/prefs/pref_store.h", '#include "platform/ui/button.h"\n', None),
            ("tests/game/flow/flow_test.cpp", '#include "app/game_app.h"\n', "includes the application"),
            # The simulators: the application and every test may use them, no game layer.
            ("ads/ads_controller.h", '#include "platform/sdk/sim/admob_sim.h"\n', "which only app and tests"),
            ("remote/policer.h", '#include "platform/sdk/sim/admob_sim.h"\n', "which only app and tests"),
            ("engagement/rating.h", '#include "platform/sdk/sim/admob_sim.h"\n', "which only app and tests"),
            ("game/flow/game_manager.h", '#include "platform/sdk/sim/admob_sim.h"\n', "which only app and tests"),
            ("game/world/ray_cast.h", '#include "platform/sdk/sim/admob_sim.h"\n', "which only app and tests"),
            ("platform/sdk/admob.h", '#include "platform/sdk/sim/admob_sim.h"\n', "which only app and tests"),
            ("app/game_app.h", '#include "platform/sdk/sim/admob_sim.h"\n', None),
            ("tests/ads/ads_test.cpp", '#include "platform/sdk/sim/admob_sim.h"\n', None),
        ]
        for rel, line, said in cases:
            with self.subTest(file=rel, include=line.strip()):
                self.setUp()
                self.write("platform/render/draw_list.h", '#include "platform/core/engine.h"\n')
                self.write("platform/sdk/sim/admob_sim.h", '#include "platform/core/engine.h"\n')
                self.write(rel, line)
                problems = check_layers.check(self.root)
                if said is None:
                    self.assertEqual(problems, [], "an arrow the table allows")
                    continue
                self.assertTrue(problems, "not found")
                self.assertTrue(any(p.startswith(rel + ":") and said in p for p in problems), problems)

    def test_a_loop_between_two_folders_of_one_layer_is_found(self):
        self.write("platform/prefs/pref_store.h", '#include "platform/ui/button.h"\n')
        self.write("platform/ui/button.h", '#include "platform/prefs/pref_store.h"\n')
        problems = check_layers.check(self.root)
        self.assertTrue(any("closing a loop between folders" in p for p in problems), problems)

    def test_a_table_row_that_allows_an_arrow_up_is_itself_an_error(self):
        path = os.path.join(self.root, "docs", "ARCHITECTURE.md")
        with open(path, encoding="utf-8") as f:
            text = f.read()
        with open(path, "w", encoding="utf-8") as f:
            f.write(text.replace("| core | `platform/core` | — |", "| core | `platform/core` | app |"))
        problems = check_layers.check(self.root)
        self.assertTrue(any("which is not below it" in p for p in problems), problems)

    def test_a_row_that_names_a_layer_linked_only_by_others_is_itself_an_error(self):
        path = os.path.join(self.root, "docs", "ARCHITECTURE.md")
        with open(path, encoding="utf-8") as f:
            text = f.read()
        row = "| ads | `ads` | core, reflect, services, sdk"
        self.assertIn(row, text)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text.replace(row, row + ", sim"))
        problems = check_layers.check(self.root)
        self.assertTrue(any("layer ads may include sim, which only app and tests may use" in p
                            for p in problems), problems)


if __name__ == "__main__":
    unittest.main()
