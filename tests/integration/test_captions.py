"""The scripted sounds of GamePlay as a player meets them, headless: none
plays before its event (a level opens in silence behind its objective
panel), and each one that plays shows its caption at the bottom of the
screen, unless the player turned captions off in the options.

Run from this folder: python3 -m unittest -v test_captions
"""

import unittest

from morva_driver import Game

SCRIPTED = ("/World/Sounds/DoorOpen", "/World/Sounds/TableFall", "/World/Sounds/Bed", "/World/Sounds/MorvaHit")
LABEL = "/Canvas/Captions/Box/Text"
MORVA = "/World/Morva/LobbyMorva/Morva"
LURED = "/World/Morva/L1_RoomMorva/Morva"


def into_level_one(game, **prefs):
    game.step()
    for key, value in dict(dict(PrivacyCheck=1, Sound=1, LevelNo=1), **prefs).items():
        game.prefs_set(key, value)
    game.load("GamePlay")
    game.step(2)


class Captions(unittest.TestCase):
    def setUp(self):
        self.game = Game()
        self.addCleanup(self.game.close)

    def playing(self, path):
        return self.game.call("AudioSource", "isPlaying", path=path)

    def lines(self):
        if not self.game.obj("/Canvas/Captions/Box")["activeInHierarchy"]:
            return []
        return self.game.get("Text", "text", path=LABEL).split("\n")

    def test_no_scripted_sound_plays_before_its_event(self):
        game = self.game
        into_level_one(game)

        def silent(when):
            for path in SCRIPTED:
                self.assertFalse(self.playing(path), "%s plays %s" % (path, when))
            self.assertEqual(self.lines(), [], when)

        silent("behind the objective panel")
        game.click("/Canvas/Objective/OK")
        game.run(0.5)
        silent("as the intro starts")
        self.assertTrue(self.playing("/Audio/Ambience"), "the ambience is the one sound that starts by itself")

    def test_every_scripted_sound_shows_its_caption_while_it_is_news(self):
        game = self.game
        into_level_one(game)
        game.click("/Canvas/Objective/OK")
        game.run(10.5)
        game.place(MORVA, position=[-30, 0, -30])  # far away for now
        # Room 1, at arm's length from its door.
        game.place("/Player", position=[4.0, 0.9, 14.7], euler=[0, 0, 0])
        cases = [
            (lambda: game.call("RayCast", "PlayBedSoundOnce"), "The bed creaks loudly"),
            (lambda: game.call("RayCast", "OpenRoom1Door"), "A door creaks open nearby"),
            (lambda: game.call("Enemy", "HitPlayer", path=MORVA), "Morva strikes!"),
            (lambda: game.call("RayCast", "KnockOverRoomTable"), "Instruments crash to the floor"),
        ]
        for act, line in cases:
            with self.subTest(line=line):
                act()
                game.step(2)
                self.assertIn(line, self.lines())
        # The fallen trolley opens room 2's door 2 s later, away from room 1.
        game.run(2.2)
        self.assertIn("A door creaks open somewhere to the east", self.lines())
        game.run(5.0)
        self.assertEqual(self.lines(), [], "captions stay only a few seconds")
        # The trolley sent Morva to room 2 (her lobby figure is gone); brought
        # close behind the player, her breath is one line however many
        # frames it lasts.
        self.assertFalse(game.obj(MORVA)["activeInHierarchy"])
        game.place(LURED, position=[4.0, 0, 11.0], euler=[0, 0, 0])
        game.step(30)
        breath = [line for line in self.lines() if line.startswith("Morva is breathing")]
        self.assertEqual(breath, ["Morva is breathing close by, behind you"], self.lines())

    def test_captions_turned_off_in_the_options_stay_off_in_the_level(self):
        game = self.game
        into_level_one(game, CaptionsOff=1)
        game.click("/Canvas/Objective/OK")
        game.run(10.5)
        game.call("RayCast", "PlayBedSoundOnce")
        game.step(2)
        self.assertTrue(self.playing("/World/Sounds/Bed"))
        self.assertEqual(self.lines(), [])


if __name__ == "__main__":
    unittest.main()
