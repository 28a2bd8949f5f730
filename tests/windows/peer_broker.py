#!/usr/bin/env python3
"""Starts the tests' Python peers on the host for test programs that run under wine.

A Windows program under wine cannot start the host's python3 with its pipes, but wine shares
the loopback: the test (tests/support/python_server_win.cpp) connects here, sends one line
"<script> <arg>..." (each part percent-encoded), and the connection then stands for the
script's standard input and output, as the pipes do on Linux. The script is stopped when the
connection closes, as a script on Linux ends when its input closes.

Prints "READY <port>" and serves until its own standard input closes."""
import os
import socket
import subprocess
import sys
import threading
import urllib.parse

# Debian's own python3, which has the packages the peers need (as tests/support/temp_folder.cpp).
PYTHON = os.environ.get("QELT_PYTHON3", "/usr/bin/python3")
SOURCE = os.environ.get("QELT_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))


def host_path(part):
    """A Windows path ("C:/users/...") as the host names it, through the wine prefix's drive
    links: the test's temporary folders, where the peers write their certificates."""
    if len(part) > 2 and part[1] == ":" and part[2] in "/\\" and part[0].isalpha():
        prefix = os.environ.get("WINEPREFIX", os.path.expanduser("~/.wine"))
        drive = os.path.realpath(os.path.join(prefix, "dosdevices", part[0].lower() + ":"))
        return os.path.join(drive, part[3:].replace("\\", "/"))
    return part


def relay(connection):
    with connection:
        request = b""
        while not request.endswith(b"\n"):
            chunk = connection.recv(4096)
            if not chunk:
                return
            request += chunk
        parts = [host_path(urllib.parse.unquote(p)) for p in request.decode().split()]
        script = os.path.join(SOURCE, parts[0])
        child = subprocess.Popen([PYTHON, "-u", script] + parts[1:],
                                 stdin=subprocess.PIPE, stdout=subprocess.PIPE, bufsize=0)

        def to_test():
            while True:
                # Unbuffered, a read gives what is there without waiting for the rest.
                data = child.stdout.read(4096)
                if not data:
                    break
                try:
                    connection.sendall(data)
                except OSError:
                    break
            try:
                connection.shutdown(socket.SHUT_WR)
            except OSError:
                pass

        out = threading.Thread(target=to_test, daemon=True)
        out.start()
        while True:
            try:
                data = connection.recv(4096)
            except OSError:
                data = b""
            if not data:
                break
            try:
                child.stdin.write(data)
                child.stdin.flush()
            except OSError:
                break
        try:
            child.stdin.close()
        except OSError:
            pass
        try:
            child.wait(timeout=1)
        except subprocess.TimeoutExpired:
            child.kill()
            child.wait()
        out.join(timeout=1)


def main():
    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", int(sys.argv[1]) if len(sys.argv) > 1 else 0))
    listener.listen(64)
    print("READY", listener.getsockname()[1], flush=True)

    def accept():
        while True:
            connection, _ = listener.accept()
            threading.Thread(target=relay, args=(connection,), daemon=True).start()

    threading.Thread(target=accept, daemon=True).start()
    sys.stdin.read()


if __name__ == "__main__":
    main()
