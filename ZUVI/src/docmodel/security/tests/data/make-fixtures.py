#!/usr/bin/env python3
"""Makes the encrypted test files and records, for each, the values of its
/Encrypt dictionary and the file key that qpdf derives from the user password.

Run from this folder: ./make-fixtures.py   (needs qpdf)
"""
import json
import re
import subprocess
import zlib
import os
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), *[".."] * 6, "tests", "support"))
import orlo_oracle  # noqa: E402

BASE = "base.pdf"

CONTENT = b"BT /F1 12 Tf 72 720 Td (Hello, encrypted world) Tj ET"
XMP = (b'<?xpacket begin="" id="W5M0MpCehiHzreSzNTczkc9d"?>'
       b'<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">'
       b'<rdf:Description rdf:about="" xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:title>Secret</dc:title>'
       b'</rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end="w"?>')


def write_base():
    deflated = zlib.compress(CONTENT)
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R /Metadata 6 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R"
        b" /Resources << /Font << /F1 5 0 R >> >> >>",
        b"<< /Length %d /Filter /FlateDecode >>\nstream\n" % len(deflated) + deflated + b"\nendstream",
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        b"<< /Type /Metadata /Subtype /XML /Length %d >>\nstream\n" % len(XMP) + XMP + b"\nendstream",
        b"<< /Title (Secret title) /Producer (fixture) >>",
    ]
    orlo_oracle.write_pdf(BASE, objects, "/Root 1 0 R /Info 7 0 R")


# name, qpdf encryption arguments, user password, owner password, password mode
WEAK = ["--allow-weak-crypto"]
CASES = [
    ("r2-user", WEAK, "40", [], "user2", "owner2"),
    ("r2-empty", WEAK, "40", [], "", "owner2"),
    ("r3-user", WEAK, "128", ["--use-aes=n"], "user3", "owner3"),
    ("r3-empty", WEAK, "128", ["--use-aes=n"], "", "owner3"),
    ("r3-long", WEAK, "128", ["--use-aes=n"], "0123456789abcdefghijklmnopqrstuvwxyz", "owner3"),
    ("r3-utf8", WEAK + ["--password-mode=bytes"], "128", ["--use-aes=n"], "p\u00e4ssw\u00f6rd\u20ac", "\u00d6wner"),
    ("r4rc4-user", WEAK, "128", ["--use-aes=n", "--force-V4"], "user4", "owner4"),
    ("r4rc4-empty", WEAK, "128", ["--use-aes=n", "--force-V4"], "", "owner4"),
    ("r4aes-user", [], "128", ["--use-aes=y"], "user4a", "owner4a"),
    ("r4aes-empty", [], "128", ["--use-aes=y"], "", "owner4a"),
    ("r4aes-clear", [], "128", ["--use-aes=y", "--cleartext-metadata"], "user4c", "owner4c"),
    ("r5-user", [], "256", ["--force-R5"], "user5", "owner5"),
    ("r5-empty", [], "256", ["--force-R5"], "", "owner5"),
    ("r6-user", [], "256", [], "user6", "owner6"),
    ("r6-empty", [], "256", [], "", "owner6"),
    ("r6-clear", [], "256", ["--cleartext-metadata"], "user6c", "owner6c"),
    ("r6-utf8", [], "256", [], "p\u00e4ssw\u00f6rd\u20ac", "\u00d6wner"),
]


def pdf_bytes(value):
    if value.startswith("b:"):
        return bytes.fromhex(value[2:])
    if value.startswith("u:"):
        return value[2:].encode("utf-8")
    raise ValueError(value)


def raw_objects(path):
    """Object number, generation, dictionary text and stream bytes (or None)
    of every object as stored: what a reader sees before decryption."""
    data = open(path, "rb").read()
    found = []
    for m in re.finditer(rb"(\d+) (\d+) obj\n", data):
        start = m.end()
        end = data.find(b"\nendobj", start)
        body = data[start:end]
        stream = None
        k = body.find(b"stream\n")
        if k >= 0:
            length = int(re.search(rb"/Length (\d+)", body[:k]).group(1))
            stream = body[k + 7:k + 7 + length]
            body = body[:k]
        found.append((int(m.group(1)), int(m.group(2)), body, stream))
    return found


def stored_samples(path, mode, user):
    """The encrypted /Title of the information dictionary, and the content
    and metadata streams as stored and as qpdf decrypts them."""
    out = {}
    for num, gen, body, stream in raw_objects(path):
        if b"/Title <" in body:
            out["title"] = (num, gen, re.search(rb"/Title <([0-9a-f]*)>", body).group(1).decode())
        elif stream is not None and (b"/Type /Metadata" in body or b"/Filter /FlateDecode" in body):
            plain = subprocess.run(["qpdf"] + mode + ["--password=" + user, "--show-object=%d,%d" % (num, gen),
                                    "--raw-stream-data", path], check=True, capture_output=True).stdout
            kind = "metadata" if b"/Type /Metadata" in body else "content"
            out[kind] = (num, gen, stream.hex(), plain.hex())
    return out


def main():
    write_base()
    lines = ["# name|file|user|owner|R|V|Length|P|EncryptMetadata|CFM|O|U|OE|UE|Perms|ID|filekey (hex)"
             "|title num|gen|stored hex|content num|gen|stored hex|plain hex|metadata num|gen|stored hex|plain hex"]
    for name, pre, bits, post, user, owner in CASES:
        path = name + ".pdf"
        subprocess.run(["qpdf"] + pre + ["--static-id", "--object-streams=disable", "--encrypt", user, owner, bits]
                       + post + ["--", BASE, path], check=True)
        mode = ["--password-mode=bytes"] if "--password-mode=bytes" in pre else []
        shown = subprocess.run(["qpdf"] + mode + ["--show-encryption", "--show-encryption-key",
                                "--password=" + user, path], check=True, capture_output=True, text=True).stdout
        if "Supplied password is user password" not in shown:
            raise SystemExit(name + ": qpdf does not accept its own user password")
        key = [l.split("=", 1)[1].strip() for l in shown.splitlines() if l.startswith("Encryption key")][0]
        doc = json.loads(subprocess.run(["qpdf"] + mode + ["--password=" + user, "--json=2", "--json-key=qpdf", path],
                                        check=True, capture_output=True, text=True).stdout)
        objects = doc["qpdf"][1]
        trailer = objects["trailer"]["value"]
        enc = objects["obj:" + trailer["/Encrypt"]]["value"]
        cfm = ""
        if "/CF" in enc and "/StdCF" in enc["/CF"]:
            cfm = enc["/CF"]["/StdCF"].get("/CFM", "/")[1:]
        hexof = lambda k: pdf_bytes(enc[k]).hex() if k in enc else ""
        fields = [name, path, user.encode().hex(), owner.encode().hex(), str(enc["/R"]), str(enc.get("/V", "")),
                  str(enc.get("/Length", "")), str(enc["/P"]),
                  "false" if enc.get("/EncryptMetadata") is False else "true", cfm,
                  hexof("/O"), hexof("/U"), hexof("/OE"), hexof("/UE"), hexof("/Perms"),
                  pdf_bytes(trailer["/ID"][0]).hex(), key]
        samples = stored_samples(path, mode, user)
        for kind in ("title", "content", "metadata"):
            fields += [str(v) for v in samples[kind]]
        lines.append("|".join(fields))
    with open("handlers.txt", "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
