"""The Tavelo main window as the program's own context makes it, with its front-end location
moved to a loopback page: size and minimum size under a window manager, its default window
states, zoom keys and wheel, developer-tools keys, media autoplay and scripts."""

import time
import unittest

from window_harness import Display, PageServer, TestWindow, X11, page, settle, tone_wav, xdotool

# Every key press reaches the page, which reports it with its own measure a moment later, so
# that a zoom the key caused would show.
MAIN_PAGE = page("""
<p>main window test page</p>
<audio id=tone autoplay src="/tone.wav"></audio>
<script>
  report('loaded', Object.assign({href: location.href}, measure()));
  addEventListener('keydown', e => setTimeout(() => report('key', Object.assign({key: e.key, ctrl: e.ctrlKey}, measure())), 300));
  addEventListener('wheel', e => setTimeout(() => report('wheel', Object.assign({deltaY: e.deltaY, ctrl: e.ctrlKey}, measure())), 300));
  addEventListener('resize', () => report('resize', measure()));
  const tone = document.getElementById('tone');
  tone.addEventListener('playing', () => report('playing', {paused: tone.paused, muted: tone.muted}));
  setTimeout(() => report('audio-later', {paused: tone.paused, time: tone.currentTime}), 1500);
</script>
""")

display = server = x11 = None


def setUpModule():
    global display, server, x11
    display = Display().__enter__()
    server = PageServer().__enter__()
    server.pages["/app"] = ("text/html", MAIN_PAGE)
    server.pages["/tone.wav"] = ("audio/wav", tone_wav())
    x11 = X11()


def tearDownModule():
    x11.close()
    server.__exit__()
    display.__exit__()


def is_modifier(report):
    return report["key"] in ("Control", "Shift", "Alt", "Meta")


class MainWindow(unittest.TestCase):
    def setUp(self):
        for name in ("loaded", "key", "wheel", "resize", "playing", "audio-later"):
            server.drain(name)
        self.program = TestWindow(tavelo=server.url("/app"))
        self.addCleanup(self.program.close)
        self.window = self.program.window("Tavelo")
        self.loaded = server.report("loaded")

    def size(self):
        return settle(lambda: x11.geometry(self.window)[:2])

    def test_opens_at_its_size_and_cannot_be_made_smaller_than_its_minimum(self):
        self.assertEqual(self.size(), (1180, 860))
        hints = x11.normal_hints(self.window)
        self.assertEqual(hints.get("min"), (380, 600))
        self.assertNotIn("max", hints)
        # The window manager clamps every request to the minimum, and no further.
        for asked, expected in [((200, 200), (380, 600)), ((379, 599), (380, 600)), ((381, 601), (381, 601)),
                                ((380, 1000), (380, 1000)), ((1000, 100), (1000, 600)), ((100, 700), (380, 700)),
                                ((1600, 1000), (1600, 1000))]:
            xdotool("windowsize", self.window, *asked)
            self.assertEqual(self.size(), expected, f"asked for {asked}")

    def test_default_window_states(self):
        w = self.window
        self.assertEqual(x11.prop(w, "WM_NAME"), b"Tavelo")
        self.assertEqual(x11.net_wm_state(w) & {"ABOVE", "BELOW", "FULLSCREEN", "MAXIMIZED_VERT", "MAXIMIZED_HORZ",
                                                "STICKY", "SKIP_TASKBAR", "SKIP_PAGER"}, set())
        self.assertTrue({"MAXIMIZE_HORZ", "MAXIMIZE_VERT", "MINIMIZE", "CLOSE", "RESIZE", "MOVE"}
                        <= x11.allowed_actions(w), x11.allowed_actions(w))
        motif = x11.motif_hints(w)
        self.assertTrue(motif is None or not (motif[0] & 2) or motif[2] != 0, motif)  # decorations not turned off
        left, right, top, bottom = x11.frame_extents(w)
        self.assertGreater(top, 0, "openbox draws a title bar")
        self.assertTrue(x11.accepts_input(w))
        self.assertEqual(settle(x11.active_window), w, "the window takes the focus when it opens")
        self.assertNotEqual(x11.desktop(w), 0xFFFFFFFF)
        self.assertEqual(x11.depth(w), 24, "an opaque window")
        self.assertIsNone(x11.transient_for(w))

    def test_loads_the_front_end_location_and_runs_scripts(self):
        self.assertEqual(self.loaded["href"], server.url("/app"))
        self.assertEqual(self.loaded["innerWidth"], 1180)
        self.assertEqual(self.loaded["devicePixelRatio"], 1)

    def test_media_starts_without_a_gesture(self):
        playing = server.report("playing")
        self.assertFalse(playing["paused"])
        later = server.report("audio-later")
        self.assertFalse(later["paused"])
        self.assertGreater(later["time"], 0.2, "the tone is playing on")

    def test_zoom_keys_and_wheel_leave_the_page_unzoomed(self):
        xdotool("mousemove", "--window", self.window, 400, 300)
        for keys in ("ctrl+plus", "ctrl+plus", "ctrl+equal", "ctrl+KP_Add", "ctrl+minus", "ctrl+minus",
                     "ctrl+KP_Subtract", "ctrl+0"):
            xdotool("key", keys)
            seen = server.report("key", match=lambda r: not is_modifier(r))
            self.assertTrue(seen["ctrl"], keys)
            self.assertEqual((seen["innerWidth"], seen["devicePixelRatio"], seen["scale"]), (1180, 1, 1), keys)
        for button in (4, 4, 5, 5, 5):
            xdotool("keydown", "ctrl", "click", button, "keyup", "ctrl")
            seen = server.report("wheel")
            self.assertTrue(seen["ctrl"])
            self.assertEqual((seen["innerWidth"], seen["devicePixelRatio"], seen["scale"]), (1180, 1, 1),
                             f"ctrl + button {button}")
        time.sleep(0.5)
        self.assertEqual(server.drain("resize"), [], "the page's viewport never changed")

    def test_developer_tools_cannot_be_opened(self):
        xdotool("mousemove", "--window", self.window, 400, 300)
        before = x11.top_level_windows()
        for keys in ("ctrl+shift+i", "F12", "ctrl+shift+c", "ctrl+shift+j"):
            xdotool("key", keys)
            seen = server.report("key", match=lambda r: not is_modifier(r))
            self.assertTrue(seen["focus"], f"the page still has the focus after {keys}")
        time.sleep(1.0)
        self.assertEqual(x11.top_level_windows(), before, "no new window appeared")
        self.assertEqual(x11.active_window(), self.window)

    def test_closing_the_window_ends_the_program(self):
        x11.send_close_request(self.window)
        self.assertEqual(self.program.wait(), 0)


if __name__ == "__main__":
    unittest.main()
