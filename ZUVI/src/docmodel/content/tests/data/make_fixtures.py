#!/usr/bin/python3
"""Writes the content round-trip fixtures: `mutool create` over the .txt
pages, then the Properties entries mutool cannot write (an optional-content
group /oc1 and a named /Span entry /P1), added with pikepdf.

  make_fixtures.py   (run in this folder)
"""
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
