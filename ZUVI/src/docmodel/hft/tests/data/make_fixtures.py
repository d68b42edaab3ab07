#!/usr/bin/env python3
"""Writes the fixtures of the progress tests.

three-pages-nested.pdf: three pages, two of them under an intermediate
Pages node, so a reader has to walk the tree to count them.
"""
import os

def write_pdf(path, objects):
    out = bytearray(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for number, body in enumerate(objects, start=1):
        offsets.append(len(out))
        out += b"%d 0 obj\n%s\nendobj\n" % (number, body)
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for off in offsets:
        out += b"%010d 00000 n \n" % off
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    with open(path, "wb") as f:
        f.write(out)

here = os.path.dirname(os.path.abspath(__file__))
content = b"BT /F1 12 Tf 72 720 Td (page) Tj ET"
write_pdf(os.path.join(here, "three-pages-nested.pdf"), [
    b"<< /Type /Catalog /Pages 2 0 R >>",
    b"<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 3 /MediaBox [0 0 612 792] >>",
    b"<< /Type /Page /Parent 2 0 R /Contents 6 0 R >>",
    b"<< /Type /Pages /Parent 2 0 R /Kids [5 0 R 7 0 R] /Count 2 >>",
    b"<< /Type /Page /Parent 4 0 R /Contents 6 0 R >>",
    b"<< /Length %d >>\nstream\n%s\nendstream" % (len(content), content),
    b"<< /Type /Page /Parent 4 0 R /Contents 6 0 R >>",
])

# ten-pages.pdf: ten pages, page i showing "Page i" (0-based), made by
# mutool create so that pdftotext reads the order back. letters.pdf: two
# pages "Letter A" and "Letter B", the source of page insertions.
import subprocess
import tempfile

def mutool_pages(path, texts):
    with tempfile.TemporaryDirectory() as work:
        scripts = []
        for k, text in enumerate(texts):
            scripts.append(os.path.join(work, "page%d.txt" % k))
            with open(scripts[-1], "w") as f:
                f.write("%%%%MediaBox 0 0 300 200\n%%%%Font F1 Helvetica\nBT /F1 24 Tf 30 100 Td (%s) Tj ET\n" % text)
        subprocess.run(["mutool", "create", "-o", path] + scripts, check=True)

mutool_pages(os.path.join(here, "ten-pages.pdf"), ["Page %d" % i for i in range(10)])
mutool_pages(os.path.join(here, "letters.pdf"), ["Letter A", "Letter B"])

# fonts.pdf: one page with Helvetica, Helvetica-Bold and an embedded
# TrueType font (Liberation Serif).
with tempfile.TemporaryDirectory() as work:
    script = os.path.join(work, "fonts.txt")
    with open(script, "w") as f:
        f.write("%%MediaBox 0 0 300 200\n%%Font F1 Helvetica\n%%Font F2 Helvetica-Bold\n"
                "%%Font F3 /usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf\n"
                "BT /F1 12 Tf 10 150 Td (Regular) Tj ET\nBT /F2 12 Tf 10 100 Td (Bold) Tj ET\n"
                "BT /F3 12 Tf 10 50 Td (Serif) Tj ET\n")
    subprocess.run(["mutool", "create", "-o", os.path.join(here, "fonts.pdf"), script], check=True)

# catalog-entries.pdf: three pages with an open destination, a page layout,
# right-to-left reading, page labels (i, ii, then A-1) and document
# information with dates. open-action.pdf: an open action dictionary.
page = b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] >>"
write_pdf(os.path.join(here, "catalog-entries.pdf"), [
    b"<< /Type /Catalog /Pages 2 0 R /OpenAction [3 0 R /Fit] /PageLayout /TwoPageLeft"
    b" /ViewerPreferences << /Direction /R2L >>"
    b" /PageLabels << /Nums [0 << /S /r >> 2 << /S /D /P (A-) >>] >> >>",
    b"<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>",
    page, page, page,
])
write_pdf(os.path.join(here, "open-action.pdf"), [
    b"<< /Type /Catalog /Pages 2 0 R /OpenAction 4 0 R >>",
    b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
    page,
    b"<< /S /URI /URI (https://example.org/) >>",
])

# japanese.pdf: one page showing two kana in an unembedded Japanese font
# (mutool's UniJIS-UTF16-H over Adobe-Japan1), whose CMap files a test takes
# away.
with tempfile.TemporaryDirectory() as work:
    script = os.path.join(work, "japanese.txt")
    with open(script, "w") as f:
        f.write("%%MediaBox 0 0 300 200\n%%CJKFont FJ ja H serif\nBT /FJ 24 Tf 30 100 Td <30423044> Tj ET\n")
    subprocess.run(["mutool", "create", "-o", os.path.join(here, "japanese.pdf"), script], check=True)
