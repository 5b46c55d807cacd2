"""The real program's main window, against its real address served offline: its size and
minimum size under a window manager, its default window states, the zoom keys and wheel, the
developer-tools keys, media autoplay and scripts."""

import shutil
import tempfile
import time
import unittest

import harness
from harness import Suite, eventually, page, steady, tone_wav

# Every key press and wheel turn reaches the page, which reports it with its own measure a
# moment later, so that a zoom it caused would show, and with the number of times its viewport
# has changed so far.
MAIN_PAGE = page("""
<p>main window test page</p>
<audio id=tone autoplay src="/tone.wav"></audio>
<script>
  let resizes = 0;
  report('loaded', Object.assign({href: location.href}, measure()));
  addEventListener('keydown', e => setTimeout(() => report('key', Object.assign({key: e.key, ctrl: e.ctrlKey, resizes}, measure())), 300));
  addEventListener('wheel', e => setTimeout(() => report('wheel', Object.assign({deltaY: e.deltaY, ctrl: e.ctrlKey, resizes}, measure())), 300));
  addEventListener('resize', () => { resizes++; report('resize', measure()); });
  const tone = document.getElementById('tone');
  tone.addEventListener('playing', () => report('playing', {paused: tone.paused, muted: tone.muted}));
  let progressed = false;
  tone.addEventListener('timeupdate', () => {
    if (progressed || tone.currentTime < 0.3) return;
    progressed = true;
    report('audio-progress', {paused: tone.paused, time: tone.currentTime});
  });
  for (const name of ['pause', 'ended', 'error', 'stalled'])
    tone.addEventListener(name, () => report('audio-event', {event: name, time: tone.currentTime,
                                                             error: tone.error && tone.error.message}));
</script>
""")

suite = reports = x11 = None


def setUpModule():
    global suite, reports, x11
    suite = Suite({"/app": ("text/html", MAIN_PAGE), "/tone.wav": ("audio/wav", tone_wav())})
    reports, x11 = suite.reports, suite.x11


def tearDownModule():
    suite.close()


def not_a_modifier(report):
    return report["key"] not in ("Control", "Shift", "Alt", "Meta")


class MainWindow(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="tavelo-main-window-")
        self.program = harness.Program(self.home)
        self.addCleanup(self.program.__exit__)
        self.window = self.program.window("Tavelo")
        self.loaded = reports.get("loaded", timeout=120)

    def tearDown(self):
        # The program first, so that none of its reports comes after the drain.
        self.program.__exit__()
        shutil.rmtree(self.home, ignore_errors=True)
        for name in ("loaded", "key", "wheel", "resize", "playing", "audio-progress", "audio-event"):
            reports.drain(name)

    def size(self, expected):
        """The window's size once the window manager has given it `expected` (or, failing that,
        after a time limit)."""
        return eventually(lambda: x11.geometry(self.window)[:2], expected)

    def test_opens_at_its_size_and_cannot_be_made_smaller_than_its_minimum(self):
        self.assertEqual(self.size((1180, 860)), (1180, 860))
        hints = x11.normal_hints(self.window)
        self.assertEqual(hints.get("min"), (380, 600))
        self.assertNotIn("max", hints)
        # The window manager clamps each request to the minimum, and no further.
        for asked, expected in [((200, 200), (380, 600)), ((379, 599), (380, 600)), ((381, 601), (381, 601)),
                                ((380, 1000), (380, 1000)), ((1000, 100), (1000, 600)), ((100, 700), (380, 700)),
                                ((1600, 1000), (1600, 1000))]:
            x11.resize(self.window, *asked)
            self.assertEqual(self.size(expected), expected, f"asked for {asked}")

    def test_default_window_states(self):
        w = self.window
        self.assertEqual(x11.prop(w, "WM_NAME"), b"Tavelo")
        self.assertEqual(x11.net_wm_state(w) & {"ABOVE", "BELOW", "FULLSCREEN", "MAXIMIZED_VERT", "MAXIMIZED_HORZ",
                                                "STICKY", "SKIP_TASKBAR", "SKIP_PAGER"}, set())
        self.assertTrue({"MAXIMIZE_HORZ", "MAXIMIZE_VERT", "MINIMIZE", "CLOSE", "RESIZE", "MOVE"}
                        <= x11.allowed_actions(w), x11.allowed_actions(w))
        self.assertIsNone(x11.motif_hints(w), "no decoration or function is taken away")
        self.assertGreater(x11.frame_extents(w)[2], 0, "openbox draws a title bar")
        self.assertTrue(x11.accepts_input(w))
        self.assertEqual(eventually(x11.active_window, w), w, "the window takes the focus when it opens")
        self.assertNotEqual(x11.desktop(w), 0xFFFFFFFF)
        self.assertEqual(x11.depth(w), 24, "an opaque window")
        self.assertIsNone(x11.transient_for(w))
        self.assertFalse({"program_position", "us_position"} & set(x11.normal_hints(w)), "no position is given")

    def test_loads_the_hosted_address_and_runs_scripts(self):
        self.assertEqual(self.loaded["href"], harness.HOSTED_ADDRESS)
        self.assertEqual((self.loaded["innerWidth"], self.loaded["devicePixelRatio"]), (1180, 1))

    def test_media_starts_without_a_gesture(self):
        self.assertFalse(reports.get("playing")["paused"])
        try:
            progress = reports.get("audio-progress")
        except AssertionError:
            self.fail(f"the tone did not play on: {reports.drain('audio-event')}")
        self.assertFalse(progress["paused"])

    def test_zoom_keys_and_wheel_leave_the_page_unzoomed(self):
        x11.point(self.window, 400, 300)
        for keys in ("ctrl+plus", "ctrl+plus", "ctrl+equal", "ctrl+KP_Add", "ctrl+minus", "ctrl+minus",
                     "ctrl+KP_Subtract", "ctrl+0"):
            x11.key(keys)
            seen = reports.get("key", match=not_a_modifier)
            self.assertTrue(seen["ctrl"], keys)
            self.assertEqual((seen["innerWidth"], seen["devicePixelRatio"], seen["scale"]), (1180, 1, 1), keys)
        for button in (4, 4, 5, 5, 5):
            x11.hold("ctrl")
            x11.click(button)
            x11.release("ctrl")
            seen = reports.get("wheel")
            self.assertTrue(seen["ctrl"])
            self.assertEqual((seen["innerWidth"], seen["devicePixelRatio"], seen["scale"]), (1180, 1, 1),
                             f"ctrl + button {button}")
        # The last report counts every viewport change until a moment after the last turn.
        self.assertEqual(seen["resizes"], 0, "the page's viewport never changed")
        self.assertEqual(reports.drain("resize"), [], "the page's viewport never changed")

    def test_developer_tools_cannot_be_opened(self):
        x11.point(self.window, 400, 300)
        before = x11.top_level_windows()
        for keys in ("ctrl+shift+i", "F12", "ctrl+shift+c", "ctrl+shift+j"):
            x11.key(keys)
            self.assertTrue(reports.get("key", match=not_a_modifier)["focus"], f"the page keeps the focus after {keys}")
        # No event marks a window that does not open: give an inspector the moment it would take.
        time.sleep(1.0)
        self.assertEqual(x11.top_level_windows(), before, "no new window appeared")
        self.assertEqual(x11.active_window(), self.window)
        # With developer tools on, the context menu would end with "Inspect Element"; here its
        # last entry reloads the page, and no inspector window opens.
        reports.drain("loaded")
        before = x11.pick_last_context_menu_entry(self.window, 400, 300)
        reports.get("loaded")
        self.assertEqual(x11.top_level_windows() - before, set())


if __name__ == "__main__":
    harness.main()
