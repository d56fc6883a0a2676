"""What a player keeps in the page across reloads (the levels unlocked, the
cached pictures) and what a hostile catalogue gets there: the same refusals
as on the desktop, with the preferences left whole.

Needs `make web` (build-web/) and Chromium (`scripts/install-deps web`).
Run from this folder: python3 -m unittest -v test_progress
"""

import json
import os
import unittest

from test_page import PageCase, RemoteCase

LOCKS = ["/Canvas/Levels/Level%d/Lock" % i for i in (1, 2, 3, 4)]


def level_selection_locks(page):
    page.driver({"cmd": "load", "scene": "LevelSelection"})
    page.driver({"cmd": "step", "frames": 2})
    return [page.driver({"cmd": "object", "path": p})["active"] for p in LOCKS]


class Progress(PageCase):
    def test_a_level_won_stays_unlocked_after_a_reload(self):
        page = self.page
        page.driver({"cmd": "prefs_set", "key": "LevelNo", "int": 1})
        page.driver({"cmd": "step"})
        self.assertEqual(level_selection_locks(page), [False, True, True, True])
        page.driver({"cmd": "load", "scene": "GamePlay"})
        page.driver({"cmd": "step", "frames": 2})
        self.assertTrue(page.driver({"cmd": "call", "component": "GameManager", "method": "onComplete",
                                     "args": []})["ok"])
        page.send("Page.reload")
        page = self.open()
        page.driver({"cmd": "step"})
        self.assertEqual(page.driver({"cmd": "prefs"})["prefs"].get("UnlockLevels"), 2)
        self.assertEqual(level_selection_locks(page), [False, False, True, True])


def data_folder(page):
    return sorted(page.evaluate("FS.readdir('/data')"))


class CatalogueInThePage(RemoteCase):
    def catalogue(self, games):
        with open(os.path.join(self.board, "more-games.json"), "w") as f:
            json.dump({"allData": games}, f)

    def game(self, name, picture="more-games/mist_ward.png"):
        return {"gameIdentifier": "com.example." + name.strip("/").replace("/", "."), "gameState": True,
                "textureFullName": name, "advertisingImageLink": self.base + picture,
                "destinationLink": "https://example.com/" + name.strip("/")}

    def test_a_catalogue_naming_the_games_own_files_or_leaving_the_folder_is_refused_and_nothing_is_lost(self):
        hostile = ["/prefs.sqlite3", "/prefs.sqlite3-wal", "//player.log", "/./prefs.sqlite3",
                   "/.morva-image-validators.json", "/../outside.png", "/../../data/prefs.sqlite3",
                   "/nul\u0000.png"]
        self.catalogue([self.game(n) for n in hostile] + [self.game("/kept.png")])
        page = self.launch(moreGamesActivatorLink="more-games-activator.txt",
                           moreGamesCatalogueLink="more-games.json")
        self.assertTrue(page.driver({"cmd": "prefs_set", "key": "probe.kept", "int": 41})["ok"])
        self.play(page, 20, lambda: self.more_games(page, "texturesReady"), slice_=1)
        refused = [l for l in page.driver({"cmd": "log"})["lines"] if "refused textureFullName" in l]
        self.assertEqual(len(refused), len(hostile), refused)
        self.assertEqual(self.more_games(page, "texturesReady"), [1])  # the one picture named well
        self.assertIn("kept.png", data_folder(page))
        # A reload reads every value back, and the cached picture is still there.
        page.send("Page.reload")
        self.assertTrue(page.wait_for("window.morvaReady !== undefined", 120))
        page.driver({"cmd": "step"})
        self.assertEqual(page.driver({"cmd": "prefs"})["prefs"].get("probe.kept"), 41)
        self.assertIn("kept.png", data_folder(page))
        self.assertFalse(any("refused" in l and "kept" in l for l in page.driver({"cmd": "log"})["lines"]))


if __name__ == "__main__":
    unittest.main()
