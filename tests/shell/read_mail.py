"""Prints a mail file as a mail program reads it (Python's email package, default policy):
"TYPE <content type>", "PARTS <types>", then "SUBJECT", "BODY" and "HTML" lines whose values
are the decoded texts in UTF-8, as hex.

With --serve it is a test peer (tests/support/python_server.h): "READY 0", then for each mail
file named on its input the same lines and "END". A test program under wine cannot start the
host's python3 itself, but it reaches a peer."""
import email
import email.policy
import sys


def described(path):
    with open(path, "rb") as file:
        message = email.message_from_bytes(file.read(), policy=email.policy.default)
    plain = message.get_body(preferencelist=("plain",))
    html = message.get_body(preferencelist=("html",)) if message.is_multipart() else None
    lines = ["TYPE " + message.get_content_type(),
             "PARTS " + (",".join(p.get_content_type() for p in message.iter_parts()) or "-")]
    for name, text in (("SUBJECT", str(message["Subject"] or "")),
                       ("BODY", plain.get_content() if plain else ""),
                       ("HTML", html.get_content() if html else "")):
        lines.append(name + " " + (text.encode("utf-8").hex() or "-"))
    return lines


if sys.argv[1:] == ["--serve"]:
    print("READY 0", flush=True)
    for request in sys.stdin:
        try:
            lines = described(request.rstrip("\n"))
        except OSError as error:
            lines = ["ERROR " + str(error).encode("utf-8").hex()]
        print("\n".join(lines + ["END"]), flush=True)
else:
    print("\n".join(described(sys.argv[1])))
