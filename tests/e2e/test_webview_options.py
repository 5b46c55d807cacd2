"""Web view options that the main window leaves at their defaults take effect when a record sets
them: what the page sees, what reaches the loopback server, what the profile keeps on disk."""

import json
import os
import subprocess
import sys
import tempfile
import time
import unittest

from window_harness import Display, PageServer, TestWindow, X11, page, wait_for, xdnd_drop, xdotool

display = server = x11 = None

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
    global display, server, x11
    display = Display().__enter__()
    server = PageServer().__enter__()
    server.pages["/probe"] = ("text/html", PROBE)
    server.pages["/bare"] = ("text/html", BARE)
    server.pages["/noscript.png"] = ("image/png", b"")
    x11 = X11()


def tearDownModule():
    x11.close()
    server.__exit__()
    display.__exit__()


def record(title, path="/probe", **options):
    return dict({"url": server.url(path), "title": title, "width": 600, "height": 400}, **options)


class WebViewOptions(unittest.TestCase):
    def setUp(self):
        for name in ("loaded", "key", "drop"):
            server.drain(name)

    def open(self, *records, home=None):
        program = TestWindow(records=list(records), home=home)
        self.addCleanup(program.close)
        self.program = program
        return program.window(records[0]["title"])

    def test_user_agent(self):
        self.open(record("agent", userAgent="TransomTest/1.0 (loopback)"))
        self.assertEqual(server.report("loaded")["userAgent"], "TransomTest/1.0 (loopback)")
        self.assertEqual(server.requested("/probe")[-1]["headers"].get("User-Agent"), "TransomTest/1.0 (loopback)")

    def test_scripts_run_unless_disabled(self):
        for disabled in (False, True):
            with self.subTest(javascriptDisabled=disabled):
                before = len(server.requested("/noscript.png"))
                self.open(record("scripts", javascriptDisabled=disabled))
                if disabled:
                    # The page's <noscript> content loads instead; no script reports.
                    wait_for(lambda: len(server.requested("/noscript.png")) > before, what="the noscript image")
                    time.sleep(1.0)
                    self.assertEqual(server.drain("loaded"), [])
                else:
                    server.report("loaded")
                    self.assertEqual(len(server.requested("/noscript.png")), before)
                self.program.close()

    def test_background_color(self):
        cases = [({}, (255, 255, 255)), ({"backgroundColor": [255, 0, 0, 255]}, (255, 0, 0)),
                 ({"backgroundColor": "#00ff00"}, (0, 255, 0)), ({"backgroundColor": "#123456ff"}, (0x12, 0x34, 0x56))]
        for options, colour in cases:
            with self.subTest(options=options):
                w = self.open(record("background", path="/bare", **options))
                wait_for(lambda: x11.pixel(w, 300, 200) == colour, what=f"the colour {colour}", timeout=10)
                self.program.close()

    def test_zoom_keys_zoom_only_when_enabled(self):
        for enabled in (True, False):
            with self.subTest(zoomHotkeysEnabled=enabled):
                w = self.open(record("zoom", zoomHotkeysEnabled=enabled))
                self.assertEqual(server.report("loaded")["innerWidth"], 600)
                xdotool("mousemove", "--window", w, 300, 200)
                widths = []
                for keys in ("ctrl+plus", "ctrl+plus", "ctrl+minus", "ctrl+0"):
                    xdotool("key", keys)
                    widths.append(server.report("key", match=lambda r: r["key"] not in ("Control", "Shift"))["innerWidth"])
                # Zoomed in, the page is narrower in its own pixels; Ctrl+0 returns to 1.
                self.assertEqual(widths, [545, 480, 545, 600] if enabled else [600] * 4)
                self.program.close()

    def test_developer_tools_stay_off_whatever_the_option_holds(self):
        for devtools in (True, False):
            with self.subTest(devtools=devtools):
                w = self.open(record("devtools", devtools=devtools))
                server.report("loaded")
                xdotool("mousemove", "--window", w, 300, 200)
                before = x11.top_level_windows()
                for keys in ("ctrl+shift+i", "F12"):
                    xdotool("key", keys)
                    self.assertTrue(server.report("key", match=lambda r: r["key"] not in ("Control", "Shift"))["focus"])
                time.sleep(1.0)
                self.assertEqual(x11.top_level_windows(), before)
                self.program.close()

    def test_drops_are_refused_when_drag_and_drop_is_off(self):
        for enabled in (True, False):
            with self.subTest(dragDropEnabled=enabled):
                w = self.open(record("drop", dragDropEnabled=enabled))
                server.report("loaded")
                _, _, x, y = x11.geometry(w)
                dropped = server.url("/dropped")
                accepted, finished = xdnd_drop(x11, w, x + 300, y + 200, dropped)
                self.assertEqual(accepted, enabled)
                if enabled:
                    self.assertTrue(finished)
                    self.assertEqual(server.report("drop").strip(), dropped)
                else:
                    time.sleep(0.5)
                    self.assertEqual(server.drain("drop"), [])
                self.program.close()

    def test_profile_folders(self):
        home = tempfile.mkdtemp(prefix="transom-profile-")
        default_folder = os.path.join(home, "data", "app.transom.test.window")
        own_folder = os.path.join(home, "own profile")

        def run(**options):
            program = TestWindow(records=[record("profile", **options)], home=home)
            try:
                w = program.window("profile")
                stored = server.report("loaded")["stored"]
                time.sleep(1.5)  # let the engine write local storage out
                x11.send_close_request(w)
                self.assertEqual(program.wait(), 0)
                return stored
            finally:
                program.close()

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
        # host name that only the proxy knows. To be sure no name lookup leaves the machine, the
        # program and the proxy run in a network namespace of their own that holds only loopback
        # (root only; the X server's socket file is still reachable).
        if os.geteuid() != 0:
            self.fail("the proxy test needs root for its private network namespace (unshare -n)")
        r = subprocess.run(["unshare", "-n", sys.executable, os.path.abspath(__file__), PROXY_CASE],
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=60)
        self.assertEqual(r.returncode, 0, r.stderr)
        targets = json.loads(r.stdout.strip().splitlines()[-1])
        self.assertEqual(targets[0], "GET http://proxied.test/proxied")
        self.assertIn("POST http://proxied.test/report/loaded", targets)


PROXY_CASE = "--proxy-case-inside-namespace"


def proxy_case():
    """Inside the private network namespace: the proxy and a window whose page it serves."""
    subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
    with Display(), PageServer() as proxy:
        proxy.pages["/proxied"] = ("text/html", PROBE)
        with TestWindow(records=[{"url": "http://proxied.test/proxied", "title": "proxied",
                                  "proxyUrl": proxy.url("/")}]) as program:
            program.window("proxied")
            proxy.report("loaded")
            print(json.dumps([f"{r['method']} {r['target']}" for r in proxy.requests]))


if __name__ == "__main__":
    if sys.argv[1:] == [PROXY_CASE]:
        proxy_case()
    else:
        unittest.main()
