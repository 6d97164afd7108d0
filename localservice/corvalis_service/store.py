"""The stand-in's data in one SQLite file: accounts with their subscriptions and keys, the
tunnel servers it lists, and what clients sent (support questions, login attempts).

Every operation opens its own connection, so request threads never share one. Account
passwords are kept only as their MD5 digest, as the program sends them; the SSH password of
the tunnel account is kept in clear, since login2 hands it out."""

import contextlib
import datetime
import hashlib
import hmac
import re
import secrets
import sqlite3

SCHEMA = """
CREATE TABLE IF NOT EXISTS accounts (
    id INTEGER PRIMARY KEY,
    name TEXT NOT NULL UNIQUE,
    password_md5 TEXT NOT NULL,
    ssh_login TEXT NOT NULL UNIQUE,
    ssh_password TEXT NOT NULL,
    created TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS subscriptions (
    id INTEGER PRIMARY KEY,
    account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
    type INTEGER NOT NULL,
    status INTEGER NOT NULL,
    cdate TEXT NOT NULL,
    nextpayment TEXT NOT NULL,
    canceldate TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS authkeys (
    key TEXT PRIMARY KEY,
    account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
    created TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS servers (
    id INTEGER PRIMARY KEY,
    name TEXT NOT NULL UNIQUE,
    ip TEXT NOT NULL,
    portssh INTEGER NOT NULL,
    portproxy INTEGER NOT NULL,
    hostkey TEXT,
    exitip TEXT
);
CREATE TABLE IF NOT EXISTS support (
    id INTEGER PRIMARY KEY,
    account TEXT NOT NULL,
    qv_version TEXT NOT NULL,
    os_version TEXT NOT NULL,
    user_text TEXT NOT NULL,
    fields TEXT NOT NULL,
    received TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS logins (
    id INTEGER PRIMARY KEY,
    account TEXT NOT NULL,
    succeeded INTEGER NOT NULL,
    fields TEXT NOT NULL,
    app_id TEXT,
    hid TEXT,
    mid TEXT,
    enc_level TEXT,
    client_id TEXT,
    received TEXT NOT NULL
);
"""

# Keys older than the newest few of an account stop opening its pages.
KEYS_KEPT_PER_ACCOUNT = 20
# Login attempts and support questions kept; older ones are dropped.
RECORDS_KEPT = 1000

SSH_LOGIN_PATTERN = re.compile(r"[a-z_][a-z0-9_-]{0,30}")
HOST_PATTERN = re.compile(r"[A-Za-z0-9]([A-Za-z0-9.:-]*[A-Za-z0-9])?")
DATE_FORMAT = "%Y-%m-%d %H:%M:%S"


class StoreError(Exception):
    """A request the data does not allow (duplicate name, invalid value)."""


def now_text(offset_days=0):
    moment = datetime.datetime.now() + datetime.timedelta(days=offset_days)
    return moment.strftime(DATE_FORMAT)


def md5_hex(password):
    return hashlib.md5(password.encode("utf-8")).hexdigest()


def check_text(what, value, limit=128):
    if not value or len(value) > limit or not value.isprintable():
        raise StoreError(f"{what} must be 1 to {limit} printable characters")


def check_ssh_login(login):
    if not SSH_LOGIN_PATTERN.fullmatch(login):
        raise StoreError("the SSH login must be a system user name: lower-case letters, digits, "
                         "'_' or '-', starting with a letter or '_', at most 31 characters")


def parse_subscription(spec):
    """TYPE or TYPE,STATUS,CDATE,NEXTPAYMENT,CANCELDATE (dates as YYYY-MM-DD HH:MM:SS or
    empty). A type alone gives an active subscription started a month ago."""
    parts = spec.split(",")
    try:
        kind = int(parts[0])
        status = int(parts[1]) if len(parts) > 1 and parts[1] else 1
    except ValueError:
        raise StoreError(f"subscription '{spec}': type and status are whole numbers") from None
    if not 0 <= kind < 2**31 or not 0 <= status < 2**31:
        raise StoreError(f"subscription '{spec}': type and status out of range")
    dates = [now_text(-30), now_text(30), ""]
    for index, text in enumerate(parts[2:5]):
        if text:
            try:
                datetime.datetime.strptime(text, DATE_FORMAT)
            except ValueError:
                raise StoreError(f"subscription '{spec}': dates look like 2024-05-01 12:00:00") from None
        dates[index] = text
    if len(parts) > 5:
        raise StoreError(f"subscription '{spec}': at most five comma-separated parts")
    return {"type": kind, "status": status, "cdate": dates[0], "nextpayment": dates[1],
            "canceldate": dates[2]}


class Store:
    def __init__(self, path, readonly=False):
        self.path = path
        self.readonly = readonly
        if not readonly:
            with self._connect() as db:
                db.executescript(SCHEMA)
                # A database of an earlier version lists servers without their identity.
                columns = {row["name"] for row in db.execute("PRAGMA table_info(servers)")}
                for column in ("hostkey", "exitip"):
                    if column not in columns:
                        db.execute(f"ALTER TABLE servers ADD COLUMN {column} TEXT")

    @contextlib.contextmanager
    def _connect(self):
        if self.readonly:
            # Opened read-only, a root process never leaves files the owner cannot write.
            db = sqlite3.connect(f"file:{self.path}?mode=ro", uri=True, timeout=10)
        else:
            db = sqlite3.connect(self.path, timeout=10)
        db.row_factory = sqlite3.Row
        db.execute("PRAGMA foreign_keys = ON")
        try:
            with db:
                yield db
        finally:
            db.close()

    # Accounts

    def add_account(self, name, password, ssh_login, ssh_password, subscriptions):
        check_text("the account name", name, 64)
        check_text("the password", password)
        check_ssh_login(ssh_login)
        check_text("the SSH password", ssh_password)
        try:
            with self._connect() as db:
                cursor = db.execute(
                    "INSERT INTO accounts (name, password_md5, ssh_login, ssh_password, created) "
                    "VALUES (?, ?, ?, ?, ?)",
                    (name, md5_hex(password), ssh_login, ssh_password, now_text()))
                for sub in subscriptions:
                    db.execute(
                        "INSERT INTO subscriptions (account_id, type, status, cdate, nextpayment, "
                        "canceldate) VALUES (?, ?, ?, ?, ?, ?)",
                        (cursor.lastrowid, sub["type"], sub["status"], sub["cdate"],
                         sub["nextpayment"], sub["canceldate"]))
        except sqlite3.IntegrityError:
            raise StoreError(f"an account named '{name}' or with the SSH login '{ssh_login}' "
                             "exists already") from None

    def remove_account(self, name):
        """The removed account's SSH login, or None when there was none of that name."""
        with self._connect() as db:
            row = db.execute("SELECT id, ssh_login FROM accounts WHERE name = ?", (name,)).fetchone()
            if row is None:
                return None
            db.execute("DELETE FROM accounts WHERE id = ?", (row["id"],))
            return row["ssh_login"]

    def accounts(self):
        with self._connect() as db:
            rows = db.execute("SELECT * FROM accounts ORDER BY id").fetchall()
            return [self._account(db, row) for row in rows]

    def check_login(self, name, password_md5):
        """The account when the digest is its password's, else None."""
        with self._connect() as db:
            row = db.execute("SELECT * FROM accounts WHERE name = ?", (name,)).fetchone()
            # Compared in constant time, and a missing account costs as much as a wrong digest.
            expected = row["password_md5"] if row else "0" * 32
            if not hmac.compare_digest(expected.encode(), password_md5.lower().encode()) or row is None:
                return None
            return self._account(db, row)

    def check_ssh(self, login, password):
        """Whether an account has this SSH login and password (the tunnel servers' proxy)."""
        with self._connect() as db:
            row = db.execute("SELECT ssh_password FROM accounts WHERE ssh_login = ?",
                             (login,)).fetchone()
            expected = row["ssh_password"] if row else secrets.token_hex(16)
            return hmac.compare_digest(expected.encode(), password.encode()) and row is not None

    def new_key(self, account_id):
        key = secrets.token_hex(16)
        with self._connect() as db:
            db.execute("INSERT INTO authkeys (key, account_id, created) VALUES (?, ?, ?)",
                       (key, account_id, now_text()))
            db.execute(
                "DELETE FROM authkeys WHERE account_id = ? AND key NOT IN (SELECT key FROM "
                "authkeys WHERE account_id = ? ORDER BY rowid DESC LIMIT ?)",
                (account_id, account_id, KEYS_KEPT_PER_ACCOUNT))
        return key

    def account_by_key(self, key):
        with self._connect() as db:
            row = db.execute("SELECT accounts.* FROM accounts JOIN authkeys ON "
                             "authkeys.account_id = accounts.id WHERE authkeys.key = ?",
                             (key,)).fetchone()
            return self._account(db, row) if row else None

    @staticmethod
    def _account(db, row):
        account = dict(row)
        account["subscriptions"] = [dict(sub) for sub in db.execute(
            "SELECT type, status, cdate, nextpayment, canceldate FROM subscriptions "
            "WHERE account_id = ? ORDER BY id", (row["id"],))]
        return account

    # Tunnel servers

    def add_server(self, name, ip, portssh, portproxy, hostkey=None, exitip=""):
        """hostkey: None for the tunnel server's own key, "" for none, else the key to
        publish; exitip: the address the server's traffic leaves from, or ""."""
        check_text("the server name", name, 64)
        if not HOST_PATTERN.fullmatch(ip) or len(ip) > 253:
            raise StoreError("the server address must be a host name or an IP address")
        for port in (portssh, portproxy):
            if not 0 < port < 65536:
                raise StoreError("ports are 1 to 65535")
        try:
            with self._connect() as db:
                db.execute("INSERT INTO servers (name, ip, portssh, portproxy, hostkey, exitip) "
                           "VALUES (?, ?, ?, ?, ?, ?)", (name, ip, portssh, portproxy, hostkey, exitip))
        except sqlite3.IntegrityError:
            raise StoreError(f"a server named '{name}' exists already") from None

    def set_server_identity(self, name, hostkey=..., exitip=...):
        """Changes what the list publishes of a server; an argument left out stays."""
        with self._connect() as db:
            if db.execute("SELECT id FROM servers WHERE name = ?", (name,)).fetchone() is None:
                raise StoreError(f"no server named '{name}'")
            if hostkey is not ...:
                db.execute("UPDATE servers SET hostkey = ? WHERE name = ?", (hostkey, name))
            if exitip is not ...:
                db.execute("UPDATE servers SET exitip = ? WHERE name = ?", (exitip, name))

    def clear_servers(self):
        with self._connect() as db:
            db.execute("DELETE FROM servers")

    def servers(self):
        with self._connect() as db:
            return [dict(row) for row in db.execute("SELECT * FROM servers ORDER BY id")]

    # What clients sent

    def add_support(self, account, qv_version, os_version, user_text, fields):
        with self._connect() as db:
            db.execute("INSERT INTO support (account, qv_version, os_version, user_text, fields, "
                       "received) VALUES (?, ?, ?, ?, ?, ?)",
                       (account, qv_version, os_version, user_text, ",".join(fields), now_text()))
            db.execute("DELETE FROM support WHERE id <= (SELECT MAX(id) FROM support) - ?",
                       (RECORDS_KEPT,))

    def support(self):
        with self._connect() as db:
            return [dict(row) for row in db.execute("SELECT * FROM support ORDER BY id")]

    def add_login(self, account, succeeded, fields, values):
        """Records an attempt with its field names in order; never the password."""
        with self._connect() as db:
            db.execute("INSERT INTO logins (account, succeeded, fields, app_id, hid, mid, enc_level, "
                       "client_id, received) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                       (account, int(succeeded), ",".join(fields), values.get("appID"),
                        values.get("hid"), values.get("mid"), values.get("enc_level"),
                        values.get("client_id"), now_text()))
            db.execute("DELETE FROM logins WHERE id <= (SELECT MAX(id) FROM logins) - ?",
                       (RECORDS_KEPT,))

    def logins(self):
        with self._connect() as db:
            return [dict(row) for row in db.execute("SELECT * FROM logins ORDER BY id")]
