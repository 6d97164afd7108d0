"""A BitTorrent peer for the tests and benchmarks, on Debian's python3-libtorrent.

Run it with /usr/bin/python3 (the python3 first on PATH may lack the module).

  torrentpeer.py seed --dir DIR --listen ADDRESS:PORT [--dht]
      Seeds generated content; with --dht it also offers DHT to its peers (it contacts no
      router). Commands, one per line on standard input, each answered with one line on
      standard output:
        make NAME_HEX BYTES FILES PIECE_KIB TRACKER_URL[,TRACKER_URL...]
            -> "made INFO_HASH TORRENT_PATH CONTENT_PATH"
            Writes BYTES random bytes in FILES files (one file named NAME, or a folder NAME
            holding file-N.bin) under DIR/content and a v1 .torrent for them under
            DIR/torrents, naming the trackers in tiers of their own in that order. NAME is
            hex-encoded, so any bytes a hostile name may hold pass.
        seed TORRENT_PATH   -> "seeding INFO_HASH" once the tracker lists the seeder
        limit INFO_HASH BYTES_PER_SECOND
                            -> "limited INFO_HASH": serves that torrent no faster (0: no limit)
        quit                -> ends the program
      Errors are answered with "error TEXT".

  torrentpeer.py fetch --torrent FILE --save DIR --proxy HOST:PORT [--user U --password P]
      The reference client: downloads with the library's default settings, except that
      everything goes through the SOCKS5 proxy and nothing looks for peers or routers
      outside the test (no DHT, local discovery, UPnP or NAT-PMP). Prints "done SECONDS".
"""

import argparse
import binascii
import os
import sys
import time

import libtorrent as lt

QUIET = {
    'enable_dht': False,
    'enable_lsd': False,
    'enable_upnp': False,
    'enable_natpmp': False,
}


def answer(line):
    sys.stdout.write(line + '\n')
    sys.stdout.flush()


def write_random(path, size):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'wb') as f:
        left = size
        while left > 0:
            chunk = min(left, 4 << 20)
            f.write(os.urandom(chunk))
            left -= chunk


def make(root, name_hex, size, files, piece_kib, tracker):
    name = binascii.unhexlify(name_hex).decode('utf-8', 'surrogateescape')
    content = os.path.join(root, 'content')
    base = os.path.join(content, name)
    if files <= 1:
        write_random(base, size)
    else:
        share = size // files
        for i in range(files):
            part = share if i < files - 1 else size - share * (files - 1)
            write_random(os.path.join(base, 'file-%d.bin' % i), part)
    storage = lt.file_storage()
    lt.add_files(storage, base)
    creator = lt.create_torrent(storage, piece_kib * 1024, flags=lt.create_torrent.v1_only)
    for tier, url in enumerate(tracker.split(',')):
        creator.add_tracker(url, tier)
    lt.set_piece_hashes(creator, content)
    data = lt.bencode(creator.generate())
    info = lt.torrent_info(data)
    info_hash = str(info.info_hashes().v1)
    torrents = os.path.join(root, 'torrents')
    os.makedirs(torrents, exist_ok=True)
    path = os.path.join(torrents, info_hash + '.torrent')
    with open(path, 'wb') as f:
        f.write(data)
    return info_hash, path, base


def announce_until_listed(session, handle):
    """Returns once the tracker has accepted the seeder, so that a client starting next
    finds it at its first announce."""
    deadline = time.monotonic() + 30
    handle.force_reannounce()
    while time.monotonic() < deadline:
        session.wait_for_alert(200)
        for alert in session.pop_alerts():
            if getattr(alert, 'handle', None) != handle:
                continue
            if isinstance(alert, lt.tracker_reply_alert):
                return
            if isinstance(alert, lt.tracker_error_alert):
                time.sleep(0.2)
                handle.force_reannounce()
    raise RuntimeError('the tracker did not accept the seeder within 30 s')


def seed(args):
    address, port = args.listen.rsplit(':', 1)
    # The library's preset for fast seeding (deep send buffers, more disk bytes in flight),
    # so that the seeder is never what limits a download's speed.
    settings = lt.high_performance_seed()
    settings.update(QUIET)
    settings.update({
        'listen_interfaces': '%s:%s' % (address, port),
        'enable_outgoing_utp': False,
        'enable_incoming_utp': False,
        # Every download of a test run comes from the same proxy address.
        'allow_multiple_connections_per_ip': True,
        'alert_mask': lt.alert_category.status | lt.alert_category.error | lt.alert_category.tracker,
    })
    if args.dht:
        settings.update({'enable_dht': True, 'dht_bootstrap_nodes': ''})
    session = lt.session(settings)
    content = os.path.join(args.dir, 'content')
    answer('ready')
    for line in sys.stdin:
        words = line.split()
        if not words:
            continue
        try:
            if words[0] == 'quit':
                break
            if words[0] == 'make':
                info_hash, path, base = make(args.dir, words[1], int(words[2]), int(words[3]),
                                             int(words[4]), words[5])
                answer('made %s %s %s' % (info_hash, path, base))
            elif words[0] == 'seed':
                params = lt.add_torrent_params()
                params.ti = lt.torrent_info(words[1])
                params.save_path = content
                # Checked once here rather than piece by piece while serving: a seed-mode
                # seeder would hash every piece on its first request and slow the download.
                handle = session.add_torrent(params)
                deadline = time.monotonic() + 120
                while handle.status().state != lt.torrent_status.seeding:
                    if time.monotonic() > deadline:
                        raise RuntimeError('content not checked within 120 s')
                    time.sleep(0.02)
                announce_until_listed(session, handle)
                answer('seeding %s' % handle.status().info_hashes.v1)
            elif words[0] == 'limit':
                # The torrent's own limit holds for every peer, also those of the local
                # networks, which the session's limits leave alone.
                handle = session.find_torrent(lt.sha1_hash(binascii.unhexlify(words[1])))
                if not handle.is_valid():
                    raise RuntimeError('no torrent ' + words[1])
                handle.set_upload_limit(int(words[2]))
                answer('limited %s' % words[1])
            else:
                answer('error unknown command ' + words[0])
        except Exception as e:  # a test gets the reason instead of a hang
            answer('error %s' % str(e).replace('\n', ' '))


def fetch(args):
    host, port = args.proxy.rsplit(':', 1)
    settings = dict(QUIET)
    settings.update({
        'proxy_type': lt.proxy_type_t.socks5_pw if args.user else lt.proxy_type_t.socks5,
        'proxy_hostname': host,
        'proxy_port': int(port),
        'proxy_username': args.user or '',
        'proxy_password': args.password or '',
        'proxy_peer_connections': True,
        'proxy_tracker_connections': True,
        'proxy_hostnames': True,
    })
    session = lt.session(settings)
    params = lt.add_torrent_params()
    params.ti = lt.torrent_info(args.torrent)
    params.save_path = args.save
    start = time.monotonic()
    handle = session.add_torrent(params)
    deadline = start + args.timeout
    while not handle.status().is_seeding:
        if time.monotonic() > deadline:
            answer('timeout')
            return 1
        time.sleep(0.02)
    answer('done %.3f' % (time.monotonic() - start))
    return 0


def main():
    parser = argparse.ArgumentParser()
    sub = parser.add_subparsers(dest='mode', required=True)
    seeder = sub.add_parser('seed')
    seeder.add_argument('--dir', required=True)
    seeder.add_argument('--listen', required=True)
    seeder.add_argument('--dht', action='store_true')
    fetcher = sub.add_parser('fetch')
    fetcher.add_argument('--torrent', required=True)
    fetcher.add_argument('--save', required=True)
    fetcher.add_argument('--proxy', required=True)
    fetcher.add_argument('--user')
    fetcher.add_argument('--password')
    fetcher.add_argument('--timeout', type=float, default=600)
    args = parser.parse_args()
    if args.mode == 'seed':
        seed(args)
        return 0
    return fetch(args)


if __name__ == '__main__':
    sys.exit(main())
