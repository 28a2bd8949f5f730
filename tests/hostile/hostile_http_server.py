"""A misbehaving HTTP(S) server on 127.0.0.1 for the hostile-peer tests.

Usage: hostile_http_server.py --files FOLDER [--cert PEM --key PEM]. Prints "READY <port>",
then one line per event:
  REQUEST <target>      every request, as it arrives
  HOLD                  a request for /silent arrived; it is never answered
  DRIPPING              a drip has started
  SYNCED                the answer to any line on standard input, after every event before it
Paths:
  /file/NAME            the bytes of FOLDER/NAME
  /huge?size=N&length=L N bytes of "x" as fast as they go; with length=0 no Content-Length,
                        the end told by closing
  /drip?size=N&gap=MS   N bytes (0: without end), one every MS milliseconds
  /silent               never answered
  /loop                 a redirect to itself
Ends when its standard input closes.
"""
import argparse
import os
import socket
import socketserver
import ssl
import sys
import threading
import time
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import serve_helper  # noqa: E402

print_lock = threading.Lock()
release = threading.Event()


def say(line):
    with print_lock:
        print(line, flush=True)


class Handler(socketserver.StreamRequestHandler):
    tls = None
    files = "."

    def setup(self):
        if self.tls is not None:
            try:
                self.request = self.tls.wrap_socket(self.request, server_side=True)
            except (ssl.SSLError, OSError):
                # The client refused the certificate: what the tests expect.
                self.request = None
                return
        self.request.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        super().setup()

    def finish(self):
        if self.request is not None:
            try:
                super().finish()
            except OSError:
                pass

    def handle(self):
        if self.request is None:
            return
        try:
            while self.one_request():
                pass
        except OSError:
            pass  # the client went away, as a refusing client does

    def one_request(self):
        head = b""
        while not head.endswith(b"\r\n\r\n"):
            line = self.rfile.readline(65536)
            if not line:
                return False
            head += line
        target = head.split(b"\r\n", 1)[0].split(b" ")[1].decode("latin-1")
        say("REQUEST " + target)
        path, _, query = target.partition("?")
        params = {k: v[0] for k, v in urllib.parse.parse_qs(query).items()}
        if path.startswith("/file/"):
            with open(os.path.join(self.files, os.path.basename(path)), "rb") as f:
                body = f.read()
            self.send(b"200 OK", [f"Content-Length: {len(body)}"], body)
            return True
        if path == "/huge":
            self.huge(int(params["size"]), params.get("length", "1") == "1")
            return False
        if path == "/drip":
            self.drip(int(params["size"]), int(params["gap"]) / 1000.0)
            return False
        if path == "/silent":
            say("HOLD")
            release.wait()
            return False
        if path == "/loop":
            self.send(b"302 Found", ["Location: /loop", "Content-Length: 0"], b"")
            return True
        self.send(b"404 Not Found", ["Content-Length: 0"], b"")
        return True

    def send(self, status, lines, body):
        head = b"HTTP/1.1 " + status + b"\r\n"
        head += b"".join(line.encode("latin-1") + b"\r\n" for line in lines)
        self.wfile.write(head + b"\r\n" + body)
        self.wfile.flush()

    def huge(self, size, with_length):
        lines = [f"Content-Length: {size}"] if with_length else ["Connection: close"]
        self.send(b"200 OK", lines, b"")
        chunk = b"x" * (1 << 16)
        left = size
        while left > 0:
            self.wfile.write(chunk[:min(left, len(chunk))])
            left -= len(chunk)

    def drip(self, size, gap):
        lines = [f"Content-Length: {size}"] if size > 0 else ["Connection: close"]
        self.send(b"200 OK", lines, b"")
        say("DRIPPING")
        sent = 0
        while size == 0 or sent < size:
            self.wfile.write(b"d")
            self.wfile.flush()
            sent += 1
            time.sleep(gap)


class Server(socketserver.ThreadingMixIn, socketserver.TCPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--files", required=True)
    parser.add_argument("--cert")
    parser.add_argument("--key")
    args = parser.parse_args()
    Handler.files = args.files
    if args.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)
        Handler.tls = context
    server = Server(("127.0.0.1", 0), Handler)
    serve_helper.exit_when_parent_goes(lambda _line: say("SYNCED"), limit_seconds=300)
    serve_helper.announce(server.server_address[1])
    server.serve_forever()


if __name__ == "__main__":
    main()
