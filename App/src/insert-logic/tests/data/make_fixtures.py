#!/usr/bin/env python3
"""Writes the fixtures of the page insertion and numbering tests.

five-pages.pdf: five 400 x 300 pages reading "Page 1" to "Page 5"; page 2
carries a note, page 3 is turned by 90 degrees, page 4 by 270, page 5's crop
box (20 10 380 290) is stored with its corners swapped.
source-three.pdf: three square pages reading "Source 1" to "Source 3".
locked.pdf: source-three.pdf that needs the password "secret" to open.
no-pages.pdf: a document whose page tree is empty.
artifacts.pdf: one page holding three artifacts after its text, marked as
a header, an old-style page number and a watermark.
Run with the system python: mutool writes the pages, pikepdf the rest.
"""
import os
import subprocess
import tempfile

import pikepdf

here = os.path.dirname(os.path.abspath(__file__))


def create(path, pages, box="0 0 400 300"):
    with tempfile.TemporaryDirectory() as work:
        scripts = []
        for k, body in enumerate(pages):
            scripts.append(os.path.join(work, "page%d.txt" % k))
            with open(scripts[-1], "w") as f:
                f.write("%%MediaBox " + box + "\n%%Font F1 Helvetica\n" + body)
        subprocess.run(["mutool", "create", "-o", path] + scripts, check=True)


five = os.path.join(here, "five-pages.pdf")
create(five, ["BT /F1 24 Tf 120 150 Td (Page %d) Tj ET\n" % (k + 1) for k in range(5)])
with pikepdf.open(five, allow_overwriting_input=True) as pdf:
    note = pdf.make_indirect(pikepdf.Dictionary(
        Type=pikepdf.Name.Annot, Subtype=pikepdf.Name.Text, Rect=[300, 250, 320, 270],
        Contents=pikepdf.String("A note on page 2"), Open=False))
    pdf.pages[1].obj.Annots = pikepdf.Array([note])
    pdf.pages[2].obj.Rotate = 90
    pdf.pages[3].obj.Rotate = 270
    pdf.pages[4].obj.CropBox = [380, 290, 20, 10]
    pdf.save(five)

source = os.path.join(here, "source-three.pdf")
create(source, ["BT /F1 24 Tf 40 150 Td (Source %d) Tj ET\n" % (k + 1) for k in range(3)], "0 0 300 300")
with pikepdf.open(source) as pdf:
    pdf.save(os.path.join(here, "locked.pdf"),
             encryption=pikepdf.Encryption(owner="secret", user="secret", R=4))

with pikepdf.new() as pdf:
    pdf.save(os.path.join(here, "no-pages.pdf"))

artifact = "/Artifact << /Type /Pagination /Subtype /%s >> BDC BT /F1 10 Tf 20 %d Td (%s) Tj ET EMC\n"
create(os.path.join(here, "artifacts.pdf"), [
    "BT /F1 24 Tf 120 150 Td (Body) Tj ET\n"
    + artifact % ("Header", 280, "Head")
    + "/Artifact << /Type /Pagination /Subtype /Page#20numbering >> BDC BT /F1 10 Tf 20 20 Td (Old 1) Tj ET EMC\n"
    + artifact % ("Watermark", 100, "Mark")])
