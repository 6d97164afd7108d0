"""The SOCKS5 proxy of a tunnel server (RFC 1928, CONNECT only), accepting the SSH login and
password of any account of the service (RFC 1929), as the tunnel servers' proxy does: the
program's torrent client authenticates with them, directly (Standard level) or through the
SSH tunnel (High level)."""

import ipaddress
import select
import socket
import socketserver
import struct

from .limits import ConnectionLimit
from .web import log

HANDSHAKE_TIMEOUT = 15
CONNECT_TIMEOUT = 15
BUFFER = 64 * 1024

VERSION = 5
METHOD_PASSWORD = 2
NO_METHOD = 0xFF
CMD_CONNECT = 1
ATYP_IPV4, ATYP_DOMAIN, ATYP_IPV6 = 1, 3, 4
REPLY_OK, REPLY_FAILURE, REPLY_REFUSED, REPLY_COMMAND, REPLY_ADDRESS = 0, 1, 5, 7, 8


class ProtocolError(Exception):
    pass


def _read(connection, size):
    data = b""
    while len(data) < size:
        chunk = connection.recv(size - len(data))
        if not chunk:
            raise ProtocolError("connection closed during the handshake")
        data += chunk
    return data


def _reply(connection, code):
    connection.sendall(struct.pack("!BBBB4sH", VERSION, code, 0, ATYP_IPV4, b"\0\0\0\0", 0))


def _relay(a, b):
    """Copies both ways until both sides have closed; a half-close is passed on."""
    open_sides = {a: b, b: a}
    while open_sides:
        readable, _, _ = select.select(list(open_sides), [], [])
        for source in readable:
            try:
                data = source.recv(BUFFER)
            except OSError:
                data = b""
            target = open_sides[source]
            if data:
                try:
                    target.sendall(data)
                    continue
                except OSError:
                    return
            del open_sides[source]
            try:
                target.shutdown(socket.SHUT_WR)
            except OSError:
                pass


class Handler(socketserver.BaseRequestHandler):
    def handle(self):
        connection = self.request
        connection.settimeout(HANDSHAKE_TIMEOUT)
        try:
            user = self._authenticate(connection)
            target = self._connect(connection)
        except (ProtocolError, OSError) as error:
            log(f"socks {self.client_address[0]}: {error if isinstance(error, ProtocolError) else type(error).__name__}")
            return
        log(f"socks {self.client_address[0]}: {user!r} connected")
        with target:
            connection.settimeout(None)
            _relay(connection, target)

    def _authenticate(self, connection):
        version, count = _read(connection, 2)
        if version != VERSION:
            raise ProtocolError("not SOCKS5")
        methods = _read(connection, count)
        if METHOD_PASSWORD not in methods:
            connection.sendall(bytes([VERSION, NO_METHOD]))
            raise ProtocolError("client offers no user name and password")
        connection.sendall(bytes([VERSION, METHOD_PASSWORD]))
        subversion, length = _read(connection, 2)
        user = _read(connection, length)
        password = _read(connection, _read(connection, 1)[0])
        if subversion != 1:
            raise ProtocolError("bad authentication version")
        try:
            accepted = self.server.store.check_ssh(user.decode("utf-8"), password.decode("utf-8"))
        except UnicodeDecodeError:
            accepted = False
        connection.sendall(bytes([1, 0 if accepted else 1]))
        if not accepted:
            raise ProtocolError(f"user {user.decode(errors='replace')!r} refused")
        return user.decode()

    def _connect(self, connection):
        version, command, _, kind = _read(connection, 4)
        if kind == ATYP_IPV4:
            host = str(ipaddress.IPv4Address(_read(connection, 4)))
        elif kind == ATYP_IPV6:
            host = str(ipaddress.IPv6Address(_read(connection, 16)))
        elif kind == ATYP_DOMAIN:
            host = _read(connection, _read(connection, 1)[0]).decode("idna", errors="strict")
        else:
            _reply(connection, REPLY_ADDRESS)
            raise ProtocolError("unknown address type")
        (port,) = struct.unpack("!H", _read(connection, 2))
        if version != VERSION or command != CMD_CONNECT:
            _reply(connection, REPLY_COMMAND)
            raise ProtocolError("only CONNECT is served")
        try:
            target = socket.create_connection((host, port), timeout=CONNECT_TIMEOUT)
        except OSError:
            _reply(connection, REPLY_REFUSED)
            raise ProtocolError(f"cannot reach {host}:{port}") from None
        target.settimeout(None)
        _reply(connection, REPLY_OK)
        return target


class SocksServer(ConnectionLimit, socketserver.ThreadingTCPServer):
    max_connections = 256
    daemon_threads = True
    block_on_close = False
    allow_reuse_address = True
    request_queue_size = 64

    def __init__(self, address, port, store):
        self.address_family = socket.AF_INET6 if ":" in address else socket.AF_INET
        self.store = store
        super().__init__((address, port), Handler)

    def handle_error(self, request, client_address):
        pass  # the handler logs what it refuses; a broken connection needs no more
