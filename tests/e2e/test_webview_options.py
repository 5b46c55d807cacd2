"""Web view options that the main window leaves at their defaults take effect when a record sets
them: what the page sees, what reaches the server, what the profile keeps on disk."""

import os
import shutil
import tempfile
import time
import unittest

import harness
from harness import OTHER_ORIGIN, ForwardProxy, Suite, TestWindow, page, until

suite = server = reports = x11 = home = None

# Each key press is reported a moment after it, with the page's own measure, so that a zoom it
# caused shows (nothing marks a zoom that does not happen).
PROBE = page("""
<p>web view options</p>
<noscript><img src="/noscript.png"></noscript>
<script>
  report('loaded', Object.assign({userAgent: navigator.userAgent, stored: localStorage.getItem('kept')}, measure()));
  localStorage.setItem('kept', 'from an earlier run');
  addEventListener('keydown', e => setTimeout(() => report('key', Object.assign({key: e.key}, measure())), 300));
  addEventListener('dragover', e => e.preventDefault());
  addEventListener('drop', e => { e.preventDefault(); report('drop', e.dataTransfer.getData('text/uri-list')); });
</script>
""")

# No background of its own: the web view's shows through.
BARE = "<!doctype html><html><head><style>html, body {background: transparent; margin: 0}</style></head>" \
       "<body></body></html>"


def setUpModule():
    global suite, server, reports, x11, home
    suite = Suite({"/probe": ("text/html", PROBE), "/bare": ("text/html", BARE), "/noscript.png": ("image/png", b"")})
    server, reports, x11, home = suite.server, suite.reports, suite.x11, suite.home


def tearDownModule():
    suite.close()


def record(title, path="/probe", **options):
    return dict({"url": OTHER_ORIGIN + path, "title": title, "width": 600, "height": 400}, **options)


def not_a_modifier(report):
    return report["key"] not in ("Control", "Shift")


class WebViewOptions(unittest.TestCase):
    def open(self, *records, profile=None):
        # No report of an earlier program may be taken for one of this one's.
        if getattr(self, "program", None):
            self.program.kill()
        for name in ("loaded", "key", "drop"):
            reports.drain(name)
        self.program = TestWindow(profile or home, list(records))
        self.addCleanup(self.program.__exit__)
        return self.program.window(records[0]["title"])

    def test_user_agent(self):
        self.open(record("agent", userAgent="TransomTest/1.0 (loopback)"))
        self.assertEqual(reports.get("loaded")["userAgent"], "TransomTest/1.0 (loopback)")
        self.assertEqual(server.get_requests("/probe")[-1]["headers"].get("User-Agent"), "TransomTest/1.0 (loopback)")

    def test_scripts_run_unless_disabled(self):
        for disabled in (False, True):
            with self.subTest(javascriptDisabled=disabled):
                before = len(server.get_requests("/noscript.png"))
                self.open(record("scripts", javascriptDisabled=disabled))
                if disabled:
                    # The page's <noscript> content loads instead, and no script reports.
                    until(lambda: len(server.get_requests("/noscript.png")) > before, 60, what="the noscript image")
                    # No event marks a script that does not run: give its report the moment it would take.
                    time.sleep(1.0)
                    self.assertEqual(reports.drain("loaded"), [])
                else:
                    reports.get("loaded")
                    self.assertEqual(len(server.get_requests("/noscript.png")), before)
                self.program.kill()

    def test_background_color(self):
        cases = [({}, (255, 255, 255)), ({"backgroundColor": [255, 0, 0, 255]}, (255, 0, 0)),
                 ({"backgroundColor": "#00ff00"}, (0, 255, 0)), ({"backgroundColor": "#123456ff"}, (0x12, 0x34, 0x56))]
        for options, colour in cases:
            with self.subTest(options=options):
                w = self.open(record("background", path="/bare", **options))
                until(lambda: x11.pixel(w, 300, 200) == colour, what=f"the colour {colour}", timeout=60)
                self.program.kill()

    def test_zoom_keys_zoom_only_when_enabled(self):
        for enabled in (True, False):
            with self.subTest(zoomHotkeysEnabled=enabled):
                w = self.open(record("zoom", zoomHotkeysEnabled=enabled))
                self.assertEqual(reports.get("loaded")["innerWidth"], 600)
                x11.point(w, 300, 200)
                widths = []
                for keys in ("ctrl+plus", "ctrl+plus", "ctrl+minus", "ctrl+0"):
                    x11.key(keys)
                    widths.append(reports.get("key", match=not_a_modifier)["innerWidth"])
                # Zoomed in (1.1, then 1.25), the page is narrower in its own pixels; Ctrl+0 resets.
                self.assertEqual(widths, [545, 480, 545, 600] if enabled else [600] * 4)
                self.program.kill()

    def test_developer_tools_stay_off_whatever_the_option_holds(self):
        for devtools in (True, False):
            with self.subTest(devtools=devtools):
                w = self.open(record("devtools", devtools=devtools))
                reports.get("loaded")
                x11.point(w, 300, 200)
                before = x11.top_level_windows()
                for keys in ("ctrl+shift+i", "F12"):
                    x11.key(keys)
                    self.assertTrue(reports.get("key", match=not_a_modifier)["focus"])
                # No event marks a window that does not open: give an inspector the moment it would take.
                time.sleep(1.0)
                self.assertEqual(x11.top_level_windows(), before)
                # The menu's last entry reloads the page (it would be "Inspect Element" with
                # developer tools on), and no inspector window opens.
                before = x11.pick_last_context_menu_entry(w, 300, 200)
                reports.get("loaded")
                self.assertEqual(x11.top_level_windows() - before, set())
                self.program.kill()

    def test_drops_are_refused_when_drag_and_drop_is_off(self):
        for enabled in (True, False):
            with self.subTest(dragDropEnabled=enabled):
                w = self.open(record("drop", dragDropEnabled=enabled))
                reports.get("loaded")
                _, _, x, y = x11.geometry(w)
                dropped = OTHER_ORIGIN + "/dropped"
                accepted, finished = x11.drop_uri(w, x + 300, y + 200, dropped)
                self.assertEqual(accepted, enabled)
                if enabled:
                    self.assertTrue(finished)
                    self.assertEqual(reports.get("drop").strip(), dropped)
                else:
                    # No event marks a drop that does not happen: give its report the moment it would take.
                    time.sleep(0.5)
                    self.assertEqual(reports.drain("drop"), [])
                self.program.kill()

    def test_profile_folders(self):
        profile = tempfile.mkdtemp(prefix="transom-profile-")
        self.addCleanup(shutil.rmtree, profile, True)
        default_folder = os.path.join(profile, "data", "app.transom.test.window")
        own_folder = os.path.join(profile, "own profile")

        def run(**options):
            w = self.open(record("profile", **options), profile=profile)
            stored = reports.get("loaded")["stored"]
            if options.get("incognito"):
                # Nothing may be written: no event marks that, so give the engine the moment it
                # would take to write local storage out.
                time.sleep(1.5)
            else:
                harness.written(options.get("dataDirectory") or os.path.join(profile, "data"), "from an earlier run")
            self.program.close_window(w)
            self.assertEqual(self.program.wait(30), 0)
            return stored

        # An incognito window keeps nothing: a second run finds nothing, and no folder was made.
        self.assertIsNone(run(incognito=True))
        self.assertIsNone(run(incognito=True))
        self.assertFalse(os.path.exists(default_folder))
        # A data directory holds the profile instead of the identifier-named folder.
        self.assertIsNone(run(dataDirectory=own_folder))
        self.assertEqual(run(dataDirectory=own_folder), "from an earlier run")
        self.assertTrue(os.path.exists(os.path.join(own_folder, "cookies.sqlite")))
        self.assertFalse(os.path.exists(default_folder))
        # By default the identifier names it.
        self.assertIsNone(run())
        self.assertEqual(run(), "from an earlier run")
        self.assertTrue(os.path.exists(os.path.join(default_folder, "cookies.sqlite")))

    def test_proxy(self):
        # The engine reaches loopback addresses directly whatever the proxy, so the page has a
        # host name that only the proxy knows (this namespace resolves nothing else).
        with ForwardProxy(PROBE) as proxy:
            self.open(record("proxied", url="http://proxied.test/probe", proxyUrl=proxy.address))
            until(lambda: "POST http://proxied.test/report/loaded" in proxy.targets(), 60, what="the page's report")
            self.assertEqual(proxy.targets()[0], "GET http://proxied.test/probe")


if __name__ == "__main__":
    harness.main()
