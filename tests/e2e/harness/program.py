"""The programs under test, started with a fresh profile, and what they show."""

import json
import os
import subprocess
import time

from .waits import until
from .x11 import X11

ROOT = os.environ.get("TAVELO_ROOT") or os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", ".."))
BUILD = os.environ.get("TAVELO_BUILD") or os.path.join(ROOT, "build")
INSIDE_MARK = "TAVELO_E2E_INSIDE"


def binary(name="tavelo"):
    """A built program: build/src/tavelo, build/src/tavelo-bad-address, or one under build/."""
    path = os.path.join(BUILD, "src", name)
    if not os.path.exists(path):
        path = os.path.join(BUILD, name)
    return path


class Program:
    """The program started with a fresh profile: HOME and the XDG folders in `home`."""

    def __init__(self, home, name="tavelo", env=None, stderr_closed=False, preexec=None, args=()):
        self.home = home
        os.makedirs(home, exist_ok=True)
        self.env = dict(os.environ)
        self.env.update({"HOME": home, "XDG_DATA_HOME": os.path.join(home, "data"),
                         "XDG_CACHE_HOME": os.path.join(home, "cache"),
                         "XDG_CONFIG_HOME": os.path.join(home, "config"),
                         "XDG_RUNTIME_DIR": os.path.join(home, "runtime")})
        os.makedirs(self.env["XDG_RUNTIME_DIR"], mode=0o700, exist_ok=True)
        self.env.pop(INSIDE_MARK, None)
        if env:
            self.env.update(env)
        self.stderr_path = os.path.join(home, f"stderr-{time.monotonic_ns()}.txt")
        self._stderr = open(self.stderr_path, "wb")
        kwargs = {}
        if stderr_closed:
            # Start with no standard error stream at all (descriptor 2 closed).
            kwargs["pass_fds"] = ()
            stderr = subprocess.DEVNULL
            def close_stderr():
                if preexec:
                    preexec()
                os.close(2)
            kwargs["preexec_fn"] = close_stderr
        else:
            stderr = self._stderr
            if preexec:
                kwargs["preexec_fn"] = preexec
        self.started = time.monotonic()
        self.proc = subprocess.Popen([binary(name), *args], env=self.env, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=stderr, **kwargs)

    @property
    def pid(self):
        return self.proc.pid

    def wait(self, timeout=60):
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            self.kill()
            raise AssertionError(f"the program did not end within {timeout} s; its standard error:\n{self.stderr()}")

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()

    def stderr(self):
        self._stderr.flush()
        with open(self.stderr_path, "rb") as f:
            return f.read().decode(errors="replace")

    def windows(self, title):
        """This program's viewable windows titled `title`."""
        return X11.shared().windows(title, self.pid)

    def window(self, title, timeout=90):
        """The X window of this program's visible window titled `title`, once it is there; fails
        at once when the program ends first, with what it wrote."""
        def find():
            if self.proc.poll() is not None:
                raise AssertionError(f"the program ended with {self.proc.returncode} before a window titled "
                                     f"{title!r} showed; its standard error:\n{self.stderr()}")
            found = self.windows(title)
            return found[0] if found else None
        return until(find, timeout, what=f"a window titled {title!r} of the program")

    def close_window(self, window, timeout=60):
        """Closes `window` as the window manager would."""
        X11.shared().close_window(window, self.pid, timeout)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.kill()
        self._stderr.close()
        return False


class TestWindow(Program):
    """The transom test program (tests/e2e/test_window.cpp) with `records` (window-settings
    records) in a fresh profile."""

    def __init__(self, home, records):
        path = os.path.join(home, f"records-{time.monotonic_ns()}.json")
        os.makedirs(home, exist_ok=True)
        with open(path, "w") as out:
            json.dump(records, out)
        super().__init__(home, name=os.path.join("tests", "transom-test-window"), args=("--records", path))


def own_lines(stderr_text):
    """Lines of the program's own on its standard error stream (failure reports and the
    context-failure line), leaving out the platform libraries' warnings."""
    return [line for line in stderr_text.splitlines()
            if line.startswith(("thread '", "error", "memory allocation of", "note: run with", "Failed to setup app"))]


def written(folder, *texts, timeout=30):
    """Waits until each of `texts` is in some file under `folder`, as UTF-8 or as UTF-16 (how the
    engine's databases keep text): the engine has written it out."""
    def files():
        for top, _, names in os.walk(folder):
            for name in names:
                try:
                    with open(os.path.join(top, name), "rb") as f:
                        yield f.read()
                except OSError:
                    continue

    def holds():
        left = {t: (t.encode(), t.encode("utf-16-le")) for t in texts}
        for data in files():
            for t in [t for t, forms in left.items() if any(form in data for form in forms)]:
                del left[t]
            if not left:
                return True
        return False
    until(holds, timeout, what=f"the profile in {folder} to hold {', '.join(map(repr, texts))}", interval=0.2)
