"""The system users behind the service's SSH accounts (sshd logs in real users only). Each
is a member of one group, has no home and no login shell, and carries a marker in its
comment field: only users with that marker are ever changed or removed."""

import grp
import os
import pwd
import subprocess
import time

GROUP = "corvalis-service"
MARKER = "Corvalis local service account"
ATTEMPTS = 20  # the account tools fail while another process holds /etc/passwd's lock


class SysUserError(Exception):
    pass


def is_root():
    return os.geteuid() == 0


def _run(arguments, what, stdin_text=None):
    for attempt in range(ATTEMPTS):
        result = subprocess.run(arguments, input=stdin_text, text=True, capture_output=True,
                                timeout=60, check=False)
        if result.returncode == 0:
            return
        if "lock" not in (result.stderr + result.stdout).lower() or attempt == ATTEMPTS - 1:
            raise SysUserError(f"{what} failed: {result.stderr.strip()}")
        time.sleep(0.2)


def ensure_group():
    try:
        grp.getgrnam(GROUP)
    except KeyError:
        try:
            _run(["groupadd", "--system", GROUP], f"groupadd {GROUP}")
        except SysUserError:
            grp.getgrnam(GROUP)  # another process made it meanwhile; else the error stands


def _entry(login):
    try:
        return pwd.getpwnam(login)
    except KeyError:
        return None


def is_ours(login):
    entry = _entry(login)
    return entry is not None and entry.pw_gecos == MARKER


def ensure_user(login, password):
    """Creates the user, or sets the password of one of ours. The password goes to chpasswd
    on its standard input, never on a command line."""
    entry = _entry(login)
    if entry is not None and entry.pw_gecos != MARKER:
        raise SysUserError(f"the system user '{login}' exists and is no account of this service")
    if entry is None:
        ensure_group()
        _run(["useradd", "--system", "--no-create-home", "--home-dir", "/nonexistent",
              "--shell", "/usr/sbin/nologin", "--gid", GROUP, "--no-user-group",
              "--comment", MARKER, login], f"useradd {login}")
    _run(["chpasswd"], f"chpasswd for {login}", f"{login}:{password}\n")


def remove_user(login):
    """Removes one of ours; a user without the marker stays."""
    if is_ours(login):
        _run(["userdel", login], f"userdel {login}")
