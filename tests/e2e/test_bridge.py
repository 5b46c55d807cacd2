"""The script bridge in the real program, in a real WebKitGTK window, against its real address
offline: what the hosted page, a page of another origin and frames inside the page get when they
call the shell."""

import contextlib
import http.server
import json
import os
import re
import tempfile
import threading
import time
import unittest

import harness
from harness.server import READY_PATH, LoopbackServer

# One command of every built-in group (the shell-version command of the app group among them),
# and the calls whose answers differ.
CALLS = [
    ("app_version", "plugin:app|transom_version", None, None),
    ("app", "plugin:app|version", None, None),
    ("event", "plugin:event|listen", {"event": "x"}, None),
    ("image", "plugin:image|new", None, None),
    ("menu", "plugin:menu|new", None, None),
    ("path", "plugin:path|resolve_directory", None, None),
    ("resources", "plugin:resources|close", None, None),
    ("tray", "plugin:tray|set_title", None, None),
    ("webview", "plugin:webview|print", None, None),
    ("window", "plugin:window|set_title", "hijacked", None),
    ("window_no_command", "plugin:window", None, None),
    ("unknown_plugin", "plugin:nowhere|x", None, None),
    ("app_command", "foo", None, None),
    ("channel_no_id", "plugin:channel|fetch", None, None),
    ("channel_bad_id", "plugin:channel|fetch", None, {"headers": {"Transom-Channel-Id": "12x"}}),
    ("channel_with_id", "plugin:channel|fetch", None, {"headers": {"Transom-Channel-Id": "12"}}),
    ("script_in_answer", "\"); window.ran = 1; (\"", None, None),
    ("markup_in_answer", "</script><img src=x onerror=\"window.ran=1\">", None, None),
    # Calls the shell could not read: the bridge refuses them itself, so they are answered too.
    ("lone_surrogate", "foo", {"text": "\ud83d"}, None),
    ("nested_too_deeply", "foo", json.loads("[" * 200 + "]" * 200), None),
]

# A local program that is not the shell, on a host of the shell's own name: the engine resolves
# every *.localhost host to loopback by itself.
LOCALHOST_PORT = 8080
LOCALHOST_ADDRESS = f"http://transom.localhost:{LOCALHOST_PORT}/"

BRIDGE_HELPERS = """
const results = {};
async function attempt(name, cmd, payload, options) {
  // Bounded: a call the shell never answers is reported as such.
  const unanswered = new Promise(r => setTimeout(() => r("no answer within 10 s"), 10000));
  try {
    const answer = window.__transom__.invoke(cmd, payload, options).then(value => ({ ok: true, value }));
    results[name] = await Promise.race([answer, unanswered]);
  } catch (e) {
    results[name] = { ok: false, value: typeof e === "string" ? e : String(e) };
  }
}
// The shell's message handler as this page's own scripts see it: it exists only in the shell's
// script world, so neither a page nor a frame can post to it past the bridge.
function handler() {
  return typeof (window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.transom);
}
function report(path, value) {
  return fetch(path, { method: "POST", body: JSON.stringify(value) });
}
"""

APP_PAGE = """<!doctype html><html><head><meta charset="utf-8"><title>planner</title></head><body>
<script>""" + BRIDGE_HELPERS + """
// Each frame says when it has reported (the frames come after this script, so none is missed).
const framesReported = new Promise(done => {
  let reported = 0;
  addEventListener("message", e => { if (e.data === "reported" && ++reported === 2) done(); });
});
const calls = """ + json.dumps(CALLS).replace("</", "<\\/") + """;
(async () => {
  results.bridge = typeof window.__transom__;
  for (const [name, cmd, payload, options] of calls) await attempt(name, cmd, payload, options || undefined);
  results.ran = window.ran === 1;
  results.handler = handler();
  await report("/report/app", results);
  // The frames report for themselves; then the top frame goes to a page of another origin.
  await framesReported;
  location.href = "https://""" + harness.OTHER_HOST + """/page";
})();
</script>
<iframe src="https://""" + harness.OTHER_HOST + """/frame"></iframe>
<iframe src="/frame-same-origin"></iframe>
</body></html>
"""

FRAME_PAGE = """<!doctype html><meta charset="utf-8"><script>""" + BRIDGE_HELPERS + """
(async () => {
  const seen = { bridge: typeof window.__transom__ };
  try { seen.parent_bridge = typeof parent.__transom__; } catch (e) { seen.parent_bridge = e.name; }
  seen.handler = handler();
  await report("/report/" + location.pathname.slice(1), seen);
  parent.postMessage("reported", "*");
})();
</script>"""

OTHER_PAGE = """<!doctype html><meta charset="utf-8"><title>other</title><script>""" + BRIDGE_HELPERS + """
(async () => {
  results.bridge = typeof window.__transom__;
  await attempt("app_command", "foo");
  await attempt("app_version", "plugin:app|transom_version");
  await attempt("channel_no_id", "plugin:channel|fetch");
  await attempt("channel_with_id", "plugin:channel|fetch", null, { headers: { "Transom-Channel-Id": "3" } });
  await report("/report/other", results);
  location.href = """ + json.dumps(LOCALHOST_ADDRESS) + """;
})();
</script>"""

LOCALHOST_PAGE = """<!doctype html><meta charset="utf-8"><title>localhost</title><script>""" + BRIDGE_HELPERS + """
(async () => {
  results.bridge = typeof window.__transom__;
  await attempt("app_command", "foo");
  await report("https://""" + harness.OTHER_HOST + """/report/localhost", results);
})();
</script>"""

NOT_ALLOWED = "Command {} not allowed by ACL"


class PlainServer(LoopbackServer):
    """Plain HTTP on 127.0.0.1:`port` serving `body` for every path: a local program that is not
    the shell."""

    name = "the plain local server"

    def __init__(self, port, body):
        data = body.encode()

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def do_GET(self):
                if self.path == READY_PATH:
                    self.send_response(204)
                    self.end_headers()
                    return
                self.send_response(200)
                self.send_header("Content-Type", "text/html")
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                self.wfile.write(data)

        super().__init__(Handler, port)


def collect(server, paths, timeout=120):
    """The reports for every one of `paths`, in whatever order they come."""
    return {path: server.reports.record(path, timeout=timeout) for path in paths}


# What a frame of another origin, without the key, tries to post to the shell's message handler:
# values that cost the engine and the shell time and memory by the size the frame chooses (a
# graph of 25 objects that is 2^24 objects as a tree, 4 MiB of bytes, an array of 2e7 holes), then
# a flood of texts.
ATTACKS = ["graph", "typed_array", "long_array"]
FLOOD = 20000

ATTACK_FRAME = """<!doctype html><meta charset="utf-8"><script>
const kind = location.hash.slice(1);
let outcome = "posted";
try {
  const post = value => window.webkit.messageHandlers.transom.postMessage(value);
  if (kind === "graph") {
    let o = {};
    for (let i = 0; i < 24; i++) o = { a: o, b: o };
    post(o);
  } else if (kind === "typed_array") {
    post(new Uint8Array(4 * 1024 * 1024));
  } else if (kind === "long_array") {
    post(new Array(2e7));
  } else if (kind === "flood") {
    for (let i = 0; i < """ + str(FLOOD) + """; i++) post("not a call");
  }
} catch (e) {
  outcome = String(e);
}
parent.postMessage({ kind, outcome }, "*");
</script>"""

ATTACKED_APP = """<!doctype html><html><head><meta charset="utf-8"><title>planner</title></head><body>
<script>
function posted(kind) {
  return new Promise(resolve => addEventListener("message", function heard(e) {
    if (!e.data || e.data.kind !== kind) return;
    removeEventListener("message", heard);
    resolve(e.data.outcome);
  }));
}
(async () => {
  // A first call, so that what is timed below is the attack's cost and not the bridge's start.
  await window.__transom__.invoke("foo").catch(() => {});
  for (const kind of """ + json.dumps(ATTACKS + ["flood"]) + """) {
    const heard = posted(kind);
    const frame = document.createElement("iframe");
    frame.src = "https://""" + harness.OTHER_HOST + """/attack#" + kind;
    document.body.appendChild(frame);
    const outcome = await heard;
    // The page's next call, after whatever the frame's post reached.
    const start = performance.now();
    let answer;
    try {
      await window.__transom__.invoke("foo");
      answer = "resolved";
    } catch (e) {
      answer = String(e);
    }
    const ms = performance.now() - start;
    frame.remove();
    await fetch("/report/" + kind, { method: "POST", body: JSON.stringify({ outcome, answer, ms }) });
  }
})();
</script></body></html>"""


def process_tree(pid):
    """`pid` and every process below it (the engine's web and network processes)."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                parent = int(f.read().rsplit(")", 1)[1].split()[1])
        except (OSError, ValueError, IndexError):
            continue  # a process that ended while the table was read
        children.setdefault(parent, []).append(int(entry))
    tree, todo = [], [pid]
    while todo:
        tree.append(todo.pop())
        todo.extend(children.get(tree[-1], []))
    return tree


class TreeMemory:
    """The largest memory of a process tree, sampled every 20 ms until stopped: the sum of each
    process's proportional set size (PSS), which shares every page among the processes that map
    it, so that the engine's libraries count once. Growth that takes a shell seconds is never
    missed. The tree is looked up again every half second (the engine starts its processes once)."""

    def __init__(self, pid):
        self.pid = pid
        self.peak_mb, self.at_peak = 0.0, {}
        self.stopping = threading.Event()
        self.thread = threading.Thread(target=self._sample, daemon=True)
        self.thread.start()

    def _sample(self):
        tree, looked_up = [], 0.0
        while not self.stopping.is_set():
            if time.monotonic() - looked_up > 0.5:
                tree, looked_up = process_tree(self.pid), time.monotonic()
            sizes = {}
            for p in tree:
                with contextlib.suppress(OSError, ValueError):
                    with open(f"/proc/{p}/smaps_rollup") as f:
                        pss = next(int(l.split()[1]) for l in f if l.startswith("Pss:"))
                    with open(f"/proc/{p}/comm") as f:
                        sizes[f"{f.read().strip()} {p}"] = pss / 1024
            if sum(sizes.values()) > self.peak_mb:
                self.peak_mb, self.at_peak = sum(sizes.values()), sizes
            self.stopping.wait(0.02)

    def stop(self):
        self.stopping.set()
        self.thread.join(10)
        return self.peak_mb


class Bridge(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.suite = harness.Suite({(harness.HOSTED_HOST, "/frame-same-origin"): ("text/html", FRAME_PAGE),
                                   (harness.OTHER_HOST, "/frame"): ("text/html", FRAME_PAGE),
                                   (harness.OTHER_HOST, "/page"): ("text/html", OTHER_PAGE),
                                   (harness.OTHER_HOST, "/attack"): ("text/html", ATTACK_FRAME)})
        cls.server = cls.suite.server
        cls.localhost = PlainServer(LOCALHOST_PORT, LOCALHOST_PAGE).start()

    @classmethod
    def tearDownClass(cls):
        cls.localhost.stop()
        cls.suite.close()

    def test_every_caller_gets_its_answer(self):
        self.server.pages[(harness.HOSTED_HOST, "/app")] = ("text/html", APP_PAGE)
        program = harness.Program(tempfile.mkdtemp(prefix="tavelo-home-"))
        self.addCleanup(program.__exit__, None, None, None)

        reports = collect(self.server, ["/report/app", "/report/frame", "/report/frame-same-origin",
                                        "/report/other", "/report/localhost"])
        app = reports["/report/app"]
        self.assertEqual(app["host"], harness.HOSTED_HOST)
        got = app["value"]
        self.assertEqual(got["bridge"], "object")
        expected = {name: {"ok": False, "value": NOT_ALLOWED.format(cmd)}
                    for name, cmd, _, _ in CALLS if cmd.startswith("plugin:")}
        expected.update({
            "app_command": {"ok": False, "value": "Command foo not found"},
            "channel_no_id": {"ok": False, "value": "missing channel id header"},
            "channel_bad_id": {"ok": False, "value": "missing channel id header"},
            "channel_with_id": {"ok": False, "value": "data not found"},
            # Texts the page chose come back as data, character for character, and never run.
            "script_in_answer": {"ok": False, "value": 'Command "); window.ran = 1; (" not found'},
            "markup_in_answer": {"ok": False,
                                 "value": 'Command </script><img src=x onerror="window.ran=1"> not found'},
            "lone_surrogate": {"ok": False,
                               "value": "TypeError: the call holds a lone surrogate, which the bridge cannot carry"},
            "nested_too_deeply": {"ok": False, "value": "RangeError: the call is nested too deeply for the bridge"},
        })
        for name, answer in expected.items():
            self.assertEqual(got[name], answer, name)
        self.assertEqual(got["app_version"]["value"], "Command plugin:app|transom_version not allowed by ACL")
        self.assertFalse(got["ran"])
        self.assertEqual(got["handler"], "undefined")

        # Frames get no bridge of their own and cannot reach the shell's message handler.
        for path, parent in (("/report/frame", "SecurityError"), ("/report/frame-same-origin", "object")):
            frame = reports[path]["value"]
            self.assertEqual(frame["bridge"], "undefined", path)
            self.assertEqual(frame["parent_bridge"], parent, path)
            self.assertEqual(frame["handler"], "undefined", path)

        # A page of another origin has the bridge, and is remote: its application command is
        # refused by the gate; the channel fetch still passes it.
        other = reports["/report/other"]
        self.assertEqual(other["host"], harness.OTHER_HOST)
        self.assertEqual(other["value"], {
            "bridge": "object",
            "app_command": {"ok": False, "value": "Command foo not allowed by ACL"},
            "app_version": {"ok": False, "value": "Command plugin:app|transom_version not allowed by ACL"},
            "channel_no_id": {"ok": False, "value": "missing channel id header"},
            "channel_with_id": {"ok": False, "value": "data not found"},
        })

        # The shell serves nothing on its own host name, so a page there, served by another local
        # program, is remote.
        self.assertEqual(reports["/report/localhost"]["value"], {
            "bridge": "object",
            "app_command": {"ok": False, "value": "Command foo not allowed by ACL"},
        })

        program.close_window(program.window("Tavelo"))
        self.assertEqual(program.wait(30), 0)

        # Nothing but the bridge's own calls reached the shell, so none was dropped.
        stderr = program.stderr()
        self.assertNotIn("bridge call", stderr)

    def test_a_frame_can_neither_freeze_nor_flood_the_shell(self):
        self.server.pages[(harness.HOSTED_HOST, "/app")] = ("text/html", ATTACKED_APP)
        program = harness.Program(tempfile.mkdtemp(prefix="tavelo-home-"))
        self.addCleanup(program.__exit__, None, None, None)
        memory = TreeMemory(program.pid)
        self.addCleanup(memory.stop)

        got = {}
        for kind in ATTACKS + ["flood"]:
            try:
                got[kind] = self.server.reports.get(kind, timeout=120)
            except AssertionError as e:
                raise AssertionError(f"after the frame's {kind}: {e}; before it: {got}") from None
        peak_mb = memory.stop()
        for kind in ATTACKS + ["flood"]:
            self.assertEqual(got[kind]["answer"], "Command foo not found", kind)
        for kind in ATTACKS:
            self.assertLess(got[kind]["ms"], 1000, f"{kind}: {got}")
        self.assertLess(peak_mb, 600, f"MB at the peak: {memory.at_peak}")

        program.close_window(program.window("Tavelo"))
        self.assertEqual(program.wait(30), 0)

        # Whatever reached the shell was dropped with at most a few fixed lines a second and one
        # count of the rest (the frames' posts reach nothing, so there are none).
        stderr = program.stderr()
        single = [l for l in stderr.splitlines() if l.startswith("transom: bridge call dropped: ")]
        counted = [l for l in stderr.splitlines() if re.fullmatch(r"transom: \d+ more bridge calls? dropped", l)]
        seconds = time.monotonic() - program.started
        self.assertLessEqual(len(single), 5 * (seconds + 1), stderr)
        self.assertLessEqual(len(counted), seconds + 1, stderr)


if __name__ == "__main__":
    harness.main()
