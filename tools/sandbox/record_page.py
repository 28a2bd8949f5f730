#!/usr/bin/python3
"""The payment service's record page, as GBK bytes, built the way the program reads it.

The program finds a payment by the exact bytes around its cells: every run of line breaks,
tabs and spaces inside a record must be what the service sends, so each run below is named
and spelled out once. A record whose amount cell has the class "amount outlay" (money paid
out) has the same markup and must not be taken for a payment.

As a module: Record, record_cells(), record_markup(), record_page(), signin_page(),
sample_records().
As a program: writes a page of generated records, for benchmarks and by-hand tests:

    record_page.py --records 20 [--expenses N] [--total N] [--form today|changed|plain]
                   [--out page.html]
"""
import argparse
import datetime
import sys

CRLF = "\r\n"
TAB = "\t"


def _run(tabs, spaces=0):
    return CRLF + TAB * tabs + " " * spaces


# The whitespace runs of one record, in page order.
BEFORE_TRADE = _run(8, 3)
AFTER_TRADE = TAB * 8
BEFORE_TRADE_CELL_END = _run(7, 3)
BEFORE_TIME = _run(7, 3)
BEFORE_INFO = CRLF + TAB + " " * 27
BEFORE_LIST = _run(8)
BEFORE_NAME_ITEM = _run(17)
BEFORE_NAME = _run(40)
AFTER_NAME = _run(9)
BEFORE_LIST_END = _run(37, 32)
BEFORE_INFO_END = _run(9, 27)
BEFORE_AMOUNT = _run(7, 3) + TAB * 9

INCOME = "amount income"
OUTLAY = "amount outlay"


class Record:
    """One row of the record list. Texts are str (encoded to GBK on output) or GBK bytes."""

    def __init__(self, trade, time, name, amount, income=True):
        self.trade = trade
        self.time = time
        self.name = name
        self.amount = amount
        self.income = income

    def __repr__(self):
        kind = "pay" if self.income else "expense"
        return f"Record({kind} {self.trade} {self.time} {self.name!r} {self.amount})"


def _gbk(value):
    return value if isinstance(value, bytes) else value.encode("gbk")


def record_cells(record):
    """The GBK bytes the program reads of one row, from the trade number's div to the end of
    the amount cell, and nothing else; the amount cell's class tells income from outlay."""
    amount_class = INCOME if record.income else OUTLAY
    cells = (
        AFTER_TRADE + "</div>" + BEFORE_TRADE_CELL_END + "</td>"
        + BEFORE_TIME + "<td class=\"time\">"
    )
    info = (
        "</td>" + BEFORE_INFO + "<td class=\"info\">" + BEFORE_LIST + "<ul>"
        + BEFORE_NAME_ITEM + "<li class=\"name\">" + BEFORE_NAME
    )
    info_end = (
        AFTER_NAME + "</li>" + BEFORE_LIST_END + "</ul>" + BEFORE_INFO_END + "</td>"
        + BEFORE_AMOUNT + f"<td class=\"{amount_class}\">"
    )
    return b"".join([
        _gbk("<div class=\"consumeBizNo\">" + BEFORE_TRADE), _gbk(record.trade), _gbk(cells),
        _gbk(record.time), _gbk(info), _gbk(record.name), _gbk(info_end), _gbk(record.amount),
        b"</td>",
    ])


def record_markup(record):
    """The GBK bytes of one table row: record_cells() in this copy's row."""
    trade = _gbk(record.trade)
    return b"".join([
        _gbk("\t\t\t\t\t\t<tr class=\"J-item\">" + CRLF + "\t\t\t\t\t\t\t   <td class=\"tradeNo\">"
             + CRLF + "\t\t\t\t\t\t\t\t"),
        record_cells(record),
        _gbk(CRLF + "\t\t\t\t\t\t\t   <td class=\"status\">交易成功</td>" + CRLF
             + "\t\t\t\t\t\t\t   <td class=\"action\"><a href=\"/consume/record/detail.htm?tradeNo="),
        trade,
        _gbk("\" target=\"_blank\">详情</a></td>" + CRLF + "\t\t\t\t\t\t</tr>" + CRLF),
    ])


def _css():
    blocks = ["body{margin:0;font:12px/1.5 tahoma,arial,\"宋体\",sans-serif;color:#333}"]
    for selector, rules in [
        ("#header", "height:88px;background:#fff;border-bottom:2px solid #1e88d8"),
        ("#nav li", "float:left;padding:0 14px;line-height:36px"),
        ("#nav li a", "color:#fff;text-decoration:none"),
        ("#nav li.current a", "font-weight:bold;background:#0f6cb6"),
        (".record-table", "width:100%;border-collapse:collapse;table-layout:fixed"),
        (".record-table th", "background:#f4f8fb;border-bottom:1px solid #d6e2ec;height:32px"),
        (".record-table td", "border-bottom:1px dotted #d6e2ec;padding:8px 4px;vertical-align:top"),
        (".consumeBizNo", "font-family:\"Courier New\",monospace;word-break:break-all"),
        (".amount", "text-align:right;font-family:arial;font-weight:bold"),
        (".amount.income", "color:#390"), (".amount.outlay", "color:#c30"),
        (".info ul", "margin:0;padding:0;list-style:none"), (".info .name", "color:#06c"),
        (".status", "color:#666;text-align:center"), (".page", "margin:12px 0;text-align:right"),
        (".page a", "display:inline-block;padding:2px 7px;border:1px solid #ccc;margin-left:3px"),
        ("#footer", "clear:both;padding:18px 0;color:#999;text-align:center;border-top:1px solid #eee"),
    ]:
        blocks.append(selector + "{" + rules + "}")
    # The service's style sheet carries a rule per widget state; a page has hundreds of them.
    for widget in ["ui-button", "ui-tab", "ui-select", "ui-tip", "ui-dialog", "ui-calendar",
                   "ui-pager", "ui-form-item", "ui-list", "ui-menu", "ui-poptip", "ui-box"]:
        for state in ["", "-hover", "-active", "-disabled", "-focus", "-selected"]:
            blocks.append(f".{widget}{state}{{border:1px solid #c9dbe8;background:#f5f9fc;"
                          f"color:#1c5a8a;padding:3px 10px;border-radius:3px;zoom:1}}")
            blocks.append(f".{widget}{state} .{widget}-text{{display:inline-block;"
                          f"*display:inline;line-height:22px;overflow:hidden}}")
    return CRLF.join(blocks)


def _config_script():
    lines = ["var GLOBAL = GLOBAL || {};", "GLOBAL.system = {",
             "  server: \"https://lab.alipay.com\", assets: \"https://a.alipayobjects.com\",",
             "  personal: \"https://my.alipay.com\", auth: \"https://auth.alipay.com\",",
             "  record: \"/consume/record/items.htm\", pageSize: 20", "};",
             "seajs.config({", "  alias: {"]
    for name in ["base", "class", "events", "widget", "templatable", "overlay", "popup",
                 "dialog", "confirmbox", "calendar", "select", "tabs", "switchable", "tip",
                 "validator", "placeholder", "autocomplete", "sticky", "cookie", "json",
                 "jquery", "handlebars", "iframe-shim", "position", "easing", "detector",
                 "upload", "pager", "record-filter", "record-export", "record-detail",
                 "security-ctrl", "monitor", "tracker", "i18n", "date-format", "money-format"]:
        lines.append(f"    \"{name}\": \"alipay/{name}/1.2.3/{name}.js\",")
    lines += ["    \"placeholder-end\": \"\"", "  },", "  preload: [\"jquery\", \"base\"]", "});",
              "seajs.use([\"record-filter\", \"pager\"], function(Filter, Pager) {",
              "  var rows = document.querySelectorAll(\"div.consumeBizNo\");",
              "  new Filter({ element: \"#J-filter\", rows: rows });",
              "  new Pager({ element: \".page\", size: GLOBAL.system.pageSize });", "});"]
    return CRLF.join(lines)


def _navigation():
    items = ["首页", "我的支付宝", "交易记录", "账户资产", "充值", "提现", "转账",
             "信用卡还款", "水电煤缴费", "手机充值", "应用中心", "安全中心", "账户设置"]
    parts = ["<div id=\"header\">",
             "  <div class=\"topbar\">您好，沙箱卖家 <a href=\"/logout.htm\">退出</a> | "
             "<a href=\"/help/\">帮助中心</a> | <a href=\"/feedback.htm\">提建议</a></div>",
             "  <ul id=\"nav\">"]
    for i, item in enumerate(items):
        current = " class=\"current\"" if item == "交易记录" else ""
        parts.append(f"    <li{current}><a href=\"/nav/{i}.htm\" seed=\"nav-{i}\">{item}</a></li>")
    parts += ["  </ul>", "</div>", "<div id=\"J-filter\" class=\"filter\">",
              "  <form action=\"/consume/record/items.htm\" method=\"get\">",
              "  <label>交易时间</label> <select name=\"month\">"]
    for month in range(24):
        year, mon = 2025 + month // 12, month % 12 + 1
        parts.append(f"    <option value=\"{year}{mon:02d}\">{year}年{mon}月</option>")
    parts.append("  </select> <label>交易类型</label> <select name=\"type\">")
    for value, label in [("all", "全部"), ("income", "收入"), ("outlay", "支出"),
                         ("transfer", "转账"), ("refund", "退款"), ("recharge", "充值")]:
        parts.append(f"    <option value=\"{value}\">{label}</option>")
    parts += ["  </select> <input type=\"submit\" class=\"ui-button\" value=\"搜索\" />",
              "  </form>", "</div>"]
    return CRLF.join(parts)


def _footer():
    links = ["关于支付宝", "诚征英才", "联系我们", "International Business", "About Alipay",
             "开放平台", "商家服务", "客服中心", "安全中心", "隐私权政策", "服务协议"]
    parts = ["<div id=\"footer\">", "  <ul class=\"links\">"]
    parts += [f"    <li><a href=\"/about/{i}.htm\">{link}</a></li>" for i, link in enumerate(links)]
    parts += ["  </ul>",
              "  <p>支付宝版权所有 2004-2026 ALIPAY.COM 沙箱副本，仅供测试，与任何真实服务无关</p>",
              "</div>"]
    return CRLF.join(parts)


def _tracker_script():
    lines = ["(function(w, d) {", "  var queue = w.__tracker || (w.__tracker = []);"]
    # A page of the service ends with a long, generated tracking script.
    for i in range(210):
        lines.append(f"  queue.push([\"exposure\", \"record.list.{i:03d}\", "
                     f"{{spm: \"a{i * 37 % 1000}.b{i * 53 % 1000}.c{i % 17}\", ts: 0}}]);")
    lines += ["  var s = d.createElement(\"script\"); s.async = true;",
              "  s.src = \"https://a.alipayobjects.com/static/ar/tracker.min.js\";",
              "  d.getElementsByTagName(\"head\")[0].appendChild(s);", "})(window, document);"]
    return CRLF.join(lines)


# A redesign of the list as the service might ship one: the same rows and pager, other class
# names, so that no row is where the program's pattern looks.
CHANGED_MARKUP = [(b"consumeBizNo", b"trade-no-text"), (b"amount income", b"amount-in"),
                  (b"amount outlay", b"amount-out"), (b"class=\"name\"", b"class=\"memo\"")]


def changed_markup(row):
    for old, new in CHANGED_MARKUP:
        row = row.replace(old, new)
    return row


# The shapes of the record page: "today" the whole page as this copy lays it out, "changed"
# the same with the rows redesigned (CHANGED_MARKUP), "plain" the rows and the pager text and
# nothing else, all that is known of the service's page. The program must read every page
# in the plain shape: its tables, ids and classes around the rows are this copy's own.
FORMS = ("today", "changed", "plain")


def _pager(shown, total):
    return f"显示第 {1 if shown else 0}-{shown} 条，共 {total} 条"


def record_page(records, total=None, form="today"):
    """The record page, GBK bytes, with records in the order given (newest first), in one of
    FORMS; total: the total the pager states (default: the records given)."""
    if form not in FORMS:
        raise ValueError(f"no page form {form!r}")
    total = len(records) if total is None else total
    shown = len(records)
    if form == "plain":
        return b"".join(record_cells(r) + _gbk(CRLF) for r in records) + _gbk(
            _pager(shown, total) + CRLF)
    top = CRLF.join([
        "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
        "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">",
        "<html xmlns=\"http://www.w3.org/1999/xhtml\">", "<head>",
        "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=GBK\" />",
        "<title>交易记录 - 支付宝</title>",
        "<link rel=\"stylesheet\" href=\"https://a.alipayobjects.com/static/record.css\" />",
        "<style type=\"text/css\">", _css(), "</style>",
        "<script type=\"text/javascript\" src=\"https://a.alipayobjects.com/seajs/sea.js\"></script>",
        "<script type=\"text/javascript\">", _config_script(), "</script>", "</head>",
        "<body>", _navigation(), "<div id=\"main\">",
        "  <h2 class=\"title\">交易记录</h2>",
        "  <table class=\"record-table\" id=\"tradeRecordsIndex\">", "    <thead>", "      <tr>",
        "        <th class=\"tradeNo\">交易号</th><th class=\"time\">时间</th>"
        "<th class=\"info\">名称</th><th class=\"amount\">金额</th>"
        "<th class=\"status\">状态</th><th class=\"action\">操作</th>",
        "      </tr>", "    </thead>", "    <tbody>", "",
    ])
    bottom = CRLF.join([
        "    </tbody>", "  </table>",
        f"  <div class=\"page\">{_pager(shown, total)} "
        "<a href=\"#\" class=\"page-prev\">上一页</a> <a href=\"#\" class=\"page-next\">下一页</a></div>",
        "</div>", _footer(), "<script type=\"text/javascript\">", _tracker_script(), "</script>",
        "</body>", "</html>", "",
    ])
    rows = [record_markup(r) for r in records]
    if form == "changed":
        rows = [changed_markup(row) for row in rows]
    return _gbk(top) + b"".join(rows) + _gbk(bottom)


def signin_page(action="/login/homeB.htm?redirectType=parent", note=""):
    """The sign-in page, GBK bytes; its form posts back to the sign-in address."""
    return _gbk(CRLF.join([
        "<!DOCTYPE html>", "<html>", "<head>",
        "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=GBK\" />",
        "<title>登录 - 支付宝</title>", "</head>",
        "<body style=\"font:14px sans-serif;margin:40px\">",
        "<h2>支付宝登录（沙箱）</h2>",
        f"<p>{note}</p>" if note else "",
        f"<form method=\"post\" action=\"{action}\">",
        "  <p><label>账户名 <input name=\"logonId\" value=\"seller@sandbox.test\" /></label></p>",
        "  <p><label>登录密码 <input name=\"password\" type=\"password\" value=\"sandbox\" /></label></p>",
        "  <p><input id=\"J-login-btn\" type=\"submit\" value=\"登 录\" /></p>",
        "</form>", "<p>沙箱：任何账户名和密码都可以登录。</p>", "</body>", "</html>", "",
    ]))


def trade_number(day, serial, income=True):
    """A 28-digit trade number in the service's style: date, channel, serial."""
    return f"{day:%Y%m%d}{'11' if income else '21'}001004{serial:012d}"


def sample_records(payments, expenses=None, start=None):
    """Deterministic records, newest first: payments with expenses spread evenly among them."""
    expenses = payments // 4 if expenses is None else expenses
    start = start or datetime.datetime(2026, 12, 20, 18, 0)
    identifiers = ["1ycs", "2ycs", "1fcs", "vip30", "yk7"]
    amounts = ["1.00", "0.01", "30.00", "12.50", "7.00"]
    rows = payments + expenses
    records = []
    for i in range(rows):
        when = start - datetime.timedelta(minutes=3 * i)
        time = f"{when:%Y.%m.%d %H:%M}"
        spent = (i * expenses) // rows
        if ((i + 1) * expenses) // rows != spent:
            records.append(Record(trade_number(when, spent + 1, income=False), time,
                                  "淘宝购物-数据线 1米", amounts[spent % len(amounts)],
                                  income=False))
            continue
        paid = i - spent
        k = paid % len(identifiers)
        qq = 100000000 + (paid * 7919) % 899999999
        records.append(Record(trade_number(when, paid + 1), time,
                              f"转账-{identifiers[k]}|{qq}", amounts[k]))
    return records


def main():
    parser = argparse.ArgumentParser(description="Write a generated GBK record page.")
    parser.add_argument("--records", type=int, required=True, help="payments on the page")
    parser.add_argument("--expenses", type=int, help="expense rows (default: records / 4)")
    parser.add_argument("--total", type=int, help="the total the page states (default: rows)")
    parser.add_argument("--form", choices=FORMS, default="today",
                        help="the page's shape (default: today)")
    parser.add_argument("--out", help="output file (default: standard output)")
    args = parser.parse_args()
    page = record_page(sample_records(args.records, args.expenses), args.total, args.form)
    if args.out:
        with open(args.out, "wb") as f:
            f.write(page)
    else:
        sys.stdout.buffer.write(page)


if __name__ == "__main__":
    main()
