"""The preference store shared with other processes, through the real
executable: several games started at once on one empty data folder, and
writes made while another program holds the store's lock.

Run from this folder: python3 -m unittest -v test_prefs_processes
"""

import os
import shutil
import sqlite3
import tempfile
import unittest

from morva_driver import Game

STORE = "prefs.sqlite3"
GAMES = 4           # games started together on one folder
WRITES = 10         # prefs_set commands each game sends
ROUNDS = 8          # the start-up race does not lose on every round, so it is run several times


def stored(data_dir):
    """Every (key, value) in the store file, read with a plain connection."""
    db = sqlite3.connect(os.path.join(data_dir, STORE))
    try:
        return dict(db.execute("SELECT key, value FROM prefs"))
    finally:
        db.close()


def log_lines(data_dir, fragment="prefs"):
    """The lines of `player.log` that contain `fragment`."""
    try:
        with open(os.path.join(data_dir, "player.log"), encoding="utf-8", errors="replace") as f:
            return [line.rstrip("\n") for line in f if fragment in line]
    except FileNotFoundError:
        return []


class LockHolder:
    """Another program's connection to the store holding its write lock
    (BEGIN EXCLUSIVE) until `release`."""

    def __init__(self, path):
        self.db = sqlite3.connect(path, isolation_level=None, timeout=30)
        self.db.execute("BEGIN EXCLUSIVE")

    def release(self):
        if self.db is not None:
            self.db.execute("ROLLBACK")
            self.db.close()
            self.db = None


class TempDataDir:
    def make_dir(self):
        d = tempfile.mkdtemp(prefix="morva-prefs-")
        self.addCleanup(shutil.rmtree, d, True)
        return d

    def game(self, data_dir):
        game = Game(data_dir=data_dir)
        self.addCleanup(game.close)
        return game

    def holder(self, data_dir):
        holder = LockHolder(os.path.join(data_dir, STORE))
        self.addCleanup(holder.release)
        return holder


class SimultaneousStarts(TempDataDir, unittest.TestCase):
    def test_games_started_together_on_an_empty_folder_keep_every_write(self):
        for round_no in range(ROUNDS):
            with self.subTest(round=round_no):
                data = self.make_dir()
                # Every process is started before any is spoken to, so their
                # openings of the store overlap.
                games = [Game(data_dir=data) for _ in range(GAMES)]
                try:
                    for g, game in enumerate(games):
                        for i in range(WRITES):
                            game.prefs_set("g%d.k%d" % (g, i), g * 100 + i)
                    for game in games:
                        self.assertEqual(game.quit(), 0, game.stderr)
                finally:
                    for game in games:
                        game.close()
                want = {"g%d.k%d" % (g, i): g * 100 + i for g in range(GAMES) for i in range(WRITES)}
                self.assertEqual(stored(data), want, log_lines(data))
                self.assertEqual(log_lines(data, "memory only"), [], "every game used the file")


def unsaved(game):
    """The keys the `prefs` reply says are not saved to disk yet."""
    return game.ok({"cmd": "prefs"})["unsaved"]


class WritesWhileAnotherProgramHoldsTheLock(TempDataDir, unittest.TestCase):
    def test_a_write_that_could_not_be_saved_lands_with_the_next_write(self):
        data = self.make_dir()
        game = self.game(data)
        game.prefs_set("before", 1)
        self.assertEqual(unsaved(game), [])

        holder = self.holder(data)
        game.prefs_set("held", 2)        # waits for the lock, then keeps the value pending
        game.prefs_set("held.text", "x")
        game.prefs_delete("before")
        self.assertEqual(unsaved(game), ["before", "held", "held.text"])
        self.assertEqual(game.prefs(), {"held": 2, "held.text": "x"})
        lines, _ = game.log()
        self.assertEqual(len([line for line in lines if "prefs:" in line]), 1, lines)
        holder.release()
        self.assertEqual(stored(data), {"before": 1}, "nothing pending reached the file yet")

        game.prefs_set("after", 3)
        self.assertEqual(unsaved(game), [])
        self.assertEqual(stored(data), {"held": 2, "held.text": "x", "after": 3})
        lines, _ = game.log()
        about = [line for line in lines if "prefs:" in line]
        self.assertEqual(len(about), 2, lines)
        self.assertIn("saved", about[1])
        self.assertEqual(game.quit(), 0)

    def test_pending_writes_land_at_exit_in_the_order_they_were_made(self):
        # (name, commands made while the lock is held, what the file holds after exit)
        cases = [
            ("set", [("set", "k", 1)], {"k": 1}),
            ("set then delete", [("set", "k", 1), ("delete", "k")], {}),
            ("delete then set", [("delete", "old"), ("set", "old", "new")], {"old": "new"}),
            ("set twice", [("set", "k", 1), ("set", "k", "two"), ("set", "j", 3)], {"k": "two", "j": 3}),
        ]
        for name, commands, want in cases:
            with self.subTest(name):
                data = self.make_dir()
                game = self.game(data)
                game.prefs_set("old", 0)
                holder = self.holder(data)
                for command in commands:
                    if command[0] == "set":
                        game.prefs_set(command[1], command[2])
                    else:
                        game.prefs_delete(command[1])
                holder.release()
                self.assertEqual(game.quit(), 0, game.stderr)
                want = dict(want)
                if not any(c[1] == "old" for c in commands):
                    want["old"] = 0
                self.assertEqual(stored(data), want)
                lines = log_lines(data)
                self.assertEqual(len(lines), 2, lines)
                self.assertIn("saved", lines[1])

    def test_a_lock_held_past_exit_is_reported_with_the_keys_it_cost(self):
        data = self.make_dir()
        game = self.game(data)
        game.prefs_set("kept", 1)
        holder = self.holder(data)
        game.prefs_set("lost", 2)
        self.assertEqual(unsaved(game), ["lost"])
        self.assertEqual(game.quit(), 0, game.stderr)
        holder.release()
        self.assertEqual(stored(data), {"kept": 1})
        lines = log_lines(data)
        self.assertEqual(len(lines), 2, lines)
        self.assertIn("lost", lines[1])
        self.assertIn("not saved", lines[1])


class MemoryOnly(TempDataDir, unittest.TestCase):
    def test_a_game_that_cannot_use_its_folder_lists_every_change_as_unsaved(self):
        not_a_folder = os.path.join(self.make_dir(), "file")
        with open(not_a_folder, "w") as f:
            f.write("x")
        game = self.game(not_a_folder)
        game.prefs_set("Level", 4)
        game.prefs_delete("Gone")
        self.assertEqual(unsaved(game), ["Gone", "Level"])
        self.assertEqual(game.quit(), 0)


if __name__ == "__main__":
    unittest.main()
