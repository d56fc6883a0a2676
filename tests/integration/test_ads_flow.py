"""The ad gate played through the real executable with the simulated
networks: once the ads are started (as the remote state would start them),
a scene change waits behind an interstitial and happens when the player
closes it; the SDK calls and events are recorded for the shipping team.

Run from this folder: python3 -m unittest -v test_ads_flow
"""

import unittest

from morva_driver import Game


def names(events, sdk):
    return [e["event"] for e in events if e.get("sdk") == sdk]


class AdsFlow(unittest.TestCase):
    def setUp(self):
        self.game = Game()
        self.addCleanup(self.game.close)

    def test_interstitial_holds_the_scene_change_until_it_closes(self):
        game = self.game
        self.assertEqual(game.step()["scene"], "MainMenu")
        game.click("/Canvas/PrivacyDialog/Box/Agree")
        # Ads on with AdMob allowed, as the remote state would decide.
        game.call("PlexoAdmbAdsController", "NewGlobalInitAds", True)
        self.assertEqual(game.prefs().get("CHECKED_STs"), 1)
        game.run(3.0)  # loads complete after the simulated latency
        self.assertTrue(game.call("PlexoAdmbAdsController", "isInterstitialAdReady"))

        # Within the cool-down after start-up the gate lets the change through.
        game.click("/Canvas/Play")
        game.step(2)
        self.assertEqual(game.state()["scene"], "LevelSelection")
        game.click("/Canvas/Back")
        game.step(2)
        self.assertEqual(game.state()["scene"], "MainMenu")

        # Past the cool-down an ad shows and the change waits for its close;
        # whichever network the draw picks, the change happens on the close.
        game.run(40.0)
        _, since = game.events()
        game.click("/Canvas/Play")
        game.step(5)
        self.assertEqual(game.state()["scene"], "MainMenu", "the change waits behind the ad")
        events, _ = game.events(since)
        shown = [e for e in events if e["event"] == "show"]
        self.assertTrue(shown, events)
        if shown[0]["sdk"] == "admob":
            self.assertTrue(game.ok({"cmd": "sdk", "sdk": "admob", "action": "close"}))
        else:
            game.ok({"cmd": "sdk", "sdk": "second", "action": "finish", "result": "finished"})
        game.step(3)
        self.assertEqual(game.state()["scene"], "LevelSelection")

        everything, _ = game.events()
        admob = names(everything, "admob")
        for wanted in ("initialize", "load", "loaded"):
            self.assertIn(wanted, admob)
        self.assertIn("initialize", names(everything, "second"))
        scenes = [e["scene"] for e in everything if e.get("event") == "loadScene"]
        self.assertEqual(scenes, ["LevelSelection", "MainMenu", "LevelSelection"])

    def test_ads_off_run_every_change_at_once_without_touching_a_network(self):
        game = self.game
        game.step()
        game.click("/Canvas/PrivacyDialog/Box/Agree")
        game.run(20.0)
        game.click("/Canvas/Play")
        game.step(2)
        self.assertEqual(game.state()["scene"], "LevelSelection")
        events, _ = game.events()
        self.assertEqual([e for e in events if e.get("sdk") in ("admob", "second") and e["event"] == "show"], [])


if __name__ == "__main__":
    unittest.main()
