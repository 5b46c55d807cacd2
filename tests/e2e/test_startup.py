"""The real binary, unchanged, against its real address offline: the window, closing it, and the
profile that keeps a signed-in planner signed in."""

import os
import tempfile
import unittest

import harness

PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><title>planner</title></head>
<body><p id="p">planner</p>
<script>
  const before = { cookie: document.cookie, stored: localStorage.getItem("planner-key"),
                   href: location.href, script: true };
  document.cookie = "session=signed-in; Max-Age=86400; Secure; SameSite=Lax";
  localStorage.setItem("planner-key", "kept");
  fetch("/report", { method: "POST", body: JSON.stringify(before) });
</script></body></html>
"""


class Startup(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.suite = harness.Suite({"/app": ("text/html", PAGE)})
        cls.server, cls.x11 = cls.suite.server, cls.suite.x11

    @classmethod
    def tearDownClass(cls):
        cls.suite.close()

    def start(self, home, **kw):
        program = harness.Program(home, **kw)
        self.addCleanup(program.__exit__, None, None, None)
        return program

    def test_window_page_close_and_profile(self):
        home = tempfile.mkdtemp(prefix="tavelo-home-")

        first = self.start(home)
        report = self.server.reports.record("/report", timeout=120)
        self.assertEqual(report["host"], harness.HOSTED_HOST)
        self.assertEqual(report["value"]["href"], harness.HOSTED_ADDRESS)
        self.assertTrue(report["value"]["script"])
        self.assertEqual(report["value"]["cookie"], "")
        self.assertIsNone(report["value"]["stored"])

        # The page requested is /app itself: no trailing slash, no index.html.
        paths = [r["path"] for r in self.server.get_requests() if r["method"] == "GET"]
        self.assertEqual(paths[0], "/app")
        self.assertNotIn("/app/", paths)
        self.assertFalse(any("index.html" in p for p in paths))

        first.window("Tavelo")
        windows = first.windows("Tavelo")
        self.assertEqual(len(windows), 1)
        width, height, _, _ = self.x11.geometry(windows[0])
        self.assertEqual((width, height), (1180, 860))
        self.assertEqual(self.x11.normal_hints(windows[0]).get("min"), (380, 600))
        self.assertNotIn("max", self.x11.normal_hints(windows[0]))

        # A window-manager close request ends the process with 0 and nothing of its own on stderr.
        harness.written(os.path.join(home, "data"), "signed-in", "kept")  # the page's storage is on disk
        first.close_window(windows[0])
        self.assertEqual(first.wait(30), 0)
        self.assertEqual(harness.own_lines(first.stderr()), [])

        # The profile lives in folders named after the application identifier.
        self.assertTrue(os.path.isdir(os.path.join(home, "data", "app.tavelo.planner.desktop")))
        self.assertTrue(os.path.isdir(os.path.join(home, "cache", "app.tavelo.planner.desktop")))

        second = self.start(home)
        again = self.server.reports.record("/report", timeout=120)
        self.assertEqual(again["value"]["cookie"], "session=signed-in")
        self.assertEqual(again["value"]["stored"], "kept")
        second.close_window(second.window("Tavelo"))
        self.assertEqual(second.wait(30), 0)


if __name__ == "__main__":
    harness.main()
