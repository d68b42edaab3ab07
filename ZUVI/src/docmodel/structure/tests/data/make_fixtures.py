#!/usr/bin/python3
"""Writes the page-action tests' small PDF files (run from this folder).

pages-3.pdf: three pages; the first two draw a line each, the third has no
content stream.
text-2.pdf: two pages of Helvetica text; the second shows a TJ of three
strings (three phrases of one text object) and a second text object.
text-blocks.pdf: two pages in standard fonts for the text-model actions. The
first has a block of two lines, each in a text object of its own, a block in
Times whose words appear nowhere else, and a block of one word; the second
page has a block of its own."""
import os
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), *[".."] * 6, "tests", "support"))
import orlo_oracle  # noqa: E402


def pdf(objects):
    return orlo_oracle.pdf_bytes(objects)


def stream(text):
    return "<< /Length %d >>\nstream\n%s\nendstream" % (len(text), text)


objects = [
    (1, "<< /Type /Catalog /Pages 2 0 R >>"),
    (2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 /MediaBox [0 0 200 200] >>"),
    (3, "<< /Type /Page /Parent 2 0 R /Contents 6 0 R >>"),
    (4, "<< /Type /Page /Parent 2 0 R /Contents 7 0 R >>"),
    (5, "<< /Type /Page /Parent 2 0 R >>"),
    (6, stream("0 0 m 100 100 l S")),
    (7, stream("10 10 m 50 90 l S")),
]
with open("pages-3.pdf", "wb") as f:
    f.write(pdf(objects))

helvetica = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"
objects = [
    (1, "<< /Type /Catalog /Pages 2 0 R >>"),
    (2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 300 300] >>"),
    (3, "<< /Type /Page /Parent 2 0 R /Contents 5 0 R /Resources << /Font << /F1 7 0 R >> >> >>"),
    (4, "<< /Type /Page /Parent 2 0 R /Contents 6 0 R /Resources << /Font << /F1 7 0 R >> >> >>"),
    (5, stream("BT /F1 12 Tf 20 250 Td (First) Tj ET")),
    (6, stream("BT /F1 12 Tf 20 250 Td [(Alpha) -500 (Beta) -500 (Gamma)] TJ ET\n"
               "BT /F1 12 Tf 20 200 Td (Delta) Tj ET")),
    (7, helvetica),
]
with open("text-2.pdf", "wb") as f:
    f.write(pdf(objects))


times = "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>"
objects = [
    (1, "<< /Type /Catalog /Pages 2 0 R >>"),
    (2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 612 792] >>"),
    (3, "<< /Type /Page /Parent 2 0 R /Contents 5 0 R /Resources << /Font << /F1 7 0 R /F2 8 0 R >> >> >>"),
    (4, "<< /Type /Page /Parent 2 0 R /Contents 6 0 R /Resources << /Font << /F1 7 0 R >> >> >>"),
    (5, stream("BT /F1 12 Tf 72 700 Td (Hello brave world) Tj ET\n"
               "BT /F1 12 Tf 72 688 Td (second line here) Tj ET\n"
               "BT /F1 12 Tf 92 676 Td (Next para starts) Tj 0 -12 Td (and ends) Tj ET\n"
               "BT /F2 14 Tf 72 500 Td (Quokka jumps high) Tj ET\n"
               "BT /F1 12 Tf 350 300 Td (Zebra) Tj ET")),
    (6, stream("BT /F1 12 Tf 72 700 Td (Second page words) Tj ET")),
    (7, helvetica),
    (8, times),
]
with open("text-blocks.pdf", "wb") as f:
    f.write(pdf(objects))
