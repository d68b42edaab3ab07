#!/usr/bin/env python3
"""Writes the damaged PDF files of the file-layer tests (run in this folder).

Each file shows one way a damaged file went wrong: read, repaired or saved.
"""
import binascii
import struct
import zlib

PAGES = [
    (1, b"<< /Type /Catalog /Pages 2 0 R >>"),
    (2, b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>"),
    (3, b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>"),
    (4, b"<< /Length 20 >>\nstream\n0 0 m 100 100 l S\n\nendstream"),
]


def body(objects, header=True, endobj=lambda n: True):
    """The header and the objects; returns the bytes and the offsets."""
    out = bytearray(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n" if header else b"")
    offsets = {}
    for n, text in objects:
        offsets[n] = len(out)
        out += b"%d 0 obj\n" % n + text + (b"\nendobj\n" if endobj(n) else b"\n")
    return out, offsets


def classic(out, offsets, trailer, size=None):
    size = size if size is not None else max(offsets) + 1
    at = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (max(offsets) + 1)
    for n in range(1, max(offsets) + 1):
        out += b"%010d 00000 n \n" % offsets[n] if n in offsets else b"0000000000 00000 f \n"
    out += b"trailer\n<< /Size %d " % size + trailer + b" >>\nstartxref\n%d\n%%%%EOF\n" % at
    return out


def write(name, data):
    with open(name, "wb") as f:
        f.write(bytes(data))


# Object 1 lacks its "endobj", and the table is broken: the repair scan must
# still find object 2, the page tree, right after it.
out, offsets = body(PAGES, endobj=lambda n: n != 1)
write("missing-endobj.pdf", classic(out, offsets, b"/Root 1 0 R").replace(b"startxref\n", b"startxref\n9") )

# No "%PDF-" header at all: read from offset 0 and repaired.
out, offsets = body(PAGES, header=False)
out[0:0] = b"% a damaged copy\n"
offsets = {n: at + 17 for n, at in offsets.items()}
write("no-header.pdf", classic(out, offsets, b"/Root 1 0 R"))

# The trailer's Root names an integer: the catalog is searched for.
out, offsets = body(PAGES + [(5, b"42")])
write("root-not-dict.pdf", classic(out, offsets, b"/Root 5 0 R"))

# An absurd Size: new objects still number from the highest object present.
out, offsets = body(PAGES)
write("huge-size.pdf", classic(out, offsets, b"/Root 1 0 R", size=2147483648))

# A reference with a negative number, in a dictionary and in an array, and
# object numbers no object can have in the table and in a header.
objs = [(1, b"<< /Type /Catalog /Pages 2 0 R /Bad -95 0 R /List [-95 0 R 2 0 R 0 0 R] >>")] + PAGES[1:]
out, offsets = body(objs)
out += b"4294967201 0 obj\n(not an object)\nendobj\n"
out = classic(out, offsets, b"/Root 1 0 R")
write("bad-numbers.pdf", out)

# A Length at the largest 64-bit integer: the bound check must not overflow.
objs = PAGES[:3] + [(4, b"<< /Length 9223372036854775807 >>\nstream\n0 0 m 100 100 l S\n\nendstream")]
out, offsets = body(objs)
write("huge-length.pdf", classic(out, offsets, b"/Root 1 0 R"))

# A cross-reference stream that lists only object 0 and itself: the table
# reads, but the catalog can't be reached through it.
out, offsets = body(PAGES)
xref_at = len(out)
entries = struct.pack(">BHB", 0, 0, 255) + struct.pack(">BHB", 1, xref_at, 0)
out += (b"5 0 obj\n<< /Type /XRef /Size 6 /Index [0 1 5 1] /W [1 2 1] /Root 1 0 R /Length %d >>\nstream\n"
        % len(entries) + entries + b"\nendstream\nendobj\nstartxref\n%d\n%%%%EOF\n" % xref_at)
write("xref-stream-no-catalog.pdf", out)

# Objects, a table and a trailer, but no catalog anywhere: no save may claim
# to have written a document.
out, offsets = body([(1, b"<< /Type /Pages /Kids [] /Count 0 >>"), (2, b"(text)")])
write("no-catalog.pdf", classic(out, offsets, b"/Root 7 0 R"))

# A decoding bomb: ASCIIHex, then Flate, then run-length, 384 MiB of output
# from a few kilobytes.
runs = b"\x81x" * (3 * 1024 * 1024) + b"\x80"
data = binascii.hexlify(zlib.compress(runs, 9)) + b">"
objs = PAGES[:3] + [(4, b"<< /Length %d /Filter [/ASCIIHexDecode /FlateDecode /RunLengthDecode] >>\nstream\n"
                     % len(data) + data + b"\nendstream")]
out, offsets = body(objs)
write("decode-bomb.pdf", classic(out, offsets, b"/Root 1 0 R"))

# A table entry whose generation is -1 (found by the mutation script): the
# table is damaged and repaired, never read as generation 65535.
out, offsets = body(PAGES)
write("bad-generation.pdf", classic(out, offsets, b"/Root 1 0 R").replace(b"%010d 00000 n" % offsets[1],
                                                                         b"%010d -1 n" % offsets[1]))

# A cut left an object header without "obj" and an unbalanced "(" between
# the objects (found by the mutation script), and the table is broken: the
# string the scan reads must not hide the page tree after it.
out, offsets = body(PAGES[:1])
out += b"10 0 o(cut \x9c\xbd here\nendstream\nendobj\n"
rest, more = body(PAGES[1:], header=False)
offsets.update({n: at + len(out) for n, at in more.items()})
out += rest
write("unbalanced-string.pdf", classic(out, offsets, b"/Root 1 0 R").replace(b"startxref\n", b"startxref\n9"))

# An object numbered 2^31 - 1 that nothing refers to (found by the mutation
# script): new objects of a save can't number past it, and a Size of 2^31
# is one other readers refuse.
out, offsets = body(PAGES)
top = len(out)
out += b"2147483647 0 obj\n(the last number)\nendobj\n"
out = classic(out, offsets, b"/Root 1 0 R")
out = out.replace(b"trailer", b"2147483647 1\n%010d 00000 n \ntrailer" % top)
write("top-number.pdf", out)

# Trailer values that damage turned from references into integers (found by
# the mutation script): no encryption and no information dictionary, and no
# save may write them back.
out, offsets = body(PAGES)
write("trailer-integers.pdf", classic(out, offsets, b"/Root 1 0 R /Encrypt 25 /Info 7"))

# A catalog that refers to an object the file lacks, numbered one past the
# highest object (found by the save fuzz target): the object stream of a
# full save must not take that number and then never be written.
out, offsets = body([(1, b"<< /Type /Catalog /Names 4 0 R /Pages 2 0 R >>")] + PAGES[1:2] +
                    [(3, b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>")])
write("dangling-next-number.pdf", classic(out, offsets, b"/Root 1 0 R"))

# JBIG2 data whose globals stream is the stream itself (found by the open
# fuzz target): the globals are not followed again.
objs = PAGES[:3] + [(4, b"<< /Length 4 /Filter /JBIG2Decode /DecodeParms << /JBIG2Globals 4 0 R >> >>\n"
                        b"stream\nabcd\nendstream")]
out, offsets = body(objs)
write("jbig2-globals-cycle.pdf", classic(out, offsets, b"/Root 1 0 R"))

# An annotation that can't be read (a stream whose data never ends, and no
# "endstream" after it): a save writes it as null and keeps the page, as
# other readers keep it.
objs = PAGES[:2] + [(3, b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Annots [5 0 R] >>"),
                    PAGES[3], (5, b"<< /Type /Annot /Subtype /Text /Rect [0 0 10 10] /Length 99999 >>\nstream\nxyz")]
out, offsets = body(objs)
write("unreadable-annotation.pdf", classic(out, offsets, b"/Root 1 0 R"))
