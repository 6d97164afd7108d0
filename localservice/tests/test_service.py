"""The stand-in itself: its endpoints, its answers to hostile requests (4xx, the database as
it was, the server still up), its log (never a password), its SOCKS5 proxy and the settings
file it writes. Runs the real command in a temporary state folder on a free port."""

import base64
import contextlib
import hashlib
import http.client
import ipaddress
import os
import socket
import ssl
import struct
import subprocess
import sys
import tempfile
import threading
import unittest
import urllib.parse
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
SERVICE = os.path.join(HERE, "..", "service")
sys.path.insert(0, os.path.join(HERE, ".."))

from corvalis_service import echoresponder, socks, store, tracker, userconf  # noqa: E402

PASSWORD = "Pa55&word=ü"
DIGEST = hashlib.md5(PASSWORD.encode()).hexdigest()
SSH_PASSWORD = "ssh-secret-4471"
FORM = {"Content-Type": "application/x-www-form-urlencoded"}


def make_tunnel_key(state, address, ssh_port):
    """A host key where the tunnel server on ADDRESS:SSH_PORT keeps its own; its
    'TYPE BASE64'."""
    folder = os.path.join(state, "tunnels", f"{address}-{ssh_port}")
    os.makedirs(folder)
    key = os.path.join(folder, "host_key")
    subprocess.run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-C", "root@server", "-f", key],
                   check=True, timeout=30, stdin=subprocess.DEVNULL)
    with open(key + ".pub", encoding="ascii") as pub:
        return " ".join(pub.read().split()[:2])


def service(state, *arguments):
    return subprocess.run([SERVICE, "--state", state, *arguments], capture_output=True, text=True,
                          timeout=60, check=True).stdout


class WebInterface(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.TemporaryDirectory()
        cls.state = os.path.join(cls.dir.name, "state")
        service(cls.state, "init")
        service(cls.state, "add-account", "alice", PASSWORD, "--ssh-login", "cvt-alice",
                "--ssh-password", SSH_PASSWORD, "--subscription", "3",
                "--subscription", "1,0,2024-01-02 03:04:05,,2024-02-01 00:00:00", "--no-system-user")
        service(cls.state, "add-server", "Local A", "--ip", "127.0.0.2", "--ssh-port", "2222")
        # The identity a server publishes: its tunnel server's own key (read from its key
        # file, here made as the tunnel server makes it), none, or one of the list's choosing.
        cls.own_key = make_tunnel_key(cls.state, "127.0.0.3", 2222)
        cls.chosen_key = "ssh-ed25519 " + base64.b64encode(b"\0\0\0\x0bssh-ed25519\0\0\0\x20" + bytes(32)).decode()
        service(cls.state, "add-server", "Local B", "--ip", "127.0.0.3", "--ssh-port", "2222",
                "--exit-ip", "198.19.12.1")
        service(cls.state, "add-server", "Local C", "--ip", "127.0.0.3", "--ssh-port", "2222", "--host-key", "none")
        service(cls.state, "add-server", "Local D", "--ip", "127.0.0.4", "--host-key", cls.chosen_key,
                "--exit-ip", "2001:DB8::7")
        cls.log = open(os.path.join(cls.dir.name, "web.log"), "w+b")
        cls.server = subprocess.Popen([SERVICE, "--state", cls.state, "serve", "--port", "0"],
                                      stdout=subprocess.PIPE, stderr=cls.log, text=True)
        ready = cls.server.stdout.readline().split()
        assert ready and ready[0] == "ready", ready
        cls.port = int(ready[1].rsplit(":", 1)[1])
        cls.context = ssl.create_default_context(cafile=os.path.join(cls.state, "ca.pem"))
        cls.keys = []

    @classmethod
    def tearDownClass(cls):
        cls.server.terminate()
        cls.server.wait(10)
        cls.log.seek(0)
        log = cls.log.read()
        cls.log.close()
        cls.dir.cleanup()
        # Checked once all requests are through: no secret ever reached the log.
        for secret in [PASSWORD, DIGEST, SSH_PASSWORD] + cls.keys:
            assert secret.encode() not in log, "a secret in the log"

    def request(self, method, path, body=None, headers=None):
        connection = http.client.HTTPSConnection("127.0.0.1", self.port, context=self.context, timeout=10)
        try:
            connection.request(method, path, body=body, headers=headers or {})
            response = connection.getresponse()
            return response.status, response.read()
        finally:
            connection.close()

    def raw(self, data, tls=True):
        """Sends bytes as they are; the status of the answer, or None when there was none."""
        with socket.create_connection(("127.0.0.1", self.port), timeout=10) as plain:
            connection = self.context.wrap_socket(plain, server_hostname="127.0.0.1") if tls else plain
            with connection:
                try:
                    connection.sendall(data)
                    answer = connection.recv(4096)
                except (ssl.SSLError, OSError):
                    return None
            return int(answer.split()[1]) if answer.startswith(b"HTTP/") else None

    def login(self, body):
        return self.request("POST", "/api/index.php?mod=login2", body, FORM)

    def snapshot(self):
        data = store.Store(os.path.join(self.state, "service.sqlite3"))
        return (data.accounts(), data.support(), data.logins(), data.servers())

    def test_servers_are_listed(self):
        status, body = self.request("GET", "/api/index.php?mod=servers")
        self.assertEqual(status, 200)
        self.assertIn(b"<server><ip>127.0.0.2</ip><portssh>2222</portssh><portproxy>1080</portproxy>"
                      b"<name>Local A</name></server>", body)

    def servers(self):
        status, body = self.request("GET", "/api/index.php?mod=servers")
        self.assertEqual(status, 200)
        return {server.findtext("name"): server for server in ET.fromstring(body).iter("server")}

    def test_servers_publish_their_identity(self):
        servers = self.servers()
        # The tunnel server's own key, without the file's comment, and the exit address.
        self.assertEqual(servers["Local B"].findtext("hostkey"), self.own_key)
        self.assertEqual(servers["Local B"].findtext("exitip"), "198.19.12.1")
        # None published: the program trusts the key it meets first.
        self.assertIsNone(servers["Local C"].find("hostkey"))
        self.assertIsNone(servers["Local C"].find("exitip"))
        self.assertEqual(servers["Local D"].findtext("hostkey"), self.chosen_key)
        self.assertEqual(servers["Local D"].findtext("exitip"), "2001:db8::7")
        # A tunnel server that never ran has no key to publish.
        self.assertIsNone(servers["Local A"].find("hostkey"))

    def test_published_identity_changes_with_set_server(self):
        service(self.state, "set-server", "Local C", "--host-key", "own", "--exit-ip", "10.9.8.7")
        try:
            self.assertEqual(self.servers()["Local C"].findtext("hostkey"), self.own_key)
            self.assertEqual(self.servers()["Local C"].findtext("exitip"), "10.9.8.7")
        finally:
            service(self.state, "set-server", "Local C", "--host-key", "none", "--exit-ip", "none")
        self.assertIsNone(self.servers()["Local C"].find("hostkey"))
        self.assertIsNone(self.servers()["Local C"].find("exitip"))

    def test_malformed_identity_is_refused(self):
        before = self.snapshot()
        for arguments in (["--host-key", "ssh-ed25519"], ["--host-key", "ssh-foo AAAA"],
                          ["--host-key", "ssh-ed25519 ***"], ["--host-key", self.chosen_key + " comment"],
                          ["--exit-ip", "exit.example"], ["--exit-ip", "10.0.0.256"]):
            result = subprocess.run([SERVICE, "--state", self.state, "set-server", "Local A", *arguments],
                                    capture_output=True, text=True, timeout=60)
            self.assertEqual(result.returncode, 1, arguments)
            self.assertIn("service: the ", result.stderr)
        result = subprocess.run([SERVICE, "--state", self.state, "set-server", "Nowhere", "--exit-ip", "10.0.0.1"],
                                capture_output=True, text=True, timeout=60)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(self.snapshot(), before)

    def test_login_hands_out_credentials_and_a_new_key_each_time(self):
        body = f"login=alice&password={DIGEST}&appID=2&hid=hid&mid=mid&enc_level=2&client_id=3"
        keys = []
        for _ in range(2):
            status, reply = self.login(body)
            self.assertEqual(status, 200)
            self.assertIn(f"<sshlogin>cvt-alice</sshlogin><sshpwd>{SSH_PASSWORD}</sshpwd>".encode(), reply)
            self.assertIn(b"<subscription>3</subscription>", reply)
            self.assertEqual(reply.count(b"<subscriptionitem>"), 2)
            self.assertIn(b"<cdate>2024-01-02 03:04:05</cdate>", reply)
            keys.append(reply.split(b"<authkey>")[1].split(b"</authkey>")[0].decode())
        self.assertNotEqual(keys[0], keys[1])
        self.keys.extend(keys)
        last = store.Store(os.path.join(self.state, "service.sqlite3")).logins()[-1]
        self.assertEqual(last["fields"], "login,password,appID,hid,mid,enc_level,client_id")
        self.assertEqual((last["enc_level"], last["client_id"]), ("2", "3"))

    def test_wrong_password_gives_only_the_error_text(self):
        before = self.snapshot()[0]
        status, reply = self.login("login=alice&password=" + "0" * 32 + "&appID=2")
        self.assertEqual(status, 200)
        self.assertIn(b"<response><value>Invalid account name or password</value></response>", reply)
        self.assertNotIn(b"ssh", reply)
        self.assertEqual(self.snapshot()[0], before)

    def test_pages_open_with_a_valid_key_only(self):
        status, reply = self.login(f"login=alice&password={DIGEST}&appID=2")
        key = reply.split(b"<authkey>")[1].split(b"</authkey>")[0].decode()
        self.keys.append(key)
        for query in (f"rqst={key}", f"rqst={key}&mod=v2_user_faq", f"rqst={key}&mod=v2_support"):
            status, page = self.request("GET", "/index.php?" + query)
            self.assertEqual(status, 200, query)
            self.assertIn(b"alice", page)
        self.assertEqual(self.request("GET", f"/index.php?rqst={key}&mod=v2_other")[0], 404)
        for path in ("/", "/index.php", "/forgot.html", "/registration.html"):
            self.assertEqual(self.request("GET", path)[0], 200, path)

    def test_support_question_is_stored_intact(self):
        status, _ = self.request("POST", "/api/index.php?mod=support",
                                 f"login=alice&password={DIGEST}&qv_version=3.1.0&os_version=Debian"
                                 "&user_text=a%26b%3Dc%20%C3%BC%2B", FORM)
        self.assertEqual(status, 200)
        last = store.Store(os.path.join(self.state, "service.sqlite3")).support()[-1]
        self.assertEqual((last["account"], last["user_text"]), ("alice", "a&b=c ü+"))

    def test_hostile_requests_get_4xx_and_change_nothing(self):
        good = f"login=alice&password={DIGEST}&appID=2"
        cases = [
            ("unknown mod", "POST", "/api/index.php?mod=drop", good, FORM, 404),
            ("no mod", "GET", "/api/index.php", None, {}, 404),
            ("repeated mod", "GET", "/api/index.php?mod=servers&mod=login2", None, {}, 400),
            ("login2 by GET", "GET", "/api/index.php?mod=login2", None, {}, 405),
            ("servers by POST", "POST", "/api/index.php?mod=servers", good, FORM, 405),
            ("PUT", "PUT", "/api/index.php?mod=login2", good, FORM, 405),
            ("DELETE", "DELETE", "/index.php", None, {}, 405),
            ("made-up method", "BREW", "/", None, {}, 405),
            ("no content type", "POST", "/api/index.php?mod=login2", good, {}, 415),
            ("JSON", "POST", "/api/index.php?mod=login2", '{"login": "alice"}',
             {"Content-Type": "application/json"}, 415),
            ("field without =", "POST", "/api/index.php?mod=login2", good + "&appID", FORM, 400),
            ("repeated field", "POST", "/api/index.php?mod=login2", good + "&login=bob", FORM, 400),
            ("not UTF-8", "POST", "/api/index.php?mod=login2", "login=%ff&password=x&appID=2", FORM, 400),
            ("raw 8-bit", "POST", "/api/index.php?mod=login2", "login=ä&password=x&appID=2".encode("latin-1"),
             FORM, 400),
            ("missing appID", "POST", "/api/index.php?mod=login2", f"login=alice&password={DIGEST}", FORM, 400),
            ("bad enc_level", "POST", "/api/index.php?mod=login2", good + "&enc_level=9", FORM, 400),
            ("too many fields", "POST", "/api/index.php?mod=login2",
             good + "".join(f"&f{i}=x" for i in range(20)), FORM, 400),
            ("support without text", "POST", "/api/index.php?mod=support",
             f"login=alice&password={DIGEST}&qv_version=1&os_version=x", FORM, 400),
            ("support, wrong password", "POST", "/api/index.php?mod=support",
             "login=alice&password=00&qv_version=1&os_version=x&user_text=hi", FORM, 403),
            ("unknown key", "GET", "/index.php?rqst=0123456789abcdef", None, {}, 403),
            ("no key", "GET", "/index.php?mod=v2_support", None, {}, 403),
            ("traversal", "GET", "/../../etc/passwd", None, {}, 404),
            ("unknown page", "GET", "/admin.php", None, {}, 404),
            ("bad query", "GET", "/index.php?rqst", None, {}, 400),
        ]
        before = self.snapshot()
        for name, method, path, body, headers, expected in cases:
            with self.subTest(name):
                self.assertEqual(self.request(method, path, body, headers)[0], expected)
        self.assertEqual(self.snapshot(), before)

    def test_tls_below_1_2_is_refused(self):
        old = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
        old.load_verify_locations(os.path.join(self.state, "ca.pem"))
        old.set_ciphers("DEFAULT:@SECLEVEL=0")
        old.minimum_version = ssl.TLSVersion.TLSv1
        old.maximum_version = ssl.TLSVersion.TLSv1_1
        with socket.create_connection(("127.0.0.1", self.port), timeout=10) as plain:
            with self.assertRaises(ssl.SSLError):
                old.wrap_socket(plain, server_hostname="127.0.0.1")

    def test_malformed_http_gets_4xx_and_the_server_goes_on(self):
        before = self.snapshot()
        cases = [
            (b"garbage\r\n\r\n", 400),
            (b"GET / HTTP/2.0\r\n\r\n", 400),
            (b"GET /" + b"a" * 70000 + b" HTTP/1.1\r\n\r\n", 414),
            (b"GET / HTTP/1.1\r\n" + b"".join(b"X-%d: y\r\n" % i for i in range(120)) + b"\r\n", 431),
            (b"POST /api/index.php?mod=login2 HTTP/1.1\r\nContent-Type: application/x-www-form-urlencoded"
             b"\r\nContent-Length: 99999999\r\n\r\n", 413),
            (b"POST /api/index.php?mod=login2 HTTP/1.1\r\nContent-Type: application/x-www-form-urlencoded"
             b"\r\nContent-Length: -5\r\n\r\n", 400),
            (b"POST /api/index.php?mod=login2 HTTP/1.1\r\nContent-Type: application/x-www-form-urlencoded"
             b"\r\n\r\nlogin=a", 411),
            (b"POST /api/index.php?mod=login2 HTTP/1.1\r\nContent-Type: application/x-www-form-urlencoded"
             b"\r\nTransfer-Encoding: chunked\r\n\r\n7\r\nlogin=a\r\n0\r\n\r\n", 411),
        ]
        for data, expected in cases:
            with self.subTest(data[:40]):
                self.assertEqual(self.raw(data), expected)
        # Not TLS at all, and a TLS connection that ends at once: no answer, no harm.
        self.assertIsNone(self.raw(b"GET / HTTP/1.1\r\n\r\n", tls=False))
        with socket.create_connection(("127.0.0.1", self.port), timeout=10):
            pass
        self.assertEqual(self.snapshot(), before)
        self.assertEqual(self.request("GET", "/api/index.php?mod=servers")[0], 200)
        self.assertIsNone(self.server.poll())


class Proxy(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.store = store.Store(os.path.join(self.dir.name, "db"))
        self.store.add_account("alice", PASSWORD, "cvt-alice", SSH_PASSWORD, [])
        self.proxy = socks.SocksServer("127.0.0.1", 0, self.store)
        threading.Thread(target=self.proxy.serve_forever, daemon=True).start()
        self.target = socket.create_server(("127.0.0.1", 0))
        threading.Thread(target=self.echo_once, daemon=True).start()

    def tearDown(self):
        self.proxy.shutdown()
        self.proxy.server_close()
        self.target.close()
        self.dir.cleanup()

    def echo_once(self):
        try:
            connection, _ = self.target.accept()
        except OSError:
            return
        with connection:
            connection.sendall(connection.recv(100))

    def connect(self, user, password, methods=b"\x02"):
        client = socket.create_connection(("127.0.0.1", self.proxy.server_address[1]), timeout=10)
        client.sendall(b"\x05" + bytes([len(methods)]) + methods)
        if client.recv(2) != b"\x05\x02":
            return client, None
        client.sendall(b"\x01" + bytes([len(user)]) + user + bytes([len(password)]) + password)
        return client, client.recv(2)

    def test_account_credentials_open_a_connection(self):
        client, status = self.connect(b"cvt-alice", SSH_PASSWORD.encode())
        with client:
            self.assertEqual(status, b"\x01\x00")
            client.sendall(b"\x05\x01\x00\x01\x7f\x00\x00\x01" + self.target.getsockname()[1].to_bytes(2, "big"))
            self.assertEqual(client.recv(10)[:2], b"\x05\x00")
            client.sendall(b"hello")
            self.assertEqual(client.recv(5), b"hello")

    def test_wrong_password_and_no_authentication_are_refused(self):
        client, status = self.connect(b"cvt-alice", b"wrong")
        client.close()
        self.assertEqual(status, b"\x01\x01")
        client, status = self.connect(b"", b"", methods=b"\x00")
        client.close()
        self.assertIsNone(status)


class Tracker(unittest.TestCase):
    """The stand-in's tracker: each client learns the address its announce came from."""

    INFO_HASH = bytes(range(1, 21))

    def setUp(self):
        self.trackers = []

    def tearDown(self):
        for server, thread in self.trackers:
            server._server.shutdown()
            server.stop()
            thread.join(5)

    def start(self, report=None):
        server = tracker.Tracker("127.0.0.1", 0, report)
        url = server.start()
        thread = threading.Thread(target=server.serve, daemon=True)
        thread.start()
        self.trackers.append((server, thread))
        return url

    def announce(self, url, query, path="/announce"):
        connection = http.client.HTTPConnection("127.0.0.1", urllib.parse.urlsplit(url).port, timeout=10)
        with contextlib.closing(connection):
            connection.request("GET", path + "?" + query)
            response = connection.getresponse()
            return response.status, response.read()

    def query(self, port, event=None):
        text = "info_hash=" + urllib.parse.quote_from_bytes(self.INFO_HASH) + f"&port={port}&peer_id=" + "A" * 20
        return text + (f"&event={event}" if event else "")

    def test_client_learns_its_address_and_meets_the_swarm(self):
        url = self.start()
        self.assertEqual(self.announce(url, self.query(6881)),
                         (200, b"d11:external ip4:\x7f\x00\x00\x018:intervali1800e5:peers0:e"))
        status, body = self.announce(url, self.query(6882))
        self.assertEqual(status, 200)
        self.assertIn(b"5:peers6:\x7f\x00\x00\x01\x1a\xe1", body)
        # A peer that leaves is no longer handed out.
        self.announce(url, self.query(6881, "stopped"))
        self.assertIn(b"5:peers0:", self.announce(url, self.query(6882))[1])

    def test_reported_address_replaces_the_real_one(self):
        url = self.start(report=ipaddress.ip_address("198.18.3.2"))
        self.assertIn(b"11:external ip4:\xc6\x12\x03\x02", self.announce(url, self.query(6881))[1])

    def test_malformed_announces_get_a_failure(self):
        url = self.start()
        for query in ("", "port=6881", "info_hash=short&port=6881", self.query(0), self.query(70000),
                      self.query(6881).replace("port=6881", "port=x")):
            with self.subTest(query=query):
                status, body = self.announce(url, query)
                self.assertEqual(status, 400)
                self.assertIn(b"failure reason", body)
        self.assertEqual(self.announce(url, self.query(6881), path="/scrape")[0], 404)


def ipv4_packet(message, header_length=20, version=4):
    header = bytes([(version << 4) | (header_length // 4)]) + bytes(header_length - 1)
    return header + message


def echo_request(data=b"ping data", identifier=0x1234, sequence=7, kind=echoresponder.ECHO_REQUEST):
    message = struct.pack("!BBHHH", kind, 0, 0, identifier, sequence) + data
    return message[:2] + struct.pack("!H", echoresponder.checksum(message)) + message[4:]


class EchoResponder(unittest.TestCase):
    """What the responder answers; the delays themselves are measured by tst_localstack."""

    def test_request_gets_a_reply_with_its_identifier_sequence_and_data(self):
        for data in (b"", b"odd", bytes(range(256)) * 5):
            request = echo_request(data)
            reply = echoresponder.echo_reply(ipv4_packet(request))
            self.assertEqual(reply[0], echoresponder.ECHO_REPLY)
            self.assertEqual(reply[4:], request[4:])
            self.assertEqual(echoresponder.checksum(reply), 0)
            # A longer IP header (options) moves the message, nothing else.
            self.assertEqual(echoresponder.echo_reply(ipv4_packet(request, header_length=24)), reply)

    def test_anything_else_gets_no_reply(self):
        request = echo_request()
        damaged = request[:8] + bytes([request[8] ^ 1]) + request[9:]
        for packet in (b"", b"\x45", ipv4_packet(request)[:27], ipv4_packet(damaged),
                       ipv4_packet(echo_request(kind=echoresponder.ECHO_REPLY)),
                       ipv4_packet(echo_request(kind=13)), ipv4_packet(request, version=6),
                       ipv4_packet(request, header_length=16), ipv4_packet(request, header_length=60)[:60]):
            self.assertIsNone(echoresponder.echo_reply(packet), packet)

    def test_refuses_to_start_where_the_kernel_answers_or_with_a_bad_delay(self):
        if not echoresponder.kernel_answers_echo():
            self.skipTest("this network namespace ignores echo requests")
        for delay in ("40", "-1", "10001"):
            result = subprocess.run([SERVICE, "echo-responder", "--address", "127.0.0.1", "--delay-ms", delay],
                                    capture_output=True, text=True, timeout=30)
            self.assertEqual(result.returncode, 1, delay)
            self.assertIn("kernel answers echo" if delay == "40" else "delay", result.stdout + result.stderr)


class SettingsFile(unittest.TestCase):
    def test_server_list_replaced_and_the_rest_kept(self):
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "user.conf")
            with open(path, "w", encoding="utf-8") as out:
                out.write("[serversList]\nserver0\\address=10.0.0.1\nserver0\\port=22\nserver0\\name=Old\n"
                          "server1\\address=10.0.0.2\nserver1\\port=22\nserver1\\name=Old 2\n\n"
                          "[service]\nupdate_server=ftp://127.0.0.1\n\n[account]\nlogin=me\npassword=p\n")
            userconf.write_servers(path, [{"ip": "127.0.0.2", "portssh": 2222, "portproxy": 1080,
                                           "name": "Zürich, \"Lake\""}])
            with open(path, encoding="utf-8") as written:
                text = written.read()
            self.assertEqual(os.stat(path).st_mode & 0o777, 0o600)
        self.assertIn('server0\\name="Zürich, \\"Lake\\""', text)
        self.assertNotIn("Old", text)
        self.assertIn("[account]\nlogin=me\npassword=p", text)
        self.assertIn("[service]\nupdate_server=ftp://127.0.0.1", text)

    def test_published_identity_kept_beside_the_server(self):
        key = "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIBw+Q=="
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "user.conf")
            with open(path, "w", encoding="utf-8") as out:
                out.write("[service]\nupdate_server=ftp://127.0.0.1\n")
            userconf.write_servers(path, [
                {"ip": "198.19.1.2", "portssh": 2222, "portproxy": 1080, "name": "A", "hostkey": key,
                 "exitip": "198.19.11.1"},
                {"ip": "198.19.2.2", "portssh": 2222, "portproxy": 1080, "name": "B", "hostkey": "", "exitip": ""}])
            with open(path, encoding="utf-8") as written:
                text = written.read()
        # Quoted: the settings reader would take the padding's "=" for a second assignment.
        self.assertIn(f'server0\\host_key="{key}"', text)
        self.assertIn("server0\\exit_address=198.19.11.1", text)
        self.assertNotIn("server1\\host_key", text)
        self.assertNotIn("server1\\exit_address", text)


class Database(unittest.TestCase):
    def test_a_database_of_an_earlier_version_gets_the_identity_columns(self):
        with tempfile.TemporaryDirectory() as state:
            import sqlite3
            with sqlite3.connect(os.path.join(state, "service.sqlite3")) as db:
                db.execute("CREATE TABLE servers (id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE, "
                           "ip TEXT NOT NULL, portssh INTEGER NOT NULL, portproxy INTEGER NOT NULL)")
                db.execute("INSERT INTO servers (name, ip, portssh, portproxy) VALUES ('Old', '10.0.0.1', 22, 1080)")
            db.close()
            service(state, "add-server", "New", "--ip", "10.0.0.2", "--exit-ip", "10.0.0.3")
            listed = service(state, "list-servers").splitlines()
        self.assertEqual(listed, ["Old\t10.0.0.1\t22\t1080\t\t", "New\t10.0.0.2\t22\t1080\t\t10.0.0.3"])


if __name__ == "__main__":
    unittest.main()
