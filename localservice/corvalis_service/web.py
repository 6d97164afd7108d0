"""The service's web interface over HTTPS: the interface endpoints under /api/index.php and
the browser pages. Anything the program would never send gets a 4xx answer and changes
nothing; no handler error ends the server. Log lines name method, path and status only:
no query (it carries page keys), no body (it carries passwords)."""

import http.server
import os
import socket
import ssl
import sys
import time
import urllib.parse

from . import forms, identity, pages, replies
from .limits import ConnectionLimit

MAX_BODY = 64 * 1024
# A client that stops sending in the middle of a request loses its connection after this.
TIMEOUT_SECONDS = 15
LOGIN_FAILED_TEXT = "Invalid account name or password"
CLIENT_IDS = {"1", "2", "3", "4", "5", "6"}
ENC_LEVELS = {"1", "2"}


def log(text):
    sys.stderr.write(time.strftime("%Y-%m-%d %H:%M:%S ") + text + "\n")
    sys.stderr.flush()


class HttpError(Exception):
    def __init__(self, status):
        super().__init__(status)
        self.status = status


class Handler(http.server.BaseHTTPRequestHandler):
    server_version = "CorvalisLocalService/1.0"
    sys_version = ""
    protocol_version = "HTTP/1.1"
    # The base class would answer a request line it cannot read without a status line.
    default_request_version = "HTTP/1.0"
    timeout = TIMEOUT_SECONDS

    def setup(self):
        # The handshake runs here, in the request's own thread and under the timeout, so a
        # client that never finishes it holds up nobody else.
        self.request.settimeout(TIMEOUT_SECONDS)
        self.request.do_handshake()
        super().setup()

    def __getattr__(self, name):
        # Any other method: 405, not the base class's 501.
        if name.startswith("do_"):
            return self._method_not_allowed
        raise AttributeError(name)

    def send_error(self, code, message=None, explain=None):
        # A request that does not parse is the client's error; its text is never echoed.
        if code >= 500 and getattr(self, "_parsing", True):
            code = 400
        super().send_error(code)

    def log_request(self, code="-", size="-"):
        path = urllib.parse.urlsplit(getattr(self, "path", "") or "").path[:200]
        command = (getattr(self, "command", "") or "-")[:16]
        log(f"{self.client_address[0]} {command!r} {path!r} {int(code)}")

    def log_error(self, format, *args):  # noqa: A002 (the base class's name)
        pass  # every answer is logged once, by log_request

    def handle_one_request(self):
        self._parsing = True
        super().handle_one_request()
        self.close_connection = True

    # Methods

    def do_GET(self):
        self._dispatch(self._get)

    def do_POST(self):
        self._dispatch(self._post)

    def _method_not_allowed(self):
        self._dispatch(lambda path, query: self._fail(405))

    def _dispatch(self, route):
        self._parsing = False
        try:
            target = urllib.parse.urlsplit(self.path)
            if not self.path.startswith("/") or target.fragment:
                raise HttpError(400)
            try:
                query = forms.parse_pairs(target.query)
            except forms.FormError:
                raise HttpError(400) from None
            route(target.path, dict(query))
        except HttpError as error:
            self.send_error(error.status)
        except (forms.FormError, UnicodeError):
            self.send_error(400)
        except Exception as error:  # a fault of ours: 500, and the server goes on
            log(f"internal error: {type(error).__name__}")
            self.send_error(500)

    @staticmethod
    def _fail(status):
        raise HttpError(status)

    def _get(self, path, query):
        if path == "/api/index.php":
            mod = query.get("mod")
            if mod == "servers":
                state_dir = os.path.dirname(os.path.abspath(self.server.store.path))
                records = identity.published(state_dir, self.server.store.servers())
                return self._send(200, replies.servers(records), "text/xml")
            self._fail(405 if mod in ("login2", "support") else 404)
        if path in ("/", "/index.php") and not query:
            return self._send(200, pages.site_root(), "text/html")
        if path == "/index.php":
            return self._account_page(query)
        static = {"/forgot.html": pages.forgot_password, "/registration.html": pages.registration}
        if path in static:
            return self._send(200, static[path](), "text/html")
        self._fail(404)

    def _post(self, path, query):
        if path == "/api/index.php":
            mod = query.get("mod")
            if mod == "login2":
                return self._login(self._read_form())
            if mod == "support":
                return self._support(self._read_form())
            self._fail(405 if mod == "servers" else 404)
        self._fail(405 if path in ("/", "/index.php", "/forgot.html", "/registration.html") else 404)

    # Endpoints

    def _account_page(self, query):
        account = self.server.store.account_by_key(query.get("rqst", ""))
        if account is None:
            self._fail(403)
        builders = {None: pages.profile, "v2_user_faq": pages.faq, "v2_support": pages.support}
        builder = builders.get(query.get("mod"))
        if builder is None:
            self._fail(404)
        self._send(200, builder(account), "text/html")

    def _login(self, pairs):
        values = forms.require(pairs, "login", "password", "appID")
        if values.get("enc_level", "1") not in ENC_LEVELS or values.get("client_id", "1") not in CLIENT_IDS:
            raise HttpError(400)
        if any(len(value) > 256 for value in values.values()):
            raise HttpError(400)
        store = self.server.store
        account = store.check_login(values["login"], values["password"])
        if values["appID"] != "2":
            account = None
        names = [name for name, _ in pairs]
        store.add_login(values["login"], account is not None, names, values)
        if account is None:
            return self._send(200, replies.login_failure(LOGIN_FAILED_TEXT), "text/xml")
        key = store.new_key(account["id"])
        self._send(200, replies.login_success(account, key), "text/xml")

    def _support(self, pairs):
        values = forms.require(pairs, "login", "password", "qv_version", "os_version", "user_text")
        store = self.server.store
        account = store.check_login(values["login"], values["password"])
        if account is None:
            raise HttpError(403)
        store.add_support(account["name"], values["qv_version"], values["os_version"],
                          values["user_text"], [name for name, _ in pairs])
        self._send(200, b"OK\n", "text/plain")

    # Plumbing

    def _read_form(self):
        if "Transfer-Encoding" in self.headers:
            raise HttpError(411)
        content_type = self.headers.get("Content-Type", "").split(";")[0].strip().lower()
        if content_type != "application/x-www-form-urlencoded":
            raise HttpError(415)
        length = self.headers.get("Content-Length")
        if length is None:
            raise HttpError(411)
        if not length.isascii() or not length.isdigit():
            raise HttpError(400)
        if int(length) > MAX_BODY:
            raise HttpError(413)
        body = self.rfile.read(int(length))
        if len(body) != int(length):
            raise HttpError(400)
        return forms.parse_pairs(body)

    def _send(self, status, body, content_type):
        self.send_response(status)
        self.send_header("Content-Type", content_type + "; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        self.send_header("X-Content-Type-Options", "nosniff")
        # Page addresses carry the account's key: it must not travel on in a Referer.
        self.send_header("Referrer-Policy", "no-referrer")
        if content_type == "text/html":
            self.send_header("Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'")
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(body)


class WebServer(ConnectionLimit, http.server.ThreadingHTTPServer):
    max_connections = 64
    daemon_threads = True
    block_on_close = False
    allow_reuse_address = True
    request_queue_size = 64

    def __init__(self, address, port, store, cert, key):
        self.address_family = socket.AF_INET6 if ":" in address else socket.AF_INET
        self.store = store
        self.context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        self.context.minimum_version = ssl.TLSVersion.TLSv1_2
        self.context.load_cert_chain(cert, key)
        self.context.set_alpn_protocols(["http/1.1"])
        super().__init__((address, port), Handler)

    @property
    def port(self):
        return self.server_address[1]

    def get_request(self):
        connection, client = self.socket.accept()
        return self.context.wrap_socket(connection, server_side=True,
                                        do_handshake_on_connect=False), client

    def handle_error(self, request, client_address):
        error = sys.exc_info()[1]
        log(f"{client_address[0]} connection ended: {type(error).__name__}")
