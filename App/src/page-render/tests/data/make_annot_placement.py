#!/usr/bin/env python3
"""Writes annot-placement.pdf into the folder given: four pages turned 0, 90,
180 and 270 degrees, each with the same annotations: a plain one, one with
NoRotate, one with NoZoom, one with NoRotate and NoZoom, a hidden one, a
NoView one, and one whose appearance has a turned form matrix. Every
appearance is lopsided, so a turn or a flip shows."""
import sys
import os

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../../../..", "tests", "support"))
from orlo_fixture_pdf import pdf, stream  # noqa: E402


PAGE_ROTATIONS = [0, 90, 180, 270]
# (rectangle, flags, appearance object index among the forms below)
ANNOTS = [
    (b"20 20 80 50", 4, 0),        # plain
    (b"100 80 160 110", 20, 0),    # NoRotate
    (b"120 20 170 45", 12, 1),     # NoZoom
    (b"30 70 70 90", 28, 1),       # NoRotate and NoZoom
    (b"20 100 80 130", 6, 0),      # Hidden: never drawn
    (b"90 120 150 140", 36, 0),    # NoView: never drawn
    (b"170 60 190 130", 4, 2),     # a form turned by its own matrix
]
FORMS = [
    stream(b"/Type /XObject /Subtype /Form /BBox [0 0 60 30]",
           b"1 0 0 rg 0 0 60 30 re f 0 0 1 rg 0 0 m 20 30 l 0 30 l f"),
    stream(b"/Type /XObject /Subtype /Form /BBox [0 0 50 25]",
           b"0 0.6 0 rg 0 0 50 25 re f 1 1 0 rg 35 5 10 15 re f"),
    stream(b"/Type /XObject /Subtype /Form /BBox [0 0 70 20] /Matrix [0 1 -1 0 0 0]",
           b"0.5 0 0.5 rg 0 0 70 20 re f 1 0.5 0 rg 0 0 15 20 re f"),
]
CONTENT = b"0.9 g 0 0 200 150 re f 0 0 0 RG 2 w 10 140 m 190 10 l S 0 0 1 rg 5 5 10 10 re f"

pages = len(PAGE_ROTATIONS)
# 1 catalog, 2 pages, then per page: page, content; then annotations; then forms.
first_page = 3
first_annot = first_page + 2 * pages
first_form = first_annot + pages * len(ANNOTS)
objs = [b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [%s] /Count %d >>" % (
            b" ".join(b"%d 0 R" % (first_page + 2 * k) for k in range(pages)), pages)]
for k, rotation in enumerate(PAGE_ROTATIONS):
    annots = b" ".join(b"%d 0 R" % (first_annot + k * len(ANNOTS) + a) for a in range(len(ANNOTS)))
    objs.append(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 150] /Rotate %d /Resources << >> "
                b"/Contents %d 0 R /Annots [%s] >>" % (rotation, first_page + 2 * k + 1, annots))
    objs.append(stream(b"", CONTENT))
for k in range(pages):
    for rect, flags, form in ANNOTS:
        objs.append(b"<< /Type /Annot /Subtype /Square /Rect [%s] /F %d /C [1 0 0] /AP << /N %d 0 R >> >>" % (
            rect, flags, first_form + form))
objs += FORMS
pdf(objs, sys.argv[1] + "/annot-placement.pdf")
