"""The script bridge in the real program, in a real WebKitGTK window, against its real address
offline: what the hosted page, a page of another origin and frames inside the page get when they
call the shell."""

import json
import tempfile
import unittest

import harness

WRONG_KEY = "wrongkeyWRONGKEY0123"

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
]

BRIDGE_HELPERS = """
const results = {};
async function attempt(name, cmd, payload, options) {
  try {
    results[name] = { ok: true, value: await window.__transom__.invoke(cmd, payload, options) };
  } catch (e) {
    results[name] = { ok: false, value: typeof e === "string" ? e : String(e) };
  }
}
// A post that bypasses the bridge, with the key given: "pending" after a second means no answer.
async function direct(key) {
  let state = "pending";
  try {
    const message = { cmd: "plugin:channel|fetch", payload: null, headers: {} };
    if (key !== undefined) message.key = key;
    window.webkit.messageHandlers.transom.postMessage(JSON.stringify(message))
        .then(v => { state = "resolved: " + v; }, e => { state = "rejected: " + e; });
  } catch (e) {
    state = "threw: " + e;
  }
  await new Promise(r => setTimeout(r, 1000));
  return state;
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
  results.wrong_key = await direct(""" + json.dumps(WRONG_KEY) + """);
  await attempt("after_wrong_key", "foo");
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
  seen.no_key = await direct();
  seen.wrong_key = await direct(""" + json.dumps(WRONG_KEY) + """);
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
})();
</script>"""

NOT_ALLOWED = "Command {} not allowed by ACL"


def collect(server, paths, timeout=120):
    """The reports for every one of `paths`, in whatever order they come."""
    return {path: server.reports.record(path, timeout=timeout) for path in paths}


class Bridge(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.suite = harness.Suite({(harness.HOSTED_HOST, "/app"): ("text/html", APP_PAGE),
                                   (harness.HOSTED_HOST, "/frame-same-origin"): ("text/html", FRAME_PAGE),
                                   (harness.OTHER_HOST, "/frame"): ("text/html", FRAME_PAGE),
                                   (harness.OTHER_HOST, "/page"): ("text/html", OTHER_PAGE)})
        cls.server = cls.suite.server

    @classmethod
    def tearDownClass(cls):
        cls.suite.close()

    def test_every_caller_gets_its_answer(self):
        program = harness.Program(tempfile.mkdtemp(prefix="tavelo-home-"))
        self.addCleanup(program.__exit__, None, None, None)

        reports = collect(self.server, ["/report/app", "/report/frame", "/report/frame-same-origin",
                                        "/report/other"])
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
            "after_wrong_key": {"ok": False, "value": "Command foo not found"},
        })
        for name, answer in expected.items():
            self.assertEqual(got[name], answer, name)
        self.assertEqual(got["app_version"]["value"], "Command plugin:app|transom_version not allowed by ACL")
        self.assertFalse(got["ran"])
        self.assertEqual(got["wrong_key"], "pending", "a call with a wrong key gets no answer")

        # Frames get no bridge of their own, and their posts without the key get no answer.
        for path, parent in (("/report/frame", "SecurityError"), ("/report/frame-same-origin", "object")):
            frame = reports[path]["value"]
            self.assertEqual(frame["bridge"], "undefined", path)
            self.assertEqual(frame["parent_bridge"], parent, path)
            self.assertEqual(frame["no_key"], "pending", path)
            self.assertEqual(frame["wrong_key"], "pending", path)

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

        program.close_window(program.window("Tavelo"))
        self.assertEqual(program.wait(30), 0)

        # One line per dropped call (the top page's wrong key, each frame's missing and wrong
        # key), never showing a key.
        stderr = program.stderr()
        dropped = [line for line in stderr.splitlines() if "bridge call dropped" in line]
        self.assertEqual(dropped, ["transom: bridge call dropped: the invoke key does not match"] * 5, stderr)
        self.assertNotIn(WRONG_KEY, stderr)


if __name__ == "__main__":
    harness.main()
