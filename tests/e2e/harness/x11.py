"""The one way the tests reach the X server: an Xlib connection, with what the tests ask of it
(windows by title and process, their geometry, hints and states as window managers and toolkits
set them), and what they do through it (resize requests, window-manager requests, close requests,
keys and the pointer through the XTEST extension, drops through the XDND protocol)."""

import os
import shutil
import subprocess
import sys
import time

from Xlib import X, XK, Xatom, display as xdisplay, error as xerror, protocol
from Xlib.ext import xtest

from .waits import steady, until

# Modifier names as the tests write key combinations ("ctrl+shift+i").
MODIFIERS = {"ctrl": "Control_L", "control": "Control_L", "shift": "Shift_L", "alt": "Alt_L", "super": "Super_L"}
ICONIC_STATE = 3


class X11:
    """One connection to the display `name` ($DISPLAY when None)."""

    _shared = None

    @classmethod
    def shared(cls):
        """The process's connection to $DISPLAY, opened on first use."""
        if cls._shared is None:
            cls._shared = cls()
        return cls._shared

    def __init__(self, name=None):
        self.d = xdisplay.Display(name)
        self.root = self.d.screen().root
        # Requests about windows that have just gone (a program that ended, a menu that closed)
        # fail harmlessly; say nothing of them.
        self.d.set_error_handler(lambda error, request: None)

    def close(self):
        self.d.close()
        if X11._shared is self:
            X11._shared = None

    def _w(self, window):
        return self.d.create_resource_object("window", window)

    def atom(self, name):
        return self.d.intern_atom(name)

    # --- windows and their properties ----------------------------------------------------------

    def prop(self, window, name, kind=X.AnyPropertyType):
        r = self._w(window).get_full_property(self.atom(name), kind)
        return None if r is None else r.value

    def title(self, window):
        name = self.prop(window, "_NET_WM_NAME", self.atom("UTF8_STRING"))
        if name is None:
            name = self.prop(window, "WM_NAME")
        if name is None:
            return None
        return name.decode(errors="replace") if isinstance(name, bytes) else name

    def windows(self, title=None, pid=None):
        """The viewable windows titled exactly `title` (any title when None) of the process `pid`
        (any when None), in the order of the window tree."""
        found, stack = [], [self.root]
        while stack:
            parent = stack.pop(0)
            try:
                children = parent.query_tree().children
            except xerror.XError:
                continue  # gone meanwhile
            stack.extend(children)
            for w in children:
                try:
                    if w.get_attributes().map_state != X.IsViewable:
                        continue
                    name = self.title(w.id)
                    if name is None or (title is not None and name != title):
                        continue
                    if pid is not None and (self.prop(w.id, "_NET_WM_PID", Xatom.CARDINAL) or [None])[0] != pid:
                        continue
                except xerror.XError:
                    continue
                found.append(w.id)
        return found

    def geometry(self, window):
        """(width, height, x, y): the window's size, and where its top-left corner is on the screen."""
        w = self._w(window)
        g = w.get_geometry()
        at = self.root.translate_coords(w, 0, 0)
        return g.width, g.height, at.x, at.y

    def normal_hints(self, window):
        """The WM_NORMAL_HINTS fields that are set, e.g. {'min': (380, 600)}; 'us_position' and
        'program_position' when the window asks for a position of its own."""
        h = self._w(window).get_wm_normal_hints()
        out = {}
        if h is None:
            return out
        if h.flags & 1:  # USPosition
            out["us_position"] = True
        if h.flags & 4:  # PPosition
            out["program_position"] = True
        if h.flags & 16:  # PMinSize
            out["min"] = (h.min_width, h.min_height)
        if h.flags & 32:  # PMaxSize
            out["max"] = (h.max_width, h.max_height)
        return out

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
        out = set()
        for c in self.root.query_tree().children:
            try:
                if c.get_attributes().map_state == X.IsViewable:
                    out.add(c.id)
            except xerror.XError:
                continue
        return out

    def window_manager(self):
        """The name of the window manager once it manages the screen: it owns WM_S0, and the
        root's _NET_SUPPORTING_WM_CHECK names a window that names itself. None otherwise."""
        try:
            owner = self.d.get_selection_owner(self.atom("WM_S0"))
            if not owner or getattr(owner, "id", owner) == X.NONE:
                return None
            check = self.prop(self.root.id, "_NET_SUPPORTING_WM_CHECK", Xatom.WINDOW)
            if not check or (self.prop(check[0], "_NET_SUPPORTING_WM_CHECK", Xatom.WINDOW) or [None])[0] != check[0]:
                return None
            name = self.prop(check[0], "_NET_WM_NAME", self.atom("UTF8_STRING"))
        except xerror.XError:
            return None  # the window it named is gone: the window manager with it
        return name.decode(errors="replace") if isinstance(name, bytes) else (name or "unnamed")

    # --- requests ------------------------------------------------------------------------------

    def _client_message(self, window, kind, data, to_root=True):
        target = self.root if to_root else self._w(window)
        event = protocol.event.ClientMessage(window=self._w(window), client_type=self.atom(kind), data=(32, data))
        mask = (X.SubstructureRedirectMask | X.SubstructureNotifyMask) if to_root else X.NoEventMask
        target.send_event(event, event_mask=mask)
        self.d.sync()

    def resize(self, window, width, height):
        """A resize request, as a program makes it: the window manager decides what it gets."""
        self._w(window).configure(width=width, height=height)
        self.d.sync()

    def maximize(self, window):
        """Asks the window manager to maximise the window both ways (_NET_WM_STATE add)."""
        self._client_message(window, "_NET_WM_STATE", [1, self.atom("_NET_WM_STATE_MAXIMIZED_VERT"),
                                                       self.atom("_NET_WM_STATE_MAXIMIZED_HORZ"), 0, 0])

    def minimize(self, window):
        """Asks the window manager to iconify the window (WM_CHANGE_STATE to IconicState)."""
        self._client_message(window, "WM_CHANGE_STATE", [ICONIC_STATE, 0, 0, 0, 0])

    def send_close_request(self, window):
        """A window-manager close request: the WM_DELETE_WINDOW client message."""
        self._client_message(window, "WM_PROTOCOLS", [self.atom("WM_DELETE_WINDOW"), X.CurrentTime, 0, 0, 0],
                             to_root=False)

    def close_window(self, window, pid=None, timeout=60):
        """Asks the window manager's way for `window` to close, again every 2 s until it is gone
        (a request that reaches the program while it is still setting up can be lost)."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            self.send_close_request(window)
            try:
                until(lambda: window not in self.windows(pid=pid), timeout=2, what="the window to close")
                return
            except AssertionError:
                continue
        if pid and shutil.which("gdb"):
            # Where the program stands, for the failure's record.
            out = subprocess.run(["gdb", "-q", "-batch", "-p", str(pid), "-ex", "thread apply all bt 25"],
                                 stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=120).stdout
            print("\n".join(l for l in out.splitlines() if l.startswith(("#", "Thread "))), file=sys.stderr)
        raise AssertionError(f"window {window} did not close within {timeout} s")

    # --- keys and the pointer (XTEST) ----------------------------------------------------------

    def _keycode(self, name):
        """(keycode, needs Shift) for a key name of X's keysym names ("plus", "F12", "KP_Add")."""
        keysym = XK.string_to_keysym(MODIFIERS.get(name.lower(), name))
        codes = sorted(((index, code) for code, index in self.d.keysym_to_keycodes(keysym) if index < 2))
        if not keysym or not codes:
            raise AssertionError(f"no key gives {name!r}")
        index, code = codes[0]
        return code, index == 1

    def key(self, combination):
        """Presses and releases a key combination such as "ctrl+plus": the keys in order, with
        Shift too where the last key's symbol is on the shifted level, then released in reverse."""
        shift = self._keycode("shift")[0]
        pressed = []
        for name in combination.split("+"):
            code, shifted = self._keycode(name)
            if shifted and shift not in pressed:
                pressed.append(shift)
            pressed.append(code)
        for code in pressed:
            xtest.fake_input(self.d, X.KeyPress, code)
        for code in reversed(pressed):
            xtest.fake_input(self.d, X.KeyRelease, code)
        self.d.sync()

    def hold(self, name):
        """Presses a key and keeps it down until `release(name)`."""
        xtest.fake_input(self.d, X.KeyPress, self._keycode(name)[0])
        self.d.sync()

    def release(self, name):
        xtest.fake_input(self.d, X.KeyRelease, self._keycode(name)[0])
        self.d.sync()

    def point(self, window, x, y):
        """Moves the pointer to (x, y) inside `window`."""
        at = self.root.translate_coords(self._w(window), x, y)
        xtest.fake_input(self.d, X.MotionNotify, x=at.x, y=at.y)
        self.d.sync()

    def click(self, button=1):
        xtest.fake_input(self.d, X.ButtonPress, button)
        xtest.fake_input(self.d, X.ButtonRelease, button)
        self.d.sync()

    def image(self, window):
        """The window's contents as the screen shows them (bytes), or None when it is gone."""
        try:
            g = self._w(window).get_geometry()
            return self._w(window).get_image(0, 0, g.width, g.height, X.ZPixmap, 0xFFFFFFFF).data
        except xerror.XError:
            return None

    def pick_last_context_menu_entry(self, window, x, y, timeout=30):
        """Right-clicks `window` at (x, y) and picks the context menu's last entry with the
        keyboard. Returns once the menu has closed, with the top-level windows that were there
        before it opened."""
        before = self.top_level_windows()
        self.point(window, x, y)
        self.click(3)
        # The toolkit maps a tiny window of its own off the screen with the menu: the menu is the
        # largest of the new windows.
        def area(w):
            try:
                width, height, _, _ = self.geometry(w)
            except xerror.XError:
                return 0
            return width * height

        def menu_window():
            opened = [w for w in self.top_level_windows() - before if area(w) > 400]
            return max(opened, key=area) if opened else None
        menu = until(menu_window, timeout, what="the context menu")
        # Drawn: its contents have stopped changing (no event tells another client that a window
        # has been drawn).
        shown = steady(lambda: self.image(menu), timeout=10, quiet=0.3)
        # Up selects the last entry, which the menu then shows highlighted. The menu takes the
        # keyboard a moment after it shows, and no event tells another client when: a key that
        # came before went elsewhere, so Up is pressed again until the highlight shows.
        for _ in range(5):
            self.key("Up")
            try:
                until(lambda: self.image(menu) != shown, 3, what="the menu to highlight its last entry")
                break
            except AssertionError:
                continue
        else:
            raise AssertionError("the context menu never highlighted an entry for Up")
        self.key("Return")
        until(lambda: menu not in self.top_level_windows(), timeout, what="the context menu to close")
        return before

    # --- drag and drop (XDND) ------------------------------------------------------------------

    def drop_uri(self, target, x, y, uri, timeout=30.0, read_within=10.0):
        """Drags `uri` (as text/uri-list) from a source window of our own onto the top-level
        window `target` at root position (x, y) with the XDND protocol, and drops it if the
        target accepts. Returns (accepted, finished): whether the target's status accepted the
        drop, and whether it said it had finished with one."""
        d = self.d
        a = self.atom
        uri_list = a("text/uri-list")
        source = self.root.create_window(0, 0, 1, 1, 0, X.CopyFromParent)
        source.set_selection_owner(a("XdndSelection"), X.CurrentTime)
        target_window = self._w(target)
        data_read = []

        def send(message, data):
            event = protocol.event.ClientMessage(window=target_window, client_type=a(message), data=(32, data))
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
                data_read.append(True)
            notify = protocol.event.SelectionNotify(time=event.time, requestor=event.requestor,
                                                    selection=event.selection, target=event.target, property=prop)
            event.requestor.send_event(notify)
            d.flush()

        def next_message(name=None, also=lambda: False, within=timeout):
            deadline = time.monotonic() + within
            while time.monotonic() < deadline:
                while d.pending_events():
                    event = d.next_event()
                    serve(event)
                    if name and event.type == X.ClientMessage and event.client_type == a(name):
                        return event
                if also():
                    return None
                time.sleep(0.02)
            return None

        def position():
            send("XdndPosition", [source.id, 0, (x << 16) | y, X.CurrentTime, a("XdndActionCopy")])
            return next_message("XdndStatus")

        try:
            send("XdndEnter", [source.id, 5 << 24, uri_list, 0, 0])
            status = position()
            # The web view answers a first position before it has read the data; once it has
            # read them (or, refusing drops, has not within `read_within` seconds), ask again.
            next_message(also=lambda: bool(data_read), within=read_within)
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
