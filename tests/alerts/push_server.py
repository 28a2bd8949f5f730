"""A phone push service's stand-in on 127.0.0.1 for the webhook push tests.

Prints "READY <port>" once it listens, then one line per request it answers:
  REQUEST <method> <path> type=<hex of Content-Type> body=<hex of the body> headers=<hex of
  every header line>
Commands on standard input: STATUS <code> (the answer to every request from now on, 200 at
first), SYNC (answered by SYNCED once every earlier request is printed). Ends when its input
closes, or after ten minutes.
"""
import http.server
import os
import sys
import threading

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))

from serve_helper import announce, exit_when_parent_goes  # noqa: E402

lock = threading.Lock()
answer = {"status": 200}


def emit(line):
    with lock:
        print(line, flush=True)


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def handle_any(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        kind = (self.headers.get("Content-Type") or "").encode()
        headers = str(self.headers).encode()
        emit(f"REQUEST {self.command} {self.path} type={kind.hex()} body={body.hex()} "
             f"headers={headers.hex()}")
        reply = b'{"errcode":0,"errmsg":"ok"}'
        self.send_response(answer["status"])
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(reply)))
        self.end_headers()
        self.wfile.write(reply)

    do_GET = do_POST = handle_any

    def log_message(self, *args):
        pass


def on_command(line):
    if line.startswith("STATUS "):
        answer["status"] = int(line.split()[1])
    elif line == "SYNC":
        emit("SYNCED")


def main():
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    announce(server.server_address[1])
    exit_when_parent_goes(on_command)
    server.serve_forever()


if __name__ == "__main__":
    main()
