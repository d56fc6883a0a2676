"""The formatting check (scripts/check-format): the tree as it is follows
.clang-format, and in a small planted tree the check names exactly the
files that differ, leaving out build folders and fuzz inputs.

Run from this folder: python3 -m unittest -v test_format
"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
CHECK = os.path.join(ROOT, "scripts", "check-format")

FORMATTED = "int Twice(int x) { return 2 * x; }\n"
UNFORMATTED = "int  Twice( int x ){return 2*x;}\n"


def run_check(root, *extra):
    return subprocess.run(
        [sys.executable, CHECK, "--root", root, *extra],
        stdout=subprocess.PIPE,
        stderr=subprocess.STDOUT,
        text=True,
    )


class TheTree(unittest.TestCase):
    def test_every_cpp_file_follows_clang_format(self):
        result = subprocess.run([sys.executable, CHECK], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        self.assertEqual(result.returncode, 0, result.stdout)


class PlantedTree(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="morva-format-")
        self.addCleanup(shutil.rmtree, self.root, ignore_errors=True)
        shutil.copy(os.path.join(ROOT, ".clang-format"), self.root)

    def write(self, path, text):
        full = os.path.join(self.root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w") as f:
            f.write(text)

    def test_names_the_files_that_differ_and_only_those(self):
        # (path, text, whether the check must name it)
        cases = [
            ("game/good.cpp", FORMATTED, False),
            ("game/bad.cpp", UNFORMATTED, True),
            ("platform/core/bad.h", UNFORMATTED, True),
            ("tests/fuzz/x/x_fuzz.cpp", UNFORMATTED, True),
            ("tools/bad.hpp", UNFORMATTED, True),
            ("build/gen.cpp", UNFORMATTED, False),
            ("build-asan/gen.h", UNFORMATTED, False),
            ("tests/fuzz/x/corpus/seed.cpp", UNFORMATTED, False),
            ("tests/fuzz/x/crashes/input.h", UNFORMATTED, False),
            ("docs/notes.txt", UNFORMATTED, False),
        ]
        for path, text, _ in cases:
            self.write(path, text)
        result = run_check(self.root)
        self.assertEqual(result.returncode, 1, result.stdout)
        named = [line.strip() for line in result.stdout.splitlines() if line.startswith("  ")]
        self.assertEqual(sorted(named), sorted(p for p, _, bad in cases if bad), result.stdout)

    def test_fix_reformats_and_then_the_check_passes(self):
        self.write("app/bad.cpp", UNFORMATTED)
        self.assertEqual(run_check(self.root, "--fix").returncode, 0)
        with open(os.path.join(self.root, "app", "bad.cpp")) as f:
            self.assertEqual(f.read(), FORMATTED)
        result = run_check(self.root)
        self.assertEqual(result.returncode, 0, result.stdout)

    def test_a_missing_clang_format_fails_the_check(self):
        self.write("app/good.cpp", FORMATTED)
        result = run_check(self.root, "--clang-format", "no-such-clang-format")
        self.assertNotEqual(result.returncode, 0, result.stdout)
        self.assertIn("not found", result.stdout)


if __name__ == "__main__":
    unittest.main()
