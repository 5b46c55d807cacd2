"""End-to-end harness: the real program in a real window, against its real address, offline.

Each test module calls `harness.main()`. Outside, it starts a private X server (`display`) and
re-runs the module inside a private mount and network namespace (`netns`, root only). Inside, the
window manager is started and awaited, the loopback network is set up, and the window manager is
checked again just before the module's tests run. A module's `Suite` holds the TLS server with its
reports (`server`), the X connection (`x11`) and a home folder for the programs (`program`).
Every wait is bounded (`waits`) and a helper that does not come up fails the module at once,
naming the helper and quoting what it printed.

Imported by path (the folder holding this package on sys.path): the test modules beside it, and
the benchmarks in bench/.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

from .display import WindowManager, Xvfb
from .netns import HOSTED_ADDRESS, HOSTED_HOST, OTHER_HOST, Site, enter_loopback_network
from .pages import OTHER_ORIGIN, page, tone_wav
from .program import BUILD, INSIDE_MARK, ROOT, Program, TestWindow, binary, own_lines, written
from .server import ForwardProxy, Reports, Server
from .waits import HelperFailed, eventually, steady, until
from .x11 import X11

__all__ = ["BUILD", "ROOT", "HOSTED_ADDRESS", "HOSTED_HOST", "OTHER_HOST", "OTHER_ORIGIN", "SITE", "ForwardProxy",
           "HelperFailed", "Program", "Reports", "Server", "Suite", "TestWindow", "X11", "binary", "eventually",
           "main", "own_lines", "page", "steady", "tone_wav", "until", "written"]

SITE = None  # the certificates and names of the loopback network, inside the namespace


class Suite:
    """What a test module shares: the TLS server serving `pages` (path or (host, path) →
    (content type, body)), its reports, the X connection and a home folder for the programs;
    `close()` at the module's end."""

    def __init__(self, pages=()):
        self.server = Server(SITE).start()
        self.server.pages.update(pages)
        self.reports = self.server.reports
        self.x11 = X11.shared()
        self.home = tempfile.mkdtemp(prefix="tavelo-e2e-home-")

    def close(self):
        self.server.stop()
        shutil.rmtree(self.home, ignore_errors=True)


def _fail(e):
    print(f"\nFAIL: {e}", file=sys.stderr)
    sys.exit(1)


def main(window_manager=True):
    """Runs the calling test module: outside, start the X server and re-enter inside the
    namespace; inside, set up the window manager and the loopback network, and run the tests."""
    global SITE
    if os.environ.get(INSIDE_MARK) != "1":
        if os.geteuid() != 0:
            _fail("the end-to-end tests need root for their private network namespace")
        try:
            with Xvfb() as xvfb:
                env = dict(os.environ, **{INSIDE_MARK: "1", "DISPLAY": xvfb.name})
                rc = subprocess.call(["unshare", "-m", "-n", sys.executable, os.path.abspath(sys.argv[0]),
                                      *sys.argv[1:]], env=env)
        except HelperFailed as e:
            _fail(e)
        sys.exit(rc)
    folder = tempfile.mkdtemp(prefix="tavelo-e2e-")
    wm = None
    try:
        if window_manager:
            wm = WindowManager(os.environ["DISPLAY"], log=os.path.join(folder, "window-manager.log")).start()
        SITE = Site(folder)
        enter_loopback_network(SITE)
        if wm:
            wm.ensure()  # again, just before the tests: a module never runs without what it asked for
        result = unittest.main(module="__main__", verbosity=2, exit=False).result
    except HelperFailed as e:
        _fail(e)
    finally:
        if wm:
            wm.stop()
        shutil.rmtree(folder, ignore_errors=True)
    sys.exit(0 if result.wasSuccessful() else 1)
