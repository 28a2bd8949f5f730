"""HTTP/1.1 peer for the web tests, on 127.0.0.1 (plain, or TLS with --cert/--key).

Every response tells what the server received: unless the request asks for another body, the
body is the raw request (request line, header lines, blank line, body) byte for byte. The
request shapes the answer through its query:
  status=N        status code (200 when absent)
  header=LINE     a header line of the answer; may repeat
  body=TEXT       the body instead of the echo
The paths with a behaviour of their own:
  /hold           prints "HOLD" and never answers (until the peer ends)
  /big?size=N     N bytes of "x"; with close=1 without Content-Length, ended by closing
Each request is announced on standard output as "REQUEST <target>".
"""
import argparse
import os
import socket
import socketserver
import ssl
import sys
import threading
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
import serve_helper  # noqa: E402

REASONS = {200: "OK", 201: "Created", 301: "Moved Permanently", 302: "Found",
           303: "See Other", 307: "Temporary Redirect", 404: "Not Found"}
release = threading.Event()
print_lock = threading.Lock()


def say(line):
    with print_lock:
        print(line, flush=True)


def read_head(stream):
    head = b""
    while not head.endswith(b"\r\n\r\n"):
        line = stream.readline(65536)
        if not line:
            return None
        head += line
        if head == b"\r\n":  # tolerate a stray blank line between requests
            head = b""
    return head


def content_length(head):
    for line in head.split(b"\r\n")[1:]:
        name, _, value = line.partition(b":")
        if name.strip().lower() == b"content-length":
            return int(value.strip())
    return 0


class Handler(socketserver.StreamRequestHandler):
    tls = None

    def setup(self):
        if self.tls is not None:
            # Per connection, in the connection's thread: a client that refuses the
            # certificate must not hold up the others.
            try:
                self.request = self.tls.wrap_socket(self.request, server_side=True)
            except (ssl.SSLError, OSError):
                self.request = None
        if self.request is not None:
            super().setup()

    def finish(self):
        if self.request is not None:
            super().finish()
            if self.tls is not None:
                self.request.close()

    def handle(self):
        if self.request is None:
            return
        while True:
            head = read_head(self.rfile)
            if head is None:
                return
            body = self.rfile.read(content_length(head))
            target = head.split(b"\r\n", 1)[0].split(b" ")[1].decode("latin-1")
            say("REQUEST " + target)
            if not self.answer(target, head + body):
                return

    def answer(self, target, received):
        path, _, query = target.partition("?")
        params = urllib.parse.parse_qs(query, keep_blank_values=True, encoding="latin-1")
        if path == "/hold":
            say("HOLD")
            release.wait()
            return False
        if path == "/big":
            size = int(params["size"][0])
            close = params.get("close", ["0"])[0] == "1"
            head = "HTTP/1.1 200 OK\r\n"
            head += "Connection: close\r\n" if close else f"Content-Length: {size}\r\n"
            self.wfile.write((head + "\r\n").encode("latin-1"))
            chunk = b"x" * 65536
            left = size
            try:
                while left > 0:
                    self.wfile.write(chunk[:min(left, len(chunk))])
                    left -= min(left, len(chunk))
            except OSError:
                return False
            return not close
        status = int(params.get("status", ["200"])[0])
        body = params["body"][0].encode("latin-1") if "body" in params else received
        lines = [f"HTTP/1.1 {status} {REASONS.get(status, 'Status')}"]
        lines += params.get("header", [])
        lines.append(f"Content-Length: {len(body)}")
        self.wfile.write(("\r\n".join(lines) + "\r\n\r\n").encode("latin-1") + body)
        return True


class Server(socketserver.ThreadingMixIn, socketserver.TCPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert")
    parser.add_argument("--key")
    args = parser.parse_args()
    if args.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)
        Handler.tls = context
    server = Server(("127.0.0.1", 0), Handler)
    serve_helper.exit_when_parent_goes()
    serve_helper.announce(server.server_address[1])
    server.serve_forever()


if __name__ == "__main__":
    main()
