#!/usr/bin/python3
"""How often the window's thread wakes while monitoring, under a real X server.

    window_idle.py --window build/bench/qelt_bench_program [--idle 180] [--display 91]

Xvfb on the given display, the sandbox's record server and mail sink, and the window signed
in to the sandbox (its cookie jar written ahead) over a data folder with some stock,
monitoring (the start button pressed by the bench program). Once it has scanned twice, over
--idle seconds: the window's thread (the process's main thread) traced with strace for its
poll and ppoll calls, each one wake-up of its event loop, and the processor time of that
thread and of the whole main process (the web engine's processes not counted), from /proc.
Prints one JSON object.
"""
import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import program_run as run  # noqa: E402


def process_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / run.TICKS


def thread_seconds(pid):
    return run.thread_nanoseconds(pid).get(pid, 0) / 1e9


def thread_names(pid):
    names = {}
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/comm") as f:
                names[int(tid)] = f.read().strip()
        except OSError:
            pass
    return names


def traced_calls(summary):
    """The calls strace -c counted, by name."""
    calls = {}
    for line in summary.splitlines():
        m = re.match(r"\s*[\d.]+\s+[\d.]+\s+\d+\s+(\d+)\s+(?:\d+\s+)?(\w+)\s*$", line)
        if m and m.group(2) != "total":
            calls[m.group(2)] = int(m.group(1))
    return calls


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--window", required=True)
    parser.add_argument("--idle", type=float, default=180)
    parser.add_argument("--display", type=int, default=91)
    parser.add_argument("--trace", help="write the window thread's calls, timed, here")
    parser.add_argument("--paints", action="store_true",
                        help="also list the widgets painted while idle (QELT_BENCH_PAINTS)")
    parser.add_argument("--page", type=int, default=3,
                        help="the page shown (3: the monitor page, 0: the sign-in page)")
    args = parser.parse_args()

    work = tempfile.mkdtemp(prefix="qelt-window-idle-")
    children = []
    xvfb = None
    try:
        display = f":{args.display}"
        xvfb = subprocess.Popen(["Xvfb", display, "-screen", "0", "1280x1024x24", "-nolisten",
                                 "tcp"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(1)
        web, web_port, mail, mail_port, session, password = run.sandbox(work, children)
        data = f"{work}/window"
        os.makedirs(data)
        run.write_ini(data, web_port, mail_port, f"{work}/certs/ca.pem")
        run.write_cookie_jar(data, session)
        run.write_lists(data, 0, 5)
        env = run.program_env(data, password)
        env.update(QT_QPA_PLATFORM="xcb", DISPLAY=display, QELT_BENCH_START_AFTER_MS="3000",
                   QELT_BENCH_PAGE=str(args.page))
        if args.paints:
            env["QELT_BENCH_PAINTS"] = "1"
        fetches = web.count()
        window = run.Child("window", [args.window], env, stdin=False)
        children.append(window)
        window.wait_for(lambda l: l == "MONITORING", timeout=120)
        web.wait_for(lambda l: l.startswith("FETCH "), fetches, timeout=60)
        fetches = web.count()
        web.wait_for(lambda l: l.startswith("FETCH "), fetches + 2, timeout=60)
        time.sleep(3)

        pid = window.proc.pid
        scans = web.count()
        painted = window.count()
        thread_before, process_before = thread_seconds(pid), process_seconds(pid)
        threads_before = run.thread_nanoseconds(pid)
        started = time.monotonic()
        if args.trace:
            # Every call, with its time: what wakes the thread.
            command = ["strace", "-tt", "-o", args.trace, "-p", str(pid)]
        else:
            command = ["strace", "-c", "-e", "trace=poll,ppoll", "-p", str(pid)]
        trace = subprocess.run(["timeout", "-s", "INT", str(args.idle), *command],
                               capture_output=True, text=True)
        elapsed = time.monotonic() - started
        thread_after, process_after = thread_seconds(pid), process_seconds(pid)
        threads_after = run.thread_nanoseconds(pid)
        names = thread_names(pid)
        busiest = sorted(((threads_after[t] - threads_before.get(t, 0), t) for t in threads_after),
                         reverse=True)[:6]
        scans = sum(1 for _, line in web.lines[scans:] if line.startswith("FETCH "))
        calls = traced_calls(trace.stderr)
        paints = {}
        for _, line in window.lines[painted:]:
            words = line.split()
            if words and words[0] in ("PAINT", "RESIZE", "MOVE", "LAYOUT", "STYLE", "PALETTE"):
                widget = " ".join([words[0]] + words[2:])
                paints[widget] = paints.get(widget, 0) + 1
                if args.trace:
                    with open(args.trace + ".events", "a") as f:
                        f.write(line + "\n")
        wakeups = sum(calls.values())
        print(json.dumps({
            "seconds": round(elapsed, 1),
            "scans": scans,
            "window_thread_polls": calls,
            "window_thread_wakeups_per_s": round(wakeups / elapsed, 2),
            "window_thread_cpu_percent": round(100 * (thread_after - thread_before) / elapsed, 3),
            "main_process_cpu_percent": round(100 * (process_after - process_before) / elapsed,
                                              3),
            **({"paints": paints} if args.paints else {}),
            "busiest_threads_cpu_percent": {f"{names.get(t, '?')} {t}": round(100 * ns / 1e9 /
                                                                             elapsed, 3)
                                            for ns, t in busiest},
        }, indent=1))
    finally:
        for child in reversed(children):
            child.stop()
        if xvfb:
            xvfb.terminate()
            xvfb.wait()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
