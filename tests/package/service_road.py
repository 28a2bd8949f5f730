"""The installed qelt-headless on the whole road, held to what its systemd unit allows it.

A user manager cannot be started here (there is no systemd as PID 1), so the unit's sandbox is
checked in the parts a program can break itself, against the unit's own lines:
- MemoryDenyWriteExecute=: the service runs with the kernel's own form of it (PR_SET_MDWE),
  which refuses every writable and executable mapping, as systemd's filter does. PCRE2's JIT
  asks for such memory; the payment must still be matched, by PCRE2's interpreter.
- SystemCallFilter=: every system call the service makes (strace) is in the unit's allow list,
  as systemd-analyze expands its groups, less the groups the unit takes out again.
- RestrictAddressFamilies=: every socket it opens is of a family the unit names.

Road: card keys added by the command with no program on the folder, the service started on
the sandbox's record page (HTTPS) and mail server (STARTTLS), a key added through its inbox,
status, a payment mailed, SIGTERM, the sold list.

usage: service_road.py <qelt-headless> <sandbox folder> <unit file> <scratch folder>
Prints one "ok    <check>" or "FAIL  <check>" line per check."""
import ctypes
import os
import re
import signal
import socket
import subprocess
import sys
import threading
import time

PR_SET_NO_NEW_PRIVS = 38
PR_SET_SECCOMP = 22
SECCOMP_MODE_FILTER = 2
PR_SET_MDWE = 65
PR_MDWE_REFUSE_EXEC_GAIN = 1
AUDIT_ARCH_X86_64 = 0xC000003E
SYS_SOCKET_X86_64 = 41
PASSWORD = "road-password"
SESSION = "road-session-0123456789"


class Server:
    """A sandbox server: its output lines kept as they come, commands on its standard input."""

    def __init__(self, script, args):
        self.process = subprocess.Popen([sys.executable, "-u", script, *args, "--limit", "240"],
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.STDOUT, text=True, encoding="utf-8")
        self.lines = []
        self.changed = threading.Condition()
        threading.Thread(target=self._read, daemon=True).start()
        ready = self.wait(lambda line: line.startswith("READY "), 30)
        self.port = int(ready.split()[1]) if ready else None

    def _read(self):
        for line in self.process.stdout:
            with self.changed:
                self.lines.append(line.rstrip("\n"))
                self.changed.notify_all()

    def wait(self, test, seconds, start=0):
        deadline = time.monotonic() + seconds
        with self.changed:
            while True:
                for line in self.lines[start:]:
                    if test(line):
                        return line
                left = deadline - time.monotonic()
                if left <= 0 or self.process.poll() is not None:
                    return None
                self.changed.wait(left)

    def command(self, text):
        start = len(self.lines)
        self.process.stdin.write(text + "\n")
        self.process.stdin.flush()
        return self.wait(lambda line: line.startswith(("OK", "ERROR")), 30, start)

    def stop(self):
        if self.process.poll() is None:
            self.process.stdin.close()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()


class SockFilter(ctypes.Structure):
    _fields_ = [("code", ctypes.c_ushort), ("jt", ctypes.c_ubyte), ("jf", ctypes.c_ubyte),
                ("k", ctypes.c_uint)]


class SockFprog(ctypes.Structure):
    _fields_ = [("len", ctypes.c_ushort), ("filter", ctypes.POINTER(SockFilter))]


def family_filter(families):
    """A seccomp filter that fails socket() of any family but these with EAFNOSUPPORT, as
    systemd's RestrictAddressFamilies= does (x86-64; elsewhere nothing is filtered)."""
    ld_w_abs, jeq_k, ret_k = 0x20, 0x15, 0x06
    allow, errno_ret = 0x7FFF0000, 0x00050000 | 97  # SECCOMP_RET_ERRNO | EAFNOSUPPORT
    numbers = [socket.AddressFamily[f] for f in families]
    program = [(ld_w_abs, 0, 0, 4),  # arch
               (jeq_k, 1, 0, AUDIT_ARCH_X86_64), (ret_k, 0, 0, allow),
               (ld_w_abs, 0, 0, 0),  # syscall number
               (jeq_k, 1, 0, SYS_SOCKET_X86_64), (ret_k, 0, 0, allow),
               (ld_w_abs, 0, 0, 16)]  # args[0], the family (low half)
    for i, number in enumerate(numbers):
        program.append((jeq_k, len(numbers) - i, 0, int(number)))
    program += [(ret_k, 0, 0, errno_ret), (ret_k, 0, 0, allow)]
    return (SockFilter * len(program))(*[SockFilter(*op) for op in program])


PR_GET_MDWE = 66


def kernel_has_mdwe():
    """Whether the kernel knows PR_SET_MDWE (Linux 6.3 and later)."""
    libc = ctypes.CDLL(None, use_errno=True)
    return libc.prctl(PR_GET_MDWE, 0, 0, 0, 0) >= 0


def confine(families, mdwe):
    """In the child before it execs: the unit's MemoryDenyWriteExecute= (where the kernel has
    it) and RestrictAddressFamilies=, as the kernel and seccomp apply them."""
    program = family_filter(families)

    def apply():
        libc = ctypes.CDLL(None, use_errno=True)
        prog = SockFprog(len(program), program)
        if ((mdwe and libc.prctl(PR_SET_MDWE, PR_MDWE_REFUSE_EXEC_GAIN, 0, 0, 0) != 0) or
                libc.prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 or
                libc.prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, ctypes.byref(prog), 0, 0) != 0):
            raise OSError(ctypes.get_errno(), "prctl")
    return apply


def unit_lines(unit, key):
    values = []
    with open(unit, encoding="utf-8") as f:
        for line in f:
            if line.startswith(key + "="):
                values.append(line.split("=", 1)[1].strip())
    return values


def syscall_groups():
    out = subprocess.run(["systemd-analyze", "syscall-filter"], capture_output=True, text=True,
                         check=True).stdout
    groups, current = {}, None
    for line in out.splitlines():
        if line.startswith("@"):
            current = groups.setdefault(line.strip(), [])
        elif current is not None and line.strip() and not line.strip().startswith("#"):
            current.append(line.strip())
    return groups


def expand(names, groups, seen=None):
    seen = set() if seen is None else seen
    calls = set()
    for name in names:
        if name.startswith("@"):
            if name not in seen:
                seen.add(name)
                calls |= expand(groups.get(name, []), groups, seen)
        else:
            calls.add(name)
    return calls


def allowed_calls(unit):
    """The unit's allow list: its first SystemCallFilter= line (and @default, which systemd
    always lets through), less those of the lines starting with "~"."""
    groups = syscall_groups()
    allowed, denied = set(groups.get("@default", [])), set()
    for value in unit_lines(unit, "SystemCallFilter"):
        if value.startswith("~"):
            denied |= expand(value[1:].split(), groups)
        else:
            allowed |= expand(value.split(), groups)
    return allowed - denied


def main():
    program, sandbox, unit, scratch = sys.argv[1:5]
    results = []

    def check(name, ok, detail=""):
        results.append(ok)
        print(("ok    " if ok else "FAIL  ") + name, flush=True)
        if not ok and detail:
            for line in detail.splitlines():
                print("      " + line, flush=True)

    certs, data, mails = (os.path.join(scratch, n) for n in ("certs", "data", "mails"))
    for folder in (certs, data, mails):
        os.makedirs(folder, exist_ok=True)
    web = Server(os.path.join(sandbox, "record_server.py"),
                 ["--cert-dir", certs, "--session", SESSION])
    mail = Server(os.path.join(sandbox, "mail_sink.py"),
                  ["--password", PASSWORD, "--mail-dir", mails, "--cert-dir", certs])
    service = None
    try:
        if not web.port or not mail.port:
            check("the sandbox's servers start", False, "\n".join(web.lines + mail.lines))
            return 1
        site = f"https://127.0.0.1:{web.port}"
        with open(os.path.join(data, "qelt.ini"), "w", encoding="utf-8") as f:
            f.write(f"RecordPageAddress={site}/consume/record/items.htm\n"
                    f"MailServer=127.0.0.1\nMailPort={mail.port}\nMailSecurity=starttls\n"
                    f"CaFile={certs}/ca.pem\nDefaultMailProvider=@sandbox.test\n"
                    "DefaultMailAccount=seller\nBuyerMailSuffix=@qq.sandbox.test\n")
        # The sign-in as the window's login browser leaves it: a persistent session cookie.
        with open(os.path.join(data, "cookies.txt"), "w", encoding="utf-8") as f:
            f.write("# Netscape HTTP Cookie File\n"
                    f"127.0.0.1\tFALSE\t/\tTRUE\t4102444800\tALIPAYJSESSIONID\t{SESSION}\n")
        env = dict(os.environ, QELT_DATA_FOLDER=data, QELT_MAIL_PASSWORD=PASSWORD,
                   LC_ALL="C.UTF-8")

        def command(*words, stdin=""):
            return subprocess.run([program, *words], input=stdin, capture_output=True,
                                  text=True, env=env, timeout=60)

        added = command("stock", "add", "1ycs", "1.00", stdin="ROAD-KEY-1\n")
        check("stock add with no program on the folder", added.returncode == 0,
              added.stdout + added.stderr)

        trace = os.path.join(scratch, "service.trace")
        log = open(os.path.join(scratch, "service.log"), "w")
        families = unit_lines(unit, "RestrictAddressFamilies")[0].split()
        mdwe = kernel_has_mdwe()
        if not mdwe:
            print("skip  MemoryDenyWriteExecute=: this kernel has no PR_SET_MDWE (Linux 6.3 and later)")
        tracer = subprocess.Popen(
            ["strace", "-ff", "-qq", "-o", trace, program, "--headless", "--scan-every-ms", "500"],
            env=env, stdout=log, stderr=log, preexec_fn=confine(families, mdwe),
            start_new_session=True)
        service = tracer
        baseline = False
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline and service.poll() is None and not baseline:
            time.sleep(0.2)
            with open(log.name, encoding="utf-8", errors="replace") as f:
                baseline = "记录页已应答" in f.read()
        with open(log.name, encoding="utf-8", errors="replace") as f:
            check("the service starts and reads the record page, signed in", baseline, f.read())
        if not baseline:
            return 1

        added = command("stock", "add", "1ycs", "1.00", stdin="ROAD-KEY-2\n")
        check("stock add through the running service's inbox",
              added.returncode == 0,
              added.stdout + added.stderr)
        status = command("status")
        check("status names the service and both keys",
              status.returncode == 0 and "库存：2 个卡密" in status.stdout
              and "监控：运行中（qelt-headless" in status.stdout, status.stdout
              + status.stderr)

        start = len(mail.lines)
        paid = web.command("pay - 1.00 转账-1ycs|135792468")
        trade = paid.split()[2] if paid and paid.startswith("OK pay ") else "?"
        mailed = mail.wait(lambda line: line.startswith("MAIL ") and trade in line, 60, start)
        with open(log.name, encoding="utf-8", errors="replace") as f:
            check("a payment is matched (PCRE2 without its JIT) and its key mailed",
                  mailed is not None and "ROAD-KEY-1" in mailed,
                  f"{paid}\n{mailed}\n" + f.read())

        # To the service itself: strace would only pass it on.
        with open(f"/proc/{tracer.pid}/task/{tracer.pid}/children") as f:
            os.kill(int(f.read().split()[0]), signal.SIGTERM)
        try:
            code = service.wait(120)
        except subprocess.TimeoutExpired:
            service.kill()
            code = "none"
        check("SIGTERM stops the service with status 0", code == 0, f"status {code}")
        service = None
        sold = command("sold")
        check("the sold list holds the mailed key", sold.returncode == 0 and
              "ROAD-KEY-1" in sold.stdout and trade in sold.stdout, sold.stdout + sold.stderr)

        # One file per thread and process (-ff): no call is split across lines.
        lines = []
        for name in os.listdir(scratch):
            if name.startswith("service.trace."):
                with open(os.path.join(scratch, name), encoding="utf-8", errors="replace") as f:
                    lines += f.read().splitlines()
        made = set()
        for line in lines:
            found = re.match(r"^([a-z0-9_]+)\(", line)
            if found:
                made.add(found.group(1))
        # SQLite hands its journal to the database's owner when run as root (this test), never
        # as the seller's account, which the unit runs as.
        outside = sorted(made - allowed_calls(unit) - ({"fchown"} if os.geteuid() == 0 else set()))
        check(f"each of the {len(made)} system calls made is in the unit's SystemCallFilter=",
              not outside, "outside: " + " ".join(outside))
        # A family outside the list is refused as the unit refuses it (the resolver's netlink
        # query among them): the road above went on without it. Which were refused is told.
        outside_families = sorted(
            {m.group(1) for m in (re.search(r"\bsocket\((AF_[A-Z0-9]+).*= -1 ", line)
                                  for line in lines) if m})
        print("info  socket families refused by the unit's RestrictAddressFamilies=: "
              + (" ".join(outside_families) or "none"))
        if mdwe:
            refused = [line for line in lines
                       if "PROT_WRITE|PROT_EXEC" in line and "= -1 EACCES" in line]
            check("writable and executable memory was asked for and refused (the JIT's)",
                  bool(refused), "no such mapping in the trace: the check proves nothing")
    finally:
        if service is not None:
            # The tracer and the service in its own process group.
            os.killpg(service.pid, signal.SIGKILL)
            service.wait()
        web.stop()
        mail.stop()
    return 0 if all(results) else 1


if __name__ == "__main__":
    sys.exit(main())
