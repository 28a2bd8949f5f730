#!/usr/bin/python3
"""Whole-process figures of the running program, in the sandbox, written as one JSON file.

    program_run.py --program build/bench/qelt_bench_program
                   --floor build/bench/qelt_bench_browser_floor --out program.json
                   [--idle 60] [--payments 3] [--rows 100000]

1. Start: the time from main to the window's first event-loop turn, with an empty data folder
   and with --rows rows in each of the three record files (best of two runs each).
2. Idle: the program signed in to the sandbox's record server (its cookie jar written ahead),
   monitoring started by its start button, the sign-in browser hidden; over --idle seconds,
   the processor time and the memory of its main process and of its browser processes, read
   from /proc. Beside it, over the same seconds, the browser floor: a program with one Qt
   WebEngine view that has shown the same sign-in page and is hidden.
3. Payment to mail: --payments times, a payment made right after a scan; from the record
   server's FETCH event of the scan that shows it (printed once the page has been written to
   the connection) to the mail sink's MAIL event (printed once the message is stored, just
   before its 250 reply goes out), as each server's output line arrives here.

Everything runs on 127.0.0.1 in one temporary folder, removed at the end.
"""
import argparse
import json
import os
import queue
import secrets
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SANDBOX = os.path.join(HERE, "..", "sandbox")
sys.path.insert(0, SANDBOX)
import record_page  # noqa: E402

PYTHON = "/usr/bin/python3"
TICKS = os.sysconf("SC_CLK_TCK")
PAGE_KB = os.sysconf("SC_PAGE_SIZE") // 1024


class Child:
    """A process whose output lines are kept with their time of arrival."""

    def __init__(self, name, argv, env=None, stdin=True):
        self.name = name
        self.lines = []
        self.cond = threading.Condition()
        self.proc = subprocess.Popen(argv, env=env, stdin=subprocess.PIPE if stdin else
                                     subprocess.DEVNULL, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, start_new_session=True)
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for raw in self.proc.stdout:
            stamp = time.monotonic()
            with self.cond:
                self.lines.append((stamp, raw.decode("utf-8", "replace").rstrip("\r\n")))
                self.cond.notify_all()

    def count(self):
        with self.cond:
            return len(self.lines)

    def wait_for(self, test, start=0, timeout=30.0):
        """(index, time, line) of the first line from index start that passes test."""
        deadline = time.monotonic() + timeout
        with self.cond:
            while True:
                for i in range(start, len(self.lines)):
                    if test(self.lines[i][1]):
                        return i, self.lines[i][0], self.lines[i][1]
                start = len(self.lines)
                left = deadline - time.monotonic()
                if left <= 0 or self.proc.poll() is not None:
                    raise RuntimeError(f"{self.name}: nothing came in {timeout:.0f} s")
                self.cond.wait(left)

    def send(self, line):
        self.proc.stdin.write((line + "\n").encode("utf-8"))
        self.proc.stdin.flush()

    def stop(self):
        if self.proc.poll() is None:
            try:
                os.killpg(self.proc.pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                os.killpg(self.proc.pid, signal.SIGKILL)
                self.proc.wait()


def server(name, script, args):
    child = Child(name, [PYTHON, "-u", os.path.join(SANDBOX, script), *args, "--limit", "900"])
    _, _, line = child.wait_for(lambda l: l.startswith("READY "))
    return child, int(line.split()[1])


def sandbox(work, children):
    """The record server and the mail sink with their certificates under work, each appended
    to children as it starts: (web, web port, mail, mail port, session, mail password)."""
    session = secrets.token_hex(16)
    password = "bench-" + secrets.token_hex(8)
    web, web_port = server("record server", "record_server.py",
                           ["--cert-dir", f"{work}/certs", "--session", session])
    children.append(web)
    mail, mail_port = server("mail sink", "mail_sink.py",
                             ["--password", password, "--mail-dir", f"{work}/mails",
                              "--cert-dir", f"{work}/certs"])
    children.append(mail)
    return web, web_port, mail, mail_port, session, password


# ---- /proc ----

def thread_nanoseconds(pid):
    """The processor time of each live thread of the process, in ns (/proc/PID/task/*/schedstat)."""
    threads = {}
    try:
        tasks = os.listdir(f"/proc/{pid}/task")
    except OSError:
        return threads
    for tid in tasks:
        try:
            with open(f"/proc/{pid}/task/{tid}/schedstat") as f:
                threads[int(tid)] = int(f.read().split()[0])
        except (OSError, ValueError, IndexError):
            pass
    return threads


def process_table():
    table = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                stat = f.read()
        except OSError:
            continue
        fields = stat[stat.rindex(")") + 2:].split()
        pid = int(entry)
        table[pid] = {"ppid": int(fields[1]), "ticks": int(fields[11]) + int(fields[12]),
                      "threads": thread_nanoseconds(pid)}
    return table


def cpu_seconds(pid, before, after):
    """Processor time between two tables: the better of the process's tick count, which keeps
    the time of threads that ended, and the nanosecond count of the threads alive at both ends."""
    start = before.get(pid, {"ticks": 0, "threads": {}})
    ticks = (after[pid]["ticks"] - start["ticks"]) / TICKS
    nanoseconds = sum(ns - start["threads"].get(tid, 0) for tid, ns in after[pid]["threads"].items()
                      if tid in start["threads"] or pid not in before)
    return max(ticks, nanoseconds / 1e9)


def tree(root, table):
    pids = {root} if root in table else set()
    grown = True
    while grown:
        grown = False
        for pid, info in table.items():
            if pid not in pids and info["ppid"] in pids:
                pids.add(pid)
                grown = True
    return pids


def memory_kb(pid):
    rss = pss = 0
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    rss = int(line.split()[1])
        with open(f"/proc/{pid}/smaps_rollup") as f:
            for line in f:
                if line.startswith("Pss:"):
                    pss = int(line.split()[1])
    except OSError:
        pass
    return rss, pss


def command_line(pid):
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            return f.read().replace(b"\0", b" ").decode("utf-8", "replace")
    except OSError:
        return ""


def idle_cost(roots, seconds):
    """Processor time and memory of each root's process tree over the next seconds."""
    before = process_table()
    started = time.monotonic()
    time.sleep(seconds)
    elapsed = time.monotonic() - started
    after = process_table()
    results = {}
    for name, root in roots.items():
        pids = tree(root, after)
        main = {"cpu_s": 0.0, "rss_kb": 0, "pss_kb": 0}
        browsers = {"cpu_s": 0.0, "rss_kb": 0, "pss_kb": 0, "processes": 0, "kinds": []}
        for pid in sorted(pids):
            rss, pss = memory_kb(pid)
            part = main if pid == root else browsers
            part["cpu_s"] += cpu_seconds(pid, before, after)
            part["rss_kb"] += rss
            part["pss_kb"] += pss
            if pid != root:
                browsers["processes"] += 1
                # A renderer forked by the zygote keeps the zygote's command line.
                kind = [w for w in command_line(pid).split() if w.startswith("--type=")]
                browsers["kinds"].append(kind[0][7:] if kind else "?")
        gone = len(tree(root, before) - pids)
        results[name] = {"seconds": elapsed, "main": main, "browsers": browsers,
                         "processes_ended": gone}
    return results


# ---- the data folder ----

def write_ini(folder, record_port, mail_port, ca_file):
    site = f"https://127.0.0.1:{record_port}"
    with open(os.path.join(folder, "qelt.ini"), "w", encoding="utf-8") as f:
        f.write(f"SignInPageAddress={site}/login/homeB.htm?redirectType=parent\n"
                f"RecordPageAddress={site}/consume/record/items.htm\n"
                f"MailServer=127.0.0.1\nMailPort={mail_port}\nMailSecurity=starttls\n"
                f"CaFile={ca_file}\nDefaultMailProvider=@sandbox.test\n"
                f"DefaultMailAccount=seller\nBuyerMailSuffix=@qq.sandbox.test\n")


def write_cookie_jar(folder, session):
    """The sandbox's sign-in, as the program's cookie store keeps it between two runs."""
    expires = int(time.time()) + 7 * 86400
    path = os.path.join(folder, "cookies.txt")
    with open(path, "w") as f:
        f.write("# Netscape HTTP Cookie File\n"
                f"#HttpOnly_127.0.0.1\tFALSE\t/\tTRUE\t{expires}\tALIPAYJSESSIONID\t{session}\n")
    os.chmod(path, 0o600)


def write_lists(folder, rows, products):
    """The three record files (GBK, CR LF), as long use fills them."""
    key = "一号卡密-内容为K7Q2-{}-XM"
    monitor, stock, sold = [], [], []
    for i in range(rows):
        trade = f"2015022321001004{100000000000 + i}"
        monitor.append(f"{trade}----2015.02.23 10:05----转账-1ycs|{135792468 + i}----1.00"
                       "----发送成功")
        sold.append(f"1ycs----{key.format(48000000 + i)}----{trade}----{135792468 + i}@qq.com"
                    "----1.00----成功 2015年2月23日9时5分")
    for i in range(products):
        stock.append(f"1ycs----{key.format(47000000 + i)}----1.00")
    for name, lines in (("发送记录.txt", monitor), ("商品列表.txt", stock),
                        ("已出售商品.txt", sold)):
        with open(os.path.join(folder, name), "wb") as f:
            f.write("".join(line + "\r\n" for line in lines).encode("gbk"))


def program_env(data, password):
    env = {k: v for k, v in os.environ.items() if not k.startswith("QELT_")}
    env.update(QT_QPA_PLATFORM="offscreen", QELT_DATA_FOLDER=data, QELT_MAIL_PASSWORD=password)
    return env


def start_time(program, data, password, runs=2):
    best = None
    for _ in range(runs):
        env = program_env(data, password)
        env["QELT_BENCH_QUIT_AT_START"] = "1"
        child = Child("program", [program], env, stdin=False)
        try:
            _, _, line = child.wait_for(lambda l: l.startswith("EVENTLOOP "), timeout=120)
            ms = float(line.split()[1])
            best = ms if best is None else min(best, ms)
            child.proc.wait(60)
        finally:
            child.stop()
    return best


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--program", required=True)
    parser.add_argument("--floor", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--idle", type=float, default=60)
    parser.add_argument("--payments", type=int, default=3)
    parser.add_argument("--rows", type=int, default=100000)
    parser.add_argument("--start-after-ms", type=int, default=3000,
                        help="when the start button is pressed, after the window's event loop "
                             "has started; the browser floor hides its view as long after its "
                             "page has loaded")
    parser.add_argument("--skip-start", action="store_true", help="leave out part 1")
    args = parser.parse_args()

    work = tempfile.mkdtemp(prefix="qelt-bench-")
    children = []
    result = {}
    try:
        session = secrets.token_hex(16)
        password = "bench-" + secrets.token_hex(8)
        web, web_port = server("record server", "record_server.py",
                               ["--cert-dir", f"{work}/certs", "--session", session])
        children.append(web)
        mail, mail_port = server("mail sink", "mail_sink.py",
                                 ["--password", password, "--mail-dir", f"{work}/mails",
                                  "--cert-dir", f"{work}/certs"])
        children.append(mail)
        ca_file = f"{work}/certs/ca.pem"

        # 1. Start, empty and with full lists.
        empty, full = f"{work}/empty", f"{work}/full"
        for folder in (empty, full):
            os.makedirs(folder)
            write_ini(folder, web_port, mail_port, ca_file)
        write_lists(full, args.rows, args.rows)
        if not args.skip_start:
            result["start"] = {"rows": args.rows,
                               "empty_ms": start_time(args.program, empty, password),
                               "full_ms": start_time(args.program, full, password)}

        # 2. Idle, beside the browser floor.
        data = f"{work}/data"
        os.makedirs(data)
        write_ini(data, web_port, mail_port, ca_file)
        write_cookie_jar(data, session)
        write_lists(data, 0, args.payments + 2)
        with open(f"{work}/signin.html", "wb") as f:
            f.write(record_page.signin_page())

        env = program_env(data, password)
        env["QELT_BENCH_START_AFTER_MS"] = str(args.start_after_ms)
        fetches = web.count()
        program = Child("program", [args.program], env, stdin=False)
        children.append(program)
        floor_env = program_env(data, password)
        floor_env["QELT_BENCH_HIDE_AFTER_MS"] = str(args.start_after_ms)
        floor = Child("browser floor", [args.floor, f"file://{work}/signin.html"], floor_env,
                      stdin=False)
        children.append(floor)
        program.wait_for(lambda l: l == "MONITORING", timeout=120)
        floor.wait_for(lambda l: l == "HIDDEN", timeout=120)
        mail.wait_for(lambda l: l.startswith("AUTH ") and l.endswith(" ok"), timeout=30)
        # The baseline and the first scan, then a moment for the browsers to settle.
        i, _, line = web.wait_for(lambda l: l.startswith("FETCH "), fetches, timeout=60)
        if not line.endswith(" ok"):
            raise RuntimeError(f"the program is not signed in to the sandbox: {line}")
        web.wait_for(lambda l: l.startswith("FETCH "), i + 1, timeout=60)
        time.sleep(3)
        costs = idle_cost({"program": program.proc.pid, "floor": floor.proc.pid}, args.idle)
        result["idle"] = costs["program"]
        result["floor"] = costs["floor"]
        floor.stop()

        # 3. Payment to mail.
        samples = []
        for n in range(1, args.payments + 1):
            i, _, _ = web.wait_for(lambda l: l.startswith("FETCH "), web.count(), timeout=30)
            mails = mail.count()
            web.send("pay - 1.00 转账-1ycs|135792468")
            _, fetched, _ = web.wait_for(
                lambda l: l.startswith("FETCH ") and int(l.split()[1]) >= n, i + 1, timeout=30)
            _, mailed, _ = mail.wait_for(lambda l: l.startswith("MAIL "), mails, timeout=30)
            samples.append((mailed - fetched) * 1000)
        result["payment_to_mail_ms"] = samples
    finally:
        for child in reversed(children):
            child.stop()
        shutil.rmtree(work, ignore_errors=True)
    with open(args.out, "w") as f:
        json.dump(result, f, indent=1)


if __name__ == "__main__":
    main()
