"""Prepares a configuration folder of the program for this stand-in: the three settings files
(from the templates when missing), the stand-in's server list in user.conf (every other
section, the user's account among them, stays as it is) and the stand-in's CA certificate as
"service-ca.pem", which the program trusts besides the system's CAs."""

import os
import re
import shutil
import tempfile

SETTINGS_FILES = ("user.conf", "app.conf", "clients.conf")
CA_FILE_NAME = "service-ca.pem"
SECTION = re.compile(r"^\s*\[(.*)\]\s*$")
PLAIN_VALUE = re.compile(r"[A-Za-z0-9 ._:/()+-]*")


def _ini_value(text):
    # Quoted unless plain: the settings reader would split an unquoted comma into a list.
    if PLAIN_VALUE.fullmatch(text) and text == text.strip():
        return text
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def _servers_section(servers):
    lines = ["[serversList]"]
    for index, server in enumerate(servers):
        prefix = f"server{index}\\"
        lines += [f"{prefix}address={_ini_value(server['ip'])}",
                  f"{prefix}port={server['portssh']}",
                  f"{prefix}proxy_port={server['portproxy']}",
                  f"{prefix}name={_ini_value(server['name'])}"]
        # What the list publishes of the server's identity, as the program keeps it.
        for key, field in (("host_key", "hostkey"), ("exit_address", "exitip")):
            if server.get(field):
                lines.append(f"{prefix}{key}={_ini_value(server[field])}")
    return lines


def _sections(lines):
    """(name, lines) in file order; name None for what precedes the first section."""
    result = [[None, []]]
    for line in lines:
        match = SECTION.match(line)
        if match:
            result.append([match.group(1), [line]])
        else:
            result[-1][1].append(line)
    return result


def write_servers(user_conf, servers):
    with open(user_conf, encoding="utf-8") as source:
        sections = _sections(source.read().splitlines())
    new_section = _servers_section(servers) + [""]
    out, placed = [], False
    for name, lines in sections:
        if name == "serversList":
            if not placed:
                out += new_section
                placed = True
            continue
        out += lines
    if not placed:
        out = new_section + out
    directory = os.path.dirname(os.path.abspath(user_conf))
    # Replaced in one step, with the owner-only mode the file must keep (it holds the SSH password).
    handle, temporary = tempfile.mkstemp(dir=directory, prefix=".user.conf.")
    try:
        with os.fdopen(handle, "w", encoding="utf-8") as target:
            target.write("\n".join(out).rstrip("\n") + "\n")
        os.chmod(temporary, 0o600)
        os.replace(temporary, user_conf)
    except BaseException:
        os.unlink(temporary)
        raise


def install(config_dir, templates_dir, servers, ca_path):
    os.makedirs(config_dir, mode=0o700, exist_ok=True)
    for name in SETTINGS_FILES:
        target = os.path.join(config_dir, name)
        if not os.path.exists(target):
            if not templates_dir:
                raise FileNotFoundError(f"{target} is missing and no templates were given")
            shutil.copyfile(os.path.join(templates_dir, name), target)
            os.chmod(target, 0o600 if name == "user.conf" else 0o644)
    write_servers(os.path.join(config_dir, "user.conf"), servers)
    ca_target = os.path.join(config_dir, CA_FILE_NAME)
    shutil.copyfile(ca_path, ca_target)
    os.chmod(ca_target, 0o644)
    return ca_target
