#!/usr/bin/python3
"""Prints the one table of bench/run: each figure, its peer, the ratio and the target.

    table.py RESULTS_FOLDER

The folder holds the Google Benchmark JSON files (scan.json, mail.json, files.json,
sales.json, lookup.json, payment.json), program.json from program_run.py and lists.json from
lists_run.py; a missing file leaves its rows out.
"""
import json
import os
import statistics
import sys


def load(folder, name):
    path = os.path.join(folder, name)
    if not os.path.exists(path):
        return None
    with open(path) as f:
        return json.load(f)


class Runs:
    """The runs of one benchmark binary, the median where it was repeated."""

    def __init__(self, data):
        self.runs = data["benchmarks"] if data else []

    def get(self, name):
        plain = [r for r in self.runs if r.get("run_name") == name or r.get("name") == name]
        medians = [r for r in plain if r.get("aggregate_name") == "median"]
        if medians:
            return medians[0]
        singles = [r for r in plain if r.get("run_type", "iteration") == "iteration"]
        if not singles:
            return None
        if any(r.get("error_occurred") for r in singles):
            return {"error": singles[0].get("error_message", "failed")}
        return singles[0]

    def seconds(self, name):
        run = self.get(name)
        if not run or "error" in run:
            return None
        scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[run.get("time_unit", "ns")]
        return run["real_time"] * scale

    def mbps(self, name):
        run = self.get(name)
        if not run or "error" in run or "bytes_per_second" not in run:
            return None
        return run["bytes_per_second"] / 1e6

    def counter(self, name, key):
        run = self.get(name)
        return None if not run or "error" in run else run.get(key)


rows = []
notes = []


def fmt(value, unit):
    if value is None:
        return "-"
    if unit == "MB/s":
        return f"{value:,.0f} MB/s"
    if unit == "ms":
        return f"{value:.2f} ms" if value < 100 else f"{value:,.0f} ms"
    if unit == "%":
        return f"{value:.3f} %"
    if unit == "MB":
        return f"{value:,.0f} MB"
    return f"{value} {unit}"


def row(figure, value, unit, peer, peer_value, ratio=None, ratio_text="", target="", met=None,
        compare=True):
    if compare and ratio is None and value is not None and peer_value:
        ratio = value / peer_value
    rows.append([figure, fmt(value, unit), peer, fmt(peer_value, unit),
                 "-" if ratio is None else f"{ratio:.2f}{ratio_text}", target,
                 "" if met is None else ("yes" if met else "NO")])


def scan(runs):
    pages = {20: "20 rec", 2000: "2,000 rec", 100000: "100,000 rec"}
    for records, label in pages.items():
        size = runs.counter(f"BM_ScanRegexMatcher/{records}", "page_bytes")
        if size is None:
            continue
        label = (f"{size / 1e6:.1f} MB" if size >= 1e6 else f"{size / 1e3:.0f} KB") + f" ({label})"
        bound = runs.mbps(f"BM_ScanMemmem/{records}")
        std = runs.mbps(f"BM_ScanStdRegex/{records}")
        for bench, road in (("BM_ScanRegexMatcher", "bytes"),
                            ("BM_ScanRegexMatcherDecoded", "decoded")):
            value = runs.mbps(f"{bench}/{records}")
            small = records == 20
            decoded = bench.endswith("Decoded")
            if value is None:
                continue
            if small and decoded:
                row(f"Scan {label}, {road}", value, "MB/s", "target", 1000,
                    target=">= 1,000 MB/s", met=value >= 1000)
            row(f"Scan {label}, {road}", value, "MB/s", "memmem bound", bound,
                ratio=bound / value if bound else None, ratio_text=" x slower",
                target="<= 10x slower" if small else "", met=bound / value <= 10 if small and bound
                else None)
            if std:
                row(f"Scan {label}, {road}", value, "MB/s", "std::regex", std,
                    ratio_text=" x faster", target=">= 15x faster" if small else "",
                    met=value / std >= 15 if small else None)
    for records in (20, 100000):
        table, iconv = runs.mbps(f"BM_DecodeTable/{records}"), runs.mbps(f"BM_DecodeIconv/{records}")
        if table and iconv:
            row(f"  (936 decoding alone, {pages[records]}: table)", table, "MB/s", "iconv", iconv,
                ratio_text=" x faster")


def mail(runs):
    for arg, mode in ((0, "MailSecurity none"), (1, "STARTTLS")):
        ours = runs.seconds(f"BM_SmtpSendTo/{arg}/real_time")
        peer = runs.seconds(f"BM_SmtplibPeer/{arg}/iterations:1/manual_time")
        if ours is None:
            err = runs.get(f"BM_SmtpSendTo/{arg}/real_time")
            notes.append(f"delivery mail ({mode}): {err and err.get('error')}")
            continue
        ours_ms, peer_ms = ours * 1000, peer * 1000 if peer else None
        row(f"Delivery mail, {mode}", ours_ms, "ms", "smtplib", peer_ms,
            ratio_text=" x", target="< 5 ms, <= smtplib",
            met=ours_ms < 5 and (peer_ms is None or ours_ms <= peer_ms))
        noop = runs.counter(f"BM_SmtplibPeer/{arg}/iterations:1/manual_time", "noop_ms")
        if noop is not None and noop > 0:
            row("  (one command's round trip, NOOP)", noop, "ms", "", None)


def files(runs):
    names = {0: "monitor", 1: "products", 2: "sold"}
    for size_arg, rows in ((0, "100,000"), (1, "1,000,000")):
        for kind, label in names.items():
            key = f"{kind}/{size_arg}/real_time"
            size = runs.counter(f"BM_LoadRecordFile/{key}", "file_bytes")
            if size is None:
                continue
            label += f" {size / 1e6:.1f} MB"
            load = runs.seconds(f"BM_LoadRecordFile/{key}")
            read = runs.seconds(f"BM_ReadFile/{key}")
            save = runs.seconds(f"BM_SaveRecordFile/{key}")
            write = runs.seconds(f"BM_WriteFile/{key}")
            unsynced = runs.seconds(f"BM_WriteFileUnsynced/{key}")
            small = size_arg == 0
            if load is not None and read:
                row(f"Load {rows} rows, {label}", load * 1000, "ms", "plain read",
                    read * 1000, ratio_text=" x",
                    target="< 100 ms, <= 3x" if small else "<= 3x",
                    met=(load < 0.1 or not small) and load / read <= 3)
            if save is not None and write:
                row(f"Save {rows} rows, {label}", save * 1000, "ms",
                    "atomic write", write * 1000, ratio_text=" x",
                    target="< 100 ms, <= 3x" if small else "<= 3x",
                    met=(save < 0.1 or not small) and save / write <= 3)
            if write and unsynced:
                row(f"  (atomic write, {label})", write * 1000, "ms",
                    "no fsync", unsynced * 1000, ratio_text=" x")
    small = runs.seconds("BM_WriteSmallFile/real_time")
    if small is not None:
        row("  (atomic write of one line: the sync alone)", small * 1000, "ms", "", None)


def sales(runs):
    stats = runs.seconds("SaleStatistics100k")
    cells = runs.seconds("ReadSoldCells100k")
    if stats is not None:
        row("Sales figures, 100,000 sold rows", stats * 1000, "ms", "cells read only",
            cells * 1000 if cells else None, ratio_text=" x", target="< 50 ms",
            met=stats < 0.05)
    check = runs.seconds("DuplicateCheck100kNewKeys")
    if check is not None:
        row("  duplicate check, 100,000 new keys (off the window)", check * 1000, "ms", "",
            None)
    export = runs.seconds("SoldListAsCsv100k")
    if export is not None:
        row("  sold list as CSV, 100,000 rows", export * 1000, "ms", "", None)
    name = "ImportKeyFile100MB/iterations:1"
    whole = runs.seconds(name)
    if whole is not None:
        file_mb = runs.counter(name, "file_mb")
        keys = runs.counter(name, "rows") or 0
        row(f"Import of a key file ({keys / 1e6:.1f} M keys): memory", runs.counter(name, "memory_mib"),
            "MB", "file size", file_mb, ratio_text=" x")
        step = runs.counter(name, "longest_step_ms")
        row("  the longest step holding the lists", step, "ms", "whole import", whole * 1000,
            ratio_text=" of it", target="< 100 ms", met=step is not None and step < 100)


def lookup(runs):
    kinds = ((0, "a QQ number"), (1, "a key"), (2, "a trade number"), (3, "an identifier of every 50th sale"))
    for rows, label in ((100000, "100,000"), (1000000, "1,000,000")):
        cells = runs.seconds(f"ReadLookupCells/rows:{rows}")
        for kind, what in kinds:
            found = runs.seconds(f"Lookup/rows:{rows}/kind:{kind}")
            if found is None:
                continue
            row(f"Lookup of {what}, {label} payments and sales", found * 1000, "ms",
                "cells read only", cells * 1000 if cells else None, ratio_text=" x",
                target="< 100 ms", met=found < 0.1)


def payment(runs):
    base = None
    for arg, label in ((0, "300 rows"), (1, "100,000 rows"), (2, "1,000,000 rows")):
        name = f"BM_PaymentToMail/{arg}/iterations:{40 if arg == 0 else 8}/manual_time"
        total = runs.seconds(name)
        if total is None:
            err = runs.get(name)
            notes.append(f"payment to mail ({label}): {err and err.get('error')}")
            continue
        before = runs.counter(name, "before_mail_ms")
        saved = runs.counter(name, "saved_ahead_ms")
        mail_ms = runs.counter(name, "mail_ms")
        alone = runs.seconds("BM_MailAlone/iterations:200/real_time")
        row(f"Payment to mail, core, lists {label}", total * 1000, "ms", "mail alone",
            alone * 1000 if alone else None, ratio_text=" x")
        if arg == 1:
            base = before
        if arg == 2 and base:
            row("  own work before the mail", before, "ms", "at 100,000 rows", base,
                ratio_text=" x", target="< 10 ms, <= 1.25x",
                met=before < 10 and before / base <= 1.25)
        else:
            row("  own work before the mail", before, "ms", "target", 10,
                target="< 10 ms", met=before < 10)
        row("  of it: the sale journaled ahead", saved, "ms", "own work", before,
            ratio_text=" of it")
        if mail_ms is not None and alone:
            row("  the mail exchange", mail_ms, "ms", "mail alone", alone * 1000,
                ratio_text=" x")
        stall = runs.counter(name, "window_stall_ms")
        if stall is not None:
            row("  the window's longest stall", stall, "ms", "target", 16,
                target="< 16 ms" if arg >= 1 else "", met=stall < 16 if arg >= 1 else None)
    for arg, label in ((1, "100,000 rows"), (2, "1,000,000 rows")):
        name = f"BM_BurstToLastMail/{arg}/iterations:3/manual_time"
        burst = runs.seconds(name)
        if burst is None:
            err = runs.get(name)
            if err:
                notes.append(f"200 payments in one scan ({label}): {err.get('error')}")
            continue
        row(f"200 payments in one scan, last mail, lists {label}", burst * 1000, "ms", "target",
            1000, target="< 1,000 ms", met=burst < 1)
        stall = runs.counter(name, "window_stall_ms")
        row("  the window's longest stall", stall, "ms", "target", 16, target="< 16 ms",
            met=stall is not None and stall < 16)
    name = "BM_LongRecordPage/20000/iterations:3/manual_time"
    cycle = runs.seconds(name)
    if cycle is None:
        err = runs.get(name)
        if err:
            notes.append(f"20,000-record page: {err.get('error')}")
    else:
        page_mb = runs.counter(name, "page_mb")
        row(f"Poll cycle, page of 20,000 records ({page_mb:.0f} MB)", cycle * 1000, "ms",
            "target", 1000, target="< 1,000 ms", met=cycle < 1)
        row("  memory taken meanwhile", runs.counter(name, "memory_mib"), "MB", "", None)


def program(data):
    if not data:
        return
    start = data.get("start")
    if start and start.get("empty_ms") and start.get("full_ms"):
        extra = start["full_ms"] - start["empty_ms"]
        row(f"Window start, {start['rows']:,} rows per list", start["full_ms"], "ms",
            "empty lists", start["empty_ms"], ratio_text=" x",
            target="< 100 ms more", met=extra < 100)
    samples = data.get("payment_to_mail_ms")
    if samples:
        median = statistics.median(samples)
        row(f"Payment to mail, program, median of {len(samples)}", median, "ms",
            "target", 10, target="< 10 ms", met=median < 10)
    idle, floor = data.get("idle"), data.get("floor")
    if not idle:
        return
    seconds = idle["seconds"]
    main_cpu = 100 * idle["main"]["cpu_s"] / seconds
    browser_cpu = 100 * idle["browsers"]["cpu_s"] / seconds
    floor_main = 100 * floor["main"]["cpu_s"] / seconds if floor else None
    floor_browser = 100 * floor["browsers"]["cpu_s"] / seconds if floor else None
    row(f"Idle {seconds:.0f} s CPU, main process", main_cpu, "%",
        "browser floor", floor_main, target="< 0.1 % of a core", met=main_cpu < 0.1)
    row(f"Idle {seconds:.0f} s CPU, browser processes", browser_cpu, "%",
        "browser floor", floor_browser)
    for key, label in (("pss_kb", "PSS"), ("rss_kb", "RSS")):
        ours = (idle["main"][key] + idle["browsers"][key]) / 1024
        theirs = (floor["main"][key] + floor["browsers"][key]) / 1024 if floor else None
        row(f"Idle memory {label}, all processes", ours, "MB", "browser floor", theirs,
            ratio_text=" x", target="near the floor" if key == "pss_kb" else "")
        row(f"  main / browser processes", idle["main"][key] / 1024,
            "MB", "", idle["browsers"][key] / 1024, compare=False)
    procs = idle["browsers"]["processes"]
    floor_procs = floor["browsers"]["processes"] if floor else None
    rows.append(["Browser processes while monitoring", str(procs), "browser floor",
                 "-" if floor_procs is None else str(floor_procs), "-",
                 "help, news: none", "" if floor_procs is None else
                 ("yes" if procs <= floor_procs else "NO")])
    if idle.get("processes_ended"):
        notes.append(f"{idle['processes_ended']} process(es) ended during the idle minute; "
                     "their processor time is not counted")


def lists(data):
    """The whole-process figures of lists_run.py, each beside its plain read or write."""
    if not data:
        return
    empty = data.get("empty", {})
    for size in data.get("sizes", []):
        label = f"{size['rows']:,} rows"
        read = size.get("plain_read_ms")
        write = size.get("atomic_write_ms")
        files_mb = size["files_bytes"] / 1e6
        if empty.get("window_start_ms") and size.get("window_start_ms"):
            extra = size["window_start_ms"] - empty["window_start_ms"]
            row(f"Window start over empty, lists {label}", extra, "ms", "plain read", read,
                ratio_text=" x", target="<= 3x", met=read and extra <= 3 * read)
        if empty.get("window_memory_kb") and size.get("window_memory_kb"):
            above = (size["window_memory_kb"] - empty["window_memory_kb"]) * 1024 / 1e6
            row(f"  window memory above empty lists", above, "MB", "files' bytes", files_mb,
                ratio_text=" x", target="<= 1.5x", met=above <= 1.5 * files_mb)
        if size.get("service_start_ms") is not None:
            extra = size["service_start_ms"] - empty.get("service_start_ms", 0)
            row(f"Service start to first fetch over empty, lists {label}", extra, "ms",
                "plain read", read, ratio_text=" x", target="<= 3x",
                met=read and extra <= 3 * read)
            row("  the first start, which builds the ledger",
                size["service_first_start_ms"] - empty.get("service_start_ms", 0), "ms",
                "plain read", read, ratio_text=" x")
        if size.get("status_ms") is not None:
            row(f"qelt status, no service, lists {label}", size["status_ms"], "ms", "plain read",
                read, ratio_text=" x", target="<= 3x", met=read and size["status_ms"] <= 3 * read)
        if size.get("stock_add_ms") is not None:
            row(f"qelt stock add of one key, lists {label}", size["stock_add_ms"], "ms",
                "atomic write", write, ratio_text=" x", target="<= 2x",
                met=write and size["stock_add_ms"] <= 2 * write)


def main():
    folder = sys.argv[1]
    scan(Runs(load(folder, "scan.json")))
    mail(Runs(load(folder, "mail.json")))
    files(Runs(load(folder, "files.json")))
    sales(Runs(load(folder, "sales.json")))
    lookup(Runs(load(folder, "lookup.json")))
    payment(Runs(load(folder, "payment.json")))
    program(load(folder, "program.json"))
    lists(load(folder, "lists.json"))
    header = ["Figure", "Value", "Peer", "Peer value", "Ratio", "Target", "Met"]
    widths = [max(len(str(r[i])) for r in rows + [header]) for i in range(len(header))]
    line = "  ".join("-" * w for w in widths)
    print(line)
    print("  ".join(h.ljust(w) for h, w in zip(header, widths)))
    print(line)
    for r in rows:
        print("  ".join(str(c).ljust(w) if i in (0, 2, 5) else str(c).rjust(w)
                        for i, (c, w) in enumerate(zip(r, widths))))
    print(line)
    print("bytes: the program's road, the pattern run over the GBK bytes (the matcher proves it finds\n"
          "the same records); decoded: 936 to UTF-16 by the table decoder, groups mapped back to GBK.\n"
          "Browser floor: one Qt WebEngine view that showed the same sign-in page and is hidden.")
    for note in notes:
        print("note:", note)


if __name__ == "__main__":
    main()
