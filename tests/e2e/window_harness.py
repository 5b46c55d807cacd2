"""Real windows of the transom test program on a private X server, against pages on a loopback
HTTP server.

Each test module starts one Display (Xvfb with the openbox window manager, on a display number
the server picks itself) and one PageServer (plain HTTP on 127.0.0.1, an ephemeral port). The
test program (tests/e2e/test_window.cpp) opens windows from window-settings records, or the
Tavelo context with its front-end location moved to a page of the server. Nothing leaves
loopback: every page and report goes to 127.0.0.1.

Needs Xvfb, openbox, xdotool, wmctrl, x11-utils and python3-xlib (scripts/install-deps.sh);
a missing one fails the test with its name.
"""

import contextlib
import http.server
import json
import os
import queue
import shutil
import subprocess
import tempfile
import threading
import time

ROOT = os.environ.get("TAVELO_ROOT") or os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
BUILD = os.environ.get("TAVELO_BUILD") or os.path.join(ROOT, "build")
TEST_WINDOW = os.path.join(BUILD, "tests", "transom-test-window")

try:
    from Xlib import X, Xatom, display as xdisplay, protocol as xprotocol
except ImportError as e:  # fail, never skip: the window tests must run where they are registered
    raise SystemExit(f"the window tests need python3-xlib: {e}")

for tool in ("Xvfb", "openbox", "xdotool", "wmctrl", "xwininfo"):
    if shutil.which(tool) is None:
        raise SystemExit(f"the window tests need {tool} on PATH (scripts/install-deps.sh installs it)")
if not os.path.exists(TEST_WINDOW):
    raise SystemExit(f"no test program at {TEST_WINDOW}: build the project first")


def wait_for(predicate, timeout=10.0, interval=0.05, what="the condition"):
    """Polls `predicate` until it returns something true; returns that, or fails after `timeout`."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out after {timeout} s waiting for {what}")
        time.sleep(interval)


# --- the X server -------------------------------------------------------------------------------

class Display:
    """A private Xvfb display (1920 × 1080) with openbox managing its windows."""

    def __init__(self, size="1920x1080x24"):
        self.size = size
        self.procs = []
        self.name = None

    def __enter__(self):
        read_end, write_end = os.pipe()
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", self.size, "-nolisten", "tcp"],
                                pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        self.procs.append(xvfb)
        with os.fdopen(read_end) as numbers:
            number = numbers.readline().strip()
        if not number:
            self.__exit__()
            raise AssertionError("Xvfb did not start")
        self.name = f":{number}"
        os.environ["DISPLAY"] = self.name
        self.procs.append(subprocess.Popen(["openbox", "--sm-disable"], stdout=subprocess.DEVNULL,
                                           stderr=subprocess.DEVNULL))
        wait_for(lambda: subprocess.run(["wmctrl", "-m"], stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL).returncode == 0, what="openbox")
        return self

    def __exit__(self, *exc):
        for p in reversed(self.procs):
            p.terminate()
            with contextlib.suppress(subprocess.TimeoutExpired):
                p.wait(5)
        self.procs = []
        return False


# --- the loopback page server ---------------------------------------------------------------------

# Included in every test page: report(name, value) posts JSON to the server under `name`, and
# measure() gives the page's own view of its size and zoom.
PAGE_SCRIPT = """
<script>
function report(name, value) {
  fetch('/report/' + name, {method: 'POST', body: JSON.stringify(value === undefined ? null : value)});
}
function measure() {
  return {innerWidth: innerWidth, innerHeight: innerHeight, devicePixelRatio: devicePixelRatio,
          scale: visualViewport ? visualViewport.scale : 1, focus: document.hasFocus()};
}
</script>
"""


def page(body, head=""):
    return "<!doctype html><html><head><meta charset=utf-8>" + PAGE_SCRIPT + head + "</head><body>" + body + \
        "</body></html>"


class _QuietServer(http.server.ThreadingHTTPServer):
    def handle_error(self, request, client_address):
        # A test program killed in the middle of a request is no fault of the server's.
        import sys
        if not isinstance(sys.exc_info()[1], (ConnectionError, TimeoutError)):
            super().handle_error(request, client_address)


class PageServer:
    """HTTP on 127.0.0.1 at an ephemeral port. `pages` maps a path to (content type, body);
    POST /report/<name> puts its JSON body on the queue for <name>; every request is recorded.
    It serves as a forward proxy too: a request for an absolute address ("GET http://...") is
    answered from the same pages and recorded with its whole target."""

    def __init__(self):
        self.pages = {}
        self.requests = []
        self.lock = threading.Lock()
        self.queues = {}
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def _record(self, body=b""):
                target = self.path
                if target.startswith("http://"):
                    self.path = "/" + target.split("/", 3)[3] if target.count("/") >= 3 else "/"
                with server.lock:
                    server.requests.append({"method": self.command, "path": self.path, "target": target,
                                            "headers": dict(self.headers), "body": body})

            def _send(self, status, content_type, body):
                self.send_response(status)
                self.send_header("Content-Type", content_type)
                self.send_header("Content-Length", str(len(body)))
                self.send_header("Cache-Control", "no-store")
                self.end_headers()
                self.wfile.write(body)

            def do_GET(self):
                self._record()
                found = server.pages.get(self.path.split("?")[0])
                if found is None:
                    self._send(404, "text/plain", b"not found")
                    return
                content_type, body = found
                self._send(200, content_type, body.encode() if isinstance(body, str) else body)

            def do_POST(self):
                body = self.rfile.read(int(self.headers.get("Content-Length") or 0))
                self._record(body)
                if self.path.startswith("/report/"):
                    name = self.path[len("/report/"):]
                    try:
                        value = json.loads(body or b"null")
                    except ValueError:
                        value = {"unparsed": body.decode(errors="replace")}
                    server.queue(name).put(value)
                self._send(204, "text/plain", b"")

        self.httpd = _QuietServer(("127.0.0.1", 0), Handler)
        self.httpd.daemon_threads = True
        self.port = self.httpd.server_address[1]
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *exc):
        self.httpd.shutdown()
        self.httpd.server_close()
        return False

    def url(self, path):
        return f"http://127.0.0.1:{self.port}{path}"

    def queue(self, name):
        with self.lock:
            return self.queues.setdefault(name, queue.Queue())

    def report(self, name, timeout=20, match=None):
        """The next report under `name` (that `match` accepts), or AssertionError."""
        q = self.queue(name)
        deadline = time.monotonic() + timeout
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                raise AssertionError(f"no report {name!r} within {timeout} s")
            try:
                value = q.get(timeout=left)
            except queue.Empty:
                continue
            if match is None or match(value):
                return value

    def drain(self, name):
        """Every report under `name` so far, emptying its queue."""
        q, out = self.queue(name), []
        while True:
            try:
                out.append(q.get_nowait())
            except queue.Empty:
                return out

    def requested(self, path):
        with self.lock:
            return [r for r in self.requests if r["path"].split("?")[0] == path]


# --- the test program -------------------------------------------------------------------------------

class TestWindow:
    """The test program with a fresh home folder. `records` is a list of window-settings records;
    `tavelo` the page that the Tavelo main window loads instead of its hosted address."""

    def __init__(self, records=None, tavelo=None, home=None):
        self.home = home or tempfile.mkdtemp(prefix="transom-window-")
        self.own_home = home is None
        env = dict(os.environ)
        env.update({"HOME": self.home, "XDG_DATA_HOME": os.path.join(self.home, "data"),
                    "XDG_CACHE_HOME": os.path.join(self.home, "cache"),
                    "XDG_CONFIG_HOME": os.path.join(self.home, "config"),
                    "XDG_RUNTIME_DIR": os.path.join(self.home, "runtime")})
        os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700, exist_ok=True)
        if tavelo is not None:
            args = ["--tavelo", tavelo]
        else:
            path = os.path.join(self.home, f"records-{time.monotonic_ns()}.json")
            with open(path, "w") as out:
                json.dump(records, out)
            args = ["--records", path]
        self.stderr_path = os.path.join(self.home, f"stderr-{time.monotonic_ns()}.txt")
        self._stderr = open(self.stderr_path, "wb")
        self.proc = subprocess.Popen([TEST_WINDOW, *args], env=env, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=self._stderr)

    def window(self, title, timeout=20, visible=True):
        """The X window id of this program's top-level window titled `title`."""
        def find():
            if self.proc.poll() is not None:
                raise AssertionError(f"the test program ended with {self.proc.returncode}: {self.stderr()}")
            args = ["xdotool", "search", "--all"] + (["--onlyvisible"] if visible else []) + \
                ["--pid", str(self.proc.pid), "--name", f"^{title}$"]
            out = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True).stdout.split()
            return int(out[0]) if out else None
        return wait_for(find, timeout, what=f"a window titled {title!r}")

    def stderr(self):
        self._stderr.flush()
        with open(self.stderr_path, "rb") as f:
            return f.read().decode(errors="replace")

    def wait(self, timeout=20):
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError(f"the test program did not end within {timeout} s")

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        self._stderr.close()
        if self.own_home:
            shutil.rmtree(self.home, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False


# --- X server queries ---------------------------------------------------------------------------------

class X11:
    """One connection to the display for reading window properties and sending client messages."""

    def __init__(self):
        self.d = xdisplay.Display()
        self.root = self.d.screen().root

    def close(self):
        self.d.close()

    def _w(self, window):
        return self.d.create_resource_object("window", window)

    def atom(self, name):
        return self.d.intern_atom(name)

    def atom_name(self, atom):
        return self.d.get_atom_name(atom)

    def prop(self, window, name, kind=X.AnyPropertyType):
        r = self._w(window).get_full_property(self.atom(name), kind)
        return None if r is None else r.value

    def atoms(self, window, name):
        value = self.prop(window, name, Xatom.ATOM)
        return set() if value is None else {self.atom_name(a) for a in value}

    def net_wm_state(self, window):
        return {a[len("_NET_WM_STATE_"):] for a in self.atoms(window, "_NET_WM_STATE")}

    def allowed_actions(self, window):
        return {a[len("_NET_WM_ACTION_"):] for a in self.atoms(window, "_NET_WM_ALLOWED_ACTIONS")
                if a.startswith("_NET_WM_ACTION_")}

    def motif_hints(self, window):
        """(flags, functions, decorations) of _MOTIF_WM_HINTS, or None."""
        value = self.prop(window, "_MOTIF_WM_HINTS")
        return None if value is None else tuple(value[:3])

    def frame_extents(self, window):
        """(left, right, top, bottom) that the window manager's frame adds."""
        value = self.prop(window, "_NET_FRAME_EXTENTS", Xatom.CARDINAL)
        return tuple(value) if value is not None else (0, 0, 0, 0)

    def normal_hints(self, window):
        """The set WM_NORMAL_HINTS fields: 'min', 'max', and the position flags."""
        h = self._w(window).get_wm_normal_hints()
        out = {}
        if h is None:
            return out
        if h.flags & 1:
            out["us_position"] = True
        if h.flags & 4:
            out["program_position"] = True
        if h.flags & 16:
            out["min"] = (h.min_width, h.min_height)
        if h.flags & 32:
            out["max"] = (h.max_width, h.max_height)
        return out

    def accepts_input(self, window):
        h = self._w(window).get_wm_hints()
        return True if h is None or not (h.flags & 1) else bool(h.input)

    def transient_for(self, window):
        value = self.prop(window, "WM_TRANSIENT_FOR", Xatom.WINDOW)
        return None if value is None else value[0]

    def desktop(self, window):
        value = self.prop(window, "_NET_WM_DESKTOP", Xatom.CARDINAL)
        return None if value is None else value[0]

    def active_window(self):
        value = self.prop(self.root.id, "_NET_ACTIVE_WINDOW", Xatom.WINDOW)
        return None if not value else value[0]

    def geometry(self, window):
        """(width, height, x, y) of the client area, x and y on the root window."""
        w = self._w(window)
        g = w.get_geometry()
        t = self.root.translate_coords(w, 0, 0)
        return g.width, g.height, t.x, t.y

    def depth(self, window):
        return self._w(window).get_geometry().depth

    def viewable(self, window):
        return self._w(window).get_attributes().map_state == X.IsViewable

    def pixel(self, window, x, y):
        """(r, g, b) of one pixel of the window's contents."""
        image = self._w(window).get_image(x, y, 1, 1, X.ZPixmap, 0xFFFFFFFF)
        b, g, r = image.data[0], image.data[1], image.data[2]
        return r, g, b

    def top_level_windows(self):
        """Ids of the mapped children of the root window (frames and override-redirect windows)."""
        return {c.id for c in self.root.query_tree().children if c.get_attributes().map_state == X.IsViewable}

    def send_close_request(self, window):
        """The window manager's close request: a WM_DELETE_WINDOW client message."""
        w = self._w(window)
        event = xprotocol.event.ClientMessage(window=w, client_type=self.atom("WM_PROTOCOLS"),
                                              data=(32, [self.atom("WM_DELETE_WINDOW"), X.CurrentTime, 0, 0, 0]))
        w.send_event(event, event_mask=X.NoEventMask)
        self.d.flush()


def xdotool(*args):
    r = subprocess.run(["xdotool", *map(str, args)], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if r.returncode != 0:
        raise AssertionError(f"xdotool {' '.join(map(str, args))} failed: {r.stderr.strip()}")
    return r.stdout


def wmctrl(*args):
    r = subprocess.run(["wmctrl", *map(str, args)], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if r.returncode != 0:
        raise AssertionError(f"wmctrl {' '.join(map(str, args))} failed: {r.stderr.strip()}")
    return r.stdout


def settle(read, timeout=5.0, quiet=0.4):
    """`read()` once it has stopped changing for `quiet` seconds (or after `timeout`)."""
    deadline = time.monotonic() + timeout
    last, since = read(), time.monotonic()
    while time.monotonic() < deadline:
        time.sleep(0.05)
        value = read()
        if value != last:
            last, since = value, time.monotonic()
        elif time.monotonic() - since >= quiet:
            return value
    return last


def tone_wav(seconds=3, rate=8000, frequency=440):
    """A mono 16-bit WAV file holding a sine tone: media with sound for autoplay tests."""
    import io
    import math
    import struct
    import wave
    out = io.BytesIO()
    with wave.open(out, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(b"".join(struct.pack("<h", int(8000 * math.sin(2 * math.pi * frequency * i / rate)))
                               for i in range(int(rate * seconds))))
    return out.getvalue()


def xdnd_drop(x11, target, x, y, uri, timeout=5.0):
    """Drags `uri` (as text/uri-list) from a source window of our own onto the top-level window
    `target` at root position (x, y) with the XDND protocol, and drops it if the target accepts.
    Returns (accepted, finished): whether the target's status accepted the drop, and whether it
    said it had finished with one."""
    d = x11.d
    a = x11.atom
    uri_list = a("text/uri-list")
    source = x11.root.create_window(0, 0, 1, 1, 0, X.CopyFromParent, event_mask=X.PropertyChangeMask)
    source.set_selection_owner(a("XdndSelection"), X.CurrentTime)
    target_window = d.create_resource_object("window", target)

    def send(message, data):
        event = xprotocol.event.ClientMessage(window=target_window, client_type=a(message), data=(32, data))
        target_window.send_event(event, event_mask=X.NoEventMask)
        d.flush()

    def serve(event):
        # The target reads the dragged data from the selection, during the drag or at the drop.
        if event.type != X.SelectionRequest:
            return
        if event.target == uri_list:
            event.requestor.change_property(event.property, uri_list, 8, (uri + "\r\n").encode())
            prop = event.property
        else:
            prop = X.NONE
        notify = xprotocol.event.SelectionNotify(time=event.time, requestor=event.requestor,
                                                 selection=event.selection, target=event.target, property=prop)
        event.requestor.send_event(notify)
        d.flush()

    def next_message(name):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            while d.pending_events():
                event = d.next_event()
                serve(event)
                if event.type == X.ClientMessage and event.client_type == a(name):
                    return event
            time.sleep(0.02)
        return None

    try:
        send("XdndEnter", [source.id, 5 << 24, uri_list, 0, 0])
        send("XdndPosition", [source.id, 0, (x << 16) | y, X.CurrentTime, a("XdndActionCopy")])
        status = next_message("XdndStatus")
        # WebKit answers a first position before it has read the data; ask again once it has.
        time.sleep(0.5)
        send("XdndPosition", [source.id, 0, (x << 16) | y, X.CurrentTime, a("XdndActionCopy")])
        status = next_message("XdndStatus") or status
        accepted = status is not None and bool(status.data[1][1] & 1)
        if not accepted:
            send("XdndLeave", [source.id, 0, 0, 0, 0])
            return False, False
        send("XdndDrop", [source.id, 0, X.CurrentTime, 0, 0])
        finished = next_message("XdndFinished")
        return True, finished is not None
    finally:
        source.destroy()
        d.flush()
