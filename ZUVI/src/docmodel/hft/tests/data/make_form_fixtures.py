#!/usr/bin/env python3
"""Writes form-kinds.pdf and form-empty.pdf into the folder given.

form-kinds.pdf: check boxes (one with a Latin-1 on-state), a radio group,
a list box, a combo box, a multi-line text field with TU and TM, a text
field with MaxLen, a nested field two levels below a plain node, a text
field with a calculate action and the calculation order, a signature field
without a signature, and /DR with a Helvetica font.
form-empty.pdf: an AcroForm with /DR and no fields, to make fields on.
"""
import sys
import os

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../../../../..", "tests", "support"))
from orlo_fixture_pdf import pdf, stream  # noqa: E402


DA = b"/DA (/Helv 10 Tf 0 g)"
# 1 catalog, 2 pages, 3 page, 4 contents, 5 font, 6 on-appearance, 7 off-appearance
objs = {
    1: b"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [8 0 R 9 0 R 10 0 R 13 0 R 14 0 R 15 0 R 16 0 R 17 0 R"
       b" 20 0 R 21 0 R] /DR << /Font << /Helv 5 0 R >> >> /DA (/Helv 0 Tf 0 g) /CO [20 0 R] >> >>",
    2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
    3: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << >> /Contents 4 0 R"
       b" /Annots [8 0 R 9 0 R 11 0 R 12 0 R 13 0 R 14 0 R 15 0 R 16 0 R 19 0 R 20 0 R 21 0 R] >>",
    4: stream(b"", b""),
    5: b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
    6: stream(b"/Type /XObject /Subtype /Form /BBox [0 0 20 20]", b"0 0 1 rg 4 4 12 12 re f"),
    7: stream(b"/Type /XObject /Subtype /Form /BBox [0 0 20 20]", b""),
    # A check box that is on, and one with a Latin-1 on-state that is off.
    8: b"<< /Type /Annot /Subtype /Widget /FT /Btn /T (agree) /TU (I agree) /Ff 0 /V /Yes /DV /Off /AS /Yes"
       b" /F 4 /Rect [50 700 70 720] /MK << /BC [0 0 0] /BG [1 1 1] >> /AP << /N << /Yes 6 0 R /Off 7 0 R >> >> >>",
    9: b"<< /Type /Annot /Subtype /Widget /FT /Btn /T (caf) /Ff 0 /V /Off /AS /Off /F 4 /Rect [80 700 100 720]"
       b" /AP << /N << /Caf#E9 6 0 R /Off 7 0 R >> >> >>",
    # A radio group with two kids.
    10: b"<< /FT /Btn /T (colour) /Ff 49152 /V /blue /DV /red /Kids [11 0 R 12 0 R] >>",
    11: b"<< /Type /Annot /Subtype /Widget /Parent 10 0 R /AS /Off /F 4 /Rect [50 650 70 670]"
        b" /AP << /N << /red 6 0 R /Off 7 0 R >> >> >>",
    12: b"<< /Type /Annot /Subtype /Widget /Parent 10 0 R /AS /blue /F 4 /Rect [80 650 100 670]"
        b" /AP << /N << /blue 6 0 R /Off 7 0 R >> >> >>",
    # A list box and a combo box with export values.
    13: b"<< /Type /Annot /Subtype /Widget /FT /Ch /T (list) /Ff 0 /Opt [(X) (Y) (Z)] /V (Y) /DV (X) /Q 1 " + DA +
        b" /F 4 /Rect [50 540 150 600] >>",
    14: b"<< /Type /Annot /Subtype /Widget /FT /Ch /T (pick) /Ff 131072 /Opt [[(a) (Apple)] [(b) (Banana)] (Cherry)]"
        b" /V (Banana) /DV (Apple) " + DA + b" /F 4 /Rect [200 580 300 600] >>",
    # A multi-line text field with TU and TM, and a text field with MaxLen.
    15: b"<< /Type /Annot /Subtype /Widget /FT /Tx /T (notes) /TU (Your notes) /TM (NOTES) /Ff 4096 /Q 2"
        b" /V (line one\\rline two) /DV (none) " + DA + b" /F 4 /Rect [50 400 300 500] >>",
    16: b"<< /Type /Annot /Subtype /Widget /FT /Tx /T (zip) /Ff 2 /MaxLen 5 /V (12345) " + DA +
        b" /F 4 /Rect [50 360 150 380] >>",
    # address (plain node) > home (plain node) > city (text), two levels down.
    17: b"<< /T (address) /Kids [18 0 R] >>",
    18: b"<< /T (home) /Parent 17 0 R /Kids [19 0 R] >>",
    19: b"<< /Type /Annot /Subtype /Widget /Parent 18 0 R /FT /Tx /T (city) /V (Berlin) " + DA +
        b" /F 4 /Rect [50 320 250 340] >>",
    # A calculated total, named in the calculation order.
    20: b"<< /Type /Annot /Subtype /Widget /FT /Tx /T (total) /Ff 1 /V (0) " + DA +
        b" /AA << /C << /S /JavaScript /JS (event.value = 1;) >> >> /F 4 /Rect [50 280 150 300] >>",
    # A signature field without a signature.
    21: b"<< /Type /Annot /Subtype /Widget /FT /Sig /T (approval) /F 4 /Rect [300 280 450 320] >>",
}
pdf([objs[i] for i in range(1, len(objs) + 1)], sys.argv[1] + "/form-kinds.pdf")

objs = [
    b"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [] /DR << /Font << /Helv 5 0 R >> >>"
    b" /DA (/Helv 0 Tf 0 g) >> >>",
    b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
    b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << >> /Contents 4 0 R >>",
    stream(b"", b""),
    b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
]
pdf(objs, sys.argv[1] + "/form-empty.pdf")
