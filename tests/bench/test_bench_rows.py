"""scripts/bench's table rows from a benchmark run's JSON: a row whose frames
are only what its label says while a counter holds (the walking-and-pursued
GamePlay frame and the share of its frames with Morva in pursuit) is marked
MISS, with a note, when the counter is low or missing, whatever its time.

Run from this folder: python3 -m unittest -v test_bench_rows
"""

import os
import sys
import types
import unittest

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))


def load_bench():
    """scripts/bench as a module (it has no .py name to import it by)."""
    path = os.path.join(ROOT, "scripts", "bench")
    module = types.ModuleType("morva_bench_script")
    module.__file__ = path
    sys.modules[module.__name__] = module
    with open(path, encoding="utf-8") as f:
        exec(compile(f.read(), path, "exec"), module.__dict__)
    return module


BENCH = load_bench()


def walking_row(counters, real_time_ns=13000.0):
    """The walking-and-pursued row built from a run whose median entry has
    `counters` and takes `real_time_ns` per frame."""
    entry = dict(name="BM_GamePlayFrameWalkingPursued_median", run_name="BM_GamePlayFrameWalkingPursued",
                 run_type="aggregate", aggregate_name="median", real_time=real_time_ns, time_unit="ns",
                 **counters)
    rows = BENCH.build_rows(dict(benchmarks=[entry]), None, {})
    return next(r for r in rows if r["key"] == "gameplay_walk_pursued")


class WalkingPursuedRow(unittest.TestCase):
    def test_status_follows_the_pursuing_share(self):
        cases = [
            # counters, frame time (ns), status, whether a note says why
            ("she pursues in every frame", dict(pursuing_fraction=1.0), 13000.0, True, False),
            ("at the threshold", dict(pursuing_fraction=0.95), 13000.0, True, False),
            ("in a fifth of them", dict(pursuing_fraction=0.21), 13000.0, False, True),
            ("no such counter", dict(pursuing=1.0), 13000.0, False, True),
            ("every frame but over the target", dict(pursuing_fraction=1.0), 31000.0, False, False),
        ]
        for name, counters, ns, met, noted in cases:
            with self.subTest(name):
                row = walking_row(counters, ns)
                self.assertAlmostEqual(row["ours"], ns / 1000)
                self.assertEqual(row["met"], met)
                self.assertEqual(bool(row["note"]), noted, row["note"])
                if noted:
                    self.assertIn("pursuing_fraction", row["note"])

    def test_a_run_without_the_benchmark_shows_no_figure_and_no_note(self):
        rows = BENCH.build_rows(dict(benchmarks=[]), None, {})
        row = next(r for r in rows if r["key"] == "gameplay_walk_pursued")
        self.assertIsNone(row["ours"])
        self.assertIsNone(row["met"])
        self.assertEqual(row["note"], "")


if __name__ == "__main__":
    unittest.main()
