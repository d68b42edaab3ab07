#!/usr/bin/python3
"""Writes the content round-trip fixtures: `mutool create` over the .txt
pages, then the Properties entries mutool cannot write (an optional-content
group /oc1 and a named /Span entry /P1), added with pikepdf.

  make_fixtures.py   (run in this folder)
"""
import os
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), *[".."] * 6, "tests", "support"))
import orlo_oracle  # noqa: E402
import subprocess

import pikepdf

for name in ("text-standard", "text-outside", "text-embedded"):
    subprocess.run(["mutool", "create", "-o", name + ".pdf", name + ".txt"], check=True)

with pikepdf.Pdf.open("text-outside.pdf", allow_overwriting_input=True) as pdf:
    ocg = pdf.make_indirect(pikepdf.Dictionary(Type=pikepdf.Name.OCG, Name=pikepdf.String("Layer")))
    pdf.Root.OCProperties = pikepdf.Dictionary(OCGs=[ocg], D=pikepdf.Dictionary(ON=[ocg]))
    span = pdf.make_indirect(pikepdf.Dictionary(ActualText=pikepdf.String("named span")))
    page = pdf.pages[0]
    page.Resources.Properties = pikepdf.Dictionary(oc1=ocg, P1=span)
    pdf.save("text-outside.pdf")

# Graphics-state dictionaries: a luminosity soft mask applied under a scaling
# cm (the mask lies in the space in force at gs), and alpha, blend mode,
# line width and dash set by a state.
with pikepdf.Pdf.new() as pdf:
    group = pikepdf.Stream(pdf, b"1 g 0 0 50 100 re f 0.5 g 50 0 50 100 re f")
    group.Type, group.Subtype = pikepdf.Name.XObject, pikepdf.Name.Form
    group.BBox = [0, 0, 100, 100]
    group.Group = pikepdf.Dictionary(S=pikepdf.Name.Transparency, CS=pikepdf.Name.DeviceGray)
    mask = pikepdf.Dictionary(Type=pikepdf.Name.Mask, S=pikepdf.Name.Luminosity, G=pdf.make_indirect(group))
    states = pikepdf.Dictionary(
        GS1=pdf.make_indirect(pikepdf.Dictionary(Type=pikepdf.Name.ExtGState, SMask=mask)),
        GS2=pikepdf.Dictionary(CA=0.5, ca=0.5, BM=pikepdf.Name.Multiply, LW=4, D=[[6, 3], 0]))
    content = (b"q 2 0 0 2 0 0 cm /GS1 gs 1 0 0 rg 5 5 90 90 re f Q "
               b"/GS2 gs 0 0 1 rg 20 20 160 40 re f 0 g 20 150 m 180 150 l S")
    pdf.add_blank_page(page_size=(200, 200))
    page = pdf.pages[0]
    page.Resources = pikepdf.Dictionary(ExtGState=states)
    page.Contents = pdf.make_stream(content)
    pdf.save("gstate-smask.pdf")

# Forms: one without /Resources that draws text and a graphics state of the
# page's, and inside it one of its own resources, rotated by its Matrix, in
# a transparency group, with a /StructParents entry to keep.
with pikepdf.Pdf.new() as pdf:
    font = pdf.make_indirect(pikepdf.Dictionary(Type=pikepdf.Name.Font, Subtype=pikepdf.Name.Type1,
                                                BaseFont=pikepdf.Name.Helvetica))
    inner = pikepdf.Stream(pdf, b"/G1 gs 0 0.6 0 rg 0 0 40 20 re f")
    inner.Type, inner.Subtype = pikepdf.Name.XObject, pikepdf.Name.Form
    inner.BBox, inner.Matrix = [0, 0, 40, 20], [0, 1, -1, 0, 0, 0]
    inner.Group = pikepdf.Dictionary(S=pikepdf.Name.Transparency, K=True)
    inner.StructParents = 7
    inner.Resources = pikepdf.Dictionary(ExtGState=pikepdf.Dictionary(G1=pikepdf.Dictionary(ca=0.5)))
    outer = pikepdf.Stream(pdf, b"/GS1 gs 1 0 0 rg 0 0 80 30 re f BT /F1 10 Tf 5 40 Td (in a form) Tj ET "
                                b"q 1 0 0 1 60 10 cm /Fm1 Do Q")
    outer.Type, outer.Subtype = pikepdf.Name.XObject, pikepdf.Name.Form
    outer.BBox = [0, 0, 100, 100]
    content = b"q 1 0 0 1 20 20 cm /Fm0 Do Q q 1 0 0 1 100 100 cm /Fm0 Do Q BT /F1 12 Tf 10 180 Td (page) Tj ET"
    pdf.add_blank_page(page_size=(200, 200))
    page = pdf.pages[0]
    page.Resources = pikepdf.Dictionary(
        Font=pikepdf.Dictionary(F1=font),
        ExtGState=pikepdf.Dictionary(GS1=pikepdf.Dictionary(CA=0.5, ca=0.75)),
        XObject=pikepdf.Dictionary(Fm0=pdf.make_indirect(outer), Fm1=pdf.make_indirect(inner)))
    page.Contents = pdf.make_stream(content)
    pdf.save("forms.pdf")


# Patterns: a coloured tiling cell drawing with a graphics state of its own
# resources, an uncoloured one painted in two colours, two shading patterns
# naming one shading (one with its own Matrix), and the shading painted by sh.
def write_pdf(path, objects):
    orlo_oracle.write_pdf(path, objects, header=b"%PDF-1.7\n")


def stream(dictionary, data):
    return b"<< " + dictionary + b" /Length %d >>\nstream\n" % len(data) + data + b"\nendstream"


write_pdf("patterns.pdf", [
    b"<< /Type /Catalog /Pages 2 0 R >>",
    b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
    b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources << "
    b"/Pattern << /T1 5 0 R /T2 6 0 R /S1 8 0 R /S2 9 0 R >> "
    b"/ColorSpace << /PU [/Pattern /DeviceRGB] >> /Shading << /Sh 7 0 R >> >> >>",
    stream(b"", b"/Pattern cs /T1 scn 10 10 80 80 re f "
                b"/PU cs 0 0 1 /T2 scn 110 10 80 40 re f 1 0 0 /T2 scn 110 50 80 40 re f "
                b"/Pattern cs /S1 scn 10 110 80 80 re f /S2 scn 110 110 80 40 re f "
                b"q 110 150 80 40 re W n /Sh sh Q"),
    stream(b"/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10 "
           b"/Resources << /ExtGState << /G << /ca 0.5 >> >> >>",
           b"1 0 0 rg 0 0 5 5 re f /G gs 0 0 1 rg 5 5 5 5 re f"),
    stream(b"/PatternType 1 /PaintType 2 /TilingType 2 /BBox [0 0 8 8] /XStep 8 /YStep 8 /Resources << >>",
           b"0 0 4 4 re f 4 4 4 4 re f"),
    b"<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 200 0] /Extend [true true] "
    b"/Function << /FunctionType 2 /Domain [0 1] /C0 [1 1 0] /C1 [0 0.5 1] /N 1 >> >>",
    b"<< /PatternType 2 /Shading 7 0 R >>",
    b"<< /PatternType 2 /Shading 7 0 R /Matrix [0.5 0 0 1 100 0] >>",
])


# Type 3 fonts: one in thousandths with its own resources (a coloured glyph,
# an uncoloured one and one using its own graphics state), and a mirrored one
# in hundredths without resources whose glyph is an inline image mask, as
# bitmap fonts draw; both show text by plain and by kerned strings.
write_pdf("type3.pdf", [
    b"<< /Type /Catalog /Pages 2 0 R >>",
    b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
    b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R "
    b"/Resources << /Font << /T3 5 0 R /T4 9 0 R >> >> >>",
    stream(b"", b"BT /T3 24 Tf 20 140 Td (abcab) Tj ET BT /T4 18 Tf 20 80 Td [(cab) -500 (ba)] TJ ET "
                b"BT /T3 12 Tf 1 0 0 1 20 30 Tm 2 Tc (ccab) Tj ET"),
    b"<< /Type /Font /Subtype /Type3 /FontBBox [0 0 750 700] /FontMatrix [0.001 0 0 0.001 0 0] "
    b"/CharProcs << /a 6 0 R /b 7 0 R /c 8 0 R >> /Encoding << /Type /Encoding /Differences [97 /a /b /c] >> "
    b"/FirstChar 97 /LastChar 99 /Widths [600 750 500] "
    b"/Resources << /ExtGState << /G << /ca 0.5 >> >> >> >>",
    stream(b"", b"600 0 d0 1 0 0 rg 0 0 500 700 re f"),
    stream(b"", b"750 0 0 0 700 700 d1 0 0 m 350 700 l 700 0 l f"),
    stream(b"", b"500 0 50 0 450 500 d1 /G gs 50 0 400 500 re f"),
    b"<< /Type /Font /Subtype /Type3 /FontBBox [0 -80 60 0] /FontMatrix [0.01 0 0 -0.01 0 0] "
    b"/CharProcs << /a 10 0 R /b 11 0 R /c 12 0 R >> /Encoding << /Differences [97 /a /b /c] >> "
    b"/FirstChar 97 /LastChar 99 /Widths [60 70 50] >>",
    stream(b"", b"60 0 0 -80 50 0 d1 50 0 0 -80 0 0 cm BI /IM true /W 8 /H 8 /BPC 1 ID "
                b"\x55\xaa\x55\xaa\x55\xaa\x55\xaa EI"),
    stream(b"", b"70 0 0 -70 60 0 d1 0 -70 60 70 re f"),
    stream(b"", b"50 0 0 -40 40 0 d1 0 -40 m 20 0 l 40 -40 l f"),
])
