"""What the server list publishes about each tunnel server's identity: the SSH key its sshd
shows, so that the program can accept that key and no other, and the address the server's
traffic leaves from, the one the peers see.

A server's key is read from the tunnel server's own key file when the list is asked for, so
the list always names the key the server really has, even one made after the server was
listed. The database may instead hold no key for a server (published: none, the program then
trusts the key it meets first) or a key of its own choosing (to try a server that shows
another)."""

import base64
import binascii
import ipaddress
import os

from .store import StoreError

# The key policies of the database's hostkey column besides a key itself.
OWN = "own"    # the tunnel server's own key (stored as NULL)
NONE = "none"  # no key published (stored as an empty text)

KEY_TYPES = ("ssh-ed25519", "ecdsa-sha2-nistp256", "ecdsa-sha2-nistp384", "ecdsa-sha2-nistp521",
             "ssh-rsa", "sk-ssh-ed25519@openssh.com", "sk-ecdsa-sha2-nistp256@openssh.com")


def tunnel_dir(state_dir, address, ssh_port):
    """Where the tunnel server on ADDRESS:SSH_PORT keeps its sshd's files, its key among them."""
    return os.path.join(state_dir, "tunnels", f"{address}-{ssh_port}")


def key_text(line):
    """'TYPE BASE64' of a public key line (a .pub file's: a comment may follow), or None."""
    parts = line.split()
    if len(parts) < 2 or parts[0] not in KEY_TYPES:
        return None
    try:
        base64.b64decode(parts[1], validate=True)
    except (binascii.Error, ValueError):
        return None
    return f"{parts[0]} {parts[1]}"


def own_key(state_dir, address, ssh_port):
    """The tunnel server's own public key, or None while it has none (never started)."""
    try:
        with open(os.path.join(tunnel_dir(state_dir, address, ssh_port), "host_key.pub"),
                  encoding="ascii") as pub:
            return key_text(pub.readline())
    except (OSError, UnicodeError):
        return None


def stored_key_policy(text):
    """The hostkey column's value for a --host-key argument: own, none, or a key."""
    if text == OWN:
        return None
    if text == NONE:
        return ""
    key = key_text(text)
    if key is None or len(text.split()) != 2:
        raise StoreError("the host key must be 'own', 'none' or 'TYPE BASE64' of a known SSH key type")
    return key


def stored_exit_address(text):
    """The exitip column's value for an --exit-ip argument: an IP address, or none."""
    if text in (None, "", NONE):
        return ""
    try:
        return str(ipaddress.ip_address(text))
    except ValueError:
        raise StoreError("the exit address must be an IP address") from None


def published(state_dir, servers):
    """The server records with 'hostkey' and 'exitip' as the list publishes them (empty:
    the element is left out)."""
    result = []
    for server in servers:
        record = dict(server)
        policy = record.get("hostkey")
        if policy is None:
            policy = own_key(state_dir, record["ip"], record["portssh"]) or ""
        record["hostkey"] = policy
        record["exitip"] = record.get("exitip") or ""
        result.append(record)
    return result
