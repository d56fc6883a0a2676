"""Headless Chromium driven through the DevTools protocol, and a loopback
server for the web build's page.

A small client of our own over one websocket (Debian's python3-websocket):
commands are sent as {"id", "method", "params"} and answered by id; events
are kept in order for whoever waits for them.

    with PageServer(folder) as server, Browser() as browser:
        page = browser.open_phone(server.url("index.html"))
        reply = page.driver({"cmd": "state"})

The server sends what a phone's browser needs from a real host: the
WebAssembly type, and the cross-origin isolation headers without which the
page has no threads (SharedArrayBuffer).
"""

import http.server
import json
import os
import shutil
import socketserver
import subprocess
import sys
import tempfile
import threading
import time
import unittest

try:
    import websocket
except ImportError:  # a Python of its own (not Debian's) beside Debian's python3-websocket
    sys.path.append("/usr/lib/python3/dist-packages")
    import websocket

CHROMIUM = os.environ.get("MORVA_CHROMIUM", "/usr/bin/chromium")

# A phone's screen: CSS pixels, device pixel ratio, touch.
PHONE = {"width": 412, "height": 915, "deviceScaleFactor": 2.625, "mobile": True}
# The phone held sideways, as the game is played: its screen is then about
# the simulated device's 2400 x 1080 pixels.
SIDEWAYS = dict(PHONE, width=PHONE["height"], height=PHONE["width"],
                screenOrientation={"type": "landscapePrimary", "angle": 90})


def need_web_build(test, folder):
    """Skips `test` when `folder` holds no web build; fails it instead when
    MORVA_WEB_REQUIRED is set (`make test`), so a missing build is never a
    silent pass there. Both builds must be there: the threaded one and the
    one without threads, for a host without the isolation headers."""
    if all(os.path.exists(os.path.join(folder, name)) for name in ("morva.wasm", "morva-st.wasm")):
        return
    message = "no web build in %s (make web)" % folder
    if os.environ.get("MORVA_WEB_REQUIRED"):
        test.fail(message)
    test.skipTest(message)


class _Handler(http.server.SimpleHTTPRequestHandler):
    isolated = True

    extensions_map = dict(http.server.SimpleHTTPRequestHandler.extensions_map,
                          **{".wasm": "application/wasm", ".js": "text/javascript",
                             ".data": "application/octet-stream"})

    def end_headers(self):
        if self.isolated:
            self.send_header("Cross-Origin-Opener-Policy", "same-origin")
            self.send_header("Cross-Origin-Embedder-Policy", "require-corp")
        self.send_header("Cache-Control", "no-store")
        super().end_headers()

    def log_message(self, *args):
        pass


class PageServer:
    """Serves `folder` on 127.0.0.1 at a free port, on a thread of its own;
    `isolated=False` leaves the cross-origin isolation headers out."""

    def __init__(self, folder, isolated=True):
        handler_class = type("Handler", (_Handler,), {"isolated": isolated})
        handler = lambda *a, **k: handler_class(*a, directory=folder, **k)
        self._server = socketserver.ThreadingTCPServer(("127.0.0.1", 0), handler)
        self._server.daemon_threads = True
        self._thread = threading.Thread(target=self._server.serve_forever, daemon=True)

    def __enter__(self):
        self._thread.start()
        return self

    def __exit__(self, *exc):
        self._server.shutdown()
        self._server.server_close()

    def url(self, path):
        return "http://127.0.0.1:%d/%s" % (self._server.server_address[1], path)


class DevToolsError(Exception):
    pass


class Session:
    """One page target, attached through the browser's websocket."""

    def __init__(self, browser, session_id):
        self._browser = browser
        self.id = session_id

    def send(self, method, params=None, timeout=60):
        return self._browser.send(method, params, timeout, session=self.id)

    def evaluate(self, expression, timeout=60):
        """The value of a JavaScript expression, promises awaited."""
        r = self.send("Runtime.evaluate", {"expression": expression, "awaitPromise": True,
                                           "returnByValue": True}, timeout)
        if "exceptionDetails" in r:
            raise DevToolsError("page threw: %s" % json.dumps(r["exceptionDetails"])[:2000])
        return r["result"].get("value")

    def wait_for(self, expression, timeout=60):
        """Waits until `expression` is truthy in the page; its value."""
        deadline = time.monotonic() + timeout
        while True:
            value = self.evaluate(expression)
            if value:
                return value
            if time.monotonic() > deadline:
                raise DevToolsError("timed out waiting for %s" % expression)
            time.sleep(0.05)

    def driver(self, command, timeout=120):
        """One driver command (a dict) through window.morvaDriver; its reply."""
        line = json.dumps(command)
        return json.loads(self.evaluate("window.morvaDriver(%s)" % json.dumps(line), timeout))


class Browser:
    """Headless Chromium with its own profile, ended on exit."""

    def __init__(self, extra_args=()):
        self._profile = tempfile.mkdtemp(prefix="morva-chromium-")
        self._args = [CHROMIUM, "--headless=new", "--no-sandbox", "--remote-debugging-port=0",
                      "--user-data-dir=" + self._profile, "--no-first-run",
                      "--no-default-browser-check", "--disable-gpu-sandbox",
                      "--use-angle=swiftshader", "--enable-unsafe-swiftshader",
                      "--disable-dev-shm-usage", *extra_args, "about:blank"]
        self._next = 0
        self._lock = threading.Lock()
        self.console = []  # the pages' console lines, in order

    def __enter__(self):
        self._proc = subprocess.Popen(self._args, stdin=subprocess.DEVNULL,
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # Chromium writes its port and the browser target's path once it listens.
        port_file = os.path.join(self._profile, "DevToolsActivePort")
        deadline = time.monotonic() + 60
        lines = []
        while len(lines) < 2 or not lines[1]:
            if self._proc.poll() is not None or time.monotonic() > deadline:
                self.__exit__()
                raise DevToolsError("Chromium did not start (%s)" % CHROMIUM)
            time.sleep(0.05)
            if os.path.exists(port_file):
                with open(port_file) as f:
                    lines = f.read().split("\n")
        port, path = lines[:2]
        self._ws = websocket.create_connection("ws://127.0.0.1:%s%s" % (port, path), timeout=120,
                                               suppress_origin=True)
        return self

    def __exit__(self, *exc):
        try:
            if getattr(self, "_ws", None):
                self._ws.close()
        finally:
            self._proc.terminate()
            try:
                self._proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self._proc.kill()
                self._proc.wait()
            shutil.rmtree(self._profile, ignore_errors=True)

    def send(self, method, params=None, timeout=60, session=None):
        self._next += 1
        message = {"id": self._next, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        self._ws.settimeout(timeout)
        self._ws.send(json.dumps(message))
        while True:
            reply = json.loads(self._ws.recv())
            if reply.get("id") == self._next:
                if "error" in reply:
                    raise DevToolsError("%s: %s" % (method, reply["error"]))
                return reply.get("result", {})
            self._event(reply)

    def _event(self, event):
        if event.get("method") == "Runtime.consoleAPICalled":
            args = event["params"].get("args", [])
            self.console.append(" ".join(str(a.get("value", a.get("description", ""))) for a in args))
        elif event.get("method") == "Runtime.exceptionThrown":
            details = event["params"]["exceptionDetails"]
            thrown = details.get("exception", {}).get("description", "")
            self.console.append("exception: %s %s" % (details.get("text"), thrown))

    def open_phone(self, url, screen=PHONE):
        """A new page with a phone's screen (held upright unless `screen` says
        otherwise) and touch, loading `url`."""
        target = self.send("Target.createTarget", {"url": "about:blank"})["targetId"]
        session = Session(self, self.send("Target.attachToTarget",
                                          {"targetId": target, "flatten": True})["sessionId"])
        session.send("Runtime.enable")
        session.send("Page.enable")
        session.send("Emulation.setDeviceMetricsOverride", screen)
        session.send("Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 5})
        session.send("Page.navigate", {"url": url})
        return session


PAGE_DIR = os.environ.get("MORVA_WEB_DIR", os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                                        "build-web"))


class PageTest(unittest.TestCase):
    """A test of the web build's page (PAGE_DIR): a loopback server for it,
    with the isolation headers unless ISOLATED is false, and a headless
    browser, both stopped after the test; `open_page` opens the page on a
    phone and waits until the game has started."""

    ISOLATED = True

    def setUp(self):
        need_web_build(self, PAGE_DIR)
        self.server = PageServer(PAGE_DIR, isolated=self.ISOLATED).__enter__()
        self.addCleanup(self.server.__exit__)
        self.browser = Browser().__enter__()
        self.addCleanup(self.browser.__exit__)

    def open_page(self, query="?driver", screen=PHONE):
        page = self.browser.open_phone(self.server.url("index.html" + query), screen)
        self.assertTrue(page.wait_for("window.morvaReady !== undefined", 120))
        self.assertIs(page.evaluate("window.morvaReady"), True, "\n".join(self.browser.console))
        return page
