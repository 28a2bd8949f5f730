#!/usr/bin/python3
"""A stand-in for the payment service: sign-in page, record page and a control desk, on HTTPS.

    record_server.py [--port 0] [--cert-dir DIR] [--page-size 20] [--session VALUE]
                     [--forever] [--limit SECONDS]

Pages (127.0.0.1 only):
  /login/homeB.htm           sign-in; a POST, or a GET with auto=1, sets the sign-in cookies
                             and redirects to the record page
  /consume/record/items.htm  the record page (GBK), newest record first; without a sign-in
                             cookie it answers with the sign-in page
  /logout.htm                forgets the sign-in of the cookies presented
  /sandbox/                  a form (UTF-8) to add payments by hand
  /sandbox/<command>         POST, form fields as below; answers "OK ..." or "ERROR ..."

Commands, one per line on standard input or as POST /sandbox/<command>:
  pay <trade|-> <amount> [name line...]      fields trade, amount, memo, time
  expense <trade|-> <amount> [name line...]  the same, as money paid out
  clear                  every record goes
  fail-next <n>          the next n record-page requests answer 500      field n
  slow <ms>              every record-page answer waits ms first (0: off) field ms
  page-size <n>          rows shown on the record page (0: all)          field n
  session <value>        value is taken as a signed-in ALIPAYJSESSIONID  field value
  signout                every sign-in is forgotten
  signed-out page|redirect  how the record page answers a request without a sign-in: the
                         sign-in page itself (200, the default) or a redirect to it (302)
  markup changed|today|plain  the record page's rows in a redesigned markup the program's
                         pattern does not read ("共 N 条" stays), as the service writes them
                         today, or the rows and the pager text alone with nothing around them
                         (no table, no id, no class of this copy's own)
  stop                   stops listening: every connection is refused (standard input only)
  start                  listens again, on the same port
  list                   one RECORD line per record, newest first
  shown                  one SHOWN line per payment a signed-in record page ever listed in the
                         markup the program reads, in the order first shown (a judge's view of
                         what the program could have read)

A trade of "-" or empty gets a generated one. The name line is what the page lists in the
record's name cell, the buyer's memo included, e.g. "转账-1ycs|135792468"; it is written as
given (GBK), without HTML escaping.

Output lines: "READY <port>", "CA <file>", "ADMIN <address>", the answers to commands, and
the events: per record-page request "FETCH <payments shown> ok|signin|redirect|fail"; "PAGE signin"
when the sign-in page is shown; "SIGNIN" when sign-in cookies are handed out.
"""
import argparse
import datetime
import email.utils
import html
import http.server
import os
import re
import secrets
import shutil
import socket
import ssl
import sys
import tempfile
import threading
import time
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import certs  # noqa: E402
import lifetime  # noqa: E402
import record_page  # noqa: E402

SIGNIN_PATH = "/login/homeB.htm"
RECORD_PATH = "/consume/record/items.htm"
SESSION_COOKIE = "ALIPAYJSESSIONID"
REMEMBER_COOKIE = "ALIPAYREMEMBER"
MAX_BODY = 1 << 20


class Ledger:
    """Everything the service knows, shared by the request threads and the command reader."""

    def __init__(self, page_size, sessions):
        self.lock = threading.Lock()
        self.records = []
        self.sessions = set(sessions)
        self.fail_next = 0
        self.slow_ms = 0
        self.page_size = page_size
        self.signed_out_answer = "page"
        self.markup = "today"  # one of record_page.FORMS
        self.listener = None  # stops and starts the listening socket
        self.shown = {}  # trade number (bytes) -> None, in the order first shown
        self.serial = secrets.randbelow(8 * 10**11) + 10**11

    def new_trade(self, income):
        with self.lock:
            self.serial += 1
            return record_page.trade_number(datetime.datetime.now(), self.serial, income)

    def add(self, income, trade, amount, name, when=""):
        for label, value in (("trade", trade), ("amount", amount), ("name", name),
                             ("time", when)):
            if "\r" in value or "\n" in value:
                raise ValueError(f"the {label} must be one line")
        if not amount:
            raise ValueError("an amount is needed")
        try:
            trade, amount, name, when = (v.encode("gbk") for v in (trade, amount, name, when))
        except UnicodeEncodeError:
            raise ValueError("the texts must be writable in GBK")
        if trade in (b"", b"-"):
            trade = self.new_trade(income).encode("ascii")
        if not when:
            when = f"{datetime.datetime.now():%Y.%m.%d %H:%M}".encode("ascii")
        with self.lock:
            self.records.insert(0, record_page.Record(trade, when, name, amount, income))
        return trade.decode("gbk")

    def signed_in(self, cookies):
        with self.lock:
            return any(cookies.get(name) in self.sessions
                       for name in (SESSION_COOKIE, REMEMBER_COOKIE))

    def run(self, words):
        """One command as a list of words (the name line may hold spaces: it is the rest)."""
        name, args = words[0], words[1:]
        if name in ("pay", "expense"):
            if len(args) < 2:
                raise ValueError(f"usage: {name} <trade|-> <amount> [name line]")
            trade = self.add(name == "pay", args[0], args[1], args[2] if len(args) > 2 else "",
                             args[3] if len(args) > 3 else "")
            return f"OK {name} {trade}"
        if name == "clear":
            with self.lock:
                self.records.clear()
            return "OK clear"
        if name in ("fail-next", "slow", "page-size"):
            if len(args) != 1 or not args[0].isdigit():
                raise ValueError(f"usage: {name} <number>")
            attribute = {"fail-next": "fail_next", "slow": "slow_ms", "page-size": "page_size"}
            with self.lock:
                setattr(self, attribute[name], int(args[0]))
            return f"OK {name} {args[0]}"
        if name == "session":
            if len(args) != 1 or not args[0]:
                raise ValueError("usage: session <value>")
            with self.lock:
                self.sessions.add(args[0])
            return "OK session"
        if name == "signout":
            with self.lock:
                self.sessions.clear()
            return "OK signout"
        if name in ("signed-out", "markup"):
            choices = (("page", "redirect", "401") if name == "signed-out"
                       else record_page.FORMS)
            if len(args) != 1 or args[0] not in choices:
                raise ValueError(f"usage: {name} {'|'.join(choices)}")
            with self.lock:
                if name == "signed-out":
                    self.signed_out_answer = args[0]
                else:
                    self.markup = args[0]
            return f"OK {name} {args[0]}"
        if name in ("stop", "start") and not args and self.listener:
            getattr(self.listener, name)()
            return f"OK {name}"
        if name == "list":
            with self.lock:
                lines = [f"RECORD {'pay' if r.income else 'expense'} {r.trade.decode('gbk')} "
                         f"{r.amount.decode('gbk')} {r.time.decode('gbk')} "
                         f"{r.name.decode('gbk')}" for r in self.records]
            return "\n".join(lines + [f"OK list {len(lines)}"])
        if name == "shown" and not args:
            with self.lock:
                lines = [f"SHOWN {trade.decode('gbk')}" for trade in self.shown]
            return "\n".join(lines + [f"OK shown {len(lines)}"])
        raise ValueError(f"unknown command {name!r}")

    def run_line(self, line):
        head = line.split(None, 3)
        if head and head[0] in ("pay", "expense"):
            return self.run(head)
        return self.run(line.split())

    def page(self):
        with self.lock:
            shown = self.records[:self.page_size] if self.page_size else list(self.records)
            total = len(self.records)
            form = self.markup
            if form != "changed":
                for r in shown:
                    if r.income:
                        self.shown.setdefault(r.trade)
        return (record_page.record_page(shown, total, form),
                0 if form == "changed" else sum(r.income for r in shown))


def parse_cookies(headers):
    cookies = {}
    for line in headers.get_all("Cookie") or []:
        for piece in line.split(";"):
            name, _, value = piece.strip().partition("=")
            cookies.setdefault(name.strip(), value.strip())
    return cookies


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "Tengine"
    timeout = 30  # an idle kept-alive connection is closed after this

    def log_message(self, format, *args):
        pass

    def version_string(self):
        return self.server_version

    @property
    def ledger(self):
        return self.server.ledger

    def send(self, status, body, content_type, extra=()):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-cache, no-store")
        for name, value in extra:
            self.send_header(name, value)
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def address(self, path):
        host = self.headers.get("Host", "")
        if not re.fullmatch(r"(127\.0\.0\.1|localhost):\d+", host):
            host = f"127.0.0.1:{self.server.server_address[1]}"
        return f"https://{host}{path}"

    def redirect(self, path, cookies=()):
        extra = [("Location", self.address(path))] + [("Set-Cookie", c) for c in cookies]
        self.send(302, b"", "text/html; charset=GBK", extra)

    def read_form(self):
        length = int(self.headers.get("Content-Length") or 0)
        if length > MAX_BODY:
            raise ValueError("form too large")
        body = self.rfile.read(length).decode("ascii", "replace")
        return {k: v[0] for k, v in
                urllib.parse.parse_qs(body, keep_blank_values=True, errors="strict").items()}

    def do_HEAD(self):
        self.do_GET()

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        query = urllib.parse.parse_qs(url.query)
        if url.path == SIGNIN_PATH:
            if query.get("auto") == ["1"]:
                return self.sign_in()
            lifetime.emit("PAGE signin")
            return self.send(200, record_page.signin_page(), "text/html; charset=GBK")
        if url.path == RECORD_PATH:
            return self.records_page()
        if url.path == "/logout.htm":
            return self.sign_out()
        if url.path in ("/sandbox", "/sandbox/"):
            return self.send(200, admin_page(self.server), "text/html; charset=utf-8")
        self.send(404, "<html><body>页面不存在</body></html>".encode("gbk"),
                  "text/html; charset=GBK")

    def do_POST(self):
        url = urllib.parse.urlsplit(self.path)
        if url.path == SIGNIN_PATH:
            self.rfile.read(min(int(self.headers.get("Content-Length") or 0), MAX_BODY))
            return self.sign_in()
        if url.path.startswith("/sandbox/"):
            return self.run_command(url.path[len("/sandbox/"):])
        self.do_GET()

    def sign_in(self):
        session, remember = secrets.token_hex(16), secrets.token_hex(16)
        with self.ledger.lock:
            self.ledger.sessions.update((session, remember))
        week = email.utils.formatdate(time.time() + 7 * 86400, usegmt=True)
        lifetime.emit("SIGNIN")
        self.redirect(RECORD_PATH, [
            f"{SESSION_COOKIE}={session}; Path=/; HttpOnly; Secure",
            f"{REMEMBER_COOKIE}={remember}; Expires={week}; Path=/; HttpOnly; Secure",
        ])

    def sign_out(self):
        cookies = parse_cookies(self.headers)
        with self.ledger.lock:
            for name in (SESSION_COOKIE, REMEMBER_COOKIE):
                self.ledger.sessions.discard(cookies.get(name))
        gone = "Thu, 01 Jan 1970 00:00:00 GMT"
        self.redirect(SIGNIN_PATH + "?redirectType=parent", [
            f"{name}=deleted; Expires={gone}; Path=/; HttpOnly; Secure"
            for name in (SESSION_COOKIE, REMEMBER_COOKIE)])

    def records_page(self):
        ledger = self.ledger
        with ledger.lock:
            fail = ledger.fail_next > 0
            ledger.fail_next -= fail
            slow = ledger.slow_ms
        if slow:
            time.sleep(slow / 1000)
        if fail:
            # Each event is told before its answer goes out, so that a client holding the
            # answer knows the event is on the output already.
            lifetime.emit("FETCH 0 fail")
            return self.send(500, "<html><body>系统繁忙，请稍后再试</body></html>".encode("gbk"),
                             "text/html; charset=GBK")
        if not ledger.signed_in(parse_cookies(self.headers)):
            with ledger.lock:
                answer = ledger.signed_out_answer
            if answer == "redirect":
                lifetime.emit("FETCH 0 redirect")
                return self.redirect(SIGNIN_PATH + "?redirectType=parent&goto=" +
                                     urllib.parse.quote(self.address(RECORD_PATH), safe=""))
            if answer == "401":
                lifetime.emit("FETCH 0 unauthorized")
                return self.send(401, record_page.signin_page(note="请先登录。"),
                                 "text/html; charset=GBK")
            lifetime.emit("FETCH 0 signin")
            return self.send(200, record_page.signin_page(note="请先登录。"),
                             "text/html; charset=GBK")
        body, payments = ledger.page()
        lifetime.emit(f"FETCH {payments} ok")
        self.send(200, body, "text/html; charset=GBK")

    def run_command(self, name):
        fields = {"pay": ["trade", "amount", "memo", "time"],
                  "expense": ["trade", "amount", "memo", "time"],
                  "fail-next": ["n"], "slow": ["ms"], "page-size": ["n"], "session": ["value"],
                  "signed-out": ["answer"], "markup": ["form"]}
        form = {}
        try:
            form = self.read_form()
            if name in ("stop", "start"):
                # Once stopped, nothing could come here to start it again.
                raise ValueError(f"{name} is taken on standard input only")
            # The memo is taken as typed, spaces included; the other fields are trimmed.
            values = [form.get(f, "") if f == "memo" else form.get(f, "").strip()
                      for f in fields.get(name, [])]
            answer, status = self.ledger.run([name] + values), 200
        except ValueError as error:
            answer, status = f"ERROR {error}", 400
        lifetime.emit(answer)
        if "back" in form and status == 200:
            return self.send(303, b"", "text/plain", [("Location", self.address("/sandbox/"))])
        self.send(status, (answer + "\n").encode("utf-8"), "text/plain; charset=utf-8")


def admin_page(server):
    ledger = server.ledger
    with ledger.lock:
        records = list(ledger.records)
        state = (f"已登录会话 sessions: {len(ledger.sessions)} · fail-next: {ledger.fail_next}"
                 f" · slow: {ledger.slow_ms} ms · page-size: {ledger.page_size}"
                 f" · signed-out: {ledger.signed_out_answer}"
                 f" · markup: {ledger.markup}")
    rows = "".join(
        f"<tr><td>{'付款 pay' if r.income else '支出 expense'}</td><td>{html.escape(r.trade.decode('gbk'))}"
        f"</td><td>{html.escape(r.time.decode('gbk'))}</td><td>{html.escape(r.name.decode('gbk'))}"
        f"</td><td>{html.escape(r.amount.decode('gbk'))}</td></tr>" for r in records)
    base = f"https://127.0.0.1:{server.server_address[1]}"

    def form(command, label, inputs):
        return (f"<form method='post' action='/sandbox/{command}' accept-charset='utf-8'>"
                f"<input type='hidden' name='back' value='1'>{inputs}"
                f"<button>{label}</button></form>")

    record_inputs = ("<label>交易号 trade <input name='trade' placeholder='留空自动生成 / empty: generated' "
                     "size='32'></label> <label>金额 amount <input name='amount' value='1.00' "
                     "size='8'></label> <label>名称备注 memo <input name='memo' size='32' "
                     "value='{memo}'></label> <label>时间 time <input name='time' "
                     "placeholder='2026.12.20 14:03' size='16'></label> ")
    return f"""<!DOCTYPE html><html><head><meta charset="utf-8"><title>QELT 沙箱 sandbox</title>
<style>body{{font:14px sans-serif;margin:24px}} form{{margin:8px 0}} td,th{{border-bottom:1px solid #ddd;
padding:3px 8px;text-align:left}}</style></head><body>
<h2>QELT 沙箱：支付宝记录页 / sandbox record page</h2>
<p>登录页 sign-in: <a href="{SIGNIN_PATH}?redirectType=parent">{base}{SIGNIN_PATH}?redirectType=parent</a><br>
记录页 record page: <a href="{RECORD_PATH}">{base}{RECORD_PATH}</a><br>CA: {html.escape(server.ca_file)}</p>
<h3>添加付款 add a payment</h3>
<p>备注格式 memo: <code>转账-识别符|QQ号</code>, e.g. <code>转账-1ycs|135792468</code></p>
{form("pay", "添加付款 add payment", record_inputs.format(memo="转账-1ycs|135792468"))}
<h3>添加支出 add an expense (the program must ignore it)</h3>
{form("expense", "添加支出 add expense", record_inputs.format(memo="淘宝购物-数据线"))}
<h3>控制 control</h3>
{form("clear", "清空记录 clear records", "")}
{form("signout", "注销所有登录 sign everyone out", "")}
{form("fail-next", "下次请求失败 fail next fetches", "<input name='n' value='1' size='3'> ")}
{form("signed-out", "未登录时的答复 answer without sign-in", "<select name='answer'><option>page</option><option>redirect</option></select> ")}
{form("markup", "记录页面格式 record markup", "<select name='form'><option>changed</option><option>today</option><option>plain</option></select> ")}
<p>{state}</p>
<h3>记录 records (newest first)</h3>
<table><tr><th>类型 kind</th><th>交易号 trade</th><th>时间 time</th><th>名称备注 memo</th><th>金额 amount</th></tr>
{rows}</table></body></html>""".encode("utf-8")


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def finish_request(self, request, client_address):
        # The handshake runs in the request's own thread, so a stalled client holds up no one.
        request.settimeout(10)
        try:
            tls = self.tls.wrap_socket(request, server_side=True)
        except (ssl.SSLError, OSError):
            return
        try:
            self.RequestHandlerClass(tls, client_address, self)
        finally:
            tls.close()

    def handle_error(self, request, client_address):
        # Clients that go away mid-answer are part of the tests; anything else is a fault here.
        if not isinstance(sys.exc_info()[1], (ConnectionError, TimeoutError, ssl.SSLError)):
            super().handle_error(request, client_address)


class Listener:
    """The server's listening socket, closed by "stop" (connections are refused) and opened
    again by "start" on the same port; requests under way finish either way."""

    def __init__(self, server):
        self.server = server
        self.lock = threading.Lock()
        self.thread = None

    def start(self):
        with self.lock:
            if self.thread:
                return
            if self.server.socket.fileno() < 0:
                self.server.socket = socket.socket(self.server.address_family,
                                                   self.server.socket_type)
                self.server.server_bind()
                self.server.server_activate()
            self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
            self.thread.start()

    def stop(self):
        with self.lock:
            if not self.thread:
                return
            self.server.shutdown()
            self.server.socket.close()
            self.thread = None


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--port", type=int, default=0, help="0: any free port")
    parser.add_argument("--cert-dir", help="where the CA and server certificate are kept "
                                           "(default: a temporary folder, removed at the end)")
    parser.add_argument("--page-size", type=int, default=20, help="rows shown (0: all)")
    parser.add_argument("--session", action="append", default=[],
                        help="an ALIPAYJSESSIONID value taken as signed in")
    lifetime.add_arguments(parser)
    args = parser.parse_args()

    folder = args.cert_dir
    if not folder:
        folder = tempfile.mkdtemp(prefix="qelt-sandbox-")
        lifetime.at_exit(lambda: shutil.rmtree(folder, ignore_errors=True))
    ca_file, cert_file, key_file = certs.make_certificates(folder)
    server = Server(("127.0.0.1", args.port), Handler)
    server.tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    server.tls.load_cert_chain(cert_file, key_file)
    server.ledger = Ledger(args.page_size, args.session)
    server.ledger.listener = Listener(server)
    server.ca_file = os.path.abspath(ca_file)
    port = server.server_address[1]
    lifetime.announce(port)
    lifetime.emit(f"CA {server.ca_file}")
    lifetime.emit(f"ADMIN https://127.0.0.1:{port}/sandbox/")
    server.ledger.listener.start()
    lifetime.serve_commands(server.ledger.run_line, args)
    try:
        while True:
            time.sleep(3600)
    except KeyboardInterrupt:
        lifetime.end(0)


if __name__ == "__main__":
    main()
