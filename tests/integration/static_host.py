"""nginx (Debian's nginx-light) serving a folder on a free loopback port, as
the real static host the game's remote files live on in production. Used
by the switchboard's and the remote chain's tests; standard library only.

    with Nginx(folder) as host:      # raises unittest.SkipTest without nginx
        url = "http://127.0.0.1:%d/main.txt" % host.port
"""

import os
import shutil
import socket
import subprocess
import tempfile
import time
import unittest

START_TIMEOUT = 30.0  # seconds for nginx to take connections

CONF = """
worker_processes 1;
pid {tmp}/nginx.pid;
error_log {tmp}/error.log;
events {{ worker_connections 64; }}
http {{
  access_log off;
  client_body_temp_path {tmp}/body;
  proxy_temp_path {tmp}/proxy;
  fastcgi_temp_path {tmp}/fastcgi;
  uwsgi_temp_path {tmp}/uwsgi;
  scgi_temp_path {tmp}/scgi;
  types {{ text/plain txt; }}
  default_type application/octet-stream;
  keepalive_timeout 30;
  server {{
    listen 127.0.0.1:{port};
    root {root};
{server}
  }}
}}
"""

# The server block's own lines unless others are given.
SERVER = "    location / { try_files $uri =404; }"


def nginx_binary():
    return shutil.which("nginx") or ("/usr/sbin/nginx" if os.path.exists("/usr/sbin/nginx") else None)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def read_if_there(path):
    try:
        with open(path) as f:
            return f.read()
    except OSError:
        return ""


class Nginx:
    """nginx serving `root` on `port` (a free one by default) until stopped;
    `server` replaces the server block's lines after `listen` and `root`."""

    def __init__(self, root, port=None, server=SERVER):
        binary = nginx_binary()
        if binary is None:
            raise unittest.SkipTest("nginx is not installed (Debian: nginx-light)")
        self.port = port or free_port()
        self.root = os.path.abspath(root)
        # Started as root, nginx's workers read as another user.
        os.chmod(os.path.dirname(os.path.abspath(root)), 0o755)
        self.tmp = tempfile.mkdtemp(prefix="morva-nginx-")
        conf = os.path.join(self.tmp, "nginx.conf")
        with open(conf, "w") as f:
            f.write(CONF.format(tmp=self.tmp, port=self.port, root=os.path.abspath(root), server=server))
        log = os.path.join(self.tmp, "error.log")
        self.proc = subprocess.Popen([binary, "-e", log, "-p", self.tmp, "-c", conf, "-g", "daemon off;"],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + START_TIMEOUT
        while True:
            try:
                socket.create_connection(("127.0.0.1", self.port), timeout=1).close()
                return
            except OSError:
                if self.proc.poll() is not None or time.monotonic() > deadline:
                    self.stop()
                    raise AssertionError("nginx did not take connections within %.0f s: %s"
                                         % (START_TIMEOUT, read_if_there(log)))
                time.sleep(0.05)

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
        try:
            self.proc.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        shutil.rmtree(self.tmp, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()
