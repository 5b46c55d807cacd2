"""Bounded waits, and the helper processes the tests start.

Every wait has a time limit and, when it runs out, fails naming what it waited for; a wait on a
helper process also quotes what the helper printed, so that a run on a loaded machine fails with
a reason instead of running on without what it asked for.
"""

import contextlib
import os
import signal
import subprocess
import tempfile
import time


class HelperFailed(RuntimeError):
    """A helper (a server, the window manager, a command) did not come up or did not do its part."""


def until(predicate, timeout=30.0, what="the condition", interval=0.05, failure=AssertionError):
    """Polls `predicate` until it returns something true, and returns that; after `timeout`
    seconds raises `failure` naming `what`."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise failure(f"gave up after {timeout} s waiting for {what}")
        time.sleep(interval)


def steady(read, timeout=5.0, quiet=0.4):
    """`read()` once it has stopped changing for `quiet` seconds (or its last value after
    `timeout`). For what settles with no event that marks the end (a window manager's and a
    toolkit's answers to one another), and which may still be in motion when first read."""
    deadline = time.monotonic() + timeout
    last, since = read(), time.monotonic()
    while time.monotonic() < deadline:
        time.sleep(0.05)
        value = read()
        if value != last:
            last, since = value, time.monotonic()
        elif time.monotonic() - since >= quiet:
            return value
    return last


def eventually(read, expected, timeout=30.0):
    """The first value of `read()` that equals `expected`, or the last one read after `timeout`:
    for comparing once the change that was asked for has been applied."""
    deadline = time.monotonic() + timeout
    while True:
        value = read()
        if value == expected or time.monotonic() > deadline:
            return value
        time.sleep(0.05)


def _die_with_parent():
    # The helper ends with the process that started it, even when that one is killed.
    import ctypes
    ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG


class Helper:
    """A helper process whose standard output and error go to a log file, so that a failure can
    quote them. `name` says what it is in failure messages."""

    def __init__(self, name, argv, env=None, log=None, preexec=None, tie_to_parent=True):
        self.name = name
        self.argv = list(argv)
        self.own_log = log is None
        if log is None:
            fd, log = tempfile.mkstemp(prefix="tavelo-helper-", suffix=".log")
            os.close(fd)
        self.log = log
        self._log = open(log, "ab")

        def prepare():
            if tie_to_parent:
                _die_with_parent()
            if preexec:
                preexec()
        self.proc = subprocess.Popen(self.argv, env=env, stdin=subprocess.DEVNULL, stdout=self._log,
                                     stderr=subprocess.STDOUT, preexec_fn=prepare,
                                     start_new_session=not tie_to_parent)

    @property
    def pid(self):
        return self.proc.pid

    def alive(self):
        return self.proc.poll() is None

    def output(self, limit=4000):
        """What the helper has printed so far (the end of it, when long)."""
        self._log.flush()
        with open(self.log, "rb") as f:
            text = f.read().decode(errors="replace")
        return text if len(text) <= limit else "…" + text[-limit:]

    def failure(self, what):
        """A HelperFailed that names the helper, says `what` went wrong, and quotes its output."""
        state = "still running" if self.alive() else f"ended with code {self.proc.returncode}"
        output = self.output().strip() or "(nothing)"
        return HelperFailed(f"{self.name}: {what} ({state}); its output:\n{output}")

    def wait_until(self, predicate, timeout, what):
        """Waits for `predicate()` to hold while the helper runs; fails at once when it ends,
        and after `timeout` seconds otherwise, with its output either way."""
        deadline = time.monotonic() + timeout
        while True:
            value = predicate()
            if value:
                return value
            if not self.alive():
                raise self.failure(f"ended before {what}")
            if time.monotonic() > deadline:
                raise self.failure(f"gave up after {timeout} s waiting until {what}")
            time.sleep(0.05)

    def stop(self, timeout=5):
        if self.alive():
            self.proc.terminate()
            try:
                self.proc.wait(timeout)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self._log.close()
        if self.own_log:
            with contextlib.suppress(OSError):
                os.unlink(self.log)


def run(argv, timeout=120, **kw):
    """Runs a command to its end within `timeout` seconds; fails with its output otherwise.
    Returns its standard output."""
    try:
        r = subprocess.run(list(argv), stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                           timeout=timeout, **kw)
    except subprocess.TimeoutExpired as e:
        raise HelperFailed(f"{' '.join(argv)}: gave up after {timeout} s; its output:\n{e.stderr or ''}") from None
    if r.returncode != 0:
        raise HelperFailed(f"{' '.join(argv)}: ended with code {r.returncode}; its output:\n"
                           f"{(r.stderr or r.stdout).strip()}")
    return r.stdout
