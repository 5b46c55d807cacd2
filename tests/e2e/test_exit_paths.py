"""Every way the real program ends, produced with real faults: a context that fails to build, no
display, no standard error stream, a thread that cannot get its stack, exhausted memory."""

import json
import os
import re
import resource
import signal
import tempfile
import time
import unittest

import harness

REPORT = re.compile(r"\nthread '(?P<thread>[^']+)' \((?P<tid>\d+)\) failed at (?P<file>[^:\n]+):(?P<line>\d+):(?P<col>\d+):\n"
                    r"(?P<message>[^\n]*)\n")
HINT = "note: run with `TRANSOM_BACKTRACE=1` environment variable to display a backtrace\n"
CONTEXT_FAILURE_LINE = "error: the generated application context failed during creation\n"


def address_space_limit(kib):
    def apply():
        resource.setrlimit(resource.RLIMIT_CORE, (0, 0))  # an abort here is expected: no core files
        resource.setrlimit(resource.RLIMIT_AS, (kib << 10, kib << 10))
    return apply


class ExitPaths(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.suite = harness.Suite({"/app": ("text/html", "<!doctype html><title>planner</title><p>planner</p>")})
        cls.x11 = cls.suite.x11

    @classmethod
    def tearDownClass(cls):
        cls.suite.close()

    def run_program(self, name="tavelo", timeout=60, **kw):
        home = tempfile.mkdtemp(prefix="tavelo-home-")
        with harness.Program(home, name=name, **kw) as program:
            code = program.wait(timeout)
            return code, program.stderr()

    def test_context_failure_reports_the_thread_then_the_context_line(self):
        code, err = self.run_program("tavelo-bad-address")
        self.assertEqual(code, 101)
        report = REPORT.match(err)
        self.assertIsNotNone(report, err)
        self.assertEqual(report["thread"], "generated-context-creator")
        self.assertEqual(report["file"], "src/context/configuration.cpp")
        self.assertTrue(report["message"].startswith("conversion failed: parse error: "), report["message"])
        # The thread's report is complete (with the first report's hint) before the main thread's line.
        self.assertEqual(err[report.end():], HINT + CONTEXT_FAILURE_LINE)
        self.assertEqual(self.x11.windows("Tavelo"), [])

    def test_no_display_fails_the_shell_build(self):
        code, err = self.run_program(env={"DISPLAY": "", "WAYLAND_DISPLAY": ""})
        self.assertEqual(code, 101)
        report = REPORT.match(err)
        self.assertIsNotNone(report, err)
        self.assertEqual(report["thread"], "main")
        self.assertEqual(report["file"], "src/lib.cpp")
        self.assertTrue(report["message"].startswith("error while running the Tavelo planner: runtime error: "),
                        report["message"])
        self.assertEqual(err[report.end():], HINT)

    def test_a_failure_inside_the_event_loop_ends_the_process_with_101(self):
        # A start page that cannot be resolved fails the shell's set-up once the loop runs (the
        # shell's own test program, since the program's start page always resolves).
        home = tempfile.mkdtemp(prefix="tavelo-home-")
        records = os.path.join(home, "records.json")
        with open(records, "w") as out:
            json.dump({"label": "bad", "title": "Unreachable", "url": "//planner:99999/x"}, out)
        with harness.Program(home, name=os.path.join("tests", "transom-test-window"),
                             args=("--records", records)) as program:
            code = program.wait(60)
            err = program.stderr()
        self.assertEqual(code, 101, err)
        report = REPORT.search(err)
        self.assertIsNotNone(report, err)
        self.assertEqual(report["thread"], "main")
        self.assertTrue(report["message"].startswith("Failed to setup app: parse error: "), report["message"])
        self.assertEqual(self.x11.windows("Unreachable"), [])

    def test_without_a_standard_error_stream_the_codes_stay(self):
        self.assertEqual(self.run_program("tavelo-bad-address", stderr_closed=True)[0], 101)
        self.assertEqual(self.run_program(env={"DISPLAY": ""}, stderr_closed=True)[0], 101)
        home = tempfile.mkdtemp(prefix="tavelo-home-")
        with harness.Program(home, stderr_closed=True) as program:
            program.close_window(program.window("Tavelo"))
            self.assertEqual(program.wait(30), 0)

    # Under an address-space limit the process gets exactly as far as its memory lets it. Just
    # below the limit where it first passes the context thread's start, the 8 MiB reservation is
    # what fails; just above, the next allocations fail.
    def outcome(self, kib):
        code, err = self.run_program(env={"DISPLAY": ""}, preexec=address_space_limit(kib), timeout=30)
        if "unable to create thread with 8MiB stack" in err:
            return "thread", code, err
        if code == 127 or code == -signal.SIGILL:  # the loader, or the script engine's heap, before main
            return "early", code, err
        return "later", code, err

    def first_limit_past_the_thread(self):
        lo, hi = 64 << 10, 4 << 20  # KiB
        self.assertNotEqual(self.outcome(lo)[0], "later")
        self.assertEqual(self.outcome(hi)[0], "later")
        while hi - lo > 16:
            mid = (lo + hi) // 2
            if self.outcome(mid)[0] == "later":
                hi = mid
            else:
                lo = mid
        return hi

    def test_address_space_faults(self):
        edge = self.first_limit_past_the_thread()

        kind, code, err = self.outcome(edge - 2048)
        self.assertEqual(kind, "thread", err)
        self.assertEqual(code, 101)
        report = REPORT.match(err)
        self.assertIsNotNone(report, err)
        self.assertEqual(report["thread"], "main")
        self.assertRegex(report["message"],
                         r"^unable to create thread with 8MiB stack: os error \d+ \(\w+\): .+")

        # Exhausted memory: one line with the size, then an immediate abort, never exit code 101.
        for kib in range(edge - 256, edge + 2048, 16):
            kind, code, err = self.outcome(kib)
            if "memory allocation of" in err:
                self.assertRegex(err, r"(^|\n)memory allocation of \d+ bytes failed\n")
                self.assertEqual(code, -signal.SIGABRT, err)
                return
        self.fail("no limit near the thread's reservation exhausted the program's own allocations")


if __name__ == "__main__":
    harness.main()
