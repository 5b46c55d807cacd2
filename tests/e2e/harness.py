"""End-to-end harness: the real program in a real window, against its real address, offline.

Each test module calls `harness.main()`. Outside, it starts a private X server (Xvfb, with the
openbox window manager) and re-runs the module inside a private mount and network namespace
(`unshare -m -n`, root only). Inside, only loopback exists: the hosted host and a second test host
resolve to 127.0.0.1 through a bind-mounted hosts file, a throwaway certificate authority is
trusted through a bind-mounted CA bundle, and a TLS server on 127.0.0.1:443 serves the pages the
test gives it. No packet leaves the namespace.
"""

import contextlib
import http.server
import json
import os
import queue
import random
import shutil
import signal
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import time
import unittest

ROOT = os.environ.get("TAVELO_ROOT") or os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
BUILD = os.environ.get("TAVELO_BUILD") or os.path.join(ROOT, "build")
# Build folder layout: build/src/tavelo, build/src/tavelo-bad-address.
HOSTED_HOST = "planner.tavelo.cloud"
OTHER_HOST = "other.tavelo.test"
HOSTED_ADDRESS = "https://planner.tavelo.cloud/app"
INSIDE_MARK = "TAVELO_E2E_INSIDE"


def binary(name="tavelo"):
    path = os.path.join(BUILD, "src", name)
    if not os.path.exists(path):
        path = os.path.join(BUILD, name)
    return path


def run(cmd, **kw):
    return subprocess.run(cmd, check=True, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, **kw)


# --- the X server -------------------------------------------------------------------------------

class Display:
    """A private Xvfb display, optionally with openbox managing its windows."""

    def __init__(self, window_manager=True, size="1920x1080x24"):
        self.window_manager = window_manager
        self.size = size
        self.procs = []
        self.name = None

    def __enter__(self):
        # A display number far above the ones other tools pick, held by Xvfb's lock file. (A
        # server started with -displayfd takes no lock file, and one started in another network
        # namespace, where the abstract socket is free, would replace the socket file that the
        # programs inside our namespace connect through.)
        for _ in range(50):
            number = random.randint(1000, 30000)
            if os.path.exists(f"/tmp/.X{number}-lock") or os.path.exists(f"/tmp/.X11-unix/X{number}"):
                continue
            xvfb = subprocess.Popen(["Xvfb", f":{number}", "-screen", "0", self.size, "-nolisten", "tcp"],
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            def ours():  # the lock file names our server, and its socket is there
                with contextlib.suppress(OSError, ValueError):
                    with open(f"/tmp/.X{number}-lock") as lock:
                        return int(lock.read().strip()) == xvfb.pid and os.path.exists(f"/tmp/.X11-unix/X{number}")
                return False
            for _ in range(200):
                if xvfb.poll() is not None or ours():
                    break
                time.sleep(0.025)
            if xvfb.poll() is None and ours():
                break
            xvfb.terminate()
            xvfb.wait()
        else:
            raise RuntimeError("Xvfb did not start")
        self.procs.append(xvfb)
        self.name = f":{number}"
        if self.window_manager:
            env = dict(os.environ, DISPLAY=self.name)
            self.procs.append(subprocess.Popen(["openbox", "--sm-disable"], env=env,
                                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
            for _ in range(100):
                if subprocess.run(["wmctrl", "-m"], env=env, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL).returncode == 0:
                    break
                time.sleep(0.05)
        return self

    def __exit__(self, *exc):
        for p in reversed(self.procs):
            p.terminate()
            with contextlib.suppress(subprocess.TimeoutExpired):
                p.wait(5)
        return False


# --- certificates, names and the loopback network -------------------------------------------------

class Site:
    """A throwaway CA, a server certificate for the test hosts, and the files to mount over the
    system's hosts file and CA bundle."""

    def __init__(self, folder, hosts=(HOSTED_HOST, OTHER_HOST)):
        self.folder = folder
        self.hosts = hosts
        f = lambda n: os.path.join(folder, n)
        self.ca_crt, self.ca_key, self.crt, self.key = f("ca.crt"), f("ca.key"), f("srv.crt"), f("srv.key")
        self.hosts_file, self.bundle = f("hosts"), f("bundle.crt")
        run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", self.ca_key, "-out", self.ca_crt,
             "-days", "2", "-subj", "/CN=Tavelo Test CA", "-addext", "basicConstraints=critical,CA:TRUE",
             "-addext", "keyUsage=critical,keyCertSign"])
        run(["openssl", "req", "-newkey", "rsa:2048", "-nodes", "-keyout", self.key, "-out", f("srv.csr"),
             "-subj", f"/CN={hosts[0]}"])
        with open(f("ext.cnf"), "w") as out:
            out.write("subjectAltName=" + ",".join(f"DNS:{h}" for h in hosts) +
                      "\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n")
        run(["openssl", "x509", "-req", "-in", f("srv.csr"), "-CA", self.ca_crt, "-CAkey", self.ca_key,
             "-CAcreateserial", "-out", self.crt, "-days", "2", "-extfile", f("ext.cnf")])
        with open(self.bundle, "w") as out:
            with open("/etc/ssl/certs/ca-certificates.crt") as system:
                out.write(system.read())
            with open(self.ca_crt) as ca:
                out.write(ca.read())
        with open(self.hosts_file, "w") as out:
            out.write("127.0.0.1 localhost\n::1 localhost\n")
            for h in hosts:
                out.write(f"127.0.0.1 {h}\n")


def enter_loopback_network(site):
    """Inside the namespace: loopback up, the test names and CA in place."""
    run(["ip", "link", "set", "lo", "up"])
    # getaddrinfo with AI_ADDRCONFIG finds no IPv4 address when only loopback exists; a veth end
    # holding a loopback-range address satisfies it without reaching anything.
    run(["ip", "link", "add", "v0", "type", "veth", "peer", "name", "v1"])
    run(["ip", "addr", "add", "127.0.0.2/32", "dev", "v0"])
    run(["ip", "link", "set", "v0", "up"])
    run(["ip", "link", "set", "v1", "up"])
    run(["mount", "--bind", site.hosts_file, "/etc/hosts"])
    run(["mount", "--bind", site.bundle, "/etc/ssl/certs/ca-certificates.crt"])


# --- the TLS server -------------------------------------------------------------------------------

class Server:
    """HTTPS on 127.0.0.1:443. `pages` maps (host, path) or path to (content type, body); every
    request is recorded; POSTs to /report put their JSON body on `reports`."""

    def __init__(self, site, port=443):
        self.site = site
        self.port = port
        self.pages = {}
        self.requests = []
        self.reports = queue.Queue()
        self.lock = threading.Lock()
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def _record(self, body=b""):
                host = (self.headers.get("Host") or "").split(":")[0]
                with server.lock:
                    server.requests.append({"method": self.command, "host": host, "path": self.path,
                                            "headers": dict(self.headers), "body": body})
                return host

            def _send(self, status, content_type, body, extra=()):
                self.send_response(status)
                self.send_header("Content-Type", content_type)
                self.send_header("Content-Length", str(len(body)))
                self.send_header("Cache-Control", "no-store")
                for k, v in extra:
                    self.send_header(k, v)
                self.end_headers()
                self.wfile.write(body)

            def do_GET(self):
                host = self._record()
                page = server.pages.get((host, self.path)) or server.pages.get(self.path)
                if page is None:
                    self._send(404, "text/plain", b"not found")
                    return
                content_type, body = page[:2]
                extra = page[2] if len(page) > 2 else ()
                self._send(200, content_type, body.encode() if isinstance(body, str) else body, extra)

            def do_POST(self):
                length = int(self.headers.get("Content-Length") or 0)
                body = self.rfile.read(length)
                host = self._record(body)
                if self.path.startswith("/report"):
                    try:
                        value = json.loads(body or b"null")
                    except ValueError:
                        value = {"unparsed": body.decode(errors="replace")}
                    server.reports.put({"host": host, "path": self.path, "value": value, "at": time.monotonic()})
                self._send(204, "text/plain", b"", (("Access-Control-Allow-Origin", "*"),))

            def do_OPTIONS(self):
                self._record()
                self._send(204, "text/plain", b"", (("Access-Control-Allow-Origin", "*"),
                                                    ("Access-Control-Allow-Headers", "*"),
                                                    ("Access-Control-Allow-Methods", "POST, GET")))

        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(site.crt, site.key)
        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", port), Handler)
        self.httpd.daemon_threads = True
        self.httpd.socket = context.wrap_socket(self.httpd.socket, server_side=True)
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *exc):
        self.httpd.shutdown()
        self.httpd.server_close()
        return False

    def report(self, timeout=30, path=None):
        """The next report (optionally for one path), or AssertionError after `timeout` seconds."""
        deadline = time.monotonic() + timeout
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                raise AssertionError(f"no report within {timeout} s")
            try:
                r = self.reports.get(timeout=left)
            except queue.Empty:
                continue
            if path is None or r["path"] == path:
                return r

    def get_requests(self, path=None):
        with self.lock:
            return [r for r in self.requests if path is None or r["path"] == path]


# --- the program ------------------------------------------------------------------------------------

class Program:
    """The program started with a fresh profile: HOME and the XDG folders in `home`."""

    def __init__(self, home, name="tavelo", env=None, stderr_closed=False, preexec=None, args=()):
        self.home = home
        self.env = dict(os.environ)
        self.env.update({"HOME": home, "XDG_DATA_HOME": os.path.join(home, "data"),
                         "XDG_CACHE_HOME": os.path.join(home, "cache"),
                         "XDG_CONFIG_HOME": os.path.join(home, "config"),
                         "XDG_RUNTIME_DIR": os.path.join(home, "runtime")})
        os.makedirs(self.env["XDG_RUNTIME_DIR"], mode=0o700, exist_ok=True)
        self.env.pop(INSIDE_MARK, None)
        if env:
            self.env.update(env)
        self.stderr_path = os.path.join(home, f"stderr-{time.monotonic_ns()}.txt")
        self._stderr = open(self.stderr_path, "wb")
        kwargs = {}
        if stderr_closed:
            # Start with no standard error stream at all (descriptor 2 closed).
            kwargs["pass_fds"] = ()
            stderr = subprocess.DEVNULL
            def close_stderr():
                if preexec:
                    preexec()
                os.close(2)
            kwargs["preexec_fn"] = close_stderr
        else:
            stderr = self._stderr
            if preexec:
                kwargs["preexec_fn"] = preexec
        self.started = time.monotonic()
        self.proc = subprocess.Popen([binary(name), *args], env=self.env, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=stderr, **kwargs)

    def wait(self, timeout=60):
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            self.kill()
            raise AssertionError(f"the program did not end within {timeout} s")

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()

    def stderr(self):
        self._stderr.flush()
        with open(self.stderr_path, "rb") as f:
            return f.read().decode(errors="replace")

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.kill()
        self._stderr.close()
        return False


# --- X server queries -------------------------------------------------------------------------------

def x(*cmd, check=True):
    r = subprocess.run(list(cmd), stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if check and r.returncode != 0:
        raise AssertionError(f"{' '.join(cmd)} failed: {r.stderr.strip()}")
    return r.stdout


def find_windows(title, pid=None):
    args = ["xdotool", "search", "--onlyvisible", "--name", f"^{title}$"]
    if pid is not None:
        # --all: xdotool's conditions are otherwise alternatives, and --pid alone matches.
        args = ["xdotool", "search", "--all", "--onlyvisible", "--pid", str(pid), "--name", f"^{title}$"]
    out = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True).stdout
    return [int(w) for w in out.split()]


def wait_window(title, timeout=30, pid=None):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        found = find_windows(title, pid)
        if found:
            return found[0]
        time.sleep(0.1)
    raise AssertionError(f"no window titled {title!r} within {timeout} s")


def window_geometry(window):
    """(width, height, x, y) of a client window, from xwininfo."""
    info = {}
    for line in x("xwininfo", "-id", str(window)).splitlines():
        line = line.strip()
        for key in ("Width", "Height", "Absolute upper-left X", "Absolute upper-left Y"):
            if line.startswith(key + ":"):
                info[key] = int(line.split(":")[1])
    return info["Width"], info["Height"], info["Absolute upper-left X"], info["Absolute upper-left Y"]


def normal_hints(window):
    """The WM_NORMAL_HINTS fields that are set, e.g. {'min': (380, 600)}; 'us_position' and
    'program_position' when the window asks for a position of its own."""
    from Xlib import display as xdisplay
    d = xdisplay.Display()
    try:
        w = d.create_resource_object("window", window)
        h = w.get_wm_normal_hints()
        out = {}
        if h.flags & 1:  # USPosition
            out["us_position"] = True
        if h.flags & 4:  # PPosition
            out["program_position"] = True
        if h.flags & 16:  # PMinSize
            out["min"] = (h.min_width, h.min_height)
        if h.flags & 32:  # PMaxSize
            out["max"] = (h.max_width, h.max_height)
        return out
    finally:
        d.close()


def send_close_request(window):
    """A window-manager close request: the WM_DELETE_WINDOW client message."""
    from Xlib import X, display as xdisplay, protocol
    d = xdisplay.Display()
    try:
        w = d.create_resource_object("window", window)
        protocols = d.intern_atom("WM_PROTOCOLS")
        delete = d.intern_atom("WM_DELETE_WINDOW")
        event = protocol.event.ClientMessage(window=w, client_type=protocols, data=(32, [delete, X.CurrentTime, 0, 0, 0]))
        w.send_event(event, event_mask=X.NoEventMask)
        # A round trip, not a flush: a server that sees the request and the hang-up together drops
        # the client without reading the request.
        d.sync()
    finally:
        d.close()


def close_window(window, pid=None, timeout=20):
    """Asks the window manager's way for `window` to close, again every 2 s until it is gone."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        send_close_request(window)
        for _ in range(20):
            if window not in find_windows_any(pid):
                return
            time.sleep(0.1)
    if pid and shutil.which("gdb"):
        # Where the program stands, for the failure's record.
        out = subprocess.run(["gdb", "-q", "-batch", "-p", str(pid), "-ex", "thread apply all bt 25"],
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True).stdout
        print("\n".join(l for l in out.splitlines() if l.startswith(("#", "Thread "))), file=sys.stderr)
    raise AssertionError(f"window {window} did not close within {timeout} s")


def find_windows_any(pid=None):
    args = ["xdotool", "search", "--onlyvisible", "--name", "."]
    if pid is not None:
        args = ["xdotool", "search", "--all", "--onlyvisible", "--pid", str(pid), "--name", "."]
    out = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True).stdout
    return [int(w) for w in out.split()]


def own_lines(stderr_text):
    """Lines of the program's own on its standard error stream (failure reports and the
    context-failure line), leaving out the platform libraries' warnings."""
    lines = []
    for line in stderr_text.splitlines():
        if line.startswith(("thread '", "error", "memory allocation of", "note: run with", "Failed to setup app")):
            lines.append(line)
    return lines


# --- entry --------------------------------------------------------------------------------------------

SITE = None


def main(window_manager=True):
    """Run the calling test module: outside, start the X server and re-enter inside the namespace;
    inside, set up the loopback network and run the tests."""
    global SITE
    if os.environ.get(INSIDE_MARK) != "1":
        if os.geteuid() != 0:
            print("the end-to-end tests need root for their private network namespace", file=sys.stderr)
            sys.exit(1)
        with Display(window_manager=window_manager) as display:
            env = dict(os.environ, **{INSIDE_MARK: "1", "DISPLAY": display.name})
            rc = subprocess.call(["unshare", "-m", "-n", sys.executable, os.path.abspath(sys.argv[0]), *sys.argv[1:]],
                                 env=env)
        sys.exit(rc)
    folder = tempfile.mkdtemp(prefix="tavelo-e2e-")
    try:
        SITE = Site(folder)
        enter_loopback_network(SITE)
        # The engine's network process must never reach anything but loopback: prove there is
        # no route out before any test starts the program.
        with socket.socket() as s:
            s.settimeout(1)
            if s.connect_ex(("192.0.2.1", 80)) == 0:
                raise RuntimeError("the namespace reaches a non-loopback address")
        unittest.main(module="__main__", verbosity=2)
    finally:
        shutil.rmtree(folder, ignore_errors=True)
