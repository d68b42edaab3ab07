#!/usr/bin/env python3
"""Writes the fixtures of the text-command tests with mutool create.

three-pages.pdf: page 0 one Helvetica line; page 1 two Helvetica blocks and
a third one turned by 30 degrees; page 2 no text.
gap.pdf: three pages, text on the first and the last only.
ten-pages.pdf: ten pages reading "Page 1" to "Page 10"; page 3 carries a
note, page 5 is turned by 90 degrees, page 7's boxes start at (100, 100).
source-three.pdf: three square pages reading "Source 1" to "Source 3".
Run with the system python (pikepdf adds the note, the turn and the boxes).
"""
import os
import subprocess
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
HEAD = "%%MediaBox 0 0 400 300\n%%Font F1 Helvetica\n"


def create(path, pages):
    with tempfile.TemporaryDirectory() as work:
        scripts = []
        for k, body in enumerate(pages):
            scripts.append(os.path.join(work, "page%d.txt" % k))
            with open(scripts[-1], "w") as f:
                f.write(HEAD + body)
        subprocess.run(["mutool", "create", "-o", path] + scripts, check=True)


create(os.path.join(here, "three-pages.pdf"), [
    "BT /F1 14 Tf 40 250 Td (First page words) Tj ET\n",
    "BT /F1 14 Tf 40 250 Td (Alpha beta gamma) Tj ET\n"
    "BT /F1 14 Tf 40 150 Td (Delta epsilon) Tj ET\n"
    "BT /F1 12 Tf 0.866 0.5 -0.5 0.866 250 60 Tm (Turned words) Tj ET\n",
    "",
])
create(os.path.join(here, "gap.pdf"), [
    "BT /F1 14 Tf 40 250 Td (Start here) Tj ET\n",
    "",
    "BT /F1 14 Tf 40 250 Td (End there) Tj ET\n",
])

ten = os.path.join(here, "ten-pages.pdf")
create(ten, ["BT /F1 24 Tf 120 200 Td (Page %d) Tj ET\n" % (k + 1) for k in range(10)])
import pikepdf  # noqa: E402

with pikepdf.open(ten, allow_overwriting_input=True) as pdf:
    note = pdf.make_indirect(pikepdf.Dictionary(
        Type=pikepdf.Name.Annot, Subtype=pikepdf.Name.Text, Rect=[300, 250, 320, 270],
        Contents=pikepdf.String("A note on page 3"), Open=False))
    pdf.pages[2].obj.Annots = pikepdf.Array([note])
    pdf.pages[4].obj.Rotate = 90
    pdf.pages[6].obj.MediaBox = [100, 100, 400, 500]
    pdf.pages[6].obj.CropBox = [100, 100, 400, 500]
    pdf.save(ten)
create_square = ["%%MediaBox 0 0 300 300\n%%Font F1 Helvetica\n"
                 "BT /F1 24 Tf 40 150 Td (Source " + str(k + 1) + ") Tj ET\n" for k in range(3)]
with tempfile.TemporaryDirectory() as work:
    scripts = []
    for k, body in enumerate(create_square):
        scripts.append(os.path.join(work, "s%d.txt" % k))
        with open(scripts[-1], "w") as f:
            f.write(body)
    subprocess.run(["mutool", "create", "-o", os.path.join(here, "source-three.pdf")] + scripts, check=True)
