#!/usr/bin/python3
"""A mail provider's SMTP server in small: asks for a password, keeps every message it gets.

    mail_sink.py --password SECRET [--user NAME] [--mail-dir DIR] [--port 0]
                 [--cert-dir DIR | --tls-cert FILE --tls-key FILE] [--implicit-tls]
                 [--drop-idle SECONDS]
                 [--forever] [--limit SECONDS]

AUTH LOGIN and PLAIN are offered; any user name is accepted with the password (or only NAME
with --user), and mail is taken only after AUTH. With a certificate, AUTH needs STARTTLS
first (RFC 3207), or, with --implicit-tls, the connection is TLS from its first byte.
--cert-dir takes (or makes) the certificate that record_server.py uses with the same folder.
Each message is written, as received, to DIR/<n>.eml (default: a temporary folder).

Commands on standard input:
  refuse-next <n>   the next n messages are refused at the end of DATA with 554
  hold-next <n>     the next n messages are kept and announced, but the answer to the end of
                    DATA waits until the client goes away (a client killed in that moment)
  slow-next <ms>    the next message is kept and announced, and answered ms later (a client
                    told to stop while its mail is on the way)
  drop              every open session is closed now with 421; a message of the session whose
                    answer was still held back or slow is then not kept (the client was told
                    421, not 250: the message was not taken)
  refuse-login on|off   every login is refused (535, with the sandbox's words) / taken again;
                    sessions logged in already stay (drop them to make the client log in)

Output lines: "READY <port>", "MAILDIR <folder>", the answers to commands, and per event
  AUTH <user> ok|fail|refused
  MAIL <from> <to,...> <trade number found in the body, or -> <file> <card key, or ->
  HELD <file>       after its MAIL line, for a message whose answer waits
  SLOW <file>       after its MAIL line, for a message answered late
  UNTAKEN <file>    after its MAIL line: the session was dropped before the answer; the file
                    is removed
  REFUSED <from> <to,...>
  DROP idle|command <peer>
"""
import argparse
import asyncio
import email
import email.policy
import hmac
import logging
import os
import re
import shutil
import ssl
import sys
import tempfile
import threading
import warnings

from aiosmtpd.smtp import SMTP, AuthResult

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import certs  # noqa: E402
import lifetime  # noqa: E402

TRADE_IN_BODY = re.compile(r"交易号是【([^】]*)】")
KEY_IN_BODY = re.compile(r"商品内容为\s*【([^】]*)】")
LONG_NUMBER = re.compile(r"\d{16,}")
NEVER = 10**7  # seconds: without --drop-idle a session stays open as long as the sink runs


def decoded_text(content):
    """The text parts of a message, transfer and character encodings undone."""
    message = email.message_from_bytes(content, policy=email.policy.default)
    texts = []
    for part in message.walk():
        if part.get_content_maintype() != "text":
            continue
        try:
            texts.append(part.get_content())
        except (LookupError, UnicodeError, AssertionError):
            payload = part.get_payload(decode=True) or b""
            texts.append(payload.decode("gbk", "replace"))
    return "\n".join(texts)


def trade_number(content):
    """The trade number the delivery mail names, else the first long number, else "-"."""
    text = decoded_text(content)
    found = TRADE_IN_BODY.search(text)
    if found:
        number = found.group(1)
    else:
        found = LONG_NUMBER.search(text)
        number = found.group(0) if found else ""
    return "".join(number.split()) or "-"


def card_key(content):
    """The card key the delivery mail carries, its whitespace taken out, else "-"."""
    found = KEY_IN_BODY.search(decoded_text(content))
    return "".join(found.group(1).split()) if found and found.group(1).strip() else "-"


class Sink:
    """What the sessions share: the folder, the count, the refusals still due, the sessions."""

    def __init__(self, folder, loop):
        self.folder = folder
        self.loop = loop
        self.count = 0
        self.refusals = 0
        self.holds = 0
        self.slow_ms = 0
        self.refuse_login = False
        self.sessions = set()
        self.lock = threading.Lock()

    async def handle_DATA(self, server, session, envelope):
        to = ",".join(envelope.rcpt_tos)
        with self.lock:
            refuse = self.refusals > 0
            self.refusals -= refuse
            hold = not refuse and self.holds > 0
            self.holds -= hold
            slow_ms = 0 if refuse or hold else self.slow_ms
            self.slow_ms -= slow_ms
            self.count += not refuse
            number = self.count
        if refuse:
            lifetime.emit(f"REFUSED {envelope.mail_from} {to}")
            return "554 5.7.1 Message refused by the sandbox"
        content = envelope.original_content or envelope.content
        path = os.path.join(self.folder, f"{number:05d}.eml")
        # Written whole before it is announced, so a reader never sees half a message.
        with open(path + ".part", "wb") as f:
            f.write(content)
        os.replace(path + ".part", path)
        lifetime.emit(f"MAIL {envelope.mail_from} {to} {trade_number(content)} {path} "
                      f"{card_key(content)}")
        # Until answered, a drop of the session takes the message back (close_idle).
        server.unanswered = path
        try:
            if hold:
                lifetime.emit(f"HELD {path}")
                while server.transport is not None and not server.transport.is_closing():
                    await asyncio.sleep(0.02)
            if slow_ms:
                lifetime.emit(f"SLOW {path}")
                await asyncio.sleep(slow_ms / 1000)
        finally:
            server.unanswered = None
        return f"250 2.0.0 Ok: queued as {number}"

    def run_line(self, line):
        words = line.split()
        if words[0] in ("refuse-next", "hold-next") and len(words) == 2 and words[1].isdigit():
            with self.lock:
                setattr(self, "refusals" if words[0] == "refuse-next" else "holds", int(words[1]))
            return f"OK {words[0]} {words[1]}"
        if words[0] == "slow-next" and len(words) == 2 and words[1].isdigit():
            with self.lock:
                self.slow_ms = int(words[1])
            return f"OK slow-next {words[1]}"
        if words[0] == "refuse-login" and len(words) == 2 and words[1] in ("on", "off"):
            with self.lock:
                self.refuse_login = words[1] == "on"
            return f"OK refuse-login {words[1]}"
        if words == ["drop"]:
            done = threading.Event()
            dropped = []

            def drop_all():
                for session in list(self.sessions):
                    session.close_idle("command")
                    dropped.append(session)
                done.set()

            self.loop.call_soon_threadsafe(drop_all)
            done.wait(10)
            return f"OK drop {len(dropped)}"
        raise ValueError(f"unknown command {line!r}")


class SinkSession(SMTP):
    def __init__(self, sink, **kwargs):
        super().__init__(sink, **kwargs)
        self.sink = sink
        self.unanswered = None  # the file of a message kept, its answer held back or slow

    def connection_made(self, transport):
        super().connection_made(transport)
        self.sink.sessions.add(self)

    def connection_lost(self, error):
        self.sink.sessions.discard(self)
        super().connection_lost(error)

    def close_idle(self, why):
        if self.transport is None:
            return
        lifetime.emit(f"DROP {why} {self.session.peer[0]}:{self.session.peer[1]}")
        if self.unanswered:
            # Told 421, not 250: the message was not taken.
            os.remove(self.unanswered)
            lifetime.emit(f"UNTAKEN {self.unanswered}")
            self.unanswered = None
        # RFC 5321 4.2.2 and 3.8: a server closing on its own says 421 first.
        self.transport.write(b"421 4.4.2 sandbox: closing the session\r\n")
        self.transport.close()

    def _timeout_cb(self):
        self.close_idle("idle")


REFUSED_LOGIN = "535 5.7.8 sandbox: login refused, use the authorization code"


def check_password(sink, expected_user, password):
    def authenticator(server, session, envelope, mechanism, auth_data):
        user = auth_data.login.decode("utf-8", "replace")
        with sink.lock:
            refuse = sink.refuse_login
        if refuse:
            lifetime.emit(f"AUTH {user} refused")
            return AuthResult(success=False, handled=False, message=REFUSED_LOGIN)
        good = hmac.compare_digest(auth_data.password, password.encode("utf-8")) and (
            expected_user is None or user == expected_user)
        lifetime.emit(f"AUTH {user} {'ok' if good else 'fail'}")
        return AuthResult(success=good, handled=False)

    return authenticator


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--port", type=int, default=0, help="0: any free port")
    parser.add_argument("--password", required=True, help="the password every user must give")
    parser.add_argument("--user", help="the only user accepted (default: any)")
    parser.add_argument("--mail-dir", help="where messages are kept (default: a temporary "
                                           "folder, removed at the end)")
    parser.add_argument("--cert-dir", help="the sandbox CA's folder: use (or make) its "
                                           "server certificate")
    parser.add_argument("--tls-cert", help="certificate chain file (PEM)")
    parser.add_argument("--tls-key", help="its key file (PEM)")
    parser.add_argument("--implicit-tls", action="store_true",
                        help="TLS from the first byte, in place of STARTTLS")
    parser.add_argument("--drop-idle", type=float, help="close sessions idle this many seconds")
    lifetime.add_arguments(parser)
    args = parser.parse_args()
    if args.cert_dir and not args.tls_cert:
        _, args.tls_cert, args.tls_key = certs.make_certificates(args.cert_dir)
    if bool(args.tls_cert) != bool(args.tls_key) or (args.implicit_tls and not args.tls_cert):
        parser.error("--tls-cert and --tls-key go together, and --implicit-tls needs them")

    folder = args.mail_dir
    if folder:
        os.makedirs(folder, exist_ok=True)
    else:
        folder = tempfile.mkdtemp(prefix="qelt-mail-")
        lifetime.at_exit(lambda: shutil.rmtree(folder, ignore_errors=True))
    tls = None
    if args.tls_cert:
        tls = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        tls.load_cert_chain(args.tls_cert, args.tls_key)

    loop = asyncio.new_event_loop()
    asyncio.set_event_loop(loop)
    sink = Sink(os.path.abspath(folder), loop)
    # Plain AUTH is allowed only where the sink runs without a certificate: loopback tests.
    warnings.filterwarnings("ignore", message="Requiring AUTH while not requiring TLS")
    logging.getLogger("mail.log").setLevel(logging.ERROR)
    options = dict(
        hostname="sandbox.test", ident="QELT sandbox mail", loop=loop,
        tls_context=None if args.implicit_tls else tls,
        auth_required=True, auth_require_tls=bool(tls) and not args.implicit_tls,
        authenticator=check_password(sink, args.user, args.password),
        timeout=args.drop_idle or NEVER)
    server = loop.run_until_complete(loop.create_server(
        lambda: SinkSession(sink, **options), host="127.0.0.1", port=args.port,
        ssl=tls if args.implicit_tls else None))
    lifetime.announce(server.sockets[0].getsockname()[1])
    lifetime.emit(f"MAILDIR {sink.folder}")
    lifetime.serve_commands(sink.run_line, args)
    try:
        loop.run_forever()
    except KeyboardInterrupt:
        lifetime.end(0)


if __name__ == "__main__":
    main()
