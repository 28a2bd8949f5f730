"""A private certificate authority and one server certificate for 127.0.0.1 and localhost.

Made with the openssl command line on first use and kept in the folder, so the record server
and the mail sink started with the same folder present one certificate, and the program trusts
them through its CaFile setting. Certificates close to their end are made anew.
"""
import fcntl
import os
import secrets
import subprocess

CA_FILE = "ca.pem"
CERT_FILE = "server.pem"
KEY_FILE = "server.key"
DAYS = 30


def _openssl(*args, cwd):
    subprocess.run(["openssl", *args], cwd=cwd, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def _still_valid(folder):
    for name in (CA_FILE, CERT_FILE):
        path = os.path.join(folder, name)
        if not os.path.exists(path):
            return False
        check = subprocess.run(["openssl", "x509", "-checkend", "86400", "-noout", "-in", path],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if check.returncode != 0:
            return False
    return os.path.exists(os.path.join(folder, KEY_FILE))


def make_certificates(folder):
    """Returns (ca file, certificate file, key file), making them when missing or ending."""
    os.makedirs(folder, exist_ok=True)
    # Two servers started at once with one folder must not each make half a set.
    with open(os.path.join(folder, "certs.lock"), "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        return _make(folder)


def _make(folder):
    paths = tuple(os.path.join(folder, n) for n in (CA_FILE, CERT_FILE, KEY_FILE))
    if _still_valid(folder):
        return paths
    ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    _openssl("req", "-x509", *ec, "-keyout", "ca.key", "-out", "ca.pem.new", "-days", str(DAYS),
             "-subj", "/O=QELT sandbox/CN=QELT sandbox CA",
             "-addext", "basicConstraints=critical,CA:TRUE",
             "-addext", "keyUsage=critical,keyCertSign,cRLSign", cwd=folder)
    _openssl("req", *ec, "-keyout", "server.key.new", "-out", "server.csr",
             "-subj", "/O=QELT sandbox/CN=127.0.0.1", cwd=folder)
    with open(os.path.join(folder, "server.ext"), "w") as f:
        # Clients match the address against subjectAltName alone (RFC 6125 6.4.4).
        f.write("basicConstraints=CA:FALSE\n"
                "keyUsage=critical,digitalSignature\n"
                "extendedKeyUsage=serverAuth\n"
                "subjectAltName=IP:127.0.0.1,DNS:localhost\n")
    _openssl("x509", "-req", "-in", "server.csr", "-CA", "ca.pem.new", "-CAkey", "ca.key",
             "-set_serial", "0x" + secrets.token_hex(16), "-out", "server.pem.new", "-days", str(DAYS),
             "-extfile", "server.ext", cwd=folder)
    # The key last: a folder with all three files is a finished one.
    for name in (CA_FILE, CERT_FILE, KEY_FILE):
        os.replace(os.path.join(folder, name + ".new"), os.path.join(folder, name))
    for name in ("server.csr", "server.ext"):
        os.remove(os.path.join(folder, name))
    return paths
