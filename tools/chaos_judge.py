"""The accounting of tools/chaos-run: what became of every payment, judged from outside.

Only what the outside world saw is looked at: the payments the run made on the record page
(and which of them a signed-in page ever listed readably), the mails the sink received (trade
number and card key each), what `qelt pending --all` printed, and the count of payments the
service's log says it could not read. Never the program's own files.

Each payment ends as one of:
  mailed       one mail to its buyer, with a key the run added for its product
  pending      no mail, a 待处理 row whose reason fits how the payment was made
  unread       no mail, no row, and counted among the payments the log says were not read
  lost         none of these: the payment vanished without a word
and the faults besides: a trade mailed twice, a key mailed for two trades, a mail for a
payment that must not be mailed, a row whose reason does not fit.

As a program: `chaos_judge.py` checks the judge itself on a table of made-up runs.
"""
import collections
import dataclasses
import re

# The 待处理 reasons, as the program words them.
NO_PRODUCT = "无此商品"
NO_STOCK = "库存不足"
WRONG_AMOUNT = "金额不符"
UNREADABLE_MEMO = "备注无法识别"
MARKUP_MEMO = "备注含有无法识别的字符"
MAIL_FAILED = "发送失败"
MAY_HAVE_GONE_OUT = "待确认"
PAID_WHILE_DOWN = "监控停止期间的付款"

BUYER_SUFFIX = "@qq.sandbox.test"

# How a payment was made -> (may it be mailed, the reasons a 待处理 row of it may give).
# Where two reasons can both be right, both are taken:
# - a payment that should be mailed may wait for stock (the run lets stock run dry now and
#   then), for a mail that failed (outages, refusals), or for the seller's check after a kill
#   in the middle of its mail (待确认);
# - 3ycs is stocked only now and then: before its first key it is no product at all;
# - markup in the memo: the lead's own reason for it, or the plain "cannot read the memo", or,
#   with the markup inside the identifier, no such product;
# - a wrong amount for a product sold out, or not stocked yet, may be told as that first;
# - a memo without separator has no identifier either: unreadable, or (read as an
#   identifier that does not exist) no such product.
KINDS = {
    "good": (True, {NO_STOCK, MAIL_FAILED, MAY_HAVE_GONE_OUT}),
    "rare": (True, {NO_STOCK, NO_PRODUCT, MAIL_FAILED, MAY_HAVE_GONE_OUT}),
    "wrong-amount": (False, {WRONG_AMOUNT, NO_STOCK, NO_PRODUCT}),
    "unknown-product": (False, {NO_PRODUCT}),
    "no-separator": (False, {UNREADABLE_MEMO, NO_PRODUCT}),
    "markup": (False, {MARKUP_MEMO, UNREADABLE_MEMO, NO_PRODUCT}),
    "expense": (False, set()),
}

TOLD_UNREAD = re.compile(r"(\d+)\s*笔付款未能读取")


@dataclasses.dataclass
class Payment:
    trade: str
    kind: str
    amount: str
    memo: str
    product: str = ""  # the identifier the memo names, for the kinds that may be mailed
    qq: str = ""
    paid_at: float = 0.0
    while_down: bool = False  # paid while the service was not running (or just restarting)


@dataclasses.dataclass
class Mail:
    trade: str
    to: str
    key: str


@dataclasses.dataclass
class Row:
    """One line of `qelt pending --all`."""
    trade: str
    reason: str
    settled: str
    fields: list


def parse_pending(text):
    rows = []
    for line in text.splitlines():
        fields = line.split("\t")
        if len(fields) < 11:
            continue
        rows.append(Row(fields[0], fields[6], fields[10], fields))
    return rows


def told_unread(log_text):
    """The payments the service's log says it could not read, summed over its lines (a line
    with no count counts one)."""
    total = 0
    for line in log_text.splitlines():
        if "笔付款未能读取" not in line:
            continue
        found = TOLD_UNREAD.search(line)
        total += int(found.group(1)) if found else 1
    return total


def key_product(key):
    """The run's keys are CK-<product>-<n>."""
    parts = key.split("-")
    return parts[1] if len(parts) >= 3 and parts[0] == "CK" else None


@dataclasses.dataclass
class Verdict:
    made: int = 0
    mailed_once: int = 0
    pending: collections.Counter = dataclasses.field(default_factory=collections.Counter)
    told_unread: int = 0  # payments taken as told unread (at most the log's count)
    log_unread: int = 0  # the log's own count
    never_shown: int = 0  # payments no readable page ever listed
    lost: list = dataclasses.field(default_factory=list)
    mailed_twice: list = dataclasses.field(default_factory=list)
    key_two_trades: list = dataclasses.field(default_factory=list)
    wrongly_mailed: list = dataclasses.field(default_factory=list)
    wrong_reason: list = dataclasses.field(default_factory=list)
    wrong_key: list = dataclasses.field(default_factory=list)
    unknown_mails: list = dataclasses.field(default_factory=list)
    expenses_taken: list = dataclasses.field(default_factory=list)

    def doubles(self):
        return len(self.mailed_twice) + len(self.key_two_trades)

    def ok(self):
        return not (self.lost or self.doubles() or self.wrongly_mailed or self.wrong_reason
                    or self.wrong_key or self.unknown_mails or self.expenses_taken)


def judge(payments, shown, mails, rows, log_unread, keys_added):
    """payments: [Payment]; shown: set of trade numbers a readable page listed; mails: [Mail]
    to buyers; rows: [Row]; log_unread: the log's count; keys_added: every key the run gave
    the program (added or offered)."""
    v = Verdict(made=sum(p.kind != "expense" for p in payments), log_unread=log_unread)
    by_trade = collections.defaultdict(list)
    trades_of_key = collections.defaultdict(set)
    known = {p.trade for p in payments}
    for mail in mails:
        by_trade[mail.trade].append(mail)
        trades_of_key[mail.key].add(mail.trade)
        if mail.trade not in known:
            v.unknown_mails.append(mail.trade)
    v.key_two_trades = sorted(k for k, t in trades_of_key.items() if len(t) > 1)
    rows_of = collections.defaultdict(list)
    for row in rows:
        rows_of[row.trade].append(row)

    unaccounted = []
    for p in payments:
        got = by_trade.get(p.trade, [])
        its_rows = rows_of.get(p.trade, [])
        if p.kind == "expense":
            if got or its_rows:
                v.expenses_taken.append(p.trade)
            continue
        may_mail, reasons = KINDS[p.kind]
        if p.while_down:
            # The service gives these the window's reason when its rule keeps them from
            # being mailed; by default it mails them.
            reasons = reasons | {PAID_WHILE_DOWN}
        if len(got) > 1:
            v.mailed_twice.append(p.trade)
        if got:
            v.mailed_once += len(got) == 1
            if not may_mail:
                v.wrongly_mailed.append(f"{p.trade} ({p.kind})")
            for mail in got:
                if (mail.key not in keys_added or key_product(mail.key) != p.product
                        or mail.to != p.qq + BUYER_SUFFIX):
                    v.wrong_key.append(f"{p.trade}: {mail.key} to {mail.to}")
            continue
        open_rows = [r for r in its_rows if not r.settled]
        if open_rows:
            reason = open_rows[-1].reason
            v.pending[reason] += 1
            if reason not in reasons:
                v.wrong_reason.append(f"{p.trade} ({p.kind}): {reason}")
            continue
        if its_rows:
            # Settled without a mail reaching the sink: served as the program believes, but
            # the buyer has nothing (the run never settles a row by hand).
            v.lost.append(f"{p.trade} ({p.kind}): settled {its_rows[-1].settled!r}, no mail")
            continue
        unaccounted.append(p)
    v.never_shown = sum(p.trade not in shown for p in payments if p.kind != "expense")
    # The log tells counts, not trade numbers: as many unaccounted payments as it told are
    # taken as told, those never shown first (the ones that surely could not be read). A
    # payment shown on a page may still be unread rightly: shown to a service killed before
    # it took the page in, then pushed off the first page before the next start read it.
    unaccounted.sort(key=lambda p: p.trade in shown)
    v.told_unread = min(len(unaccounted), log_unread)
    for p in unaccounted[v.told_unread:]:
        where = "shown on the page" if p.trade in shown else "never shown"
        v.lost.append(f"{p.trade} ({p.kind}, {where}"
                      f"{', paid while down' if p.while_down else ''})")
    return v


def lost_why(lost):
    """The lost payments by where they were lost: never listed readably, listed while the
    service was down (or restarting), listed while it ran, settled without a mail."""
    counts = collections.Counter()
    for item in lost:
        if "settled" in item:
            counts["settled without a mail"] += 1
        elif "never shown" in item:
            counts["never shown"] += 1
        elif "paid while down" in item:
            counts["shown, paid while down"] += 1
        else:
            counts["shown while up"] += 1
    return counts


def report(v, limit=40):
    """The figures, as lines, with at most limit items of each fault."""
    lines = [
        f"payments made: {v.made}",
        f"mailed once: {v.mailed_once}",
        "in 待处理: " + (", ".join(f"{r} {n}" for r, n in sorted(v.pending.items())) or "0"),
        f"told unread: {v.told_unread} (the log says {v.log_unread}; "
        f"never shown on a readable page: {v.never_shown})",
        f"lost silently: {len(v.lost)}" + (" (" + ", ".join(
            f"{why} {n}" for why, n in sorted(lost_why(v.lost).items())) + ")" if v.lost else ""),
        f"doubles: {v.doubles()} (trades mailed twice: {len(v.mailed_twice)}, "
        f"keys mailed for two trades: {len(v.key_two_trades)})",
        f"mailed though they must not be: {len(v.wrongly_mailed)}, wrong key or buyer: "
        f"{len(v.wrong_key)}, mails of no payment: {len(v.unknown_mails)}, "
        f"expenses taken for payments: {len(v.expenses_taken)}",
        f"in 待处理 with a reason that does not fit: {len(v.wrong_reason)}",
    ]
    for title, items in (("lost", v.lost), ("mailed twice", v.mailed_twice),
                         ("key for two trades", v.key_two_trades),
                         ("mailed though it must not be", v.wrongly_mailed),
                         ("wrong key or buyer", v.wrong_key),
                         ("mail of no payment", v.unknown_mails),
                         ("expense taken", v.expenses_taken),
                         ("reason does not fit", v.wrong_reason)):
        for item in items[:limit]:
            lines.append(f"  {title}: {item}")
        if len(items) > limit:
            lines.append(f"  {title}: ... {len(items) - limit} more")
    return lines


def self_test():
    """Made-up runs and the figures the judge must give for them."""
    def pay(trade, kind="good", **extra):
        product = {"good": "1ycs", "rare": "3ycs"}.get(kind, "")
        return Payment(trade, kind, "1.00", "memo", product, "1" + trade, **extra)

    def mail(trade, key=None, to=None):
        return Mail(trade, to or "1" + trade + BUYER_SUFFIX, key or f"CK-1ycs-{trade}")

    def row(trade, reason, settled=""):
        return Row(trade, reason, settled, [])

    keys = {f"CK-1ycs-{n}" for n in range(10)}
    cases = [
        # (what, payments, shown, mails, rows, log count, expected figures)
        ("mailed once", [pay("1")], {"1"}, [mail("1")], [], 0,
         dict(mailed_once=1, lost=0, doubles=0)),
        ("mailed twice", [pay("1")], {"1"}, [mail("1"), mail("1")], [], 0,
         dict(mailed_once=0, doubles=1)),
        ("one key to two trades", [pay("1"), pay("2")], {"1", "2"},
         [mail("1", "CK-1ycs-1"), mail("2", "CK-1ycs-1")], [], 0, dict(doubles=1)),
        ("nothing at all", [pay("1")], {"1"}, [], [], 0, dict(lost=1)),
        ("settled without a mail", [pay("1")], {"1"}, [], [row("1", NO_STOCK, "已发货")], 0,
         dict(lost=1)),
        ("pending, fitting", [pay("1", "wrong-amount")], {"1"}, [], [row("1", WRONG_AMOUNT)],
         0, dict(lost=0, wrong_reason=0, pending=1)),
        ("pending, not fitting", [pay("1", "wrong-amount")], {"1"}, [],
         [row("1", UNREADABLE_MEMO)], 0, dict(wrong_reason=1)),
        ("paid while down", [pay("1", "good", while_down=True)], {"1"}, [],
         [row("1", PAID_WHILE_DOWN)], 0, dict(wrong_reason=0)),
        ("the window's reason while up", [pay("1")], {"1"}, [], [row("1", PAID_WHILE_DOWN)],
         0, dict(wrong_reason=1)),
        ("told unread", [pay("1"), pay("2")], {"1"}, [mail("1")], [], 1,
         dict(lost=0, told_unread=1)),
        ("told fewer than missing", [pay("1"), pay("2"), pay("3")], set(), [], [], 2,
         dict(lost=1, told_unread=2)),
        ("wrong amount mailed", [pay("1", "wrong-amount")], {"1"}, [mail("1")], [], 0,
         dict(wrongly_mailed=1)),
        ("a key never added", [pay("1")], {"1"}, [mail("1", "CK-1ycs-99")], [], 0,
         dict(wrong_key=1)),
        ("to another buyer", [pay("1")], {"1"}, [mail("1", to="9@qq.sandbox.test")], [], 0,
         dict(wrong_key=1)),
        ("expense left alone", [pay("1", "expense")], {"1"}, [], [], 0,
         dict(made=0, lost=0, expenses_taken=0)),
        ("expense taken", [pay("1", "expense")], {"1"}, [], [row("1", NO_PRODUCT)], 0,
         dict(expenses_taken=1)),
    ]
    failures = 0
    for what, payments, shown, mails, rows, told, expected in cases:
        keys_here = keys | {m.key for m in mails if m.key != "CK-1ycs-99"}
        v = judge(payments, shown, mails, rows, told, keys_here)
        got = dict(made=v.made, mailed_once=v.mailed_once, lost=len(v.lost),
                   doubles=v.doubles(), wrong_reason=len(v.wrong_reason),
                   pending=sum(v.pending.values()), told_unread=v.told_unread,
                   wrongly_mailed=len(v.wrongly_mailed), wrong_key=len(v.wrong_key),
                   expenses_taken=len(v.expenses_taken))
        for name, value in expected.items():
            if got[name] != value:
                failures += 1
                print(f"FAIL {what}: {name} {got[name]}, expected {value}")
    assert told_unread("x 3 笔付款未能读取\ny\n笔付款未能读取（共 N 条）\n") == 4
    print(f"judge: {len(cases)} cases, {failures} failures")
    return failures == 0


if __name__ == "__main__":
    raise SystemExit(0 if self_test() else 1)
