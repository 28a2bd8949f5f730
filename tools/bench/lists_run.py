#!/usr/bin/python3
"""Whole-process figures with long lists, each beside a plain read or write of the same files.

    lists_run.py --headless build/shell/qelt-headless [--window build/bench/qelt_bench_program]
                 --out lists.json [--rows 100000 1000000]

For each size, a data folder with that many rows in each of the three record files (as
program_run.py writes them), and beside it:
1. plain read: the three files and the ledger read whole into memory by a process of its
   own, timed inside it (best of three, the files in the page cache as at every start but
   the first after a boot);
2. atomic write of the product list: its bytes to a temporary file, fsync, rename, fsync of
   the folder (best of three);
3. the service's start (its first comes before 1, which reads the ledger it writes): from the start of `qelt-headless --headless` to the record server's
   first FETCH line, signed in to the sandbox; the first start builds the ledger of mailed
   trades from the sold list, the later ones read it (first, then best of two); the same
   over empty lists;
4. `qelt status` and `stock add` of one key from standard input, with no service running
   (best of three each, after the start above built the ledger);
5. with --window: the window's start (main to the first event-loop turn, best of two) and the
   main process's resident memory a second later (VmRSS), over these lists and over empty
   ones.

Everything runs on 127.0.0.1 in one temporary folder, removed at the end.
"""
import argparse
import json
import os
import secrets
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import program_run as run  # noqa: E402

LISTS = ("发送记录.txt", "商品列表.txt", "已出售商品.txt")
LEDGER = "mailed-trades.ledger"  # written by the first start from the sold list


def best(times):
    return min(times) if times else None


# The read, in a process of its own as every start is (fresh memory to fault in), timed inside
# it so that the interpreter's own start is left out.
READ = """
import sys, time
started = time.monotonic()
for path in sys.argv[1:]:
    with open(path, "rb", buffering=0) as f:
        f.read()
print((time.monotonic() - started) * 1000)
"""


def plain_read(folder):
    files = [os.path.join(folder, name) for name in LISTS + (LEDGER,)
             if os.path.exists(os.path.join(folder, name))]
    times = []
    for _ in range(3):
        done = subprocess.run([run.PYTHON, "-c", READ, *files], stdout=subprocess.PIPE,
                              check=True)
        times.append(float(done.stdout))
    return best(times)


def atomic_write(folder, name):
    path = os.path.join(folder, name)
    with open(path, "rb") as f:
        data = f.read()
    times = []
    for _ in range(3):
        temporary = os.path.join(folder, "bench-write.tmp")
        started = time.monotonic()
        fd = os.open(temporary, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
        try:
            os.write(fd, data)
            os.fsync(fd)
        finally:
            os.close(fd)
        os.rename(temporary, os.path.join(folder, "bench-write.copy"))
        dir_fd = os.open(folder, os.O_RDONLY)
        os.fsync(dir_fd)
        os.close(dir_fd)
        times.append((time.monotonic() - started) * 1000)
    os.remove(os.path.join(folder, "bench-write.copy"))
    return best(times)


def service_start(headless, data, password, web):
    """From the service's start to the record server's next FETCH line, in ms."""
    env = run.program_env(data, password)
    fetches = web.count()
    started = time.monotonic()
    child = run.Child("service", [headless, "--headless"], env, stdin=False)
    try:
        _, fetched, line = web.wait_for(lambda l: l.startswith("FETCH "), fetches, timeout=120)
        if not line.endswith(" ok"):
            raise RuntimeError(f"the service is not signed in to the sandbox: {line}")
        return (fetched - started) * 1000
    finally:
        child.stop()


def command(headless, data, password, words, stdin=b""):
    env = run.program_env(data, password)
    started = time.monotonic()
    done = subprocess.run([headless, *words], env=env, input=stdin, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE)
    took = (time.monotonic() - started) * 1000
    if done.returncode != 0:
        raise RuntimeError(f"qelt {' '.join(words)}: exit {done.returncode}: "
                           f"{done.stderr.decode('utf-8', 'replace')[-400:]}")
    return took


def resident_kb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return None


def window_start(program, data, password):
    """(ms to the first event-loop turn, resident kB a second later), the best of two starts."""
    results = []
    for _ in range(2):
        env = run.program_env(data, password)
        child = run.Child("program", [program], env, stdin=False)
        try:
            _, _, line = child.wait_for(lambda l: l.startswith("EVENTLOOP "), timeout=180)
            time.sleep(1)
            results.append((float(line.split()[1]), resident_kb(child.proc.pid)))
        finally:
            child.stop()
    return min(results)


def folder_bytes(folder):
    return sum(os.path.getsize(os.path.join(folder, name)) for name in LISTS)


def measure(args, work, web, web_port, mail_port, ca_file, password, session, rows):
    data = f"{work}/lists-{rows}"
    os.makedirs(data)
    run.write_ini(data, web_port, mail_port, ca_file)
    run.write_cookie_jar(data, session)
    run.write_lists(data, rows, rows)
    figures = {"rows": rows, "files_bytes": folder_bytes(data),
               "products_bytes": os.path.getsize(os.path.join(data, LISTS[1]))}
    figures["service_first_start_ms"] = service_start(args.headless, data, password, web)
    figures["plain_read_ms"] = plain_read(data)
    figures["atomic_write_ms"] = atomic_write(data, LISTS[1])
    figures["service_start_ms"] = best(
        [service_start(args.headless, data, password, web) for _ in range(2)])
    figures["status_ms"] = best(
        [command(args.headless, data, password, ["status"]) for _ in range(3)])
    figures["stock_add_ms"] = best(
        [command(args.headless, data, password, ["stock", "add", "9zzz", "9.00"],
                 f"bench-key-{rows}-{n}-{secrets.token_hex(4)}\n".encode())
         for n in range(3)])
    if args.window:
        figures["window_start_ms"], figures["window_memory_kb"] = window_start(
            args.window, data, password)
    shutil.rmtree(data, ignore_errors=True)
    return figures


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--headless", required=True)
    parser.add_argument("--window")
    parser.add_argument("--out", required=True)
    parser.add_argument("--rows", type=int, nargs="+", default=[100000, 1000000])
    args = parser.parse_args()

    work = tempfile.mkdtemp(prefix="qelt-bench-lists-")
    children = []
    result = {"sizes": []}
    try:
        web, web_port, mail, mail_port, session, password = run.sandbox(work, children)
        ca_file = f"{work}/certs/ca.pem"

        empty = f"{work}/empty"
        os.makedirs(empty)
        run.write_ini(empty, web_port, mail_port, ca_file)
        run.write_cookie_jar(empty, session)
        result["empty"] = {"service_start_ms": best(
            [service_start(args.headless, empty, password, web) for _ in range(2)])}
        if args.window:
            result["empty"]["window_start_ms"], result["empty"]["window_memory_kb"] = \
                window_start(args.window, empty, password)
        for rows in args.rows:
            result["sizes"].append(
                measure(args, work, web, web_port, mail_port, ca_file, password, session, rows))
    finally:
        for child in reversed(children):
            child.stop()
        shutil.rmtree(work, ignore_errors=True)
    with open(args.out, "w") as f:
        json.dump(result, f, indent=1)


if __name__ == "__main__":
    main()
