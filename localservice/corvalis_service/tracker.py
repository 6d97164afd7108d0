"""A small HTTP BitTorrent tracker that tells every client the address its announce came from
(the "external ip" of the answer), as public trackers do, so that a client can learn the
address at which the swarm sees it. It keeps the swarm of each info-hash in memory and answers
with the other peers in compact form. Python's standard library only.

Run through "service tracker" (localservice/README.md). A tracker that names an address of
its choice instead (report) plays, for tests, one that the client reached past its tunnel."""

import ipaddress
import socket
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, urlsplit

ANNOUNCE_INTERVAL = 1800
# A peer that has not announced for this long has left the swarm.
PEER_LIFETIME = 2 * ANNOUNCE_INTERVAL
MAX_PEERS_IN_ANSWER = 50


def bencode(value):
    if isinstance(value, int):
        return b"i%de" % value
    if isinstance(value, str):
        value = value.encode()
    if isinstance(value, bytes):
        return b"%d:%s" % (len(value), value)
    if isinstance(value, dict):
        items = sorted((k.encode() if isinstance(k, str) else k, v) for k, v in value.items())
        return b"d" + b"".join(bencode(k) + bencode(v) for k, v in items) + b"e"
    raise TypeError(f"cannot bencode {type(value).__name__}")


class Swarms:
    """The peers of each info-hash with the time each last announced; thread-safe."""

    def __init__(self):
        self._lock = threading.Lock()
        self._peers = {}  # info-hash -> {(ip, port): last announce}

    def announce(self, info_hash, peer, stopped):
        now = time.monotonic()
        with self._lock:
            swarm = self._peers.setdefault(info_hash, {})
            for other, seen in list(swarm.items()):
                if now - seen > PEER_LIFETIME:
                    del swarm[other]
            if stopped:
                swarm.pop(peer, None)
            else:
                swarm[peer] = now
            return [other for other in swarm if other != peer][:MAX_PEERS_IN_ANSWER]


def compact(peers):
    out = b""
    for ip, port in peers:
        address = ipaddress.ip_address(ip)
        if address.version == 4:
            out += address.packed + port.to_bytes(2, "big")
    return out


def make_handler(swarms, reported):
    class Handler(BaseHTTPRequestHandler):
        def do_GET(self):
            url = urlsplit(self.path)
            if url.path != "/announce":
                self.answer(404, bencode({"failure reason": "not found"}))
                return
            query = parse_qs(url.query, keep_blank_values=True, encoding="latin-1")
            try:
                info_hash = query["info_hash"][0].encode("latin-1")
                port = int(query["port"][0])
                if len(info_hash) != 20 or not 0 < port < 65536:
                    raise ValueError
            except (KeyError, IndexError, ValueError):
                self.answer(400, bencode({"failure reason": "malformed announce"}))
                return
            seen = ipaddress.ip_address(self.client_address[0])
            if seen.version == 6 and seen.ipv4_mapped:
                seen = seen.ipv4_mapped
            stopped = query.get("event", [""])[0] == "stopped"
            peers = swarms.announce(info_hash, (str(seen), port), stopped)
            external = reported if reported is not None else seen
            self.answer(200, bencode({"interval": ANNOUNCE_INTERVAL, "peers": compact(peers),
                                      "external ip": external.packed}))

        def answer(self, status, body):
            self.send_response(status)
            self.send_header("Content-Type", "text/plain")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def log_message(self, format, *args):
            sys.stderr.write("tracker: %s %s\n" % (self.client_address[0], format % args))

    return Handler


class Tracker:
    """The tracker on ADDRESS:PORT (0: a free port) for daemon.run."""

    def __init__(self, address, port, report=None):
        family = socket.AF_INET6 if ipaddress.ip_address(address).version == 6 else socket.AF_INET

        class Server(ThreadingHTTPServer):
            address_family = family
            daemon_threads = True

        self._server_class = Server
        self._address = (address, port)
        self._report = report
        self._server = None

    def start(self):
        self._server = self._server_class(self._address, make_handler(Swarms(), self._report))
        host, port = self._server.server_address[:2]
        shown = f"[{host}]" if ":" in host else host
        return f"http://{shown}:{port}/announce"

    def serve(self):
        self._server.serve_forever()

    def stop(self):
        if self._server is not None:
            self._server.server_close()
