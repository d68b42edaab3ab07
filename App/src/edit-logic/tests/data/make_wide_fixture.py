#!/usr/bin/env python3
"""Writes wide-letter.pdf with pikepdf and fontTools: one 400 x 300 page
with "Alpha words" (baseline at y 250) and "Beta text" (y 150) in Helvetica
and "Gamma" (y 60) in a cut of the installed FreeSerif that also holds
U+1D400, a letter beyond the 16-bit range, embedded as a composite font
under the face's own name (no subset tag) with a ToUnicode map. Typing
reaches past that range only in such a document font: the installed faces
the typing falls back on may lack it. Run with the system python.
"""
import os
import sys

import pikepdf
from pikepdf import Dictionary, Name

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "..", "..", "..", "..", "tests", "support"))
from orlo_serif_font import serif_font  # noqa: E402

SERIF_WORD, WIDE_LETTER = "Gamma", "\U0001d400"


pdf = pikepdf.new()
helvetica = pdf.make_indirect(Dictionary(Type=Name.Font, Subtype=Name.Type1, BaseFont=Name.Helvetica,
                                         Encoding=Name.WinAnsiEncoding))
serif, codes = serif_font(pdf, SERIF_WORD + WIDE_LETTER)
ops = ("BT /F1 14 Tf 40 250 Td (Alpha words) Tj ET\nBT /F1 14 Tf 40 150 Td (Beta text) Tj ET\n"
       "BT /F2 14 Tf 40 60 Td <%s> Tj ET\n" % "".join("%04X" % codes[c] for c in SERIF_WORD))
pdf.pages.append(pikepdf.Page(Dictionary(
    Type=Name.Page, MediaBox=[0, 0, 400, 300], Resources=Dictionary(Font=Dictionary(F1=helvetica, F2=serif)),
    Contents=pdf.make_stream(ops.encode()))))
pdf.save(os.path.join(here, "wide-letter.pdf"), static_id=True)
