"""Servers on loopback for the pages the tests give the program: HTTPS on 127.0.0.1:443 for the
test hosts, and a plain forward proxy. Each is awaited by asking it (a real request that must be
answered) before a test goes on, and fails with the errors it met when it does not answer."""

import collections
import http.server
import json
import socket
import ssl
import threading
import time
import traceback

from .waits import HelperFailed

READY_PATH = "/.harness-ready"  # answered before anything is recorded, so no test sees it


class LoopbackServer:
    """An HTTP server on 127.0.0.1 in a thread of its own; `handler` is its request handler
    class. Errors its handlers meet are kept for failure messages."""

    name = "the loopback server"

    def __init__(self, handler, port=0, wrap=None):
        errors = self.errors = []

        class Threaded(http.server.ThreadingHTTPServer):
            daemon_threads = True

            def handle_error(self, request, client_address):
                errors.append(traceback.format_exc(limit=3))

        self.httpd = Threaded(("127.0.0.1", port), handler)
        if wrap:
            self.httpd.socket = wrap(self.httpd.socket)
        self.port = self.httpd.server_address[1]
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)

    def _socket(self):
        return socket.create_connection(("127.0.0.1", self.port), timeout=5)

    def _answers(self):
        """Whether a real request gets its answer."""
        with self._socket() as s:
            s.sendall(f"GET {READY_PATH} HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n".encode())
            head = b""
            while len(head) < 12:
                chunk = s.recv(64)
                if not chunk:
                    break
                head += chunk
            return head.startswith(b"HTTP/1.1 204")

    def start(self, timeout=30):
        self.thread.start()
        deadline = time.monotonic() + timeout
        last = None
        while True:
            try:
                if self._answers():
                    return self
            except OSError as e:
                last = e
            if time.monotonic() > deadline:
                self.stop()
                raise HelperFailed(f"{self.name} on 127.0.0.1:{self.port}: gave up after {timeout} s waiting for "
                                   f"it to answer ({last!r}); its errors:\n{''.join(self.errors) or '(none)'}")
            time.sleep(0.1)

    def stop(self):
        self.httpd.shutdown()
        self.httpd.server_close()

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()
        return False


class Reports:
    """The reports the pages post, kept by path until a test takes them: one queue that drops
    nothing. A report is {"host", "path", "value", "at"}; a name stands for "/report/<name>"."""

    def __init__(self):
        self._kept = collections.defaultdict(list)
        self._changed = threading.Condition()

    @staticmethod
    def path(name):
        return name if name.startswith("/") else "/report/" + name

    def put(self, report):
        with self._changed:
            self._kept[report["path"]].append(report)
            self._changed.notify_all()

    def record(self, name, timeout=120, match=None):
        """Takes the first report under `name` whose value `match` accepts (any when None),
        waiting up to `timeout` seconds for one; reports it does not accept stay."""
        kept = self._kept[self.path(name)]
        deadline = time.monotonic() + timeout
        with self._changed:
            while True:
                for i, r in enumerate(kept):
                    if match is None or match(r["value"]):
                        return kept.pop(i)
                left = deadline - time.monotonic()
                if left <= 0:
                    seen = {p: len(v) for p, v in self._kept.items() if v}
                    raise AssertionError(f"no report {name!r} within {timeout} s (reports waiting: {seen})")
                self._changed.wait(left)

    def get(self, name, timeout=120, match=None):
        """The value of `record(name, timeout, match)`."""
        return self.record(name, timeout, match)["value"]

    def drain(self, name):
        """The values of every report under `name` so far, taken."""
        with self._changed:
            kept = self._kept[self.path(name)]
            out = [r["value"] for r in kept]
            kept.clear()
            return out


class Server(LoopbackServer):
    """HTTPS on 127.0.0.1:443 for the test hosts. `pages` maps (host, path) or path to
    (content type, body[, extra headers]); every request is recorded; POSTs to /report and
    /report/<name> go to `reports`."""

    name = "the TLS server"

    def __init__(self, site, port=443):
        self.site = site
        self.pages = {}
        self.requests = []
        self.reports = Reports()
        self.lock = threading.Lock()
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def _record(self, body=b""):
                host = (self.headers.get("Host") or "").split(":")[0]
                with server.lock:
                    server.requests.append({"method": self.command, "host": host, "path": self.path,
                                            "headers": dict(self.headers), "body": body})
                return host

            def _send(self, status, content_type, body, extra=()):
                self.send_response(status)
                self.send_header("Content-Type", content_type)
                self.send_header("Content-Length", str(len(body)))
                self.send_header("Cache-Control", "no-store")
                for k, v in extra:
                    self.send_header(k, v)
                self.end_headers()
                self.wfile.write(body)

            def do_GET(self):
                if self.path == READY_PATH:
                    self._send(204, "text/plain", b"")
                    return
                host = self._record()
                page = server.pages.get((host, self.path)) or server.pages.get(self.path)
                if page is None:
                    self._send(404, "text/plain", b"not found")
                    return
                content_type, body = page[:2]
                extra = page[2] if len(page) > 2 else ()
                self._send(200, content_type, body.encode() if isinstance(body, str) else body, extra)

            def do_POST(self):
                length = int(self.headers.get("Content-Length") or 0)
                body = self.rfile.read(length)
                host = self._record(body)
                if self.path == "/report" or self.path.startswith("/report/"):
                    try:
                        value = json.loads(body or b"null")
                    except ValueError:
                        value = {"unparsed": body.decode(errors="replace")}
                    server.reports.put({"host": host, "path": self.path, "value": value, "at": time.monotonic()})
                self._send(204, "text/plain", b"", (("Access-Control-Allow-Origin", "*"),))

            def do_OPTIONS(self):
                self._record()
                self._send(204, "text/plain", b"", (("Access-Control-Allow-Origin", "*"),
                                                    ("Access-Control-Allow-Headers", "*"),
                                                    ("Access-Control-Allow-Methods", "POST, GET")))

        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(site.crt, site.key)
        super().__init__(Handler, port, wrap=lambda s: context.wrap_socket(s, server_side=True))

    def _socket(self):
        # Asked as the program asks: TLS under the hosted name, the certificate checked against the CA.
        from .netns import HOSTED_HOST
        context = ssl.create_default_context(cafile=self.site.ca_crt)
        return context.wrap_socket(super()._socket(), server_hostname=HOSTED_HOST)

    def get_requests(self, path=None):
        with self.lock:
            return [r for r in self.requests if path is None or r["path"] == path]


class ForwardProxy(LoopbackServer):
    """A plain HTTP forward proxy on 127.0.0.1 that answers every request itself: `page_text`
    for a GET, nothing for a POST. It records each request's method and absolute target."""

    name = "the forward proxy"

    def __init__(self, page_text):
        self.requests = []
        proxy = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def _answer(self, status, body=b""):
                self.rfile.read(int(self.headers.get("Content-Length") or 0))
                if self.path != READY_PATH:
                    proxy.requests.append(f"{self.command} {self.path}")
                self.send_response(status)
                self.send_header("Content-Type", "text/html")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def do_GET(self):
                if self.path == READY_PATH:
                    self._answer(204)
                    return
                self._answer(200, page_text.encode())

            def do_POST(self):
                self._answer(204)

        super().__init__(Handler)
        self.address = f"http://127.0.0.1:{self.port}"

    def targets(self):
        return list(self.requests)
