#!/usr/bin/env python3
"""Writes the fixtures of the text-command tests.

typing.pdf: two pages of one line each in Helvetica, "Hello world" and
"second page", each in a text object of its own.
typing-read-in-part.pdf: "Hello world" followed by content that fails to
decode, so the page is saved as it was read and refuses text edits.
typing-blocks.pdf: one page, "Hello world" and, far below it, "Good night",
two text blocks.
typing-subset.pdf: "Hello world" in a subset of DejaVu Sans as reportlab
embeds it (run with a Python that has reportlab): the subset lacks every
letter the line does not use.
"""
import os
import sys as _sys
_sys.dont_write_bytecode = True
_sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..", "..", "..", "tests", "support"))
import orlo_oracle  # noqa: E402

write_pdf = orlo_oracle.write_pdf
here = os.path.dirname(os.path.abspath(__file__))

font = b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"
first = b"BT /F1 24 Tf 72 700 Td (Hello world) Tj ET"
second = b"BT /F1 24 Tf 72 700 Td (second page) Tj ET"
write_pdf(os.path.join(here, "typing.pdf"), [
    b"<< /Type /Catalog /Pages 2 0 R >>",
    b"<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
    b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 5 0 R /Resources << /Font << /F1 7 0 R >> >> >>",
    b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 6 0 R /Resources << /Font << /F1 7 0 R >> >> >>",
    b"<< /Length %d >>\nstream\n%s\nendstream" % (len(first), first),
    b"<< /Length %d >>\nstream\n%s\nendstream" % (len(second), second),
    font,
])

cut = (first + b"\n").hex().encode() + b" zz " + b"0 0 1 rg 10 10 50 50 re f\n".hex().encode() + b">"
write_pdf(os.path.join(here, "typing-read-in-part.pdf"), [
    b"<< /Type /Catalog /Pages 2 0 R >>",
    b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
    b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
    b"<< /Length %d /Filter /ASCIIHexDecode >>\nstream\n%s\nendstream" % (len(cut), cut),
    font,
])

upper = b"BT /F1 24 Tf 72 700 Td (Hello world) Tj ET"
lower = b"BT /F1 24 Tf 72 400 Td (Good night) Tj ET"
both = upper + b"\n" + lower
write_pdf(os.path.join(here, "typing-blocks.pdf"), [
    b"<< /Type /Catalog /Pages 2 0 R >>",
    b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
    b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
    b"<< /Length %d >>\nstream\n%s\nendstream" % (len(both), both),
    font,
])

try:
    from reportlab.pdfbase import pdfmetrics
    from reportlab.pdfbase.ttfonts import TTFont
    from reportlab.pdfgen import canvas
except ImportError:
    print("reportlab is missing: typing-subset.pdf left as it is", file=_sys.stderr)
else:
    pdfmetrics.registerFont(TTFont("DejaVu", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"))
    page = canvas.Canvas(os.path.join(here, "typing-subset.pdf"), pagesize=(300, 200), invariant=1)
    page.setFont("DejaVu", 24)
    page.drawString(20, 100, "Hello world")
    page.save()
