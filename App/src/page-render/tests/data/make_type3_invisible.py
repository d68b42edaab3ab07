#!/usr/bin/env python3
"""Writes type3-invisible.pdf into the folder given: one page with a Type 3
font of two glyphs, an uncoloured square (d1, painted in the text's colour)
and a coloured one (d0, green of its own), shown as the word "ab" three
times: filled (0 Tr) at the top, invisible (3 Tr) in the middle and as a
clip only (7 Tr) at the bottom. Only the top word leaves marks."""
import sys
import os

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../../../..", "tests", "support"))
from orlo_fixture_pdf import pdf, stream  # noqa: E402


# Words at size 40: each glyph 800 units wide, its square 100 to 700 across
# and 0 to 600 up, so a word's squares are 24 points high.
WORDS = [(0, 150), (3, 90), (7, 30)]  # (render mode, baseline)
content = b"".join(
    b"q BT 1 0 0 rg /T3 40 Tf %d Tr 1 0 0 1 20 %d Tm (ab) Tj ET Q\n" % (mode, y) for mode, y in WORDS)
objs = [
    b"<< /Type /Catalog /Pages 2 0 R >>",
    b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
    b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /Font << /T3 5 0 R >> >> "
    b"/Contents 4 0 R >>",
    stream(b"", content),
    b"<< /Type /Font /Subtype /Type3 /FontBBox [0 0 800 600] /FontMatrix [0.001 0 0 0.001 0 0] "
    b"/CharProcs << /a 6 0 R /b 7 0 R >> /Encoding << /Type /Encoding /Differences [97 /a /b] >> "
    b"/FirstChar 97 /LastChar 98 /Widths [800 800] /Resources << >> >>",
    stream(b"", b"800 0 100 0 700 600 d1 100 0 600 600 re f"),
    stream(b"", b"800 0 d0 0 0.6 0 rg 100 0 600 600 re f"),
]
pdf(objs, sys.argv[1] + "/type3-invisible.pdf")
