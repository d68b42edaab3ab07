#!/usr/bin/env python3
"""Writes the fixtures of the progress tests.

three-pages-nested.pdf: three pages, two of them under an intermediate
Pages node, so a reader has to walk the tree to count them.
"""
import os
import sys as _sys
_sys.dont_write_bytecode = True
_sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..", "..", "..", "tests", "support"))
import orlo_oracle  # noqa: E402

write_pdf = orlo_oracle.write_pdf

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
# elements.pdf: one page with an element of every kind the content tables
# hand out: a filled path of every segment kind, a dashed stroked rectangle,
# a fill under a clip, a BDC container with properties and a BMC one, an
# image XObject, an inline image, a shading under a clip, text and a form.
# broken-content.pdf: a page whose content stream fails to decode midway.
import zlib

content = b"\n".join([
    b"q 1 0 0 rg 10 10 m 100 10 l 100 50 100 80 50 100 c 30 90 40 80 v 20 70 10 60 y h f Q",
    b"q 0 0 1 RG 2 w [3 2] 0 d 150 150 100 50 re S Q",
    b"q 200 200 100 100 re W n 0.5 g 180 180 200 200 re f Q",
    b"/Span << /Role /Heading /MCID 3 >> BDC 0 g 10 300 50 50 re f EMC",
    b"/Artifact BMC 10 400 20 20 re f EMC",
    b"q 100 0 0 50 300 500 cm /Im1 Do Q",
    b"q 20 0 0 20 400 400 cm BI /W 2 /H 2 /CS /G /BPC 8 ID \x00\x40\x80\xff EI Q",
    b"q 300 300 50 50 re W n /Sh1 sh Q",
    b"BT /F1 12 Tf 72 720 Td (Hello) Tj ET",
    b"q 1 0 0 1 400 600 cm /Fm1 Do Q",
])
image = bytes([255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255,
               0, 0, 0, 128, 128, 128, 255, 255, 0, 0, 255, 255])
form = b"0 1 0 rg 0 0 40 40 re f"
write_pdf(os.path.join(here, "elements.pdf"), [
    b"<< /Type /Catalog /Pages 2 0 R >>",
    b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
    b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << "
    b"/Font << /F1 5 0 R >> /XObject << /Im1 6 0 R /Fm1 7 0 R >> /Shading << /Sh1 8 0 R >> >> >>",
    b"<< /Length %d >>\nstream\n%s\nendstream" % (len(content), content),
    b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    b"<< /Type /XObject /Subtype /Image /Width 4 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
    b"/Length %d >>\nstream\n%s\nendstream" % (len(image), image),
    b"<< /Type /XObject /Subtype /Form /BBox [0 0 40 40] /Length %d >>\nstream\n%s\nendstream" % (len(form), form),
    b"<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [300 300 350 300] "
    b"/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >>",
])

# The stream's hex data turns invalid after the first fill, so reading fails
# midway.
good = b"0 0 1 rg 10 10 100 100 re f\n".hex().encode()
cut = good + b" zz " + b"1 0 0 rg 200 200 50 50 re f\n".hex().encode() + b">"
write_pdf(os.path.join(here, "broken-content.pdf"), [
    b"<< /Type /Catalog /Pages 2 0 R >>",
    b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
    b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>",
    b"<< /Length %d /Filter /ASCIIHexDecode >>\nstream\n%s\nendstream" % (len(cut), cut),
])

# paths.pdf: paths of every segment kind and painting operator, clips,
# line styles, Device colours, transforms and nested marked content; the
# elements check compares them with mutool trace.
content = b"\n".join([
    b"1 0 0 rg 0 0 1 RG 10 700 m 60 700 l 80 720 90 760 60 780 c 40 770 30 760 v 20 740 10 720 y h B",
    b"q 2 0 0 2 100 0 cm 0 1 0 rg 10 300 40 40 re 20 310 m 40 310 l 30 330 l h f* Q",
    b"q 1 0 0 1 0 0 cm 3 w 1 J 1 j 4 M [6 3] 1 d 0.2 0.4 0.6 RG 200 600 m 300 650 l 350 600 l s Q",
    b"q 0 0 0 1 k 0.1 0.2 0.3 0.4 K 5 w 200 400 60 60 re b Q",
    b"q 0.5 G 300 300 m 400 300 l 400 400 l h b* Q",
    b"q 0.25 g 400 500 100 80 re B* Q",
    b"q 50 50 100 100 re W n 0.75 g 0 0 200 200 re f Q",
    b"q 450 50 m 550 50 l 500 150 l h W* f Q",
    b"/Outer << /Kind /A >> BDC q 0.5 0 0 0.5 300 100 cm /Inner BMC 1 0 1 rg 0 0 m 100 0 l 100 100 l f EMC Q EMC",
    b"q 0 0 1 RG 10 100 m 100 150 l S 1 0 0 1 5 5 cm 10 100 m 100 150 l S Q",
])
write_pdf(os.path.join(here, "paths.pdf"), [
    b"<< /Type /Catalog /Pages 2 0 R >>",
    b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
    b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>",
    b"<< /Length %d >>\nstream\n%s\nendstream" % (len(content), content),
])

# clips.pdf: clipping paths the elements check compares, per painted
# element, with the clips mutool's trace has in force there: a clip, an
# even-odd clip set together with a fill, one clip set again after Q, two
# nested under a transform, one nothing is painted under, and a form drawn
# under a clip with a clip of its own and a box smaller than its content.
content = b"\n".join([
    b"q 100 100 200 200 re W n 0.5 g 50 50 300 300 re f Q",
    b"q 100 400 m 300 400 l 200 600 l h W* f 0 0 1 rg 50 350 300 300 re f Q",
    b"q 400 100 100 100 re W n 1 0 0 rg 380 80 140 140 re f Q",
    b"q 400 100 100 100 re W n 0 1 0 rg 390 90 120 120 re f Q",
    b"q 400 400 m 550 400 l 550 550 l h W n 2 0 0 2 0 0 cm 210 210 50 50 re W* n 0 g 0 0 612 792 re f Q",
    b"q 10 10 5 5 re W n Q",
    b"q 450 650 100 100 re W n 1 0 0 1 420 620 cm /Fm Do Q",
])
form = b"q 10 10 m 90 10 l 50 90 l h W n 1 0 1 rg 0 0 100 100 re f Q 0 0 1 RG 0 0 m 100 100 l S"
write_pdf(os.path.join(here, "clips.pdf"), [
    b"<< /Type /Catalog /Pages 2 0 R >>",
    b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
    b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /XObject << /Fm 5 0 R >> >> >>",
    b"<< /Length %d >>\nstream\n%s\nendstream" % (len(content), content),
    b"<< /Type /XObject /Subtype /Form /BBox [0 0 80 80] /Length %d >>\nstream\n%s\nendstream" % (len(form), form),
])

# images.pdf: image XObjects for the image getters: a stencil mask with
# Decode [1 0], an RGB image with five Decode pairs and a colour key, a
# 1-bit gray image, and an image with a soft mask and one with a mask.
stencil = bytes([0b10100000, 0b01010000])
rgb = bytes(range(12))
bits = bytes([0b00010110, 0b11110000])
gray = bytes([10, 20, 30, 40])
placements = (b"q 40 0 0 20 0 0 cm /S Do Q q 40 0 0 20 50 0 cm /R Do Q q 40 0 0 20 100 0 cm /B Do Q "
              b"q 40 0 0 20 0 50 cm /M Do Q q 40 0 0 20 50 50 cm /K Do Q")
write_pdf(os.path.join(here, "images.pdf"), [
    b"<< /Type /Catalog /Pages 2 0 R >>",
    b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
    b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources << /XObject << "
    b"/S 5 0 R /R 6 0 R /B 7 0 R /M 8 0 R /K 10 0 R >> >> >>",
    b"<< /Length %d >>\nstream\n%s\nendstream" % (len(placements), placements),
    b"<< /Type /XObject /Subtype /Image /Width 4 /Height 2 /ImageMask true /Decode [1 0] /Length 2 >>\nstream\n"
    + stencil + b"\nendstream",
    b"<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
    b"/Decode [0 1 0 1 0 1 0 1 0 1] /Mask [0 10 20 30 40 50] /Length 12 >>\nstream\n" + rgb + b"\nendstream",
    b"<< /Type /XObject /Subtype /Image /Width 8 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 1 "
    b"/Length 2 >>\nstream\n" + bits + b"\nendstream",
    b"<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8 "
    b"/SMask 9 0 R /Length 4 >>\nstream\n" + gray + b"\nendstream",
    b"<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8 "
    b"/Matte [0.5] /Length 4 >>\nstream\n" + gray + b"\nendstream",
    b"<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8 "
    b"/Mask 5 0 R /Length 4 >>\nstream\n" + gray + b"\nendstream",
])

# text.pdf: five pages, text on pages 2 and 3 only. Page 2: Courier (no font
# descriptor) at the text matrix alone, Courier under a cm, and an embedded
# TrueType font (Liberation Serif); page 3 one Courier line.
with tempfile.TemporaryDirectory() as work:
    scripts = []
    bodies = [
        "0 0 1 1 re f\n",
        "0 0 1 1 re f\n",
        "BT /F1 10 Tf 1 0 0 1 40 360 Tm (Hello world) Tj ET\n"
        "q 1 0 0 1 10 20 cm BT /F1 20 Tf 1 0 0 1 40 200 Tm (abcde) Tj ET Q\n"
        "BT /F2 12 Tf 1 0 0 1 40 100 Tm (Serif line) Tj ET\n",
        "BT /F1 10 Tf 1 0 0 1 40 360 Tm (second page) Tj ET\n",
        "0 0 1 1 re f\n",
    ]
    for k, body in enumerate(bodies):
        scripts.append(os.path.join(work, "text%d.txt" % k))
        with open(scripts[-1], "w") as f:
            f.write("%%MediaBox 0 0 400 400\n%%Font F1 Courier\n"
                    "%%Font F2 /usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf\n" + body)
    subprocess.run(["mutool", "create", "-o", os.path.join(here, "text.pdf")] + scripts, check=True)
# forms-patterns.pdf: page 0 places a form with a Matrix, an isolated RGB
# group and a nested form, fills with a tiling pattern (its own Matrix) and
# with two shading patterns (one with an ExtGState, one without); page 1 is
# turned by /Rotate 90, the source of a page shown as a form.
axial = (b"<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 200 0] "
         b"/Function << /FunctionType 2 /Domain [0 1] /C0 [1 1 0] /C1 [0 0.5 1] /N 1 >> >>")
placed = (b"q 1 0 0 1 10 10 cm /Fm1 Do Q\n/Pattern cs /T1 scn 100 10 80 80 re f\n"
          b"/Pattern cs /S1 scn 10 110 80 80 re f\n/Pattern cs /S2 scn 110 110 80 80 re f")
outer = b"0 1 0 rg 0 0 20 20 re f /Fm2 Do"
inner = b"1 0 0 rg 0 0 10 10 re f"
cell = b"0 0 1 rg 0 0 5 5 re f"
turned = b"0 0 1 rg 10 10 100 50 re f"
write_pdf(os.path.join(here, "forms-patterns.pdf"), [
    b"<< /Type /Catalog /Pages 2 0 R >>",
    b"<< /Type /Pages /Kids [3 0 R 11 0 R] /Count 2 >>",
    b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources << "
    b"/XObject << /Fm1 5 0 R >> /Pattern << /T1 7 0 R /S1 8 0 R /S2 9 0 R >> >> >>",
    b"<< /Length %d >>\nstream\n%s\nendstream" % (len(placed), placed),
    b"<< /Type /XObject /Subtype /Form /BBox [0 0 50 50] /Matrix [2 0 0 2 5 5] "
    b"/Group << /S /Transparency /CS /DeviceRGB /I true >> /Resources << /XObject << /Fm2 6 0 R >> >> "
    b"/Length %d >>\nstream\n%s\nendstream" % (len(outer), outer),
    b"<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources << >> /Length %d >>\nstream\n%s\nendstream"
    % (len(inner), inner),
    b"<< /PatternType 1 /PaintType 1 /TilingType 2 /BBox [0 0 10 10] /XStep 12 /YStep 14 "
    b"/Matrix [1 0 0 1 3 4] /Resources << >> /Length %d >>\nstream\n%s\nendstream" % (len(cell), cell),
    b"<< /PatternType 2 /Shading 10 0 R /Matrix [0.5 0 0 1 100 0] /ExtGState << /LW 3 /CA 0.25 >> >>",
    b"<< /PatternType 2 /Shading 10 0 R >>",
    axial,
    b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 100] /Rotate 90 /Contents 12 0 R >>",
    b"<< /Length %d >>\nstream\n%s\nendstream" % (len(turned), turned),
])
# form-text.pdf: one page with a line of its own and three XObjects: Fm1, a
# form with two lines of Courier far apart (two text blocks of its own); Fm2,
# a form that only fills; Im1, a one-pixel image.
page = b"BT /F1 10 Tf 1 0 0 1 20 180 Tm (Page line) Tj ET\nq 1 0 0 1 20 20 cm /Fm1 Do /Fm2 Do Q /Im1 Do"
lines = b"BT /F1 10 Tf 1 0 0 1 5 120 Tm (Upper form) Tj ET\nBT /F1 10 Tf 1 0 0 1 5 10 Tm (Lower form) Tj ET"
fill = b"0 0 1 rg 0 0 5 5 re f"
write_pdf(os.path.join(here, "form-text.pdf"), [
    b"<< /Type /Catalog /Pages 2 0 R >>",
    b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
    b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources << "
    b"/Font << /F1 5 0 R >> /XObject << /Fm1 6 0 R /Fm2 7 0 R /Im1 8 0 R >> >> >>",
    b"<< /Length %d >>\nstream\n%s\nendstream" % (len(page), page),
    b"<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>",
    b"<< /Type /XObject /Subtype /Form /BBox [0 0 150 150] /Resources << /Font << /F1 5 0 R >> >> "
    b"/Length %d >>\nstream\n%s\nendstream" % (len(lines), lines),
    b"<< /Type /XObject /Subtype /Form /BBox [0 0 5 5] /Length %d >>\nstream\n%s\nendstream" % (len(fill), fill),
    b"<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 "
    b"/Length 1 >>\nstream\n\x80\nendstream",
])
# supplementary.pdf: Courier with a ToUnicode map that gives code 0x41 ("A")
# a character outside the Basic Multilingual Plane, U+1F600, as the surrogate
# pair D83D DE00; every other printable code maps to itself. Two lines: the
# character as a word of its own ("Smile A here") and inside a word ("xAx").
cmap = (b"/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
        b"/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
        b"/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
        b"1 begincodespacerange\n<00> <FF>\nendcodespacerange\n"
        b"2 beginbfrange\n<20> <40> <0020>\n<42> <7E> <0042>\nendbfrange\n"
        b"1 beginbfchar\n<41> <D83DDE00>\nendbfchar\n"
        b"endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend")
page = b"BT /F1 12 Tf 1 0 0 1 20 150 Tm (Smile A here) Tj ET\nBT /F1 12 Tf 1 0 0 1 20 100 Tm (xAx) Tj ET"
write_pdf(os.path.join(here, "supplementary.pdf"), [
    b"<< /Type /Catalog /Pages 2 0 R >>",
    b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
    b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources << "
    b"/Font << /F1 5 0 R >> >> >>",
    b"<< /Length %d >>\nstream\n%s\nendstream" % (len(page), page),
    b"<< /Type /Font /Subtype /Type1 /BaseFont /Courier /ToUnicode 6 0 R >>",
    b"<< /Length %d >>\nstream\n%s\nendstream" % (len(cmap), cmap),
])
# tiling-first.pdf and shading-pattern-first.pdf: one page whose first
# element is a path filled with a tiling pattern, or with a shading pattern
# with an ExtGState; the slot sweep takes its patterns from them.
cell = b"0 0 1 rg 0 0 5 5 re f"
for name, pattern in (
        ("tiling-first.pdf",
         b"<< /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10 "
         b"/Resources << >> /Length %d >>\nstream\n%s\nendstream" % (len(cell), cell)),
        ("shading-pattern-first.pdf",
         b"<< /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 100 0] "
         b"/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >> "
         b"/ExtGState << /CA 0.5 >> >>")):
    fill = b"/Pattern cs /P1 scn 10 10 80 80 re f"
    write_pdf(os.path.join(here, name), [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R "
        b"/Resources << /Pattern << /P1 5 0 R >> >> >>",
        b"<< /Length %d >>\nstream\n%s\nendstream" % (len(fill), fill),
        pattern,
    ])
# layers.pdf: optional content whose /Order nests arrays (one given twice,
# one holding itself), with labels, names and labels in UTF-16, groups on
# and off (one left to the base state, one in a radio group) and entries a
# reader keeps no node for (a number, a name, null, a boolean, a reference
# to no object, a dictionary that is not a group).
def utf16(text):
    return b"<FEFF" + text.encode("utf-16-be").hex().upper().encode() + b">"

marked = b"/OC /MC0 BDC 0 0 1 rg 10 10 50 50 re f EMC /OC /MC1 BDC 1 0 0 rg 40 40 50 50 re f EMC"
write_pdf(os.path.join(here, "layers.pdf"), [
    b"<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [4 0 R 5 0 R 6 0 R 7 0 R 8 0 R] /D << "
    b"/Name (Default) /BaseState /ON /ON [4 0 R] /OFF [6 0 R 7 0 R] "
    b"/Order [4 0 R [(Labels) 5 0 R [6 0 R " + utf16("\u00c4rger \u65e5") + b"]] 9 0 R 9 0 R 12 /Junk null true "
    b"99 0 R << /Foo 1 >> 10 0 R] /RBGroups [[6 0 R 8 0 R]] >> >> >>",
    b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
    b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 11 0 R "
    b"/Resources << /Properties << /MC0 4 0 R /MC1 6 0 R >> >> >>",
    b"<< /Type /OCG /Name (Alpha) >>",
    b"<< /Type /OCG /Name " + utf16("\u00dcber") + b" >>",
    b"<< /Type /OCG /Name (Gamma) >>",
    b"<< /Type /OCG /Name " + utf16("\u65e5\u672c \U0001F600") + b" >>",
    b"<< /Type /OCG /Name (Epsilon) >>",
    b"[(Shared) 8 0 R]",
    b"[(Loop) 10 0 R 7 0 R]",
    b"<< /Length %d >>\nstream\n%s\nendstream" % (len(marked), marked),
])
