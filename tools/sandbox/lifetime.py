"""How a sandbox server lives: announced on standard output, steered through standard input.

A server prints "READY <port>" once it listens on 127.0.0.1, then one line per event. It reads
one command per line from standard input and answers each with "OK ..." or "ERROR ...". Run by
a test, it ends when its input closes (so a crashed test leaves no server behind) or at its
time limit; run by a person with --forever, it ends on Ctrl-C only.
"""
import os
import signal
import sys
import threading

_output = threading.Lock()
_cleanups = []


def at_exit(action):
    """Runs action when the server ends: by its input, its time limit, Ctrl-C or SIGTERM."""
    _cleanups.append(action)
    signal.signal(signal.SIGTERM, lambda *_: end(0))


def end(code):
    for action in _cleanups:
        try:
            action()
        except Exception:
            pass
    os._exit(code)


def emit(line):
    """One event line on standard output, whole, whatever thread prints it."""
    with _output:
        sys.stdout.buffer.write(line.encode("utf-8", "replace") + b"\n")
        sys.stdout.buffer.flush()


def announce(port):
    emit(f"READY {port}")


def add_arguments(parser, default_limit=600):
    parser.add_argument("--forever", action="store_true",
                        help="keep running when standard input closes; end with Ctrl-C")
    parser.add_argument("--limit", type=float, default=default_limit,
                        help=f"seconds after which the server ends (default {default_limit})")


def serve_commands(run_command, args):
    """Reads command lines in a background thread; run_command(line) returns the answer."""

    def reader():
        for raw in sys.stdin.buffer:
            line = raw.decode("utf-8", "replace").rstrip("\r\n")
            if not line.strip():
                continue
            try:
                emit(run_command(line))
            except Exception as error:  # a bad command must not end the server
                emit(f"ERROR {error}")
        if not args.forever:
            end(0)

    threading.Thread(target=reader, daemon=True).start()
    if not args.forever:
        timer = threading.Timer(args.limit, lambda: end(3))
        timer.daemon = True
        timer.start()
