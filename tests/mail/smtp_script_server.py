"""A scripted SMTP peer on 127.0.0.1 for replies a real server does not give: replies cut
into packets, late or never, replies without a code, a connection closed mid-mail.

Usage: smtp_script_server.py <scenario>. Prints "READY <port>", then
  EVENT CONNECT <n> / EVENT DISCONNECT <n>
  EVENT GOT <n> <line>        every line the client sends on connection n (mail text included)
Standard input: SYNC, answered by SYNCED.
"""
import os
import socket
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
from serve_helper import announce, exit_when_parent_goes  # noqa: E402

SILENT = "silent"  # no reply at all
CLOSE = "close"    # close the connection instead of replying
# In a list of reply parts, a number is a pause of that many seconds before the next part.
# A key "VERB#n" replaces the reply to the n-th such command of a connection only.

DEFAULT = {
    "greeting": ["220 script ready\r\n"],
    "EHLO": ["250-script\r\n250 OK\r\n"],
    "HELO": ["250 script\r\n"],
    "AUTH LOGIN": ["334 VXNlcm5hbWU6\r\n"],
    "LOGIN USER": ["334 UGFzc3dvcmQ6\r\n"],
    "LOGIN PASSWORD": ["235 2.7.0 accepted\r\n"],
    "AUTH PLAIN": ["334 \r\n"],
    "PLAIN CREDENTIALS": ["235 2.7.0 accepted\r\n"],
    "MAIL": ["250 OK\r\n"],
    "RCPT": ["250 OK\r\n"],
    "DATA": ["354 go ahead\r\n"],
    "END OF DATA": ["250 OK queued\r\n"],
    "NOOP": ["250 OK\r\n"],
    "RSET": ["250 OK\r\n"],
    "QUIT": ["221 bye\r\n"],
}

# scenario -> {connection number (0: every connection) -> replies that differ from DEFAULT}
SCENARIOS = {
    "split": {0: {
        "greeting": ["22", "0 scr", "ipt ready\r", "\n"],
        "EHLO": ["250-script\r\n250-AU", "TH PLAIN\r", "\n250 O", "K\r\n"],
    }},
    "auth-equals-login": {0: {
        "EHLO": ["250-script\r\n250-SIZE 10240000\r\n250-AUTH=LOGIN\r\n250 HELP\r\n"],
    }},
    "auth-cram-only": {0: {
        "EHLO": ["250-script\r\n250-AUTH CRAM-MD5\r\n250 HELP\r\n"],
    }},
    "silent-greeting": {0: {"greeting": SILENT, "QUIT": SILENT}},
    "silent-after-data": {0: {"END OF DATA": SILENT}},
    # The end of data answered late, never, with garbage, refused; once, on the first
    # connection: the next mail is answered as usual.
    "late-end-of-data": {1: {"END OF DATA#1": [1.0, "250 OK queued\r\n"]}},
    "silent-end-of-data": {1: {"END OF DATA#1": SILENT}},
    "garbage-end-of-data": {1: {"END OF DATA#1": ["ok, queued\r\n"]}},
    "refused-end-of-data": {1: {"END OF DATA#1": ["554 5.7.1 looks like spam\r\n"]}},
    # The first mail refused, the next one on the same connection never answered.
    "refused-then-silent-end-of-data": {1: {"END OF DATA#1": ["554 5.7.1 looks like spam\r\n"],
                                            "END OF DATA#2": SILENT}},
    "deferred-end-of-data": {1: {"END OF DATA#1": ["451 4.3.0 try again later\r\n"]}},
    "silent-rcpt": {1: {"RCPT#1": SILENT}},
    "reply-without-code": {0: {"MAIL": ["abc def\r\n"]}},
    "refused-with-text": {0: {"RCPT": ["550 5.1.1 no such user here\r\n"]}},
    "refused-without-text": {0: {"RCPT": ["550 \r\n"]}},
    "closed-after-data": {1: {"END OF DATA": CLOSE}},
    "noop-refused": {1: {"NOOP": ["421 4.4.2 idle for too long\r\n"]}},
    # A login refused the way the common providers refuse a login password.
    "auth-refused": {0: {
        "EHLO": ["250-script\r\n250-AUTH LOGIN PLAIN\r\n250 OK\r\n"],
        "LOGIN PASSWORD": ["535 5.7.8 Login fail: use the authorization code\r\n"],
    }},
    # Words no box should show as they are: a terminal escape and a page of text.
    "auth-refused-hostile": {0: {
        "EHLO": ["250-script\r\n250-AUTH LOGIN PLAIN\r\n250 OK\r\n"],
        "LOGIN PASSWORD": ["535 \x1b[2Jgo " + "away " * 200 + "\r\n"],
    }},
}


class Connection:
    def __init__(self, sock, number, replies):
        self.sock = sock
        self.number = number
        self.replies = replies
        self.buffer = b""
        self.seen = {}

    def reply(self, key):
        self.seen[key] = self.seen.get(key, 0) + 1
        parts = self.replies.get(f"{key}#{self.seen[key]}", self.replies[key])
        if parts == SILENT:
            return True
        if parts == CLOSE:
            return False
        sent = False
        for part in parts:
            if isinstance(part, (int, float)):
                time.sleep(part)
                continue
            if sent:
                time.sleep(0.05)  # separate packets (TCP_NODELAY below)
            self.sock.sendall(part.encode("ascii"))
            sent = True
        return True

    def read_line(self):
        while b"\r\n" not in self.buffer:
            chunk = self.sock.recv(4096)
            if not chunk:
                return None
            self.buffer += chunk
        line, self.buffer = self.buffer.split(b"\r\n", 1)
        text = line.decode("latin-1")
        emit(f"EVENT GOT {self.number} {text}")
        return text

    def run(self):
        if not self.reply("greeting"):
            return
        expecting = None  # the next line answers a login challenge
        while True:
            line = self.read_line()
            if line is None:
                return
            if expecting is not None:
                key, expecting = expecting, None
                if key == "LOGIN USER":
                    expecting = "LOGIN PASSWORD"
            else:
                verb = line.split(" ", 1)[0].upper()
                key = verb
                if verb == "AUTH":
                    key = line.upper()
                    expecting = {"AUTH LOGIN": "LOGIN USER",
                                 "AUTH PLAIN": "PLAIN CREDENTIALS"}.get(key)
                    if key not in self.replies:
                        key = None
                elif verb == "DATA":
                    if not self.reply("DATA"):
                        return
                    while True:
                        text = self.read_line()
                        if text is None:
                            return
                        if text == ".":
                            break
                    key = "END OF DATA"
                elif verb not in self.replies:
                    key = None
            if key is None:
                self.sock.sendall(b"502 5.5.2 not implemented here\r\n")
                continue
            if not self.reply(key):
                return
            if key == "QUIT":
                return


output_lock = threading.Lock()


def emit(line):
    with output_lock:
        print(line, flush=True)


def serve(listener, scenario):
    number = 0
    while True:
        sock, _ = listener.accept()
        sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        number += 1
        replies = dict(DEFAULT)
        replies.update(scenario.get(0, {}))
        replies.update(scenario.get(number, {}))

        def handle(sock=sock, number=number, replies=replies):
            emit(f"EVENT CONNECT {number}")
            try:
                Connection(sock, number, replies).run()
            except OSError:
                pass
            finally:
                sock.close()
                emit(f"EVENT DISCONNECT {number}")

        threading.Thread(target=handle, daemon=True).start()


def main():
    scenario = SCENARIOS[sys.argv[1]]
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(8)
    threading.Thread(target=serve, args=(listener, scenario), daemon=True).start()

    def on_command(line):
        if line == "SYNC":
            emit("SYNCED")

    with output_lock:
        announce(listener.getsockname()[1])
    exit_when_parent_goes(on_command)
    threading.Event().wait()


if __name__ == "__main__":
    main()
