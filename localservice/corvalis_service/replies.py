"""The XML answers of the interface endpoints."""

import xml.etree.ElementTree as ET


def _document(root):
    return b'<?xml version="1.0" encoding="UTF-8"?>\n' + ET.tostring(root, encoding="unicode").encode()


def _child(parent, name, text):
    element = ET.SubElement(parent, name)
    element.text = str(text)
    return element


def servers(records):
    """The list; a record's "hostkey" and "exitip", when it has them, as optional elements."""
    root = ET.Element("servers")
    for record in records:
        server = ET.SubElement(root, "server")
        _child(server, "ip", record["ip"])
        _child(server, "portssh", record["portssh"])
        _child(server, "portproxy", record["portproxy"])
        _child(server, "name", record["name"])
        for element, key in (("hostkey", "hostkey"), ("exitip", "exitip")):
            if record.get(key):
                _child(server, element, record[key])
    return _document(root)


def login_success(account, key):
    """The main subscription first (its type, "0" without any), then every subscription,
    the tunnel credentials and the new key."""
    root = ET.Element("response")
    subs = account["subscriptions"]
    _child(root, "subscription", subs[0]["type"] if subs else 0)
    if subs:
        _child(root, "nextpayment", subs[0]["nextpayment"])
    items = ET.SubElement(root, "subscriptions")
    for sub in subs:
        item = ET.SubElement(items, "subscriptionitem")
        for name in ("type", "status", "cdate", "nextpayment", "canceldate"):
            _child(item, name, sub[name])
    _child(root, "sshlogin", account["ssh_login"])
    _child(root, "sshpwd", account["ssh_password"])
    _child(root, "authkey", key)
    return _document(root)


def login_failure(text):
    root = ET.Element("response")
    _child(root, "value", text)
    return _document(root)
