"""A line echo peer on 127.0.0.1 for the transport's tests, plain or TLS from the first byte.

Usage: tls_peer.py [--tls --cert-dir DIR --cert-names NAMES]. Says "hello" to each client,
echoes every line, and on the line "CLOSE" closes the connection and prints "CLOSED".
"""
import argparse
import os
import socket
import ssl
import sys
import threading

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
sys.path.insert(0, os.path.dirname(__file__))
from make_certificate import make_certificate  # noqa: E402
from serve_helper import announce, exit_when_parent_goes  # noqa: E402


def handle(conn):
    try:
        conn.sendall(b"hello\n")
        buffer = b""
        while True:
            chunk = conn.recv(4096)
            if not chunk:
                return
            buffer += chunk
            while b"\n" in buffer:
                line, buffer = buffer.split(b"\n", 1)
                if line == b"CLOSE":
                    conn.close()
                    print("CLOSED", flush=True)
                    return
                conn.sendall(line + b"\n")
    except (OSError, ssl.SSLError):
        pass
    finally:
        conn.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tls", action="store_true")
    parser.add_argument("--cert-dir")
    parser.add_argument("--cert-names", default="DNS:localhost,IP:127.0.0.1")
    options = parser.parse_args()
    context = None
    if options.tls:
        cert, key = make_certificate(options.cert_dir, options.cert_names)
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(cert, key)
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(8)

    def serve():
        while True:
            conn, _ = listener.accept()
            if context is not None:
                try:
                    conn = context.wrap_socket(conn, server_side=True)
                except (OSError, ssl.SSLError):
                    conn.close()
                    continue
            threading.Thread(target=handle, args=(conn,), daemon=True).start()

    threading.Thread(target=serve, daemon=True).start()
    announce(listener.getsockname()[1])
    exit_when_parent_goes()
    threading.Event().wait()


if __name__ == "__main__":
    main()
