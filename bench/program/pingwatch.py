"""Prints the moment each ping reply from the given addresses reaches this host, as
"reply ADDRESS EPOCH_MS" lines, until it is ended. A raw ICMP socket gets a copy of every
ICMP packet the host receives, whichever program asked, so this sees the replies to the
program's own pings without touching them. Needs root (raw sockets)."""

import socket
import sys
import time

ECHO_REPLY = 0


def main():
    watched = set(sys.argv[1:])
    sock = socket.socket(socket.AF_INET, socket.SOCK_RAW, socket.IPPROTO_ICMP)
    print('ready', flush=True)
    while True:
        packet, (source, _) = sock.recvfrom(65535)
        at = time.time()
        header_length = (packet[0] & 0x0F) * 4
        if source in watched and len(packet) > header_length and packet[header_length] == ECHO_REPLY:
            print('reply %s %d' % (source, round(at * 1000)), flush=True)


if __name__ == '__main__':
    try:
        main()
    except KeyboardInterrupt:
        pass
