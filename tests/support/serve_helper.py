"""Shared plumbing for the Python test peers: announce the port, end with the parent."""
import os
import sys
import threading


def announce(port):
    print(f"READY {port}", flush=True)


def exit_when_parent_goes(on_command=None, limit_seconds=600):
    """Reads commands from standard input; ends the process when it closes or after the limit."""

    def reader():
        for line in sys.stdin:
            if on_command is not None:
                on_command(line.rstrip("\n"))
        os._exit(0)

    threading.Thread(target=reader, daemon=True).start()
    threading.Timer(limit_seconds, lambda: os._exit(3)).start()
