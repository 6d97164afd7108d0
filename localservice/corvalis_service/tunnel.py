"""One tunnel server of the service: sshd with password login for the service's SSH accounts,
allowed only to forward to this server's own proxy, and that SOCKS5 proxy on the same
address. Needs root (sshd checks passwords against the system's shadow file)."""

import ctypes
import os
import signal
import socket
import subprocess
import threading
import time

from . import identity, sysusers
from .socks import SocksServer

SSHD = "/usr/sbin/sshd"
SSH_KEYGEN = "/usr/bin/ssh-keygen"
START_TIMEOUT = 15
PR_SET_PDEATHSIG = 1

SSHD_CONFIG = """\
ListenAddress {address}:{ssh_port}
HostKey {run_dir}/host_key
PidFile none
AuthorizedKeysFile none
PasswordAuthentication yes
KbdInteractiveAuthentication no
PubkeyAuthentication no
# Passwords are checked against the shadow file; no PAM service needed.
UsePAM no
PermitRootLogin no
AllowGroups {group}
# A service account may reach this server's proxy and nothing else.
AllowTcpForwarding local
PermitOpen {address}:{socks_port}
AllowAgentForwarding no
AllowStreamLocalForwarding no
X11Forwarding no
PermitTunnel no
GatewayPorts no
PermitTTY no
StrictModes no
UseDNS no
MaxStartups 50
MaxAuthTries 6
LogLevel VERBOSE
"""


class TunnelError(Exception):
    pass


def _die_with_parent():
    # sshd's listener must not outlive a tunnel server killed without a chance to clean up.
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGTERM, 0, 0, 0)


def descendants(root):
    """Every process below `root`, from /proc."""
    parents = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat", "rb") as stat:
                fields = stat.read().rsplit(b")", 1)[1].split()
            parents[int(entry)] = int(fields[1])
        except (OSError, IndexError, ValueError):
            continue
    found, pending = [], [root]
    while pending:
        parent = pending.pop()
        children = [pid for pid, ppid in parents.items() if ppid == parent and pid not in found]
        found += children
        pending += children
    return found


def _accepts(address, port):
    try:
        with socket.create_connection((address, port), timeout=0.5):
            return True
    except OSError:
        return False


class TunnelServer:
    def __init__(self, store, state_dir, address, ssh_port, socks_port):
        self.store = store
        self.address = address
        self.ssh_port = ssh_port
        self.socks_port = socks_port
        self.run_dir = identity.tunnel_dir(state_dir, address, ssh_port)
        self.sshd = None
        self.socks = None
        self.socks_thread = None

    def start(self):
        if os.geteuid() != 0:
            raise TunnelError("a tunnel server needs root: sshd checks the accounts' passwords")
        os.makedirs(self.run_dir, mode=0o700, exist_ok=True)
        # The web interface publishes the public key, also when it runs as another user;
        # the private key keeps its own mode 0600.
        os.chmod(self.run_dir, 0o711)
        os.makedirs("/run/sshd", mode=0o755, exist_ok=True)  # sshd's privilege separation
        sysusers.ensure_group()
        key = os.path.join(self.run_dir, "host_key")
        if not os.path.exists(key):
            subprocess.run([SSH_KEYGEN, "-q", "-t", "ed25519", "-N", "", "-f", key],
                           check=True, stdin=subprocess.DEVNULL, timeout=30)
        config = os.path.join(self.run_dir, "sshd_config")
        with open(config, "w", encoding="ascii") as out:
            out.write(SSHD_CONFIG.format(address=self.address, ssh_port=self.ssh_port,
                                         socks_port=self.socks_port, run_dir=self.run_dir,
                                         group=sysusers.GROUP))
        try:
            self.socks = SocksServer(self.address, self.socks_port, self.store)
        except OSError as error:
            raise TunnelError(f"proxy on {self.address}:{self.socks_port}: {error.strerror}") from None
        log_path = os.path.join(self.run_dir, "sshd.log")
        with open(log_path, "ab") as sshd_log:
            self.sshd = subprocess.Popen([SSHD, "-D", "-e", "-f", config], stdin=subprocess.DEVNULL,
                                         stdout=sshd_log, stderr=sshd_log,
                                         preexec_fn=_die_with_parent)
        deadline = time.monotonic() + START_TIMEOUT
        while not _accepts(self.address, self.ssh_port):
            if self.sshd.poll() is not None or time.monotonic() > deadline:
                self.stop()
                with open(log_path, "rb") as sshd_log:
                    tail = sshd_log.read()[-400:].decode(errors="replace").strip()
                raise TunnelError(f"sshd on {self.address}:{self.ssh_port} did not start: {tail}")
            time.sleep(0.05)
        self.socks_thread = threading.Thread(target=self.socks.serve_forever, daemon=True)
        self.socks_thread.start()

    def stop(self):
        """Ends sshd with every session it started, and the proxy."""
        if self.sshd is not None and self.sshd.poll() is None:
            sessions = descendants(self.sshd.pid)
            self.sshd.terminate()
            for pid in sessions:
                try:
                    os.kill(pid, signal.SIGTERM)
                except ProcessLookupError:
                    pass
            try:
                self.sshd.wait(5)
            except subprocess.TimeoutExpired:
                self.sshd.kill()
                self.sshd.wait(5)
        if self.socks is not None:
            if self.socks_thread is not None:  # shutdown() waits for a loop that runs
                self.socks.shutdown()
            self.socks.server_close()
            self.socks = None
