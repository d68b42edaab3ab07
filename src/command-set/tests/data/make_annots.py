#!/usr/bin/python3
# Writes annots.pdf, the annotation commands' fixture: page 1 holds a link,
# a text field's widget, a red note "First", a note "Second" without colour
# and a reply to "First"; page 2 holds three notes.
import sys

import pikepdf
from pikepdf import Array, Dictionary, Name, String


def note(pdf, rect, contents, **extra):
    d = Dictionary(Type=Name.Annot, Subtype=Name.Text, Rect=Array(rect), Contents=String(contents),
                   T=String("fixture"), F=4, **extra)
    return pdf.make_indirect(d)


def page(pdf, text):
    content = pdf.make_stream(("BT /F1 18 Tf 72 740 Td (%s) Tj ET" % text).encode())
    font = Dictionary(Type=Name.Font, Subtype=Name.Type1, BaseFont=Name.Helvetica)
    p = pikepdf.Page(Dictionary(Type=Name.Page, MediaBox=Array([0, 0, 612, 792]), Contents=content,
                                Resources=Dictionary(Font=Dictionary(F1=font))))
    pdf.pages.append(p)
    return pdf.pages[-1]


def main(out):
    pdf = pikepdf.new()
    first = page(pdf, "Annotated page")
    second = page(pdf, "Three notes")
    link = pdf.make_indirect(Dictionary(Type=Name.Annot, Subtype=Name.Link, Rect=Array([50, 700, 150, 720]),
                                        Border=Array([0, 0, 0]),
                                        A=Dictionary(S=Name.GoTo, D=Array([second.obj, Name.Fit]))))
    field = pdf.make_indirect(Dictionary(Type=Name.Annot, Subtype=Name.Widget, FT=Name.Tx, T=String("name"),
                                         Rect=Array([50, 650, 200, 670]), F=4, P=first.obj))
    red = note(pdf, [100, 500, 124, 524], "First", C=Array([1, 0, 0]), P=first.obj)
    plain = note(pdf, [300, 500, 324, 524], "Second", P=first.obj)
    reply = note(pdf, [130, 530, 148, 548], "Reply", IRT=red, RT=Name.R, P=first.obj)
    first.obj.Annots = Array([link, field, red, plain, reply])
    pdf.Root.AcroForm = Dictionary(Fields=Array([field]))
    second.obj.Annots = Array([note(pdf, [100 * k, 400, 100 * k + 24, 424], "Note %d" % k, P=second.obj)
                               for k in (1, 2, 3)])
    pdf.save(out, static_id=True)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "annots.pdf")
