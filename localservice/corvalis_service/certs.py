"""The stand-in's own certificate authority and its server certificate for 127.0.0.1 and
localhost, made once with openssl in the state folder. Private keys are created with mode
0600 and never leave their files."""

import os
import secrets
import subprocess
import tempfile

CA_CERT = "ca.pem"
CA_KEY = "ca.key"
SERVER_CERT = "server.pem"
SERVER_KEY = "server.key"

# Our own minimal openssl configuration, so the result does not depend on the system's.
OPENSSL_CONFIG = """\
[req]
distinguished_name = dn
prompt = no
x509_extensions = v3_ca

[dn]
O = Corvalis local service
CN = {common_name}

[v3_ca]
basicConstraints = critical, CA:TRUE, pathlen:0
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash

[v3_server]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = serverAuth
subjectAltName = IP:127.0.0.1, DNS:localhost
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
"""


class CertificateError(Exception):
    pass


def _openssl(arguments, workdir):
    result = subprocess.run(["openssl"] + arguments, cwd=workdir, stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=60,
                            check=False)
    if result.returncode != 0:
        raise CertificateError("openssl " + arguments[0] + " failed: "
                               + result.stderr.decode(errors="replace").strip())


def _write_config(workdir, name, common_name):
    path = os.path.join(workdir, name)
    with open(path, "w", encoding="ascii") as out:
        out.write(OPENSSL_CONFIG.format(common_name=common_name))
    return path


def _make(state_dir):
    old_umask = os.umask(0o077)  # every key is born private
    try:
        with tempfile.TemporaryDirectory(dir=state_dir) as work:
            ca_config = _write_config(work, "ca.cnf", "Corvalis local service CA")
            _openssl(["req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                      "-nodes", "-keyout", CA_KEY, "-out", CA_CERT, "-days", "3650", "-sha256",
                      "-config", ca_config], work)
            server_config = _write_config(work, "server.cnf", "127.0.0.1")
            _openssl(["req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                      "-nodes", "-keyout", SERVER_KEY, "-out", "server.csr",
                      "-config", server_config], work)
            _openssl(["x509", "-req", "-in", "server.csr", "-CA", CA_CERT, "-CAkey", CA_KEY,
                      "-set_serial", "0x" + secrets.token_hex(16), "-days", "825", "-sha256",
                      "-extfile", server_config, "-extensions", "v3_server",
                      "-out", SERVER_CERT], work)
            for name in (CA_KEY, SERVER_KEY):
                os.chmod(os.path.join(work, name), 0o600)
            for name in (CA_CERT, SERVER_CERT):
                os.chmod(os.path.join(work, name), 0o644)
            # The CA certificate last: its presence says the set is complete.
            for name in (CA_KEY, SERVER_KEY, SERVER_CERT, CA_CERT):
                os.replace(os.path.join(work, name), os.path.join(state_dir, name))
    finally:
        os.umask(old_umask)


def ensure_certificates(state_dir):
    """Paths (ca, server certificate, server key), made on the first call."""
    paths = [os.path.join(state_dir, name) for name in (CA_CERT, SERVER_CERT, SERVER_KEY)]
    if not all(os.path.exists(path) for path in paths):
        _make(state_dir)
    return tuple(paths)
