"""The remote chain of a launch, through the real executable and a real
server on loopback: the account policer reads the accounts list and every
account, hands over to the ads-state check, and the ads start as the file
says; the reward buttons follow their toggle. Then a table of faults served
by `morva-switchboard` (statuses, a reset mid-body, a server that never
answers, a redirect to a local file, a refused connection, short files),
each ending as the game's rules say and never stalling the frame loop; and
the same chain with nginx as the static host.

The game steps in small slices of game time; between slices the driver's
`settle` waits (wall clock, with a bound) for the transfers in flight, so the
outcome never depends on how fast the machine or the network is.

Run from this folder: python3 -m unittest -v test_remote_chain
"""

import os
import shutil
import tempfile
import time
import unittest

from morva_driver import Game, offline_deployment
from static_host import Nginx, free_port, nginx_binary
from test_switchboard import Server, copy_sample, retarget

APP = "ca-app-pub-1234567890123456~1234567890"
SETTLE = 30.0  # seconds of wall time the driver may wait for transfers per slice


def links(port):
    base = "http://127.0.0.1:%d/" % port
    return {"mainAccsLink": base + "main.txt", "adsStateLink": base + "ads-state.txt",
            "elementsStateLink": base + "elements.txt"}


class Launch:
    """A game whose deployment's remote links point at `port`."""

    def __init__(self, test, port, **overrides):
        folder = tempfile.mkdtemp(prefix="morva-chain-")
        test.addCleanup(shutil.rmtree, folder, True)
        config = offline_deployment(os.path.join(folder, "deployment.json"), **dict(links(port), **overrides))
        self.game = Game(args=["--config", config])
        test.addCleanup(self.game.close)
        self.game.step()

    def events(self):
        return self.game.events()[0]

    def gets(self):
        # The chain's requests; the more-games activator's link is left empty here.
        return [e["url"] for e in self.events() if e["sdk"] == "http" and e["event"] == "get" and e["url"]]

    def started(self, sdk):
        return any(e["sdk"] == sdk and e["event"] == "initialize" for e in self.events())

    def quiet(self, stalls=0):
        """Waits (wall clock, bounded) until at most `stalls` transfers are
        open: the ones a case keeps open on purpose."""
        deadline = time.monotonic() + SETTLE
        while True:
            reply = self.game.settle(timeout=0.2 if stalls else SETTLE)
            if reply["inFlight"] <= stalls:
                return
            if time.monotonic() > deadline:
                raise AssertionError("%d transfers still open after %.0f s of wall time (%d expected)"
                                     % (reply["inFlight"], SETTLE, stalls))

    def play(self, seconds, until=None, stalls=0):
        """Runs `seconds` of game time in slices of 0.25 s, each after the
        transfers in flight have ended (but `stalls` of them); stops early
        once `until()` holds, and returns its last value (or None)."""
        elapsed = 0.0
        while elapsed < seconds:
            self.quiet(stalls)
            self.game.run(0.25)
            elapsed += 0.25
            if until is not None and until():
                return True
        return until() if until is not None else None

    def log(self):
        return self.game.log()[0]


class Chain(unittest.TestCase):
    def setUp(self):
        self.board = copy_sample(self)
        self.server = None

    def serve(self, *faults):
        self.server = Server(self.board, *faults)
        self.addCleanup(self.server.stop)
        retarget(self.board, self.server.port)
        return self.server.port

    def test_the_sample_switchboard_starts_the_ads_with_admob_and_shows_the_reward_buttons(self):
        port = self.serve()
        launch = Launch(self, port)
        self.assertTrue(launch.play(20, lambda: launch.started("admob")), "the ads did not start: %r" %
                        launch.events())
        base = "http://127.0.0.1:%d/" % port
        gets = launch.gets()
        for name in ("main.txt", "accounts/1.txt", "accounts/2.txt", "accounts/3.txt", "elements.txt",
                     "ads-state.txt"):
            self.assertEqual(gets.count(base + name), 1, name)
        self.assertLess(gets.index(base + "accounts/3.txt"), gets.index(base + "ads-state.txt"))
        game = launch.game
        self.assertEqual(game.get("AdmoooPolicer", "finalPolice"), {"1": True, "2": False, "3": True})
        self.assertEqual(game.get("AdmoooPolicer", "accsLinks"), [base + "accounts/%d.txt" % k for k in (1, 2, 3)])
        admob = [e for e in launch.events() if e["sdk"] == "admob" and e["event"] == "initialize"]
        self.assertEqual(admob[0]["appId"], APP)
        self.assertTrue(launch.started("second"))
        self.assertTrue(game.obj("/Canvas/RewardVideo")["activeInHierarchy"])
        self.assertEqual(game.get("SomeElementsManager", "ManagerDiamondsRewardsButtonsState"), 1)
        self.assertEqual(game.prefs().get("SAVED_ADMOB_APP_ID"), APP)
        self.assertFalse([line for line in launch.log() if line.startswith("ERROR")])

    def test_faults_end_as_the_game_says_and_never_stall_the_frame_loop(self):
        five_fields = "1;true;%s;a;b" % APP
        cases = [
            # (what, faults, files to write, expected)
            ("the accounts list is missing", ["--status", "/main.txt=404"], {},
             {"log": "ERROR: HTTP 404 Not Found", "state": False, "second": False}),
            ("the accounts list fails on the server", ["--status", "/main.txt=500"], {},
             {"log": "ERROR: HTTP 500", "state": False, "second": False}),
            ("an account's file is cut mid-body", ["--reset", "/accounts/2.txt"], {},
             {"log": "ERROR: ", "state": False, "second": False}),
            ("an account never answers", ["--stall", "/accounts/3.txt"], {},
             {"state": False, "second": False, "stalls": 1}),
            ("the accounts list redirects to a local file", ["--redirect", "/main.txt=file:///etc/passwd"], {},
             {"log": "ERROR: ", "state": False, "second": False, "gets": 2}),
            ("the accounts list redirects to another scheme", ["--redirect", "/main.txt=ftp://127.0.0.1/x"], {},
             {"log": "ERROR: ", "state": False, "second": False, "gets": 2}),
            ("the accounts list redirects to itself", ["--redirect", "/main.txt=/main.txt"], {},
             {"log": "ERROR: ", "state": False, "second": False, "gets": 2}),
            ("the ads-state file has five fields", [], {"ads-state.txt": five_fields},
             {"state": True, "second": True, "admob": False}),
            ("the ads-state file never answers", ["--stall", "/ads-state.txt"], {},
             {"state": True, "second": False, "admob": False, "stalls": 1}),
            ("the ads-state file is missing", ["--status", "/ads-state.txt=404"], {},
             {"state": True, "second": True, "admob": False}),
            ("the ads-state index is not an account", [], {"ads-state.txt": "4;true;%s;b;c;d" % APP},
             {"state": True, "second": True, "admob": False}),
            ("an account says true with a line break", [], {"accounts/1.txt": "true\n"},
             {"state": True, "second": True, "admob": False}),
            ("the toggle is missing", ["--status", "/elements.txt=404"], {},
             {"buttons": False, "saved": 0}),
            ("the toggle says yes", [], {"elements.txt": "yes"}, {"buttons": False}),
        ]
        for what, faults, files, expected in cases:
            with self.subTest(what):
                board = copy_sample(self)
                for name, text in files.items():
                    with open(os.path.join(board, name), "w", newline="") as f:
                        f.write(text)
                with Server(board, *faults) as server:
                    retarget(board, server.port)
                    launch = Launch(self, server.port)
                    # Long enough for the hand-over and the state file; a
                    # stalled request must not hold the game: every slice returns.
                    launch.play(4, stalls=expected.get("stalls", 0))
                    state_url = "http://127.0.0.1:%d/ads-state.txt" % server.port
                    gets = launch.gets()
                    if "state" in expected:
                        self.assertEqual(state_url in gets, expected["state"], gets)
                    if "second" in expected:
                        self.assertEqual(launch.started("second"), expected["second"])
                    if "admob" in expected:
                        self.assertEqual(launch.started("admob"), expected["admob"])
                    if "log" in expected:
                        lines = [line for line in launch.log() if line.startswith("ERROR")]
                        self.assertTrue(lines and lines[0].startswith(expected["log"]), lines)
                    if "gets" in expected:
                        self.assertEqual(len(gets), expected["gets"], gets)
                    if "buttons" in expected:
                        self.assertEqual(launch.game.obj("/Canvas/RewardVideo")["activeInHierarchy"],
                                         expected["buttons"])
                    if "saved" in expected:
                        self.assertEqual(launch.game.prefs().get("pref_rewards_btns_saved"), expected["saved"])
                    self.assertFalse(os.path.exists(os.path.join(launch.game.data_dir, "passwd")))
                    launch.game.close()

    def test_a_refused_connection_is_logged_and_nothing_starts(self):
        port = free_port()  # nobody listens there
        launch = Launch(self, port)
        launch.play(4)
        self.assertTrue(any(line.startswith("ERROR: ") for line in launch.log()), launch.log())
        self.assertFalse(launch.started("second"))
        self.assertEqual(launch.game.prefs().get("pref_rewards_btns_saved"), 0)


@unittest.skipUnless(nginx_binary(), "nginx is not installed (Debian: nginx-light)")
class StaticHost(unittest.TestCase):
    def test_the_chain_runs_against_nginx_serving_the_sample(self):
        port = free_port()
        host = Nginx(copy_sample(self, port), port)
        self.addCleanup(host.stop)
        launch = Launch(self, port)
        self.assertTrue(launch.play(20, lambda: launch.started("admob")), "the ads did not start: %r" %
                        launch.events())
        self.assertEqual(launch.game.get("AdmoooPolicer", "finalPolice"), {"1": True, "2": False, "3": True})
        self.assertTrue(launch.game.obj("/Canvas/RewardVideo")["activeInHierarchy"])
        # (The more-games activator's link is left empty here: its request is not the chain's.)
        done = [e for e in launch.events() if e["sdk"] == "http" and e["event"] == "done" and e["url"]]
        self.assertTrue(done and all(e["status"] == 200 and not e["networkError"] for e in done), done)


if __name__ == "__main__":
    unittest.main()
