"""Prints a mail file as a mail program reads it (Python's email package, default policy):
"TYPE <content type>", "PARTS <types>", then "SUBJECT", "BODY" and "HTML" lines whose values
are the decoded texts in UTF-8, as hex."""
import email
import email.policy
import sys

with open(sys.argv[1], "rb") as file:
    message = email.message_from_bytes(file.read(), policy=email.policy.default)
plain = message.get_body(preferencelist=("plain",))
html = message.get_body(preferencelist=("html",)) if message.is_multipart() else None
print("TYPE", message.get_content_type())
print("PARTS", ",".join(p.get_content_type() for p in message.iter_parts()) or "-")
for name, text in (("SUBJECT", str(message["Subject"] or "")),
                   ("BODY", plain.get_content() if plain else ""),
                   ("HTML", html.get_content() if html else "")):
    print(name, text.encode("utf-8").hex() or "-")
