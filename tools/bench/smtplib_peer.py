#!/usr/bin/python3
"""The peer of the delivery-mail benchmark: one mail, sent again and again by Python's smtplib.

    smtplib_peer.py --port P --user U --password W --sender S --recipient R --message FILE
                    [--starttls --ca-file CA] [--mails N]

Connects and logs in once (after STARTTLS when asked), then sends the message in FILE, the
bytes of a mail as the program sent it, N times over the open session, timing each sendmail
call alone. Prints "PER_MAIL <mean seconds> <mails>", then "NOOP <mean seconds>": the time of
one command's round trip to the same server, for comparison.
"""
import argparse
import smtplib
import ssl
import time


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--user", required=True)
    parser.add_argument("--password", required=True)
    parser.add_argument("--sender", required=True)
    parser.add_argument("--recipient", required=True)
    parser.add_argument("--message", required=True, help="the mail's bytes, headers and body")
    parser.add_argument("--starttls", action="store_true")
    parser.add_argument("--ca-file")
    parser.add_argument("--mails", type=int, default=300)
    args = parser.parse_args()

    with open(args.message, "rb") as f:
        message = f.read()
    smtp = smtplib.SMTP(args.host, args.port, timeout=10)
    smtp.ehlo()
    if args.starttls:
        smtp.starttls(context=ssl.create_default_context(cafile=args.ca_file))
        smtp.ehlo()
    smtp.login(args.user, args.password)
    total = 0.0
    for _ in range(args.mails):
        start = time.perf_counter()
        smtp.sendmail(args.sender, [args.recipient], message)
        total += time.perf_counter() - start
    noops = 200
    start = time.perf_counter()
    for _ in range(noops):
        smtp.noop()
    noop = (time.perf_counter() - start) / noops
    smtp.quit()
    print(f"PER_MAIL {total / args.mails:.9f} {args.mails}", flush=True)
    print(f"NOOP {noop:.9f}", flush=True)


if __name__ == "__main__":
    main()
