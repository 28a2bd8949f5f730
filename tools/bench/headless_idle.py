#!/usr/bin/python3
"""The idle cost of the program without a window beside the window's, in the sandbox.

    headless_idle.py --window build/bench/qelt_bench_program
                     --headless build/shell/qelt-headless [--idle 60]

Both signed in to the sandbox's record server (their cookie jars written ahead), each over a
data folder of its own with the same stock, monitoring (the window's start button pressed by
the bench program, the service from its start); once each has scanned twice, the processor
time and the memory (VmRSS, Pss) of each process tree over --idle seconds, from /proc. The
window's tree holds its web engine's processes, the service has none. Prints one JSON object.
"""
import argparse
import json
import os
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import program_run as run  # noqa: E402


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--window", required=True)
    parser.add_argument("--headless", required=True)
    parser.add_argument("--idle", type=float, default=60)
    args = parser.parse_args()

    work = tempfile.mkdtemp(prefix="qelt-headless-idle-")
    children = []
    try:
        web, web_port, mail, mail_port, session, password = run.sandbox(work, children)
        roots = {}
        for name in ("window", "headless"):
            data = f"{work}/{name}"
            os.makedirs(data)
            run.write_ini(data, web_port, mail_port, f"{work}/certs/ca.pem")
            run.write_cookie_jar(data, session)
            run.write_lists(data, 0, 5)
            env = run.program_env(data, password)
            if name == "window":
                env["QELT_BENCH_START_AFTER_MS"] = "3000"
                argv = [args.window]
            else:
                # No display of any kind for the service.
                for variable in ("QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"):
                    env.pop(variable, None)
                argv = [args.headless, "--headless"]
            fetches = web.count()
            child = run.Child(name, argv, env, stdin=False)
            children.append(child)
            if name == "window":
                child.wait_for(lambda l: l == "MONITORING", timeout=120)
            i, _, line = web.wait_for(lambda l: l.startswith("FETCH "), fetches, timeout=60)
            if not line.endswith(" ok"):
                raise RuntimeError(f"{name} is not signed in to the sandbox: {line}")
            roots[name] = child.proc.pid
        # Two scans of each (ten seconds apart), then a moment for the browsers to settle.
        fetches = web.count()
        web.wait_for(lambda l: l.startswith("FETCH "), fetches + 3, timeout=60)
        time.sleep(3)
        print(json.dumps(run.idle_cost(roots, args.idle), indent=1))
    finally:
        for child in reversed(children):
            child.stop()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
