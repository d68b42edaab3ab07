#!/usr/bin/env python3
"""Writes annot-placement-bad.pdf into the folder given: one page turned 180
degrees whose annotations have nothing to place: rectangles without width or
height, a flat box turned by its form matrix, a singular form matrix, and a
flat box and a flat rectangle with NoRotate (and NoZoom), which turn about
their corner. Drawn with or without its annotations, the page is the same."""
import sys
import os

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../../../..", "tests", "support"))
from orlo_fixture_pdf import pdf, stream  # noqa: E402

NO_ROTATE = 16
NO_ZOOM = 8
PRINT = 4
# (rectangle, flags, form box, form matrix)
ANNOTS = [
    (b"100 100 100 140", PRINT, b"0 0 10 20", b""),
    (b"100 140 150 140", PRINT, b"0 0 10 20", b""),
    (b"20 20 70 120", PRINT, b"5 0 5 20", b"/Matrix [0.7071 0.7071 -0.7071 0.7071 0 0]"),
    (b"20 20 70 120", PRINT, b"0 0 10 20", b"/Matrix [0 0 0 0 0 0]"),
    (b"120 20 170 120", PRINT | NO_ROTATE, b"0 0 0 20", b""),
    (b"120 120 120 170", PRINT | NO_ROTATE | NO_ZOOM, b"0 0 10 20", b""),
]
APPEARANCE = b"1 0 0 rg -100 -100 300 300 re f 0 0 0 RG 4 w -100 -100 m 300 300 l S"
CONTENT = b"0 0 1 rg 10 10 20 20 re f"

first_annot = 5
objs = [b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Rotate 180 /Resources << >> "
        b"/Contents 4 0 R /Annots [%s] >>" % b" ".join(b"%d 0 R" % (first_annot + 2 * k) for k in range(len(ANNOTS))),
        stream(b"", CONTENT)]
for k, (rect, flags, box, matrix) in enumerate(ANNOTS):
    objs.append(b"<< /Type /Annot /Subtype /Square /Rect [%s] /F %d /AP << /N %d 0 R >> >>" % (
        rect, flags, first_annot + 2 * k + 1))
    objs.append(stream(b"/Type /XObject /Subtype /Form /BBox [%s] %s" % (box, matrix), APPEARANCE))
pdf(objs, sys.argv[1] + "/annot-placement-bad.pdf")
