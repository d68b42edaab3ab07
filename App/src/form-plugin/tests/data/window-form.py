#!/usr/bin/python3
# Writes window-form.pdf: one Letter page with a check box, a radio group of
# two buttons, a push button whose release shows an alert, a read-only check
# box, a reset button and an unsigned signature field, each widget with its
# own appearances.
#
#   window-form.py OUT.pdf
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
    frame = "0 G 1 w 0.5 0.5 %d %d re S" % (BOX - 1, BOX - 1)
    off = form(pdf, frame)
    on = form(pdf, frame + " 0 0 0 rg 5 5 %d %d re f" % (BOX - 10, BOX - 10))
    dot = form(pdf, frame + " 0 0 0 rg 8 8 14 14 re f")
    annots = []

    def widget(rect, **entries):
        d = pdf.make_indirect(Dictionary(Type=Name.Annot, Subtype=Name.Widget, Rect=Array(rect), F=4, P=page.obj,
                                         **entries))
        annots.append(d)
        return d

    agree = widget([100, 600, 100 + BOX, 600 + BOX], FT=Name.Btn, T=String("agree"), V=Name.Off, DV=Name.Off,
                   AS=Name.Off, AP=Dictionary(N=Dictionary(Yes=on, Off=off)))
    choice = pdf.make_indirect(Dictionary(FT=Name.Btn, T=String("choice"), Ff=49152, V=Name.a, DV=Name.a,
                                          Kids=Array([])))
    for state, x in (("a", 100), ("b", 160)):
        kid = widget([x, 520, x + BOX, 520 + BOX], Parent=choice, AS=Name(("/" + state) if state == "a" else "/Off"),
                     AP=Dictionary(N=Dictionary({"/" + state: dot, "/Off": off})))
        choice.Kids.append(kid)
    button = form(pdf, "0.8 g 0 0 100 30 re f 0 G 1 w 0.5 0.5 99 29 re S", 100, 30)
    alert = widget([100, 440, 200, 470], FT=Name.Btn, T=String("alert"), Ff=65536,
                   A=Dictionary(S=Name.JavaScript, JS=String('app.alert("Checked");')),
                   AP=Dictionary(N=button), MK=Dictionary(CA=String("Alert")))
    locked = widget([100, 360, 100 + BOX, 360 + BOX], FT=Name.Btn, T=String("locked"), Ff=1, V=Name.Off,
                    AS=Name.Off, AP=Dictionary(N=Dictionary(Yes=on, Off=off)))
    reset = widget([300, 440, 400, 470], FT=Name.Btn, T=String("reset"), Ff=65536,
                   A=Dictionary(S=Name.ResetForm), AP=Dictionary(N=button))
    sig = widget([300, 600, 400, 640], FT=Name.Sig, T=String("sig"))
    page.obj.Annots = Array(annots)
    pdf.Root.AcroForm = Dictionary(Fields=Array([agree, choice, alert, locked, reset, sig]),
                                   DA=String("/Helv 10 Tf 0 g"))
    pdf.save(out)


if __name__ == "__main__":
    main(sys.argv[1])
