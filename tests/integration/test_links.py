"""Links leaving the app through the real executable: the main menu's
More apps button hands an http or https link on (the driver records it as
`openUrl`), and any other link is logged and dropped.

Run from this folder: python3 -m unittest -v test_links
"""

import unittest

from morva_driver import Game

CASES = [
    ("https://play.google.com/store/apps/developer?id=Example+Studio", True),
    ("http://127.0.0.1:8765/more", True),
    ("HTTPS://EXAMPLE.COM/a?b=1&c=$(touch /tmp/x)", True),
    ("javascript:alert(1)", False),
    ("file:///etc/passwd", False),
    ("market://details?id=com.example.mistward", False),
    ("https://", False),
    ("https://example.com\n", False),
]


class MoreApps(unittest.TestCase):
    def test_only_web_links_are_opened_and_the_rest_are_logged_and_dropped(self):
        with Game() as game:
            game.step()
            for url, opened in CASES:
                with self.subTest(url):
                    _, since = game.events()
                    _, log_since = game.log()
                    game.set("MainMenu", "moreAppsUrl", url)
                    game.click("/Canvas/MoreApps")
                    game.step(2)
                    events, _ = game.events(since)
                    urls = [e["url"] for e in events if e["sdk"] == "system" and e["event"] == "openUrl"]
                    self.assertEqual(urls, [url] if opened else [])
                    lines, _ = game.log(log_since)
                    refused = [l for l in lines if "MainMenu: cannot open moreAppsUrl" in l]
                    self.assertEqual(len(refused), 0 if opened else 1, lines)


if __name__ == "__main__":
    unittest.main()
