"""Tools for the window tests, on top of harness.py (private X server with openbox, private
network namespace, TLS server for the test hosts).

- TestWindow runs the transom test program (tests/e2e/test_window.cpp) with window-settings
  records, in a fresh home folder.
- Reports hands out the server's reports by name ("/report/<name>"), keeping the others for
  later instead of dropping them.
- X11 reads the window properties that window managers and toolkits set, and xdnd_drop drags
  a URI onto a window with the XDND protocol.
"""

import collections
import io
import json
import math
import os
import queue
import shutil
import struct
import subprocess
import tempfile
import time
import wave

import harness

from Xlib import X, Xatom, display as xdisplay, protocol as xprotocol

OTHER_ORIGIN = f"https://{harness.OTHER_HOST}"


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


# --- pages and reports ------------------------------------------------------------------------------

# In every test page: report(name, value) posts JSON to /report/<name> of the page's own origin,
# and measure() gives the page's own view of its size and zoom.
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


class Reports:
    """The values of a harness.Server's reports by name."""

    def __init__(self, server):
        self.server = server
        self.kept = collections.defaultdict(collections.deque)

    def _pull(self, timeout):
        try:
            r = self.server.reports.get(timeout=timeout)
        except queue.Empty:
            return False
        self.kept[r["path"]].append(r["value"])
        return True

    def get(self, name, timeout=20, match=None):
        """The next report under `name` that `match` accepts (others under it are passed over)."""
        kept = self.kept["/report/" + name]
        deadline = time.monotonic() + timeout
        while True:
            while kept:
                value = kept.popleft()
                if match is None or match(value):
                    return value
            left = deadline - time.monotonic()
            if left <= 0:
                raise AssertionError(f"no report {name!r} within {timeout} s")
            self._pull(min(left, 0.2))

    def drain(self, name):
        """Every report under `name` so far."""
        while self._pull(0):
            pass
        kept = self.kept["/report/" + name]
        out = list(kept)
        kept.clear()
        return out


def tone_wav(seconds=3, rate=8000, frequency=440):
    """A mono 16-bit WAV file holding a sine tone: media with sound."""
    out = io.BytesIO()
    with wave.open(out, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(b"".join(struct.pack("<h", int(8000 * math.sin(2 * math.pi * frequency * i / rate)))
                               for i in range(int(rate * seconds))))
    return out.getvalue()


# --- the test program -------------------------------------------------------------------------------

class TestWindow(harness.Program):
    """The transom test program with `records` (window-settings records) in a fresh profile."""

    def __init__(self, home, records):
        path = os.path.join(home, f"records-{time.monotonic_ns()}.json")
        os.makedirs(home, exist_ok=True)
        with open(path, "w") as out:
            json.dump(records, out)
        super().__init__(home, name=os.path.join("tests", "transom-test-window"), args=("--records", path))

    def window(self, title, timeout=30):
        """The X window id of this program's visible top-level window titled `title`."""
        def find():
            if self.proc.poll() is not None:
                raise AssertionError(f"the test program ended with {self.proc.returncode}: {self.stderr()}")
            found = harness.find_windows(title, self.proc.pid)
            return found[0] if found else None
        return wait_for(find, timeout, what=f"a window titled {title!r}")


# --- what a test module shares --------------------------------------------------------------------

class Suite:
    """The TLS server serving `pages` (path → (content type, body)), its reports by name, one
    X connection and a home folder for the programs; `close()` at the module's end."""

    def __init__(self, pages):
        self.server = harness.Server(harness.SITE).__enter__()
        self.server.pages.update(pages)
        self.reports = Reports(self.server)
        self.x11 = X11()
        self.home = tempfile.mkdtemp(prefix="transom-window-tests-")

    def close(self):
        self.x11.close()
        self.server.__exit__()
        shutil.rmtree(self.home, ignore_errors=True)


# --- X server queries ---------------------------------------------------------------------------------

class X11:
    """One connection to the display, for the window properties the tests read."""

    def __init__(self):
        self.d = xdisplay.Display()
        self.root = self.d.screen().root

    def close(self):
        self.d.close()

    def _w(self, window):
        return self.d.create_resource_object("window", window)

    def atom(self, name):
        return self.d.intern_atom(name)

    def prop(self, window, name, kind=X.AnyPropertyType):
        r = self._w(window).get_full_property(self.atom(name), kind)
        return None if r is None else r.value

    def atoms(self, window, name):
        value = self.prop(window, name, Xatom.ATOM)
        return set() if value is None else {self.d.get_atom_name(a) for a in value}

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

    def depth(self, window):
        return self._w(window).get_geometry().depth

    def viewable(self, window):
        return self._w(window).get_attributes().map_state == X.IsViewable

    def pixel(self, window, x, y):
        """(r, g, b) of one pixel of the window's contents."""
        data = self._w(window).get_image(x, y, 1, 1, X.ZPixmap, 0xFFFFFFFF).data
        return data[2], data[1], data[0]

    def top_level_windows(self):
        """The mapped children of the root window: frames and override-redirect windows."""
        return {c.id for c in self.root.query_tree().children if c.get_attributes().map_state == X.IsViewable}


def tool(name, *args):
    r = subprocess.run([name, *map(str, args)], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if r.returncode != 0:
        raise AssertionError(f"{name} {' '.join(map(str, args))} failed: {r.stderr.strip()}")
    return r.stdout


def xdotool(*args):
    return tool("xdotool", *args)


def wmctrl(*args):
    return tool("wmctrl", *args)


def open_last_context_menu_entry(x11, window, x, y):
    """Right-clicks the page at (x, y) in `window`, picks the menu's last entry with the keyboard,
    and returns the top-level windows that are there afterwards and were not before."""
    before = x11.top_level_windows()
    xdotool("mousemove", "--window", window, x, y, "click", 3)
    wait_for(lambda: x11.top_level_windows() - before, what="the context menu")
    xdotool("key", "Up")
    time.sleep(0.3)
    xdotool("key", "Return")
    time.sleep(2.0)
    return x11.top_level_windows() - before


def xdnd_drop(x11, target, x, y, uri, timeout=5.0):
    """Drags `uri` (as text/uri-list) from a source window of our own onto the top-level window
    `target` at root position (x, y) with the XDND protocol, and drops it if the target accepts.
    Returns (accepted, finished): whether the target's status accepted the drop, and whether it
    said it had finished with one."""
    d = x11.d
    a = x11.atom
    uri_list = a("text/uri-list")
    source = x11.root.create_window(0, 0, 1, 1, 0, X.CopyFromParent)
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
        prop = X.NONE
        if event.target == uri_list:
            event.requestor.change_property(event.property, uri_list, 8, (uri + "\r\n").encode())
            prop = event.property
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

    def position():
        send("XdndPosition", [source.id, 0, (x << 16) | y, X.CurrentTime, a("XdndActionCopy")])
        return next_message("XdndStatus")

    try:
        send("XdndEnter", [source.id, 5 << 24, uri_list, 0, 0])
        status = position()
        # The web view answers a first position before it has read the data; ask again once it has.
        time.sleep(0.5)
        status = position() or status
        accepted = status is not None and bool(status.data[1][1] & 1)
        if not accepted:
            send("XdndLeave", [source.id, 0, 0, 0, 0])
            return False, False
        send("XdndDrop", [source.id, 0, X.CurrentTime, 0, 0])
        return True, next_message("XdndFinished") is not None
    finally:
        source.destroy()
        d.flush()
