#!/usr/bin/python3
"""Writes the page-action tests' small PDF file (run from this folder).

pages-3.pdf: three pages; the first two draw a line each, the third has no
content stream."""


def pdf(objects):
    out = bytearray(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
    offsets = {}
    for num, body in objects:
        offsets[num] = len(out)
        out += b"%d 0 obj\n" % num + body.encode("latin-1") + b"\nendobj\n"
    size = max(offsets) + 1
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % size
    for n in range(1, size):
        out += b"%010d 00000 n \n" % offsets[n]
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (size, xref)
    return bytes(out)


def stream(text):
    return "<< /Length %d >>\nstream\n%s\nendstream" % (len(text), text)


objects = [
    (1, "<< /Type /Catalog /Pages 2 0 R >>"),
    (2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 /MediaBox [0 0 200 200] >>"),
    (3, "<< /Type /Page /Parent 2 0 R /Contents 6 0 R >>"),
    (4, "<< /Type /Page /Parent 2 0 R /Contents 7 0 R >>"),
    (5, "<< /Type /Page /Parent 2 0 R >>"),
    (6, stream("0 0 m 100 100 l S")),
    (7, stream("10 10 m 50 90 l S")),
]
with open("pages-3.pdf", "wb") as f:
    f.write(pdf(objects))
