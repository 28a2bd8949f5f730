"""A misbehaving SMTP server on 127.0.0.1 for the hostile-peer tests.

Usage: hostile_smtp_server.py <scenario>. Prints "READY <port>". Each line of standard input
is answered by one line "REPORT connections=C data=D mails=M" (D: DATA commands received, M:
mails received whole); the server ends when that input closes.

Scenarios (every other step answers as a plain server that offers no login):
  good              nothing goes wrong
  endless-lines     the greeting is continuation lines without end, as fast as they go
  trickle           the greeting is continuation lines without end, one every 20 ms
  huge-reply        the EHLO reply is 1 MB of continuation lines, then a final line
  garbage-greeting  the greeting has no code
  garbage-codes     MAIL FROM is answered with a code that is no number
  drop-in-data      the connection closes after the first lines of the mail
  busy              RCPT TO is answered 450
  closing           the greeting is 421
"""
import os
import socket
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from serve_helper import announce, exit_when_parent_goes  # noqa: E402

lock = threading.Lock()
counts = {"connections": 0, "data": 0, "mails": 0}


def count(key):
    with lock:
        counts[key] += 1


class Session:
    def __init__(self, sock, scenario):
        self.sock = sock
        self.scenario = scenario
        self.file = sock.makefile("rb")

    def send(self, text):
        self.sock.sendall(text.encode("latin-1"))

    def endless(self, gap):
        line = "220-" + "x" * 70 + "\r\n"
        while True:
            self.send(line * (1 if gap else 64))
            if gap:
                time.sleep(gap)

    def run(self):
        greeting = {
            "endless-lines": lambda: self.endless(0),
            "trickle": lambda: self.endless(0.02),
            "garbage-greeting": lambda: self.send("hey you, no code here\r\n"),
            "closing": lambda: self.send("421 4.3.2 closing, try later\r\n"),
        }.get(self.scenario, lambda: self.send("220 hostile ready\r\n"))
        greeting()
        while True:
            raw = self.file.readline(4096)
            if not raw:
                return
            verb = raw.decode("latin-1").strip().split(" ", 1)[0].upper()
            if verb in ("EHLO", "HELO"):
                if self.scenario == "huge-reply" and verb == "EHLO":
                    self.send(("250-" + "y" * 996 + "\r\n") * 1000 + "250 OK\r\n")
                else:
                    self.send("250 hostile\r\n")
            elif verb == "MAIL":
                if self.scenario == "garbage-codes":
                    self.send("2x0 what is this\r\n")
                else:
                    self.send("250 OK\r\n")
            elif verb == "RCPT":
                if self.scenario == "busy":
                    self.send("450 4.2.0 mailbox busy\r\n")
                else:
                    self.send("250 OK\r\n")
            elif verb == "DATA":
                count("data")
                self.send("354 go ahead\r\n")
                if not self.read_mail():
                    return
                count("mails")
                self.send("250 OK queued\r\n")
            elif verb == "QUIT":
                self.send("221 bye\r\n")
                return
            else:
                self.send("250 OK\r\n")  # RSET, NOOP

    def read_mail(self):
        lines = 0
        while True:
            raw = self.file.readline(1 << 20)
            if not raw:
                return False
            lines += 1
            if self.scenario == "drop-in-data" and lines == 3:
                return False
            if raw in (b".\r\n", b".\n"):
                return True


def serve(listener, scenario):
    while True:
        sock, _ = listener.accept()
        sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        count("connections")

        def handle(sock=sock):
            try:
                Session(sock, scenario).run()
            except OSError:
                pass  # the client gave up, as it should
            finally:
                sock.close()

        threading.Thread(target=handle, daemon=True).start()


def main():
    scenario = sys.argv[1]
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(8)
    threading.Thread(target=serve, args=(listener, scenario), daemon=True).start()

    def report(_line):
        with lock:
            print("REPORT connections={connections} data={data} mails={mails}".format(**counts),
                  flush=True)

    announce(listener.getsockname()[1])
    exit_when_parent_goes(report, limit_seconds=300)
    threading.Event().wait()


if __name__ == "__main__":
    main()
