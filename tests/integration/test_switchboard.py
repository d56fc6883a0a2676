"""The remote switchboard tool, `morva-switchboard`, as a black box: `serve`
answers files of a folder and nothing outside it, each fault switch does
what it says, and slow, silent, crowding or malformed clients neither hold
up a normal request nor stay; `lint` passes the sample switchboard
(assets/remote), finds every fault planted in a copy of it, from the folder
and through the links of a deployment file, and reads no file further than
the game would; and a real static host (nginx) serving the sample reads
clean too.

Run from this folder: python3 -m unittest -v test_switchboard
"""

import gzip
import http.client
import json
import os
import select
import shutil
import signal
import socket
import subprocess
import tempfile
import threading
import time
import unittest

from static_host import Nginx, free_port, nginx_binary

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
SAMPLE = os.path.join(ROOT, "assets", "remote")
START_TIMEOUT = 30.0   # seconds for the server's first line
STOP_TIMEOUT = 30.0    # seconds for it to end after SIGTERM
LINT_TIMEOUT = 120.0   # seconds for one lint run
HEAD_SECONDS = 10.0    # the server's time for a whole request head, from accept
PER_ADDRESS, IN_ALL = 64, 256   # connections the server keeps from one address, and in all

APP = "ca-app-pub-1234567890123456~1234567890"
UNITS = ["ca-app-pub-1234567890123456/1111111111", "ca-app-pub-1234567890123456/2222222222",
         "ca-app-pub-1234567890123456/3333333333"]
IDS = ";".join([APP] + UNITS)


def binary():
    """`morva-switchboard` next to $MORVA_BINARY, else in build/."""
    env = os.environ.get("MORVA_BINARY")
    if env:
        return os.path.join(os.path.dirname(env), "morva-switchboard")
    return os.path.join(ROOT, "build", "morva-switchboard")


def lint(*args):
    """Runs `lint ARGS --json`; returns (exit status, the JSON document)."""
    done = subprocess.run([binary(), "lint", *args, "--json"], capture_output=True, text=True,
                          timeout=LINT_TIMEOUT)
    try:
        return done.returncode, json.loads(done.stdout)
    except json.JSONDecodeError:
        raise AssertionError("lint printed no JSON: %r %r" % (done.stdout, done.stderr))


def findings(report):
    """(role, rule, severity) of every finding of a lint report."""
    return {(f["role"], x["rule"], x["severity"]) for f in report["files"] for x in f["findings"]}


def copy_sample(test, port=None):
    """A temporary copy of assets/remote; with `port`, its account links point there."""
    parent = tempfile.mkdtemp(prefix="morva-switchboard-")
    test.addCleanup(shutil.rmtree, parent, True)
    board = os.path.join(parent, "remote")
    shutil.copytree(SAMPLE, board, symlinks=True)
    if port is not None:
        retarget(board, port)
    return board


def retarget(board, port):
    path = os.path.join(board, "main.txt")
    with open(path) as f:
        text = f.read()
    with open(path, "w") as f:
        f.write(text.replace("127.0.0.1:8765", "127.0.0.1:%d" % port))


def write(board, name, text):
    with open(os.path.join(board, name), "w", newline="") as f:
        f.write(text)


def deployment(test, port):
    """A deployment file whose three links point at a host on `port`."""
    fd, path = tempfile.mkstemp(prefix="morva-deployment-", suffix=".json")
    test.addCleanup(os.remove, path)
    base = "http://127.0.0.1:%d/" % port
    with os.fdopen(fd, "w") as f:
        json.dump({"mainAccsLink": base + "main.txt", "adsStateLink": base + "ads-state.txt",
                   "elementsStateLink": base + "elements.txt"}, f)
    return path


class Server:
    """`morva-switchboard serve FOLDER --port 0 ARGS`, stopped with SIGTERM."""

    def __init__(self, folder, *args):
        self.proc = subprocess.Popen([binary(), "serve", folder, "--port", "0", *args],
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        ready, _, _ = select.select([self.proc.stdout], [], [], START_TIMEOUT)
        line = self.proc.stdout.readline() if ready else ""
        if not line.startswith("serving %s on http://127.0.0.1:" % folder):
            self.proc.kill()
            self.proc.wait()
            raise AssertionError("no serving line: %r" % line)
        self.port = int(line.rsplit(":", 1)[1])

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()

    def stop(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
        status = self.proc.wait(timeout=STOP_TIMEOUT)
        self.proc.stdout.close()
        return status

    def request(self, path, method="GET", timeout=30.0, headers=None):
        """(status, headers, body) of one request; `path` is sent as it stands."""
        conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=timeout)
        try:
            conn.request(method, path, body=b"" if method == "POST" else None, headers=headers or {})
            res = conn.getresponse()
            return res.status, dict(res.getheaders()), res.read()
        finally:
            conn.close()


class Serve(unittest.TestCase):
    def test_it_serves_the_files_as_they_are_and_stops_cleanly_on_sigterm(self):
        with Server(SAMPLE) as server:
            for name, kind in (("main.txt", "text/plain"), ("accounts/2.txt", "text/plain"),
                               ("ads-state.txt", "text/plain"), ("elements.txt", "text/plain"),
                               ("more-games.json", "application/json"),
                               ("more-games/mist_ward.png", "image/png"),
                               ("more-games/night_shift.jpg", "image/jpeg")):
                status, headers, body = server.request("/" + name)
                with open(os.path.join(SAMPLE, name), "rb") as f:
                    self.assertEqual((status, body), (200, f.read()), name)
                self.assertTrue(headers["Content-Type"].startswith(kind), name)
            self.assertEqual(server.stop(), 0)

    def test_nothing_outside_the_folder_no_listing_and_read_only(self):
        board = copy_sample(self)
        with open(os.path.join(os.path.dirname(board), "secret.txt"), "w") as f:
            f.write("secret")
        os.symlink(os.path.join(os.path.dirname(board), "secret.txt"), os.path.join(board, "out.txt"))
        cases = [("/../secret.txt", "GET", 404), ("/accounts/../../secret.txt", "GET", 404),
                 ("/%2e%2e/secret.txt", "GET", 404), ("//etc/passwd", "GET", 404),
                 ("/out.txt", "GET", 404), ("/", "GET", 404), ("/accounts/", "GET", 404),
                 ("/accounts", "GET", 404), ("/main.txt", "POST", 405), ("/main.txt", "HEAD", 200)]
        with Server(board) as server:
            for path, method, expected in cases:
                status, _, body = server.request(path, method)
                self.assertEqual(status, expected, (method, path))
                self.assertNotIn(b"secret", body, path)

    def test_a_web_build_is_served_as_a_phone_sees_it_from_a_real_host(self):
        # A web build's files beside switch files; the module compresses well, as a real one does.
        parent = tempfile.mkdtemp(prefix="morva-switchboard-")
        self.addCleanup(shutil.rmtree, parent, True)
        site = os.path.join(parent, "site")
        files = {"index.html": b"<!doctype html><title>Morva</title>" * 40,
                 "morva.js": b"var Module = {};\n" * 400, "morva.worker.js": b"self.onmessage = 0;\n" * 50,
                 "morva.wasm": b"\0asm\1\0\0\0" + bytes(range(256)) * 400, "morva.data": b"\0" * 5000,
                 "game/index.html": b"<p>level</p>" * 20}
        for name in ("main.txt", "more-games.json"):
            with open(os.path.join(SAMPLE, name), "rb") as f:
                files[name] = f.read()
        for name, content in files.items():
            os.makedirs(os.path.dirname(os.path.join(site, name)), exist_ok=True)
            with open(os.path.join(site, name), "wb") as f:
                f.write(content)
        with open(os.path.join(parent, "outside.html"), "w") as f:
            f.write("secret")
        os.mkdir(os.path.join(site, "link"))
        os.symlink(os.path.join(parent, "outside.html"), os.path.join(site, "link", "index.html"))
        chromium = "gzip, deflate, br, zstd"
        # (path, method, Accept-Encoding, status, type, the file sent or None, compressed, Vary)
        cases = [
            ("/morva.wasm", "GET", chromium, 200, "application/wasm", "morva.wasm", True, True),
            ("/morva.wasm", "GET", None, 200, "application/wasm", "morva.wasm", False, True),
            ("/morva.wasm", "GET", "gzip;q=0, br", 200, "application/wasm", "morva.wasm", False, True),
            ("/morva.wasm", "HEAD", chromium, 200, "application/wasm", None, True, True),
            ("/morva.js", "GET", chromium, 200, "text/javascript", "morva.js", True, True),
            ("/morva.worker.js", "GET", "gzip", 200, "text/javascript", "morva.worker.js", True, True),
            ("/morva.data", "GET", chromium, 200, "application/octet-stream", "morva.data", True, True),
            ("/index.html", "GET", chromium, 200, "text/html", "index.html", True, True),
            ("/", "GET", chromium, 200, "text/html", "index.html", True, True),
            ("/?autoplay=win", "GET", None, 200, "text/html", "index.html", False, True),
            ("/game/", "GET", None, 200, "text/html", "game/index.html", False, True),
            ("/main.txt", "GET", chromium, 200, "text/plain", "main.txt", False, False),
            ("/more-games.json", "GET", chromium, 200, "application/json", "more-games.json", False, False),
            ("/game", "GET", chromium, 404, "text/plain", None, False, False),
            ("/../outside.html", "GET", chromium, 404, "text/plain", None, False, False),
            ("/%2e%2e/", "GET", chromium, 404, "text/plain", None, False, False),
            ("/link/", "GET", chromium, 404, "text/plain", None, False, False),
            ("/morva.wasm", "POST", chromium, 405, "text/plain", None, False, False),
        ]
        with Server(site) as server:
            for path, method, accept, status, kind, sent, compressed, vary in cases:
                with self.subTest(path=path, method=method, accept=accept):
                    got, headers, body = server.request(
                        path, method, headers={"Accept-Encoding": accept} if accept else {"Accept-Encoding": ""})
                    self.assertEqual(got, status)
                    self.assertTrue(headers["Content-Type"].startswith(kind), headers)
                    # Every answer, an error too: isolation for the page, CORS for the page's fetch.
                    self.assertEqual((headers["Cross-Origin-Opener-Policy"], headers["Cross-Origin-Embedder-Policy"],
                                      headers["Access-Control-Allow-Origin"]),
                                     ("same-origin", "require-corp", "*"))
                    self.assertEqual(headers.get("Content-Encoding"), "gzip" if compressed else None)
                    self.assertEqual(headers.get("Vary"), "Accept-Encoding" if vary else None)
                    if sent:
                        self.assertEqual(gzip.decompress(body) if compressed else body, files[sent])
                    if compressed:
                        self.assertLess(int(headers["Content-Length"]), len(files["morva.wasm" if sent is None
                                                                                  else sent]))
                    self.assertNotIn(b"secret", body)

    def test_fault_switches(self):
        with open(os.path.join(SAMPLE, "ads-state.txt"), "rb") as f:
            state = f.read()
        with Server(SAMPLE, "--status", "/main.txt=503", "--redirect", "elements.txt=http://example.com/x",
                    "--stall", "/accounts/1.txt", "--reset", "/ads-state.txt",
                    "--delay", "/accounts/2.txt=2") as server:
            self.assertEqual(server.request("/main.txt")[0], 503)

            status, headers, _ = server.request("/elements.txt")
            self.assertEqual((status, headers.get("Location")), (302, "http://example.com/x"))

            with self.assertRaises(socket.timeout):   # accepted, never answered
                server.request("/accounts/1.txt", timeout=0.5)

            with self.assertRaises(http.client.IncompleteRead) as cut:
                server.request("/ads-state.txt")
            self.assertEqual(cut.exception.partial, state[:len(state) // 2])

            with self.assertRaises(socket.timeout):   # not before its delay...
                server.request("/accounts/2.txt", timeout=0.3)
            started = time.monotonic()
            self.assertEqual(server.request("/accounts/2.txt")[:3:2], (200, b"false"))
            self.assertGreaterEqual(time.monotonic() - started, 2.0)   # ...and then in full

            # A stalled request does not keep the server from stopping.
            self.assertEqual(server.stop(), 0)

    def test_bad_arguments_are_refused_with_the_usage(self):
        for args in (["serve"], ["serve", SAMPLE, "--delay", "x"], ["serve", SAMPLE, "--port", "no"],
                     ["lint"], ["frobnicate"]):
            done = subprocess.run([binary(), *args], capture_output=True, text=True, timeout=30)
            self.assertEqual(done.returncode, 2, args)
            self.assertIn("usage:", done.stderr, args)
        for args in (["--help"], ["serve", "--help"], ["lint", "--help"]):
            done = subprocess.run([binary(), *args], capture_output=True, text=True, timeout=30)
            self.assertEqual(done.returncode, 0, args)
            self.assertIn("usage: morva-switchboard", done.stdout, args)

    def test_a_folder_that_cannot_be_looked_at_is_an_error_not_a_crash(self):
        scratch = tempfile.mkdtemp(prefix="morva-switchboard-")
        self.addCleanup(shutil.rmtree, scratch, ignore_errors=True)
        loop = os.path.join(scratch, "loop")
        os.symlink(loop, loop)   # a link to itself: looking at it fails
        for command in ("serve", "lint"):
            done = subprocess.run([binary(), command, loop], capture_output=True, text=True, timeout=30)
            self.assertEqual(done.returncode, 1, (command, done.stderr))
            self.assertIn("morva-switchboard: ", done.stderr, command)

    def test_options_are_parsed_whole_and_each_is_in_the_help(self):
        # (arguments, what the message must name): each refused with exit status 2
        refused = [
            (["serve", SAMPLE, "--port", "8x"], "--port"),
            (["serve", SAMPLE, "--port", "65536"], "--port"),
            (["serve", SAMPLE, "--status", "/a.txt=99"], "--status"),
            (["serve", SAMPLE, "--status", "/a.txt=2OO"], "--status"),
            (["serve", SAMPLE, "--delay", "/a.txt=soon"], "--delay"),
            (["serve", SAMPLE, "--redirect", "=http://x/"], "--redirect"),
            (["serve", SAMPLE, "--stall"], "--stall"),
            (["serve", SAMPLE, SAMPLE], SAMPLE),
            (["lint", SAMPLE, "--timeout", "0"], "--timeout"),
            (["lint", SAMPLE, "--timeout", "5s"], "--timeout"),
            (["lint", SAMPLE, "--frobnicate"], "--frobnicate"),
            (["lint", "--config", "x.json", SAMPLE], "not both"),
        ]
        for args, named in refused:
            done = subprocess.run([binary(), *args], capture_output=True, text=True, timeout=30)
            self.assertEqual(done.returncode, 2, (args, done.stderr))
            self.assertIn(named, done.stderr, args)
            self.assertIn("usage:", done.stderr, args)

        # Options before and after the folder, each value its own argument.
        status, report = lint("--main", "main.txt", SAMPLE, "--ads-state", "ads-state.txt")
        self.assertEqual(status, 0, report)

        options = {"serve": ["--port N", "--host ADDR", "--delay PATH=SECONDS", "--status PATH=CODE",
                             "--stall PATH", "--reset PATH", "--redirect PATH=URL"],
                   "lint": ["--main NAME", "--ads-state NAME", "--elements NAME", "--base URL",
                            "--activator NAME", "--catalogue NAME", "--config [FILE]",
                            "--timeout SECONDS", "--json"]}
        for command, names in options.items():
            done = subprocess.run([binary(), command, "--help"], capture_output=True, text=True, timeout=30)
            for name in names:
                self.assertIn("  " + name + " ", done.stdout, command)


def cut(sock):
    """True once the server has answered or closed a connection that never
    sent a whole request (it sends nothing else to one)."""
    return bool(select.select([sock], [], [], 0)[0])


def wait_until(condition, seconds):
    """Polls `condition` until it holds or `seconds` have passed; its last value."""
    end = time.monotonic() + seconds
    while not condition() and time.monotonic() < end:
        time.sleep(0.1)
    return condition()


def answers(raw, heads=()):
    """(status, body) of each answer in `raw`, the bytes of a connection up
    to its end; the answers at the positions in `heads` are to HEAD requests."""
    out = []
    while raw:
        head, _, raw = raw.partition(b"\r\n\r\n")
        lines = head.decode("latin-1").split("\r\n")
        fields = {k.strip().lower(): v.strip() for k, v in (line.split(":", 1) for line in lines[1:])}
        length = 0 if len(out) in heads else int(fields.get("content-length", 0))
        out.append((int(lines[0].split()[1]), raw[:length]))
        raw = raw[length:]
    return out


class HostileClients(unittest.TestCase):
    """Clients that send their requests slowly, or not at all, or wrongly."""

    def setUp(self):
        self.board = copy_sample(self)
        write(self.board, "ok.txt", "ok")
        self.server = Server(self.board, "--stall", "/stalled.txt")
        self.addCleanup(lambda: self.assertEqual(self.server.stop(), 0))

    def connect(self, address="127.0.0.1"):
        sock = socket.create_connection(("127.0.0.1", self.server.port), timeout=30,
                                        source_address=(address, 0))
        self.addCleanup(sock.close)
        return sock

    def test_slow_clients_do_not_keep_a_request_waiting_and_are_cut_at_their_head_deadline(self):
        slow = [self.connect() for _ in range(80)]
        for sock in slow:
            sock.sendall(b"GET /ok.txt HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ")
        stop = threading.Event()

        def trickle():   # one more header byte a second on each, for ever
            while not stop.wait(1.0):
                for sock in slow:
                    try:
                        sock.send(b"x")
                    except OSError:
                        pass
        trickler = threading.Thread(target=trickle)
        trickler.start()
        self.addCleanup(trickler.join)
        self.addCleanup(stop.set)
        time.sleep(2.0)   # the slow clients have been at it a while

        status, _, body = self.server.request("/ok.txt", timeout=HEAD_SECONDS)
        self.assertEqual((status, body), (200, b"ok"))
        # Answered while slow clients were still held, not once they were cut.
        self.assertFalse(all(cut(sock) for sock in slow))
        # Every one of them is cut, though none ever stops sending.
        self.assertTrue(wait_until(lambda: all(cut(sock) for sock in slow), HEAD_SECONDS + 50))

    def test_a_request_is_answered_at_once_beside_slow_heads_and_stalled_answers_of_another_client(self):
        trickling = [self.connect("127.0.0.2") for _ in range(40)]
        for sock in trickling:
            sock.sendall(b"GET /ok.txt HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ")
        stalled = [self.connect("127.0.0.3") for _ in range(PER_ADDRESS)]
        for sock in stalled:
            sock.sendall(b"GET /stalled.txt HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
        status, _, body = self.server.request("/ok.txt", timeout=HEAD_SECONDS)
        self.assertEqual((status, body), (200, b"ok"))
        self.assertFalse(any(cut(sock) for sock in trickling + stalled))

    def test_one_client_address_cannot_take_every_connection_nor_all_of_them_a_new_client(self):
        flood = [self.connect("127.0.0.2") for _ in range(PER_ADDRESS + 36)]
        others = [self.connect("127.0.0.%d" % (3 + i % 4)) for i in range(240)]
        time.sleep(1.5)   # long enough for a new client to take the place of a silent one
        status, _, body = self.server.request("/ok.txt", timeout=HEAD_SECONDS)
        self.assertEqual((status, body), (200, b"ok"))
        held = lambda socks: sum(not cut(sock) for sock in socks)
        # All the room but the place the request took; no more than its share for one address.
        self.assertTrue(wait_until(lambda: held(flood + others) == IN_ALL - 1, 5), held(flood + others))
        self.assertLessEqual(held(flood), PER_ADDRESS)

    def test_requests_as_sent_on_one_connection(self):
        close = b"Connection: close\r\n\r\n"
        cases = [
            ("two requests sent at once",
             b"GET /ok.txt HTTP/1.1\r\nHost: x\r\n\r\nGET /ok.txt HTTP/1.1\r\n" + close,
             [(200, b"ok"), (200, b"ok")], ()),
            ("HTTP/1.0 closes after its answer", b"GET /ok.txt HTTP/1.0\r\n\r\nGET /ok.txt HTTP/1.0\r\n\r\n",
             [(200, b"ok")], ()),
            ("a query and a fragment", b"GET /ok.txt?v=2#top HTTP/1.1\r\n" + close, [(200, b"ok")], ()),
            ("a link for a target", b"GET http://127.0.0.1/ok.txt HTTP/1.1\r\n" + close, [(200, b"ok")], ()),
            ("line ends without CR", b"GET /ok.txt HTTP/1.1\nConnection: close\n\n", [(200, b"ok")], ()),
            ("HEAD, then GET", b"HEAD /ok.txt HTTP/1.1\r\n\r\nGET /ok.txt HTTP/1.1\r\n" + close,
             [(200, b""), (200, b"ok")], (0,)),
            ("not HTTP", b"HELLO\r\n\r\n", [(400, b"bad request\n")], ()),
            ("HTTP/2", b"PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n", [(400, b"bad request\n")], ()),
            ("a folded field", b"GET /ok.txt HTTP/1.1\r\nX-A: 1\r\n 2\r\n\r\n",
             [(400, b"bad request\n")], ()),
            ("a head over 16 KiB", b"GET /ok.txt HTTP/1.1\r\nX-A: " + b"a" * 20000 + b"\r\n\r\n",
             [(431, b"request head too large\n")], ()),
            ("a method not known", b"BREW /ok.txt HTTP/1.1\r\n" + close, [(405, b"read-only\n")], ()),
            ("a POST with a body", b"POST /ok.txt HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello",
             [(405, b"read-only\n")], ()),
        ]
        for what, sent, expected, heads in cases:
            with self.subTest(what):
                sock = self.connect()
                sock.sendall(sent)
                raw = b""
                while True:
                    chunk = sock.recv(65536)
                    if not chunk:
                        break
                    raw += chunk
                self.assertEqual(answers(raw, heads), expected)

    def test_a_big_file_is_sent_whole_and_a_kept_connection_serves_it_again(self):
        with open(os.path.join(self.board, "big.bin"), "wb") as f:
            f.write(os.urandom(3 << 20))
        with open(os.path.join(self.board, "big.bin"), "rb") as f:
            content = f.read()
        conn = http.client.HTTPConnection("127.0.0.1", self.server.port, timeout=30)
        self.addCleanup(conn.close)
        for method in ("GET", "HEAD", "GET"):
            conn.request(method, "/big.bin")
            res = conn.getresponse()
            body = res.read()
            self.assertEqual((res.status, res.getheader("Content-Length"), body),
                             (200, str(len(content)), content if method == "GET" else b""))


# Each planted fault: (what, file, its new text or None to remove it,
# the finding's role, rule and severity). Warnings keep the exit status 0.
FAULTS = [
    ("a trailing semicolon on the main list", "main.txt", "MAIN;", "main-list", "empty-account", "error"),
    ("a line break at the end of the main list", "main.txt", "MAIN\n", "main-list", "link-blank", "error"),
    ("plain http outside loopback", "main.txt", "MAIN;http://files.example.com/4.txt",
     "main-list", "plain-http", "warning"),
    ("an account file that is missing", "accounts/3.txt", None, "account", "fetch-failed", "error"),
    ("a status file of true and a line break", "accounts/1.txt", "true\n",
     "account", "status-not-exact", "error"),
    ("an ads-state file of five fields", "ads-state.txt", "1;true;" + ";".join([APP] + UNITS[:2]),
     "ads-state", "too-few-fields", "error"),
    ("account index 0", "ads-state.txt", "0;true;" + IDS, "ads-state", "index-out-of-range", "error"),
    ("account index N+1", "ads-state.txt", "4;true;" + IDS, "ads-state", "index-out-of-range", "error"),
    ("an index that is not a number", "ads-state.txt", "first;true;" + IDS,
     "ads-state", "index-not-number", "error"),
    ("an on/off word the game does not know", "ads-state.txt", "1;yes;" + IDS, "ads-state", "ads-word", "error"),
    ("a line break saved in the rewarded identifier", "ads-state.txt", "1;true;" + IDS + "\n",
     "ads-state", "rewarded-line-break", "error"),
    ("an identifier not of its form", "ads-state.txt", "1;true;" + IDS.replace("~", "/", 1),
     "ads-state", "identifier-form", "error"),
    ("an element switch with a line break", "elements.txt", "true\n", "elements", "switch-word", "error"),
]


class Lint(unittest.TestCase):
    def test_the_sample_switchboard_reads_as_written(self):
        status, report = lint(SAMPLE)
        self.assertEqual((status, report["severity"], findings(report)), (0, "info", set()))
        readings = [f["reading"] for f in report["files"]]
        self.assertIn("ads on with account 1 (allowed): AdMob and the second network start", readings)
        self.assertIn("reward buttons shown", readings)

    def test_every_planted_fault_is_found(self):
        with open(os.path.join(SAMPLE, "main.txt")) as f:
            main = f.read()
        for what, name, text, role, rule, severity in FAULTS:
            with self.subTest(what):
                board = copy_sample(self)
                if text is None:
                    os.remove(os.path.join(board, name))
                else:
                    write(board, name, text.replace("MAIN", main))
                status, report = lint(board)
                self.assertIn((role, rule, severity), findings(report))
                self.assertEqual(status, 1 if severity == "error" else 0)

    def test_files_over_the_games_limits_and_files_that_are_not_files_are_found_unread(self):
        # Sparse files (truncate): as big as they say, with no disk behind
        # them. A linter that read them whole would need a terabyte.
        terabyte, text_limit, image_limit = 1 << 40, 1 << 20, 16 << 20
        cases = [
            ("main.txt", terabyte, "main-list"),
            ("accounts/2.txt", text_limit + 1, "account"),
            ("ads-state.txt", terabyte, "ads-state"),
            ("elements.txt", 3 << 30, "elements"),
            ("more-games-activator.txt", terabyte, "more-games-activator"),
            ("more-games.json", text_limit + 1, "more-games-catalogue"),
            ("more-games/mist_ward.png", terabyte, "promotion-image"),
            ("more-games/night_shift.jpg", image_limit + 1, "promotion-image"),
        ]
        for name, size, role in cases:
            with self.subTest(name):
                board = copy_sample(self)
                with open(os.path.join(board, name), "r+b") as f:
                    f.truncate(size)
                status, report = lint(board)
                self.assertIn((role, "over-limit", "error"), findings(report))
                self.assertEqual(status, 1)
        # Nothing there is read, or waited on.
        for name, role, make in (("elements.txt", "elements", os.mkfifo),
                                 ("ads-state.txt", "ads-state", os.mkdir)):
            with self.subTest(name):
                board = copy_sample(self)
                os.remove(os.path.join(board, name))
                make(os.path.join(board, name))
                status, report = lint(board)
                self.assertEqual((status, findings(report)), (1, {(role, "fetch-failed", "error")}))
        status, report = lint("/dev", "--main", "zero", "--ads-state", "null", "--elements", "urandom")
        self.assertEqual(status, 1)
        self.assertEqual({(f["file"], f["findings"][0]["rule"]) for f in report["files"]},
                         {("zero", "fetch-failed"), ("null", "fetch-failed"), ("urandom", "fetch-failed")})

    def test_the_deployment_links_are_fetched_as_the_game_fetches_them(self):
        board = copy_sample(self)
        write(board, "list.txt", "")
        cases = [
            ("served as they are", [], set(), 0),
            ("after a redirect", ["--redirect", "/main.txt=/list.txt"], set(), 0),
            ("a redirect loop", ["--redirect", "/ads-state.txt=/ads-state.txt"],
             {("ads-state", "fetch-failed", "error")}, 1),
            ("an account answering 500", ["--status", "/accounts/2.txt=500"],
             {("account", "fetch-failed", "error")}, 1),
            ("a switch cut short", ["--reset", "/elements.txt"], {("elements", "fetch-failed", "error")}, 1),
        ]
        for what, faults, expected, exit_status in cases:
            with self.subTest(what), Server(board, *faults) as server:
                retarget(board, server.port)
                shutil.copy(os.path.join(board, "main.txt"), os.path.join(board, "list.txt"))
                status, report = lint("--config", deployment(self, server.port))
                self.assertEqual((findings(report), status), (expected, exit_status))
                shutil.copy(os.path.join(SAMPLE, "main.txt"), os.path.join(board, "main.txt"))

    def test_a_deployment_member_of_the_wrong_kind_is_read_as_the_game_reads_it(self):
        # The game ignores it, keeps its default (an empty link) and logs why;
        # the linter says the same, in the game's words.
        board = copy_sample(self)
        with Server(board) as server:
            retarget(board, server.port)
            path = deployment(self, server.port)
            with open(path) as f:
                settings = json.load(f)
            settings.update({"mainAccsLink": 5, "admobAppId": True, "testSwitches": {"testingAdmobOnly": "yes"}})
            with open(path, "w") as f:
                json.dump(settings, f)
            status, report = lint("--config", path)
        self.assertEqual(status, 1)
        deployment_file = report["files"][0]
        self.assertEqual(deployment_file["role"], "deployment")
        self.assertEqual(
            [(x["rule"], x["severity"], x["message"]) for x in deployment_file["findings"]],
            [("setting-ignored", "warning", 'deployment setting "admobAppId" is not a string; ignored'),
             ("setting-ignored", "warning", 'deployment setting "mainAccsLink" is not a string; ignored'),
             ("setting-ignored", "warning",
              'deployment test switch "testingAdmobOnly" is not true or false; ignored'),
             ("link-missing", "error", 'the game reads no "mainAccsLink" link: it has nothing to fetch')])
        self.assertIn(("main-list", "fetch-failed", "error"), findings(report))


@unittest.skipUnless(nginx_binary(), "nginx is not installed (Debian: nginx-light)")
class StaticHost(unittest.TestCase):
    def test_the_sample_served_by_nginx_reads_clean_through_the_deployment_links(self):
        port = free_port()
        board = copy_sample(self, port)   # the sample, its account links on nginx's port
        host = Nginx(board, port)
        self.addCleanup(host.stop)
        status, report = lint("--config", deployment(self, port))
        self.assertEqual((findings(report), status), (set(), 0), json.dumps(report, indent=1))
        self.assertEqual([f["reading"] for f in report["files"]][-1], "reward buttons shown")


if __name__ == "__main__":
    unittest.main()
