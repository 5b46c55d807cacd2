"""Window options that the main window leaves at their defaults take effect when a record sets
them: read back from the X server, with openbox managing the windows."""

import time
import unittest

import harness
from harness import OTHER_ORIGIN, Suite, TestWindow, eventually, page, steady

suite = reports = x11 = home = None

SCREEN = (1920, 1080)
MOTIF_FUNCTIONS, MOTIF_DECORATIONS = 1, 2
FUNC_MAXIMIZE, FUNC_MINIMIZE, FUNC_CLOSE = 16, 8, 32


def setUpModule():
    global suite, reports, x11, home
    suite = Suite({"/page": ("text/html", page(
        "<p>window options</p><script>report('loaded', Object.assign({dark: "
        "matchMedia('(prefers-color-scheme: dark)').matches}, measure()))</script>"))})
    reports, x11, home = suite.reports, suite.x11, suite.home


def tearDownModule():
    suite.close()


def record(title, **options):
    return dict({"url": OTHER_ORIGIN + "/page", "title": title, "width": 600, "height": 400}, **options)


class WindowOptions(unittest.TestCase):
    def open(self, *records):
        """Starts the program with `records`; the X window of the first."""
        if getattr(self, "program", None):
            self.program.kill()
        reports.drain("loaded")
        self.program = TestWindow(home, list(records))
        self.addCleanup(self.program.__exit__)
        return self.program.window(records[0]["title"])

    def size(self, w, expected=None):
        """The window's size: once the window manager has given it `expected` (or, failing that,
        after a time limit); with no size expected, once it has stopped changing."""
        if expected is None:
            return steady(lambda: x11.geometry(w)[:2])
        return eventually(lambda: x11.geometry(w)[:2], expected)

    def test_states_and_hints_read_back_from_the_x_server(self):
        def motif_bit(w, flag, bit):
            hints = x11.motif_hints(w)
            return hints is not None and bool(hints[0] & flag) and not (hints[flag] & bit)

        # (options, what the X server must show)
        cases = [
            ({"maximized": True}, lambda w: {"MAXIMIZED_VERT", "MAXIMIZED_HORZ"} <= x11.net_wm_state(w)),
            ({"fullscreen": True}, lambda w: "FULLSCREEN" in x11.net_wm_state(w) and
             steady(lambda: x11.geometry(w)) == (*SCREEN, 0, 0)),
            ({"decorations": False}, lambda w: x11.motif_hints(w)[0] & MOTIF_DECORATIONS and
             x11.motif_hints(w)[2] == 0 and x11.frame_extents(w) == (0, 0, 0, 0)),
            ({"alwaysOnTop": True}, lambda w: "ABOVE" in x11.net_wm_state(w) and "BELOW" not in x11.net_wm_state(w)),
            ({"alwaysOnBottom": True}, lambda w: "BELOW" in x11.net_wm_state(w) and
             "ABOVE" not in x11.net_wm_state(w)),
            ({"skipTaskbar": True}, lambda w: {"SKIP_TASKBAR", "SKIP_PAGER"} <= x11.net_wm_state(w)),
            # openbox keeps a window on every desktop through its desktop number alone.
            ({"visibleOnAllWorkspaces": True}, lambda w: x11.desktop(w) == 0xFFFFFFFF),
            ({"x": 150, "y": 120, "decorations": False}, lambda w: steady(lambda: x11.geometry(w)[2:]) == (150, 120)
             and {"program_position", "us_position"} & set(x11.normal_hints(w))),
            # With a frame, the position is the frame's: the client sits inside it.
            ({"x": 150, "y": 120}, lambda w: steady(lambda: x11.geometry(w)[2:]) ==
             (150 + x11.frame_extents(w)[0], 120 + x11.frame_extents(w)[2])),
            # A position needs both coordinates: x alone gives the window manager no position.
            ({"x": 150}, lambda w: not ({"program_position", "us_position"} & set(x11.normal_hints(w)))),
            ({"center": True, "decorations": False}, lambda w: steady(lambda: x11.geometry(w)) ==
             (600, 400, (SCREEN[0] - 600) // 2, (SCREEN[1] - 400) // 2)),
            ({"maximizable": False}, lambda w: motif_bit(w, MOTIF_FUNCTIONS, FUNC_MAXIMIZE)),
            ({"minimizable": False}, lambda w: motif_bit(w, MOTIF_FUNCTIONS, FUNC_MINIMIZE)),
            ({"closable": False}, lambda w: motif_bit(w, MOTIF_FUNCTIONS, FUNC_CLOSE)),
            ({"transparent": True}, lambda w: x11.depth(w) == 32),
            ({"theme": "dark"}, lambda w: x11.prop(w, "_GTK_THEME_VARIANT") == b"dark" and
             reports.get("loaded")["dark"]),
            ({"theme": "light"}, lambda w: x11.prop(w, "_GTK_THEME_VARIANT") in (None, b"") and
             not reports.get("loaded")["dark"]),
            ({"width": 3000, "height": 2000, "preventOverflow": {"width": 200, "height": 100}},
             lambda w: self.size(w, (SCREEN[0] - 200, SCREEN[1] - 100)) == (SCREEN[0] - 200, SCREEN[1] - 100)),
            ({"width": 3000, "height": 2000, "preventOverflow": True, "decorations": False},
             lambda w: self.size(w, SCREEN) == SCREEN),
        ]
        for n, (options, check) in enumerate(cases):
            with self.subTest(options=options):
                w = self.open(record(f"case {n}", **options))
                try:
                    # Once the window manager and the toolkit have applied what the record asks.
                    held = eventually(lambda: bool(check(w)), True)
                    seen = (f"state {x11.net_wm_state(w)}, geometry {x11.geometry(w)}, "
                            f"hints {x11.normal_hints(w)}, motif {x11.motif_hints(w)}")
                except Exception as e:
                    held, seen = False, f"{e!r}; the program: {self.program.proc.poll()}, {self.program.stderr()}"
                self.assertTrue(held, f"{options}: {seen}")
                self.program.kill()

    def test_a_hidden_window_loads_its_page_but_is_not_shown(self):
        self.open(record("shown"), record("hidden", visible=False))
        reports.get("loaded")
        reports.get("loaded")  # both pages
        self.assertEqual(self.program.windows("hidden"), [])

    def test_size_limits_apply_each_on_its_own(self):
        # (options, hints, [(asked size, size the window manager gives)])
        cases = [
            ({"resizable": False}, {"min": (600, 400), "max": (600, 400)}, [((900, 700), (600, 400)),
                                                                            ((300, 200), (600, 400))]),
            ({"maxWidth": 700}, {"max_width": 700}, [((1000, 900), (700, 900)), ((650, 300), (650, 300))]),
            ({"maxHeight": 500}, {"max_height": 500}, [((1000, 900), (1000, 500)), ((650, 300), (650, 300))]),
            ({"minHeight": 500}, {"min_height": 500}, [((200, 200), (200, 500)), ((900, 700), (900, 700))]),
            ({"minWidth": 450, "maxHeight": 450}, {"min_width": 450, "max_height": 450},
             [((100, 900), (450, 450)), ((800, 300), (800, 300))]),
        ]
        for options, hints, resizes in cases:
            with self.subTest(options=options):
                w = self.open(record("limits", **options))
                got = x11.normal_hints(w)
                for key, value in hints.items():
                    if key in ("min", "max"):
                        self.assertEqual(got.get(key), value)
                    else:
                        which, axis = key.split("_")
                        self.assertEqual(got[which][0 if axis == "width" else 1], value, got)
                for asked, expected in resizes:
                    x11.resize(w, *asked)
                    self.assertEqual(self.size(w, expected), expected, f"{options}: asked for {asked}")
                self.program.kill()

    def test_what_the_window_may_not_do_is_refused(self):
        # Maximising: openbox offers it to every resizable window; a window that may not be
        # maximised takes it back.
        for maximizable in (True, False):
            with self.subTest(maximizable=maximizable):
                w = self.open(record("maximise", maximizable=maximizable))
                x11.maximize(w)
                if maximizable:
                    eventually(lambda: {"MAXIMIZED_VERT", "MAXIMIZED_HORZ"} <= x11.net_wm_state(w), True)
                else:
                    # The window takes the maximisation back once it is given, and no event marks
                    # that nothing more will come: give both steps the moment they take.
                    time.sleep(0.5)
                maximized = {"MAXIMIZED_VERT", "MAXIMIZED_HORZ"} <= steady(lambda: x11.net_wm_state(w))
                self.assertEqual(maximized, maximizable)
                self.assertEqual(self.size(w) == (600, 400), not maximizable)
                self.program.kill()
        for minimizable in (True, False):
            with self.subTest(minimizable=minimizable):
                w = self.open(record("minimise", minimizable=minimizable))
                x11.minimize(w)
                if minimizable:
                    eventually(lambda: x11.viewable(w), False)
                else:
                    # Nothing happens to a window that may not be minimised: no event marks that.
                    time.sleep(0.5)
                self.assertEqual(steady(lambda: x11.viewable(w)), not minimizable)
                self.program.kill()
        # Closing: the close requests of a window that cannot be closed change nothing.
        w = self.open(record("unclosable", closable=False))
        for _ in range(4):
            x11.send_close_request(w)
            # A close request the window refuses changes nothing that could be awaited.
            time.sleep(0.5)
        self.assertIsNone(self.program.proc.poll())
        self.assertTrue(x11.viewable(w))

    def test_focus_on_opening_and_focusability(self):
        # A first window has the focus; then a second opens with the options below.
        for options, takes_focus, accepts in [({}, True, True), ({"focus": False}, False, True),
                                              ({"focusable": False}, False, False)]:
            with self.subTest(options=options):
                first = self.open(record("first"), record("second", **options))
                second = self.program.window("second")
                self.assertEqual(x11.accepts_input(second), accepts)
                if takes_focus:
                    self.assertEqual(eventually(x11.active_window, second), second)
                else:
                    self.assertEqual(steady(x11.active_window), first)
                if not accepts:
                    # Not even a click gives it the focus.
                    x11.point(second, 300, 200)
                    x11.click(1)
                    self.assertEqual(steady(x11.active_window), first)
                self.program.kill()

    def test_a_child_window_is_transient_for_its_parent(self):
        parent = self.open(record("parent", label="main"), record("child", label="child", parent="main"))
        child = self.program.window("child")
        self.assertEqual(x11.transient_for(child), parent)
        self.assertIsNone(x11.transient_for(parent))


if __name__ == "__main__":
    harness.main()
