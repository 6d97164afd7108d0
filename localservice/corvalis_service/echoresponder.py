"""Answers ping (ICMP echo requests) to one address after a fixed delay, so that a tunnel
server in a network namespace of its own looks as far away as a real one. The kernel here has
no netem to delay packets; instead the server's namespace tells its kernel to ignore echo
requests (net.ipv4.icmp_echo_ignore_all=1, a setting of each namespace) and this responder
answers them from a raw socket. Needs root (raw sockets)."""

import heapq
import itertools
import select
import socket
import struct
import time

ECHO_REPLY = 0
ECHO_REQUEST = 8
IGNORE_ALL = "/proc/sys/net/ipv4/icmp_echo_ignore_all"
# A flood of requests waits in memory for its delay; beyond this many the rest go unanswered.
MAX_PENDING = 4096
MAX_DELAY_MS = 10000


class EchoResponderError(Exception):
    pass


def checksum(data):
    """The Internet checksum (RFC 1071) of `data`."""
    if len(data) % 2:
        data += b"\0"
    total = sum(struct.unpack(f"!{len(data) // 2}H", data))
    while total >> 16:
        total = (total & 0xFFFF) + (total >> 16)
    return ~total & 0xFFFF


def echo_reply(packet):
    """The ICMP message answering the echo request in the IPv4 packet `packet` (as a raw
    socket receives it, header included), or None when it holds no well-formed request."""
    if len(packet) < 20 or packet[0] >> 4 != 4:
        return None
    header_length = (packet[0] & 0x0F) * 4
    message = packet[header_length:]
    if header_length < 20 or len(message) < 8 or message[0] != ECHO_REQUEST or message[1] != 0:
        return None
    if checksum(message) != 0:
        return None
    # Same identifier, sequence number and data; only the type and the checksum change.
    reply = bytes([ECHO_REPLY, 0, 0, 0]) + message[4:]
    return reply[:2] + struct.pack("!H", checksum(reply)) + reply[4:]


def kernel_answers_echo():
    with open(IGNORE_ALL, encoding="ascii") as setting:
        return setting.read().strip() == "0"


class EchoResponder:
    def __init__(self, address, delay_ms):
        if not 0 <= delay_ms <= MAX_DELAY_MS:
            raise EchoResponderError(f"the delay must be 0 to {MAX_DELAY_MS} ms")
        self.address = address
        self.delay = delay_ms / 1000
        self.socket = None
        self.pending = []  # (due, order, reply, destination)
        self.order = itertools.count()

    def start(self):
        # With the kernel answering too, ping would take its prompt reply and ignore ours.
        if kernel_answers_echo():
            raise EchoResponderError("the kernel answers echo requests in this network namespace; "
                                     "set net.ipv4.icmp_echo_ignore_all=1 in it first")
        try:
            self.socket = socket.socket(socket.AF_INET, socket.SOCK_RAW, socket.IPPROTO_ICMP)
            # Bound: only requests to this address arrive, and replies leave from it.
            self.socket.bind((self.address, 0))
        except OSError as error:
            self.stop()
            raise EchoResponderError(f"raw socket on {self.address}: {error.strerror}") from None
        self.socket.setblocking(False)

    def serve(self):
        while True:
            now = time.monotonic()
            while self.pending and self.pending[0][0] <= now:
                _, _, reply, destination = heapq.heappop(self.pending)
                try:
                    self.socket.sendto(reply, (destination, 0))
                except OSError:
                    pass  # an unreachable asker gets no answer, as from any host
            timeout = max(0.0, self.pending[0][0] - now) if self.pending else None
            if select.select([self.socket], [], [], timeout)[0]:
                self._receive()

    def _receive(self):
        while True:
            try:
                packet, (source, _) = self.socket.recvfrom(65535)
            except BlockingIOError:
                return
            reply = echo_reply(packet)
            if reply is not None and len(self.pending) < MAX_PENDING:
                heapq.heappush(self.pending, (time.monotonic() + self.delay, next(self.order), reply, source))

    def stop(self):
        if self.socket is not None:
            self.socket.close()
            self.socket = None
