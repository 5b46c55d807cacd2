"""Start-up time to the first paint of a loopback page: the real program beside a minimal GTK +
WebKitGTK program that does only the same, in the same run, on the same page and X server.

Run as root: /usr/bin/python3 bench/startup.py [runs]
"""

import os
import statistics
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import harness  # noqa: E402

RUNS = int(os.environ.get("TAVELO_BENCH_RUNS", "7"))

PAGE = """<!doctype html><title>planner</title><p>planner</p>
<script>requestAnimationFrame(() => requestAnimationFrame(() =>
  fetch("/report", { method: "POST", body: "{}" })));</script>"""


class Startup(unittest.TestCase):
    def measure(self, server, argv, env_home):
        program_env = dict(os.environ, HOME=env_home, XDG_DATA_HOME=os.path.join(env_home, "d"),
                           XDG_CACHE_HOME=os.path.join(env_home, "c"))
        server.reports.drain("/report")
        started = time.monotonic()
        proc = subprocess.Popen(argv, env=program_env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            report = server.reports.record("/report", timeout=60)
            return report["at"] - started
        finally:
            proc.kill()
            proc.wait()

    def test_startup(self):
        with harness.Server(harness.SITE) as server:
            server.pages["/app"] = ("text/html", PAGE)
            results = {"tavelo": [], "minimal": []}
            for i in range(RUNS):
                # Alternate the two so that neither gets a warmer machine.
                for name, argv in (("tavelo", [harness.binary()]),
                                   ("minimal", [os.path.join(harness.BUILD, "bench", "minimal_webview"),
                                                harness.HOSTED_ADDRESS])):
                    home = tempfile.mkdtemp(prefix="tavelo-bench-")
                    results[name].append(self.measure(server, argv, home))
            t, m = statistics.median(results["tavelo"]), statistics.median(results["minimal"])
            print(f"\nstart-up to first paint, median of {RUNS}: tavelo {t * 1000:.0f} ms, "
                  f"minimal GTK + WebKitGTK {m * 1000:.0f} ms, ratio {t / m:.2f}")


if __name__ == "__main__":
    harness.main()
