#!/usr/bin/env python3
"""Writes the small PDF files of the save tests (run in this folder)."""
import hashlib
import zlib

PAD = bytes.fromhex("28BF4E5E4E758A4164004E56FFFA01082E2E00B6D0683E802F0CA9FE6453697A")


def rc4(key, data):
    s = list(range(256))
    j = 0
    for i in range(256):
        j = (j + s[i] + key[i % len(key)]) & 255
        s[i], s[j] = s[j], s[i]
    out = bytearray()
    i = j = 0
    for b in data:
        i = (i + 1) & 255
        j = (j + s[i]) & 255
        s[i], s[j] = s[j], s[i]
        out.append(b ^ s[(s[i] + s[j]) & 255])
    return bytes(out)


def hexstr(b):
    return b"<" + b.hex().upper().encode() + b">"


def write(name, objects, trailer, prefix=b"", version=b"1.4"):
    """objects: list of (number, generation, body bytes)."""
    out = bytearray(prefix)
    head = len(prefix)
    out += b"%PDF-" + version + b"\n%\xe2\xe3\xcf\xd3\n"
    offsets = {}
    for n, g, body in objects:
        offsets[n] = (len(out) - head, g)
        out += b"%d %d obj\n" % (n, g) + body + b"\nendobj\n"
    size = max(offsets) + 1
    xref = len(out) - head
    out += b"xref\n0 %d\n" % size
    out += b"0000000000 65535 f\r\n"
    for n in range(1, size):
        if n in offsets:
            out += b"%010d %05d n\r\n" % offsets[n]
        else:
            out += b"0000000000 00000 f\r\n"
    out += b"trailer\n<< /Size %d " % size + trailer + b" >>\nstartxref\n%d\n%%%%EOF\n" % xref
    with open(name, "wb") as f:
        f.write(out)


def stream(dict_body, data):
    return b"<< " + dict_body + b" /Length %d >>\nstream\n" % len(data) + data + b"\nendstream"


CONTENT = b"BT /F1 24 Tf 72 720 Td (Saved by the writer) Tj ET"


def simple_objects(extra_catalog=b"", gen_of_font=0):
    return [
        (1, 0, b"<< /Type /Catalog /Pages 2 0 R " + extra_catalog + b">>"),
        (2, 0, b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>"),
        (3, 0, b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
               b"/Resources << /Font << /F1 %d %d R >> >> /Note (a literal string) >>" % (6, gen_of_font)),
        (4, 0, stream(b"/Filter /FlateDecode", zlib.compress(CONTENT))),
        (5, 0, b"<< /Title (Fixture) /Producer <48657821> >>"),
        (6, gen_of_font, b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"),
        # Referenced from nowhere: a full save drops it.
        (7, 0, b"<< /Orphan true >>"),
    ]


# A plain file without an identifier.
write("simple.pdf", simple_objects(), b"/Root 1 0 R /Info 5 0 R")

# Bytes before the header; every offset counts from "%PDF-".
write("prefix.pdf", simple_objects(), b"/Root 1 0 R /Info 5 0 R /ID [<00112233445566778899AABBCCDDEEFF> <00112233445566778899AABBCCDDEEFF>]",
      prefix=b"JUNK BEFORE THE HEADER " * 3 + b"\n")

# An object with generation 300.
write("gen300.pdf", simple_objects(gen_of_font=300), b"/Root 1 0 R /Info 5 0 R")

# 250 small objects reachable from the catalog.
many = simple_objects(extra_catalog=b"/Many 8 0 R ")
many.append((8, 0, b"[" + b" ".join(b"%d 0 R" % n for n in range(9, 259)) + b"]"))
for n in range(9, 259):
    many.append((n, 0, b"<< /Index %d >>" % n))
write("many.pdf", many, b"/Root 1 0 R /Info 5 0 R")

# RC4 40-bit (revision 2) encryption and no identifier: the file key is made
# with an empty identifier string.
user, owner = b"user", b"owner"
o_key = hashlib.md5((owner + PAD)[:32]).digest()[:5]
O = rc4(o_key, (user + PAD)[:32])
P = -4
key = hashlib.md5((user + PAD)[:32] + O + (P & 0xFFFFFFFF).to_bytes(4, "little")).digest()[:5]
U = rc4(key, PAD)


def obj_key(n, g):
    return hashlib.md5(key + n.to_bytes(3, "little") + g.to_bytes(2, "little")).digest()[:10]


enc = [
    (1, 0, b"<< /Type /Catalog /Pages 2 0 R >>"),
    (2, 0, b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>"),
    (3, 0, b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
           b"/Resources << /Font << /F1 6 0 R >> >> /Note " + hexstr(rc4(obj_key(3, 0), b"a secret note")) + b" >>"),
    (4, 0, stream(b"", rc4(obj_key(4, 0), CONTENT))),
    (5, 0, b"<< /Title " + hexstr(rc4(obj_key(5, 0), b"Encrypted fixture")) + b" >>"),
    (6, 0, b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"),
    (7, 0, b"<< /Filter /Standard /V 1 /R 2 /Length 40 /P %d /O %s /U %s >>" % (P, hexstr(O), hexstr(U))),
]
write("rc4-noid.pdf", enc, b"/Root 1 0 R /Info 5 0 R /Encrypt 7 0 R")

# A cross-reference chain that loops: the file's own table names the update
# after it as its /Prev, and the update names the table.
with open("simple.pdf", "rb") as f:
    base = f.read()
first = int(base[base.rindex(b"startxref") + 9:].split()[0])
body = base[:base.rindex(b"trailer")]
update = b"5 0 obj\n<< /Title (Updated fixture) /Producer <48657821> >>\nendobj\n"
# The first trailer gains its /Prev: the update moves by its length.
trailer = b"trailer\n<< /Size 8 /Root 1 0 R /Info 5 0 R /Prev %010d >>\n"
update_at = len(body) + len(trailer % 0)
loop = bytearray(body + trailer % (update_at + len(update)))
loop += update
xref = len(loop)
loop += b"xref\n0 1\n0000000000 65535 f\r\n5 1\n%010d 00000 n\r\n" % update_at
loop += b"trailer\n<< /Size 8 /Root 1 0 R /Info 5 0 R /Prev %d >>\nstartxref\n%d\n%%%%EOF\n" % (first, xref)
with open("prev-loop.pdf", "wb") as f:
    f.write(loop)

# AES-256 (revision 6, empty user password) whose /P was changed after the
# file was made: /Perms, sealed with the file key, still holds the old value.
with open("../../../security/tests/data/r6-empty.pdf", "rb") as f:
    sealed = f.read()
assert sealed.count(b"/P -4 ") == 1
with open("perms-mismatch.pdf", "wb") as f:
    f.write(sealed.replace(b"/P -4 ", b"/P -8 "))

# linearized-objstm-type.pdf and linearized-flate-damage.pdf are not made
# here: they are damaged copies of two linearized files of the public corpus
# (pdfium's feature_linearized_loading.pdf, with bit flips that broke the
# object stream's /Type, the catalog's /Type and the tables; bug_757705.pdf,
# with bit flips inside the Flate data of the object stream holding the page
# tree and inside a page), as scripts/mutate-corpus wrote them.

# A page tree of two pages whose /Count was damaged to "--1", a number that
# reads as -1.
damaged_count = simple_objects()
damaged_count[1] = (2, 0, b"<< /Type /Pages /Kids [3 0 R 8 0 R] /Count --1 >>")
damaged_count.append((8, 0, b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
                            b"/Resources << /Font << /F1 6 0 R >> >> >>"))
write("count-damaged.pdf", damaged_count, b"/Root 1 0 R /Info 5 0 R")

# A page tree of two pages that loops: the root names itself its /Parent and
# lists itself among its kids, and the node below it lists itself and the
# root.
looping = [o for o in simple_objects() if o[0] != 2]
looping.insert(1, (2, 0, b"<< /Type /Pages /Parent 2 0 R /Kids [8 0 R 3 0 R 2 0 R] /Count 2 >>"))
looping.append((8, 0, b"<< /Type /Pages /Parent 2 0 R /Kids [8 0 R 9 0 R 2 0 R] /Count 1 >>"))
looping.append((9, 0, b"<< /Type /Page /Parent 8 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
                      b"/Resources << /Font << /F1 6 0 R >> >> >>"))
write("page-tree-loops.pdf", looping, b"/Root 1 0 R /Info 5 0 R")

# References to objects the file does not have, under the numbers a save
# gives its own new objects: 8 and 9 (a page's piece dictionary and thumbnail).
dangling = simple_objects()
dangling[2] = (3, 0, b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /PieceInfo 8 0 R /Thumb 9 0 R "
                     b"/Resources << /Font << /F1 6 0 R >> >> >>")
write("dangling-references.pdf", dangling, b"/Root 1 0 R /Info 5 0 R")

# A cross-reference stream with two bytes more than its entries take.
out = bytearray(b"%PDF-1.5\n%\xe2\xe3\xcf\xd3\n")
offsets = {}
for n, g, body in simple_objects():
    offsets[n] = len(out)
    out += b"%d %d obj\n" % (n, g) + body + b"\nendobj\n"
xref_at = len(out)
rows = b"\x00\x00\x00\xff" + b"".join(b"\x01" + offsets[n].to_bytes(2, "big") + b"\x00" for n in range(1, 8))
rows += b"\x01" + xref_at.to_bytes(2, "big") + b"\x00" + b"\x00\x00"
out += b"8 0 obj\n" + stream(b"/Type /XRef /Size 9 /W [1 2 1] /Root 1 0 R /Info 5 0 R", rows) + b"\nendobj\n"
out += b"startxref\n%d\n%%%%EOF\n" % xref_at
with open("xref-stream-long.pdf", "wb") as f:
    f.write(out)

# The table places the page tree root past the end of the file.
write("pages-offset-damaged.pdf", simple_objects(), b"/Root 1 0 R /Info 5 0 R")
with open("pages-offset-damaged.pdf", "rb") as f:
    damaged = f.read()
table = damaged.rindex(b"\nxref\n") + 1
entry = table + len(b"xref\n0 8\n") + 2 * 20
assert damaged[entry + 10:entry + 20] == b" 00000 n\r\n"
with open("pages-offset-damaged.pdf", "wb") as f:
    f.write(damaged[:entry] + b"0200000064" + damaged[entry + 10:])

# A page dictionary that gives one key twice.
repeated = simple_objects()
repeated[2] = (3, 0, repeated[2][2].replace(b"/Note (a literal string)", b"/Note (first) /Note (second)"))
write("repeated-key.pdf", repeated, b"/Root 1 0 R /Info 5 0 R")

# A stale trailer of an older revision, left in the body, names an
# annotation as its /Encrypt; the newest trailer has none, and its table
# places the page tree root past the end, so the repair scan reads both.
stale = simple_objects()
stale[2] = (3, 0, stale[2][2].replace(b"/Note (a literal string)", b"/Annots [8 0 R]"))
stale.append((8, 0, b"<< /Type /Annot /Subtype /Widget /FT /Tx /T (Name) /Rect [72 600 272 620] /P 3 0 R >>"))
out = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
offsets = {}
for n, g, body in stale:
    offsets[n] = len(out)
    out += b"%d %d obj\n" % (n, g) + body + b"\nendobj\n"
    if n == 4:
        out += b"trailer\n<< /Size 9 /Root 1 0 R /Encrypt 8 0 R >>\n"
offsets[2] = 200000064
xref_at = len(out)
out += b"xref\n0 9\n0000000000 65535 f\r\n"
out += b"".join(b"%010d 00000 n\r\n" % offsets[n] for n in range(1, 9))
out += b"trailer\n<< /Size 9 /Root 1 0 R /Info 5 0 R >>\nstartxref\n%d\n%%%%EOF\n" % xref_at
with open("stale-trailer-encrypt.pdf", "wb") as f:
    f.write(out)
