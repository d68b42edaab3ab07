#!/usr/bin/python3
# Writes pageview-form.pdf: one Letter page of widgets for drawing checks:
#   a check box field, red, at 10..40 x 740..770;
#   a widget of no field with the same red drawing at 50..80 x 740..770;
#   push buttons at y 560..590, x from 10, 50, 90 and 130, 30 wide: push
#     highlight without a down appearance, push highlight with one, invert
#     highlight, outline highlight with a border one unit wide; the first
#     three draw a black bar over their left third, the fourth is red;
#   an empty signature field at 50..150 x 660..700;
#   combo boxes drawn blue with a one-unit solid border, at 200..300 x
#   700..720 and, turned 90 degrees, at 320..340 x 640..740.
#
#   pageview-form.py OUT.pdf
import sys

import pikepdf
from pikepdf import Array, Dictionary, Name, String

BOX = 30


def form(pdf, content, width=BOX, height=BOX):
    return pdf.make_stream(content.encode(), Type=Name.XObject, Subtype=Name.Form,
                           BBox=Array([0, 0, width, height]))


def main(out):
    pdf = pikepdf.new()
    pdf.add_blank_page(page_size=(612, 792))
    page = pdf.pages[0]
    red = form(pdf, "1 0 0 rg 0 0 30 30 re f")
    bar = form(pdf, "0 0 0 rg 0 0 10 30 re f")
    annots = []
    fields = []

    def widget(rect, field=True, **entries):
        d = pdf.make_indirect(Dictionary(Type=Name.Annot, Subtype=Name.Widget, Rect=Array(rect), F=4, P=page.obj,
                                         **entries))
        annots.append(d)
        if field:
            fields.append(d)
        return d

    widget([10, 740, 40, 770], FT=Name.Btn, T=String("box"), V=Name.Off, AS=Name.Off,
           AP=Dictionary(N=Dictionary(Off=red, Yes=red)))
    widget([50, 740, 80, 770], field=False, AP=Dictionary(N=red))
    for name, x, mode, ap in (("push", 10, Name.P, Dictionary(N=bar)),
                              ("down", 50, Name.P, Dictionary(N=bar, D=bar)),
                              ("invert", 90, Name.I, Dictionary(N=bar)),
                              ("outline", 130, Name.O, Dictionary(N=red))):
        extra = {"BS": Dictionary(W=1)} if mode == Name.O else {}
        widget([x, 560, x + BOX, 560 + BOX], FT=Name.Btn, Ff=65536, T=String(name), H=mode, AP=ap, **extra)
    widget([50, 660, 150, 700], FT=Name.Sig, T=String("sig"))
    # Combo boxes with a solid border of one unit and a blue background, in
    # their appearances too: one upright, one turned a quarter.
    widget([200, 700, 300, 720], FT=Name.Ch, Ff=131072, T=String("combo"), Opt=Array([String("a")]),
           BS=Dictionary(W=1, S=Name.S), MK=Dictionary(BG=Array([0, 0, 1])),
           AP=Dictionary(N=form(pdf, "0 0 1 rg 0 0 100 20 re f", 100, 20)))
    widget([320, 640, 340, 740], FT=Name.Ch, Ff=131072, T=String("turned"), Opt=Array([String("a")]),
           BS=Dictionary(W=1, S=Name.S), MK=Dictionary(R=90, BG=Array([0, 0, 1])),
           AP=Dictionary(N=form(pdf, "0 0 1 rg 0 0 100 20 re f", 100, 20)))
    page.obj.Annots = pdf.make_indirect(Array(annots))
    pdf.Root.AcroForm = Dictionary(Fields=Array(fields), DA=String("/Helv 10 Tf 0 g"))
    pdf.save(out, static_id=True)


if __name__ == "__main__":
    main(sys.argv[1])
