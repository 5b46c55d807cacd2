"""Private X servers (Xvfb) and the window manager (openbox) on them, each awaited by asking it.

Xvfb is awaited through its own readiness handshake: started with SIGUSR1 ignored, it sends
SIGUSR1 to the process that started it once it accepts connections (the protocol xvfb-run uses);
then a real X connection must succeed. The display number is random and high, and held by Xvfb's
lock file, so runs in parallel never share or replace one another's server, even runs in other
network namespaces, where the abstract socket would be free and a new server would replace the
socket file that programs connect through. (-displayfd takes no lock file, hence not used.)

openbox is awaited until it manages the screen: it owns the WM_S0 selection, and the root's
_NET_SUPPORTING_WM_CHECK names a window that names itself (what `wmctrl -m` reads). `ensure()`
checks it again later, restarts it once if it died, and otherwise fails with what it printed.

As a command (`python3 -m harness`, from tests/e2e), for tests that are not written in Python:

  python3 -m harness [--screen WxHxD] [--window-manager] -- COMMAND...
      runs COMMAND with DISPLAY set to a new Xvfb (and openbox on it; its output goes to the
      file named by TAVELO_WINDOW_MANAGER_LOG), and ends both afterwards.
  python3 -m harness --ensure-window-manager
      on $DISPLAY: the window manager's check above, restarting it once if it died.
"""

import os
import random
import signal
import subprocess
import sys
import threading

from .waits import Helper, HelperFailed

XVFB_TIMEOUT = 60
WINDOW_MANAGER_TIMEOUT = 60


def _connects(name, timeout):
    """Whether a real X connection to `name` succeeds within `timeout` seconds; the error if not."""
    outcome = []

    def attempt():
        from .x11 import X11
        try:
            X11(name).close()
            outcome.append(None)
        except Exception as e:  # the connection's own error, for the failure message
            outcome.append(e)
    t = threading.Thread(target=attempt, daemon=True)
    t.start()
    t.join(timeout)
    return outcome[0] if outcome else TimeoutError(f"no answer within {timeout} s")


class Xvfb:
    """A private X server. `name` is its display (":1234") once `start()` has returned."""

    def __init__(self, screen="1920x1080x24"):
        self.screen = screen
        self.name = None
        self.helper = None

    def start(self, timeout=XVFB_TIMEOUT):
        # SIGUSR1 is blocked here, so that it waits for sigtimedwait (which tells who sent it),
        # and ignored in Xvfb, which is what asks Xvfb for the signal.
        def ask_for_the_signal():
            signal.signal(signal.SIGUSR1, signal.SIG_IGN)
            signal.pthread_sigmask(signal.SIG_UNBLOCK, {signal.SIGUSR1})
        # Should Xvfb signal again (it does after each reset), the signal is taken and dropped
        # from now on, never left to its default action, which ends the process.
        signal.signal(signal.SIGUSR1, lambda *_: None)
        old_mask = signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGUSR1})
        try:
            for _ in range(20):
                number = random.randint(1000, 30000)
                if os.path.exists(f"/tmp/.X{number}-lock") or os.path.exists(f"/tmp/.X11-unix/X{number}"):
                    continue
                # -noreset: by default the server resets when its last client leaves, and drops
                # the clients that connect meanwhile; the readiness connection below is such a
                # last client, and the window manager connects just after it.
                helper = Helper(f"Xvfb :{number}", ["Xvfb", f":{number}", "-screen", "0", self.screen,
                                                     "-nolisten", "tcp", "-noreset"], preexec=ask_for_the_signal)
                if helper.wait_until(lambda: self._signalled(helper) or not helper.alive(), timeout,
                                     "it sent its ready signal (SIGUSR1)") is True and helper.alive():
                    break
                # Another server took the number between the look and the start: pick another.
                if "already active" in helper.output():
                    helper.stop()
                    continue
                raise helper.failure("ended before it was ready")
            else:
                raise HelperFailed("Xvfb: no free display number in 20 tries")
        finally:
            signal.pthread_sigmask(signal.SIG_SETMASK, old_mask)
        self.helper, self.name = helper, f":{number}"
        error = _connects(self.name, timeout)
        if error is not None:
            self.stop()
            raise helper.failure(f"signalled ready, but an X connection failed: {error!r}")
        return self

    def _signalled(self, helper):
        info = signal.sigtimedwait({signal.SIGUSR1}, 0.05)
        return info is not None and info.si_pid == helper.pid

    def stop(self):
        if self.helper:
            self.helper.stop()

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()
        return False


class WindowManager:
    """openbox on `display`, its output in `log`."""

    def __init__(self, display, log=None, tie_to_parent=True):
        self.display = display
        self.log = log
        self.tie_to_parent = tie_to_parent
        self.helper = None
        self.restarted = False

    def managing(self):
        """The name the window manager gives itself, once it manages the screen; else None."""
        from .x11 import X11
        try:
            x11 = X11(self.display)
        except Exception:
            return None
        try:
            return x11.window_manager()
        finally:
            x11.close()

    def start(self, timeout=WINDOW_MANAGER_TIMEOUT):
        self.helper = Helper(f"openbox (the window manager) on {self.display}", ["openbox", "--sm-disable"],
                             env=dict(os.environ, DISPLAY=self.display), log=self.log,
                             tie_to_parent=self.tie_to_parent)
        self.log = self.helper.log
        self.helper.wait_until(self.managing, timeout,
                               "it managed the screen (owned WM_S0, set _NET_SUPPORTING_WM_CHECK)")
        return self

    def ensure(self):
        """Checks that the window manager still manages the screen; restarts it once if it died,
        and fails with what it printed otherwise."""
        if self.managing():
            return
        if self.restarted:
            raise self._failure("died again after its restart")
        self.restarted = True
        print(f"the window manager on {self.display} is not managing the screen; starting it once more. "
              f"It printed:\n{self._printed()}", file=sys.stderr)
        if self.helper:
            self.helper.stop()
        self.start()

    def _printed(self):
        if self.helper:
            return self.helper.output().strip() or "(nothing)"
        try:
            with open(self.log, errors="replace") as f:
                return f.read()[-4000:].strip() or "(nothing)"
        except (OSError, TypeError):
            return "(no log)"

    def _failure(self, what):
        if self.helper:
            return self.helper.failure(what)
        return HelperFailed(f"openbox (the window manager) on {self.display}: {what}; its output:\n{self._printed()}")

    def stop(self):
        if self.helper:
            self.helper.stop()


def main(argv):
    import argparse
    parser = argparse.ArgumentParser(prog="python3 -m harness")
    parser.add_argument("--screen", default="1920x1080x24")
    parser.add_argument("--window-manager", action="store_true")
    parser.add_argument("--ensure-window-manager", action="store_true")
    parser.add_argument("command", nargs="*")
    args = parser.parse_args(argv)
    try:
        if args.ensure_window_manager:
            # The window manager this restarts outlives this command; it ends with the X server.
            WindowManager(os.environ["DISPLAY"], os.environ.get("TAVELO_WINDOW_MANAGER_LOG"),
                          tie_to_parent=False).ensure()
            return 0
        if not args.command:
            parser.error("no command")
        with Xvfb(args.screen) as xvfb:
            env = dict(os.environ, DISPLAY=xvfb.name)
            wm = None
            try:
                if args.window_manager:
                    wm = WindowManager(xvfb.name).start()
                    env["TAVELO_WINDOW_MANAGER_LOG"] = wm.log
                return subprocess.call(args.command, env=env)
            finally:
                if wm:
                    wm.stop()
    except HelperFailed as e:
        print(f"FAIL: {e}", file=sys.stderr)
        return 1

