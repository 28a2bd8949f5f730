"""A self-signed server certificate made at test time with the openssl command."""
import os
import subprocess


def make_certificate(folder, names="DNS:localhost,IP:127.0.0.1"):
    """Writes cert.pem and key.pem into folder; returns their paths. names: subjectAltName."""
    cert = os.path.join(folder, "cert.pem")
    key = os.path.join(folder, "key.pem")
    subprocess.run(
        ["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
         "-nodes", "-keyout", key, "-out", cert, "-days", "2", "-subj", "/CN=qelt test server",
         "-addext", "subjectAltName=" + names],
        check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return cert, key
