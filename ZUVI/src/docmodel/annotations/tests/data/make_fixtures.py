#!/usr/bin/env python3
"""Writes the small PDF files of the annotation tests (run in this folder)."""


def write(name, objects):
    out = bytearray(b"%PDF-1.6\n%\xe2\xe3\xcf\xd3\n")
    offsets = {}
    for n, body in objects:
        offsets[n] = len(out)
        out += b"%d 0 obj\n" % n + body + b"\nendobj\n"
    size = max(offsets) + 1
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f\r\n" % size
    for n in range(1, size):
        out += (b"%010d 00000 n\r\n" % offsets[n]) if n in offsets else b"0000000000 00000 f\r\n"
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (size, xref)
    with open(name, "wb") as f:
        f.write(out)


content = b"0 0 1 rg 10 10 50 50 re f"
# A note that names no pop-up while three name it as their parent, and a
# circle listed first that names the square's pop-up as its own.
write("popups-one-parent.pdf", [
    (1, b"<< /Type /Catalog /Pages 2 0 R >>"),
    (2, b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>"),
    (3, b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 400] /Contents 9 0 R"
        b" /Annots [11 0 R 4 0 R 5 0 R 6 0 R 7 0 R 8 0 R 10 0 R] >>"),
    (4, b"<< /Type /Annot /Subtype /Text /Rect [100 300 120 320] /Contents (A note) >>"),
    (5, b"<< /Type /Annot /Subtype /Popup /Rect [150 250 350 350] /Parent 4 0 R >>"),
    (6, b"<< /Type /Annot /Subtype /Popup /Rect [150 150 350 250] /Parent 4 0 R >>"),
    (7, b"<< /Type /Annot /Subtype /Square /Rect [20 20 80 80] /Contents (A square) /Popup 8 0 R >>"),
    (8, b"<< /Type /Annot /Subtype /Popup /Rect [150 50 350 150] /Parent 7 0 R >>"),
    (9, b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream"),
    (10, b"<< /Type /Annot /Subtype /Popup /Rect [10 350 110 390] /Parent 4 0 R >>"),
    (11, b"<< /Type /Annot /Subtype /Circle /Rect [200 20 260 80] /Contents (A circle) /Popup 8 0 R >>"),
])
