#!/usr/bin/python3
"""Checks the sandbox servers against what the program expects of the real peers.

    check_sandbox.py record   the record server: sign-in, cookies, the record page's bytes
    check_sandbox.py mail     the mail sink: STARTTLS before AUTH, both mechanisms, kept mail

The record pattern is built here from its table of pieces, independently of the page builder,
so a whitespace run that drifts on either side shows up as a missing record.
"""
import base64
import faulthandler
import http.client
import os
import re
import smtplib
import ssl
import subprocess
import sys
import tempfile
import urllib.parse

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SANDBOX = os.path.join(SOURCE, "tools", "sandbox")
sys.path.insert(0, SANDBOX)
import certs  # noqa: E402
import record_page  # noqa: E402

# The record pattern, piece by piece, with each piece's length in bytes.
PATTERN_TABLE = r'''
| 1 | "consumeBizNo\">" | 14 |
| 2 | CR LF, 8 tabs, 3 spaces | 13 |
| 3 | "(.*?)", group 1: trade number | 5 |
| 4 | 8 tabs | 8 |
| 5 | "</div>" | 6 |
| 6 | CR LF, 7 tabs, 3 spaces | 12 |
| 7 | "</td>" | 5 |
| 8 | CR LF, 7 tabs, 3 spaces | 12 |
| 9 | "<td class=\"time\">" | 17 |
| 10 | "(.*?)", group 2: time | 5 |
| 11 | "</td>" | 5 |
| 12 | CR LF, 1 tab, 27 spaces | 30 |
| 13 | "<td class=\"info\">" | 17 |
| 14 | CR LF, 8 tabs | 10 |
| 15 | "<ul>" | 4 |
| 16 | CR LF, 17 tabs | 19 |
| 17 | "<li class=\"name\">" | 17 |
| 18 | CR LF, 40 tabs | 42 |
| 19 | "(.*?)", group 3: name and memo | 5 |
| 20 | CR LF, 9 tabs | 11 |
| 21 | "</li>" | 5 |
| 22 | CR LF, 37 tabs, 32 spaces | 71 |
| 23 | "</ul>" | 5 |
| 24 | CR LF, 9 tabs, 27 spaces | 38 |
| 25 | "</td>" | 5 |
| 26 | CR LF, 7 tabs, 3 spaces, 9 tabs | 21 |
| 27 | "<td class=\"amount income\">" | 26 |
| 28 | "(.*?)", group 4: amount | 5 |
| 29 | "</td>" | 5 |
'''


def piece_bytes(text):
    """A quoted piece as its characters (\\" is one quote), a run as its bytes."""
    if text.startswith('"'):
        return text[1:-1].replace('\\"', '"').encode("ascii")
    out = b""
    for part in text.split(", "):
        if part == "CR LF":
            out += b"\r\n"
            continue
        count, kind = part.split(" ")
        out += {"tab": b"\t", "tabs": b"\t", "spaces": b" "}[kind] * int(count)
    return out


def record_pattern():
    pattern = b""
    for line in PATTERN_TABLE.strip().splitlines():
        _, number, piece, size, _ = [cell.strip() for cell in line.split("|")]
        if piece.startswith('"(.*?)"'):
            piece = '"(.*?)"'
        built = piece_bytes(piece)
        assert len(built) == int(size), f"piece {number}: {len(built)} bytes, table says {size}"
        pattern += built
    assert len(pattern) == 438, len(pattern)
    # The engine's "." stops at a line feed only, like Python's; no other syntax is used.
    return re.compile(pattern, re.MULTILINE)


PATTERN = record_pattern()


def stated_total(page):
    start = page.find("条，共".encode("gbk"))
    end = page.find(" 条".encode("gbk"), start + 1)
    assert start >= 0 and end > start, "no total on the page"
    return int(page[start + len("条，共".encode("gbk")):end])


class Peer:
    """A sandbox script as the C++ tests run it: READY on its output, commands on its input."""

    def __init__(self, script, *args):
        self.process = subprocess.Popen(
            ["/usr/bin/python3", "-u", os.path.join(SANDBOX, script), *args],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        ready = self.line()
        assert ready.startswith("READY "), ready
        self.port = int(ready.split()[1])

    def line(self):
        raw = self.process.stdout.readline()
        assert raw, "the server ended"
        return raw.decode("utf-8").rstrip("\n")

    def expect(self, prefix):
        """The next output line that starts with prefix; other events are passed over."""
        while True:
            line = self.line()
            if line.startswith(prefix):
                return line

    def send(self, command):
        self.process.stdin.write(command.encode("utf-8") + b"\n")
        self.process.stdin.flush()

    def command(self, command):
        self.send(command)
        while True:
            line = self.line()
            if line.startswith(("OK ", "ERROR ")):
                return line

    def stop(self):
        self.process.stdin.close()
        assert self.process.wait(10) == 0


class Web:
    def __init__(self, port, ca_file):
        self.port = port
        self.tls = ssl.create_default_context(cafile=ca_file)

    def request(self, method, path, cookie=None, form=None, host="127.0.0.1"):
        connection = http.client.HTTPSConnection(host, self.port, context=self.tls, timeout=10)
        headers = {"Cookie": cookie} if cookie else {}
        body = None
        if form is not None:
            body = urllib.parse.urlencode(form, encoding="utf-8")
            headers["Content-Type"] = "application/x-www-form-urlencoded"
        connection.request(method, path, body=body, headers=headers)
        response = connection.getresponse()
        data = response.read()
        connection.close()
        return response, data


def sign_in_cookies(response):
    """The name=value pieces of the response's Set-Cookie lines, checked for their flags."""
    assert response.status == 302
    assert response.getheader("Location").endswith("/consume/record/items.htm")
    cookies = {}
    for line in response.headers.get_all("Set-Cookie"):
        pair, *flags = [p.strip() for p in line.split(";")]
        assert {"Path=/", "HttpOnly", "Secure"} <= set(flags), line
        name, value = pair.split("=", 1)
        cookies[name] = (value, any(f.startswith("Expires=") for f in flags))
    assert cookies["ALIPAYJSESSIONID"][1] is False  # ends with the browser
    assert cookies["ALIPAYREMEMBER"][1] is True  # kept a week
    return {name: value for name, (value, _) in cookies.items()}


def check_record_server(folder):
    server = Peer("record_server.py", "--cert-dir", folder, "--session", "known-session")
    ca_file = server.line().split(" ", 1)[1]
    assert ca_file == os.path.join(folder, "ca.pem")
    web = Web(server.port, ca_file)
    items = "/consume/record/items.htm"

    def page(cookie, status=200):
        response, body = web.request("GET", items, cookie=cookie)
        assert response.status == status, response.status
        assert response.getheader("Content-Type") == "text/html; charset=GBK"
        return body

    # Without a sign-in the record page is the sign-in page: nothing to read.
    body = page(None)
    assert b"<form" in body and not PATTERN.search(body) and b"consumeBizNo" not in body
    assert server.expect("FETCH") == "FETCH 0 signin"
    web.request("GET", items, host="localhost")  # the certificate names localhost too
    assert server.expect("FETCH") == "FETCH 0 signin"

    # Records from standard input and from the control desk, payments and an expense.
    first = server.command("pay - 1.00 转账-1ycs|135792468").split()
    assert first[:2] == ["OK", "pay"] and re.fullmatch(r"20\d{6}11001004\d{12}", first[2])
    expense = server.command("expense - 1.00 淘宝购物-数据线").split()[2]
    response, answer = web.request("POST", "/sandbox/pay", form={
        "trade": "2026122011001004111122223333", "amount": "0.01",
        "memo": "某人-付款-1fcs|135792468 ", "time": "2026.12.20 14:03"})
    assert response.status == 200 and answer == b"OK pay 2026122011001004111122223333\n"
    assert server.expect("OK pay") == "OK pay 2026122011001004111122223333"
    assert server.command("pay 77 0.010 a  b|1") == "OK pay 77"
    response, answer = web.request("POST", "/sandbox/pay", form={"amount": "1", "memo": "😀"})
    assert response.status == 400 and answer.startswith(b"ERROR")
    assert server.command("pay 88").startswith("ERROR")

    # Both ways of signing in give cookies that open the record page.
    signin = record_page.signin_page()
    action = re.search(rb'action="([^"]+)"', signin).group(1).decode()
    for method, path in [("POST", action), ("GET", action + "&auto=1")]:
        response, _ = web.request(method, path, form={"logonId": "a", "password": "b"}
                                  if method == "POST" else None)
        cookies = sign_in_cookies(response)
        assert server.expect("SIGNIN") == "SIGNIN"
    session = f"ALIPAYJSESSIONID={cookies['ALIPAYJSESSIONID']}"

    body = page(session)
    assert server.expect("FETCH") == "FETCH 3 ok"
    now = rb"20\d\d\.\d\d\.\d\d \d\d:\d\d"
    found = PATTERN.findall(body)
    assert len(found) == 3, found
    assert found[0] == (b"77", found[0][1], b"a  b|1", b"0.010")
    assert found[1] == (b"2026122011001004111122223333", b"2026.12.20 14:03",
                        "某人-付款-1fcs|135792468 ".encode("gbk"), b"0.01")
    assert found[2] == (first[2].encode(), found[2][1], "转账-1ycs|135792468".encode("gbk"),
                        b"1.00")
    assert re.fullmatch(now, found[0][1]) and re.fullmatch(now, found[2][1])
    # The expense row is on the page, in the same markup, and is no record.
    assert b'consumeBizNo">\r\n\t\t\t\t\t\t\t\t   ' + expense.encode() in body
    assert body.count(b'consumeBizNo">') == 4 and b'"amount outlay">1.00<' in body
    assert stated_total(body) == 4

    # The persistent cookie alone, and a session given on the command line, also sign in.
    for cookie in [f"other=1; ALIPAYREMEMBER={cookies['ALIPAYREMEMBER']}",
                   "ALIPAYJSESSIONID=known-session", "ALIPAYJSESSIONID=guessed"]:
        found = PATTERN.findall(page(cookie))
        assert len(found) == (0 if "guessed" in cookie else 3), cookie

    # Control: failures, a short page, sign-out, clearing.
    assert server.command("fail-next 1") == "OK fail-next 1"
    page(session, status=500)
    assert server.expect("FETCH") == "FETCH 0 fail"
    assert len(PATTERN.findall(page(session))) == 3
    assert server.command("page-size 2") == "OK page-size 2"
    body = page(session)
    assert [f[0] for f in PATTERN.findall(body)] == [b"77", b"2026122011001004111122223333"]
    assert stated_total(body) == 4
    listed = server.command("list")
    assert listed == "OK list 4"
    # The health states' doings: a redesigned list keeps its table and total and shows no
    # record to the pattern; the record page stops, and comes back on the same port.
    assert server.command("markup changed") == "OK markup changed"
    body = page(session)
    assert b'id="tradeRecordsIndex"' in body and stated_total(body) == 4
    assert not PATTERN.search(body) and b"amount income" not in body
    assert server.expect("FETCH") == "FETCH 0 ok"
    # The plain page: the rows the pattern reads and the pager, nothing of this copy's own.
    assert server.command("markup plain") == "OK markup plain"
    body = page(session)
    assert len(PATTERN.findall(body)) == 2 and stated_total(body) == 4
    assert body.startswith(b'<div class="consumeBizNo">') and b"id=" not in body
    assert b"<table" not in body and b"<tr" not in body and b"<html" not in body
    assert server.expect("FETCH") == "FETCH 2 ok"
    server.command("markup today")
    assert len(PATTERN.findall(page(session))) == 2
    # The payments a readable page ever listed, in the order first shown: no expense.
    server.send("shown")
    shown = [server.expect(("SHOWN ", "OK shown")) for _ in range(4)]
    assert shown == ["SHOWN 77", "SHOWN 2026122011001004111122223333", f"SHOWN {first[2]}",
                     "OK shown 3"], shown
    assert server.command("stop") == "OK stop"
    try:
        web.request("GET", items, cookie=session)
        raise AssertionError("the stopped server answered")
    except ConnectionRefusedError:
        pass
    assert server.command("start") == "OK start"
    assert len(PATTERN.findall(page(session))) == 2
    response, _ = web.request("POST", "/sandbox/stop")
    assert response.status == 400 and server.expect("ERROR stop")

    server.command("signout")
    body = page(session)
    assert not PATTERN.search(body) and b'type="password"' in body
    # Signed out, the record page may send the browser to the sign-in page instead.
    assert server.command("signed-out redirect") == "OK signed-out redirect"
    response, _ = web.request("GET", items, cookie=session)
    assert response.status == 302 and "/login/homeB.htm?" in response.getheader("Location")
    assert server.expect("FETCH 0 r") == "FETCH 0 redirect"
    server.command("signed-out page")
    server.command("session again")
    server.command("clear")
    body = page("ALIPAYJSESSIONID=again")
    assert not PATTERN.search(body) and stated_total(body) == 0

    response, admin = web.request("GET", "/sandbox/")
    assert response.status == 200 and "添加付款".encode() in admin
    server.stop()


def check_record_pages(folder):
    """The generated pages that benchmarks read: every payment found, in order, no expense."""
    out = os.path.join(folder, "page.html")
    subprocess.run(["/usr/bin/python3", os.path.join(SANDBOX, "record_page.py"),
                    "--records", "20", "--out", out], check=True)
    with open(out, "rb") as f:
        body = f.read()
    records = record_page.sample_records(20)
    payments = [r for r in records if r.income]
    assert len(records) == 25 and len(payments) == 20
    expected = [(r.trade.encode(), r.time.encode(), r.name.encode("gbk"), r.amount.encode())
                for r in payments]
    assert PATTERN.findall(body) == expected
    assert stated_total(body) == 25
    big = record_page.record_page(record_page.sample_records(2000))
    assert len(PATTERN.findall(big)) == 2000


def gbk_mail(trade):
    body = ("您所购买的商品内容为\r\n\r\n【KEY-1】 您的支付宝交易号是【" + trade
            + "】\r\n\r\n感谢您的购买!").encode("gbk")
    return (b"From: seller@sandbox.test\r\nTo: 135792468@qq.sandbox.test\r\n"
            b"Subject: key\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=GBK\r\n"
            b"Content-Transfer-Encoding: base64\r\n\r\n" + base64.b64encode(body) + b"\r\n")


def assert_closed(smtp):
    """The server said 421 and hung up: the next command reads that or finds no connection."""
    try:
        assert smtp.noop()[0] == 421
    except smtplib.SMTPServerDisconnected:
        pass


def check_mail_sink(folder):
    ca_file, cert, key = certs.make_certificates(os.path.join(folder, "certs"))
    mails = os.path.join(folder, "mails")
    sink = Peer("mail_sink.py", "--password", "sandbox", "--tls-cert", cert, "--tls-key", key,
                "--mail-dir", mails)
    assert sink.line() == f"MAILDIR {mails}"
    tls = ssl.create_default_context(cafile=ca_file)

    def session(mechanism, password="sandbox"):
        smtp = smtplib.SMTP("127.0.0.1", sink.port, timeout=10)
        smtp.ehlo()
        assert not smtp.has_extn("auth")  # not offered before STARTTLS
        assert smtp.mail("seller@sandbox.test")[0] == 530
        smtp.rset()
        smtp.starttls(context=tls)
        smtp.ehlo()
        smtp.user, smtp.password = "seller", password
        smtp.auth(mechanism, getattr(smtp, "auth_" + mechanism.lower()),
                  initial_response_ok=False)
        return smtp

    for mechanism, trade in [("LOGIN", "2026122011001004000000000001"),
                             ("PLAIN", "2026122011001004000000000002")]:
        smtp = session(mechanism)
        assert sink.expect("AUTH") == "AUTH seller ok"
        smtp.sendmail("seller@sandbox.test", ["135792468@qq.sandbox.test"], gbk_mail(trade))
        event = sink.expect("MAIL").split()
        assert event[1:4] == ["seller@sandbox.test", "135792468@qq.sandbox.test", trade]
        assert event[5] == "KEY-1"
        with open(event[4], "rb") as f:
            assert f.read() == gbk_mail(trade)
        smtp.quit()

    try:
        session("PLAIN", password="wrong")
        raise AssertionError("a wrong password was taken")
    except smtplib.SMTPAuthenticationError as error:
        assert error.smtp_code == 535
    assert sink.expect("AUTH") == "AUTH seller fail"
    # A login refused whatever the password, in the sandbox's own words.
    assert sink.command("refuse-login on") == "OK refuse-login on"
    try:
        session("LOGIN")
        raise AssertionError("a refused login was taken")
    except smtplib.SMTPAuthenticationError as error:
        assert error.smtp_code == 535 and b"login refused" in error.smtp_error
    assert sink.expect("AUTH") == "AUTH seller refused"
    sink.command("refuse-login off")

    # A refused message is not kept; a dropped session hears 421 and is gone.
    smtp = session("PLAIN")
    assert sink.command("refuse-next 1") == "OK refuse-next 1"
    try:
        smtp.sendmail("seller@sandbox.test", ["1@qq.sandbox.test"], gbk_mail("3"))
        raise AssertionError("the refusal did not come")
    except smtplib.SMTPDataError as error:
        assert error.smtp_code == 554
    assert sink.expect("REFUSED") == "REFUSED seller@sandbox.test 1@qq.sandbox.test"
    assert sorted(os.listdir(mails)) == ["00001.eml", "00002.eml"]
    assert sink.command("drop") == "OK drop 1"
    assert_closed(smtp)

    # A held answer: the message is kept and announced, and no answer comes while the client
    # stays.
    smtp = session("PLAIN")
    assert sink.expect("AUTH") == "AUTH seller ok"
    assert sink.command("hold-next 1") == "OK hold-next 1"
    smtp.sock.settimeout(1)
    try:
        smtp.sendmail("seller@sandbox.test", ["1@qq.sandbox.test"], gbk_mail("4"))
        raise AssertionError("the held answer came")
    except (TimeoutError, smtplib.SMTPServerDisconnected):
        pass
    event = sink.expect("MAIL").split()
    assert event[3] == "4"
    assert sink.expect("HELD") == f"HELD {event[4]}"
    smtp.close()
    # A slow answer cut short by a drop: the client hears 421, and the message is not kept.
    smtp = session("PLAIN")
    assert sink.expect("AUTH") == "AUTH seller ok"
    assert sink.command("slow-next 60000") == "OK slow-next 60000"
    smtp.sock.settimeout(10)
    smtp.putcmd("mail", "FROM:<seller@sandbox.test>")
    assert smtp.getreply()[0] == 250
    smtp.putcmd("rcpt", "TO:<1@qq.sandbox.test>")
    assert smtp.getreply()[0] == 250
    smtp.putcmd("data")
    assert smtp.getreply()[0] == 354
    smtp.send(gbk_mail("5").replace(b"\r\n.", b"\r\n..") + b"\r\n.\r\n")
    event = sink.expect("MAIL").split()
    assert sink.expect("SLOW") == f"SLOW {event[4]}"
    sink.send("drop")
    assert sink.expect("UNTAKEN") == f"UNTAKEN {event[4]}"
    assert sink.expect("OK drop") == "OK drop 1"
    assert smtp.getreply()[0] == 421
    assert not os.path.exists(event[4])
    smtp.close()
    sink.stop()

    # TLS from the first byte, and a session closed after its idle time.
    sink = Peer("mail_sink.py", "--password", "p", "--cert-dir", os.path.dirname(ca_file),
                "--implicit-tls", "--drop-idle", "0.5")
    smtp = smtplib.SMTP_SSL("127.0.0.1", sink.port, context=tls, timeout=10)
    smtp.login("anyone", "p")
    assert sink.expect("DROP").startswith("DROP idle 127.0.0.1:")
    assert_closed(smtp)
    sink.stop()


def main():
    faulthandler.dump_traceback_later(60, exit=True)  # a hang shows where it stands
    part = sys.argv[1]
    with tempfile.TemporaryDirectory() as folder:
        if part == "record":
            check_record_server(folder)
            check_record_pages(folder)
        elif part == "mail":
            check_mail_sink(folder)
        else:
            sys.exit(f"unknown part {part}")
    print(f"sandbox {part}: all checks passed")


if __name__ == "__main__":
    main()
