"""One refused bridge call's round trip, from the page and back: the real program in a real
WebKitGTK window on the hosted address, offline. The page's clock is coarse (about 1 ms), so
it times batches of sequential calls and reports the per-call mean of each batch; nothing is
asserted.

Run as root: /usr/bin/python3 bench/bridge_roundtrip.py
"""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import harness  # noqa: E402

BATCHES = int(os.environ.get("TAVELO_BENCH_BATCHES", "20"))
BATCH = 200

PAGE = """<!doctype html><meta charset="utf-8"><title>planner</title><script>
async function measure(cmd) {
  const means = [];
  for (let i = 0; i < 50; i++) await window.__transom__.invoke(cmd).catch(() => {});  // warm up
  for (let b = 0; b < """ + str(BATCHES) + """; b++) {
    const start = performance.now();
    for (let i = 0; i < """ + str(BATCH) + """; i++) await window.__transom__.invoke(cmd).catch(() => {});
    means.push((performance.now() - start) / """ + str(BATCH) + """);
  }
  means.sort((a, b) => a - b);
  return { min: means[0], median: means[Math.floor(means.length / 2)], max: means[means.length - 1] };
}
(async () => {
  const results = {
    plugin: await measure("plugin:app|transom_version"),
    app_command: await measure("foo"),
  };
  fetch("/report", { method: "POST", body: JSON.stringify(results) });
})();
</script>"""


class BridgeRoundTrip(unittest.TestCase):
    def test_round_trip(self):
        with harness.Server(harness.SITE) as server:
            server.pages["/app"] = ("text/html", PAGE)
            with harness.Program(tempfile.mkdtemp(prefix="tavelo-bench-")) as program:
                report = server.reports.get("/report", timeout=120)
                program.kill()
        print(f"\nrefused bridge call, page to shell and back: per-call mean over {BATCHES} batches of "
              f"{BATCH} sequential calls (ms)")
        for name, label in (("plugin", "plugin:app|transom_version (gate)"), ("app_command", "foo (not found)")):
            r = report[name]
            print(f"  {label:36} min {r['min']:.3f}  median {r['median']:.3f}  max {r['max']:.3f}")


if __name__ == "__main__":
    harness.main()
