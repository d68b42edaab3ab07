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
