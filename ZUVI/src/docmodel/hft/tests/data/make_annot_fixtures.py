#!/usr/bin/env python3
"""Writes annot-chain.pdf, annot-opacity.pdf, annot-cycle.pdf and annot-free-text.pdf into the folder given."""
import sys
import os

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../../../../..", "tests", "support"))
from orlo_fixture_pdf import pdf, stream  # noqa: E402


# Reply chain A <- B <- C (group members), a highlight whose /AS is a Latin-1 name, a line, an ink.
ap = b"1 0 0 rg 0 0 100 50 re f"
objs = [
 b"<< /Type /Catalog /Pages 2 0 R >>",
 b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
 b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 400] /Resources << >> /Contents 4 0 R /Annots [5 0 R 6 0 R 7 0 R 8 0 R 10 0 R 11 0 R] >>",
 stream(b"", b""),
 b"<< /Type /Annot /Subtype /Square /Rect [20 300 120 350] /F 4 /C [1 0 0] /CA 0.5 /T (Alice) /Subj (Head) /NM (A) /M (D:20240102030405Z) /CreationDate (D:20230101000000Z) /Contents (first) /Popup 9 0 R /BS << /W 2 /S /D /D [3 2] >> /IC [0 0 1] /RD [1 2 3 4] /BE << /S /C /I 1 >> /AP << /N 12 0 R >> >>",
 b"<< /Type /Annot /Subtype /Square /Rect [20 200 120 250] /F 4 /C [0 1 0] /T (Bob) /NM (B) /IRT 5 0 R /RT /Group /AP << /N 12 0 R >> >>",
 b"<< /Type /Annot /Subtype /Square /Rect [20 100 120 150] /F 4 /T (Carol) /NM (C) /IRT 6 0 R /RT /Group /AP << /N 12 0 R >> >>",
 b"<< /Type /Annot /Subtype /Highlight /Rect [200 300 300 330] /F 4 /C [1 1 0] /QuadPoints [200 330 300 330 200 300 300 300] /AS /Caf#E9 /AP << /N << /Caf#E9 12 0 R >> >> >>",
 b"<< /Type /Annot /Subtype /Popup /Rect [150 300 330 420] /Parent 5 0 R /Open true >>",
 b"<< /Type /Annot /Subtype /Line /Rect [190 90 310 210] /F 4 /C [0 0 1] /L [200 100 300 200] /LE [/OpenArrow /None] /LL 5 /AP << /N 12 0 R >> >>",
 b"<< /Type /Annot /Subtype /Ink /Rect [190 20 310 80] /F 4 /C [0 0 0] /InkList [[200 30 250 70 300 30] [200 60 300 60]] /AP << /N 12 0 R >> >>",
 stream(b"/Type /XObject /Subtype /Form /BBox [0 0 100 50]", ap),
]
pdf(objs, sys.argv[1] + "/annot-chain.pdf")

# Two squares with the same red appearance: one at CA 0.5, one opaque.
objs = [
 b"<< /Type /Catalog /Pages 2 0 R >>",
 b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
 b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << >> /Contents 4 0 R /Annots [5 0 R 6 0 R] >>",
 stream(b"", b""),
 b"<< /Type /Annot /Subtype /Square /Rect [20 120 120 170] /F 4 /C [1 0 0] /CA 0.5 /AP << /N 7 0 R >> >>",
 b"<< /Type /Annot /Subtype /Square /Rect [20 30 120 80] /F 4 /C [1 0 0] /AP << /N 7 0 R >> >>",
 stream(b"/Type /XObject /Subtype /Form /BBox [0 0 100 50]", ap),
]
pdf(objs, sys.argv[1] + "/annot-opacity.pdf")

# Two group members that answer each other: a reply cycle in a file.
objs = [
 b"<< /Type /Catalog /Pages 2 0 R >>",
 b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
 b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << >> /Contents 4 0 R /Annots [5 0 R 6 0 R] >>",
 stream(b"", b""),
 b"<< /Type /Annot /Subtype /Square /Rect [20 120 120 170] /F 4 /T (P) /Subj (first) /NM (P) /IRT 6 0 R /RT /Group /AP << /N 7 0 R >> >>",
 b"<< /Type /Annot /Subtype /Square /Rect [20 30 120 80] /F 4 /T (Q) /Subj (second) /NM (Q) /IRT 5 0 R /RT /Group /AP << /N 7 0 R >> >>",
 stream(b"/Type /XObject /Subtype /Form /BBox [0 0 100 50]", ap),
]
pdf(objs, sys.argv[1] + "/annot-cycle.pdf")

# A free text box whose appearance shows its contents, "Old words".
objs = [
 b"<< /Type /Catalog /Pages 2 0 R >>",
 b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
 b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Resources << >> /Contents 4 0 R /Annots [5 0 R] >>",
 stream(b"", b""),
 b"<< /Type /Annot /Subtype /FreeText /Rect [20 100 280 160] /F 4 /DA (/Helv 14 Tf 0 0 0 rg) /Contents (Old words) /AP << /N 6 0 R >> >>",
 stream(b"/Type /XObject /Subtype /Form /BBox [0 0 260 60] /Resources << /Font << /Helv 7 0 R >> >>",
        b"BT /Helv 14 Tf 0 0 0 rg 4 40 Td (Old words) Tj ET"),
 b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
]
pdf(objs, sys.argv[1] + "/annot-free-text.pdf")
