"""A real SMTP server (aiosmtpd) on 127.0.0.1 for the mail session's tests.

Prints "READY <port>" once it listens, then one line per event:
  EVENT CONNECT / EVENT DISCONNECT
  EVENT CMD <verb> [<argument>] tls=<0|1>       every command the client sends
  EVENT AUTH <mechanism> <login> ok|fail        every login attempt
  MESSAGE key=hex ...                           every mail accepted, decoded by Python's email
Commands on standard input: SYNC (answered by SYNCED once every earlier event is printed),
DROP (closes every open connection, as a server does with an idle session).
"""
import argparse
import asyncio
import email
import email.policy
import email.utils
import logging
import os
import ssl
import sys
import threading
import warnings

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "platform", "net"))

from aiosmtpd.controller import Controller  # noqa: E402
from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword  # noqa: E402

from make_certificate import make_certificate  # noqa: E402
from serve_helper import announce, exit_when_parent_goes  # noqa: E402

USER = b"seller@example.com"
PASSWORD = b"pa55word"

output_lock = threading.Lock()


def emit(line):
    with output_lock:
        print(line, flush=True)


def hexed(text):
    if isinstance(text, str):
        text = text.encode("utf-8")
    return text.hex()


def describe(raw):
    """The fields a test checks, decoded the way a mail program would: by the charsets the
    mail names, each taken at its word (a text labelled gb2312 is read as GB2312)."""
    message = email.message_from_bytes(raw, policy=email.policy.default)
    header_block = raw.split(b"\r\n\r\n", 1)[0].decode("ascii", "replace")
    fields = {
        "header_block": header_block,
        "header_names": ",".join(message.keys()),
        "from": str(message["From"] or ""),
        "to": str(message["To"] or ""),
        "cc": str(message["Cc"] or ""),
        "subject": str(message["Subject"] or ""),
        "reply_to": str(message["Reply-To"] or ""),
        "date_parsed": "",
        "charset": message.get_content_charset() or "",
        "body_raw": raw.split(b"\r\n\r\n", 1)[1].decode("ascii", "replace"),
        "body": "",
        "html": "",
        "content_type": message.get_content_type(),
        "parts": ",".join(part.get_content_type() for part in message.iter_parts()),
    }
    if message.is_multipart():
        # As a mail program picks what it shows: the plain part, and the HTML one if any.
        plain = message.get_body(preferencelist=("plain",))
        html = message.get_body(preferencelist=("html",))
        fields["body"] = plain.get_content() if plain else ""
        fields["html"] = html.get_content() if html else ""
        fields["charset"] = plain.get_content_charset() if plain else ""
        fields["html_charset"] = html.get_content_charset() if html else ""
    else:
        fields["body"] = message.get_content()
    try:
        fields["date_parsed"] = email.utils.parsedate_to_datetime(message["Date"]).isoformat()
    except (TypeError, ValueError):
        pass
    return fields


class Recorder:
    def __init__(self, options):
        self.options = options

    async def handle_EHLO(self, server, session, envelope, hostname, responses):
        session.host_name = hostname
        if self.options.refuse_ehlo:
            return ["500 5.5.1 EHLO not accepted here"]
        if self.options.auth == "off":
            responses = [r for r in responses if not r.startswith("250-AUTH")]
        return responses

    async def handle_DATA(self, server, session, envelope):
        fields = describe(envelope.original_content)
        fields["mail_from"] = envelope.mail_from
        fields["rcpt_tos"] = ",".join(envelope.rcpt_tos)
        emit("MESSAGE " + " ".join(f"{k}={hexed(v)}" for k, v in fields.items()))
        return "250 OK message accepted"


def authenticator(server, session, envelope, mechanism, auth_data):
    ok = isinstance(auth_data, LoginPassword) and \
        auth_data.login == USER and auth_data.password == PASSWORD
    login = auth_data.login.decode("utf-8", "replace") if isinstance(auth_data, LoginPassword) \
        else "?"
    emit(f"EVENT AUTH {mechanism} {login} {'ok' if ok else 'fail'}")
    # handled=False: the server itself answers a failure with 535.
    return AuthResult(success=ok, handled=False)


live_servers = set()


class RecordingSMTP(SMTP):
    """Reports every command. A connection counts from its first command on, so the
    controller's readiness probe, which only reads the greeting, leaves no trace."""

    def __init__(self, *args, **kwargs):
        super().__init__(*args, **kwargs)
        self.reported = False
        for verb, method in list(self._smtp_methods.items()):
            self._smtp_methods[verb] = self._logged(verb, method)

    def _logged(self, verb, method):
        async def logged(arg):
            if not self.reported:
                self.reported = True
                emit("EVENT CONNECT")
            shown = f" {arg}" if verb in ("AUTH", "EHLO", "HELO", "MAIL", "RCPT") else ""
            encrypted = 1 if self.transport.get_extra_info("sslcontext") is not None else 0
            emit(f"EVENT CMD {verb}{shown} tls={encrypted}")
            return await method(arg)
        return logged

    def connection_made(self, transport):
        super().connection_made(transport)
        live_servers.add(self)

    def connection_lost(self, error):
        live_servers.discard(self)
        if self.reported:
            emit("EVENT DISCONNECT")
        super().connection_lost(error)


class LoopbackController(Controller):
    def factory(self):
        return RecordingSMTP(self.handler, **self.SMTP_kwargs)

    def _trigger_server(self):
        # Listening on port 0: learn the port before the readiness probe connects.
        self.port = self.server.sockets[0].getsockname()[1]
        super()._trigger_server()


def main():
    # aiosmtpd's deprecation notes would clutter the test output.
    warnings.simplefilter("ignore")
    logging.getLogger("mail.log").setLevel(logging.ERROR)
    parser = argparse.ArgumentParser()
    parser.add_argument("--security", choices=["none", "starttls", "tls"], default="none")
    parser.add_argument("--auth", choices=["login-plain", "plain", "off"], default="login-plain")
    parser.add_argument("--auth-in-clear", action="store_true",
                        help="offer AUTH without TLS (as a careless server does)")
    parser.add_argument("--refuse-ehlo", action="store_true")
    parser.add_argument("--cert-dir")
    parser.add_argument("--cert-names", default="DNS:localhost,IP:127.0.0.1")
    options = parser.parse_args()

    # aiosmtpd counts only STARTTLS as encryption; TLS from the first byte is encrypted too.
    in_clear = options.auth_in_clear or options.security == "tls"
    smtp_options = dict(authenticator=authenticator, auth_require_tls=not in_clear,
                        server_hostname="qelt.test")
    if options.auth == "plain":
        smtp_options["auth_exclude_mechanism"] = ["LOGIN"]
    tls_context = None
    if options.security != "none":
        cert, key = make_certificate(options.cert_dir, options.cert_names)
        tls_context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        tls_context.load_cert_chain(cert, key)
    controller_options = {}
    if options.security == "starttls":
        smtp_options["tls_context"] = tls_context
    elif options.security == "tls":
        controller_options["ssl_context"] = tls_context

    controller = LoopbackController(Recorder(options), hostname="127.0.0.1", port=0,
                                    **controller_options, **smtp_options)
    controller.start()

    def on_command(line):
        if line == "SYNC":
            # Runs through the server's loop, so every event it has produced is printed first.
            done = threading.Event()
            controller.loop.call_soon_threadsafe(done.set)
            done.wait(10)
            emit("SYNCED")
        elif line == "DROP":
            def drop():
                for server in list(live_servers):
                    # At once, as a server dropping an idle client does: no TLS goodbye.
                    server.transport.abort()
            controller.loop.call_soon_threadsafe(drop)

    with output_lock:
        announce(controller.port)
    exit_when_parent_goes(on_command)
    threading.Event().wait()


if __name__ == "__main__":
    main()
