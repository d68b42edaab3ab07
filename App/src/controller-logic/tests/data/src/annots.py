#!/usr/bin/python3
# Builds annots.pdf: ten pages of 400 x 300 points. Page index 0 has an
# address and a word in its text, a web link, a link to page index 7, a text
# field, a note with a pop-up and a link over text; page index 3 a link and
# a note; page index 6 a note without title or contents. The other pages
# have no annotations; page index 7 has text.
import sys
from pikepdf import Array, Dictionary, Name, Pdf, Stream, String

out = sys.argv[1] if len(sys.argv) > 1 else "annots.pdf"
pdf = Pdf.new()
font = pdf.make_indirect(Dictionary(Type=Name.Font, Subtype=Name.Type1, BaseFont=Name.Helvetica,
                                    Encoding=Name.WinAnsiEncoding))


def page(text):
    content = b"BT /F1 12 Tf " + text + b" ET" if text else b""
    p = pdf.add_blank_page(page_size=(400, 300))
    p.obj.Resources = Dictionary(Font=Dictionary(F1=font))
    p.obj.Contents = pdf.make_stream(content)
    return p


pages = [page(b"20 250 Td (www.example.org) Tj 0 -50 Td (Hello world) Tj 0 -50 Td (Under link) Tj")
         if k == 0 else page(b"20 250 Td (Page eight) Tj" if k == 7 else b"") for k in range(10)]


def annot(p, **entries):
    a = pdf.make_indirect(Dictionary(Type=Name.Annot, **entries))
    if "/Annots" not in p.obj:
        p.obj.Annots = Array()
    p.obj.Annots.append(a)
    return a


def note(p, rect, popup_rect, **entries):
    n = annot(p, Subtype=Name.Text, Rect=Array(rect), **entries)
    pop = annot(p, Subtype=Name.Popup, Rect=Array(popup_rect), Parent=n)
    n.Popup = pop
    return n


p0 = pages[0]
annot(p0, Subtype=Name.Link, Rect=Array([200, 240, 300, 270]), Border=Array([0, 0, 0]),
      A=Dictionary(S=Name.URI, URI=String("https://uri.example/")))
annot(p0, Subtype=Name.Link, Rect=Array([200, 200, 300, 230]), Border=Array([0, 0, 0]),
      Dest=Array([pages[7].obj, Name.XYZ, 0, 300, 0]))
# A link over the words "Under link": the link wins over the text.
annot(p0, Subtype=Name.Link, Rect=Array([15, 140, 120, 165]), Border=Array([0, 0, 0]),
      Dest=Array([pages[7].obj, Name.XYZ, 0, 300, 0]))
field = annot(p0, Subtype=Name.Widget, FT=Name.Tx, T=String("name"), Rect=Array([200, 150, 300, 180]),
              F=4, P=p0.obj)
pdf.Root.AcroForm = Dictionary(Fields=Array([field]))
note(p0, [20, 40, 40, 60], [60, 20, 200, 100], T=String("Alice"), Contents=String("Old note"), CA=0.5,
     C=Array([1, 0, 0]), CreationDate=String("D:20240102030405Z"), M=String("D:20240102030405Z"))

p3 = pages[3]
annot(p3, Subtype=Name.Link, Rect=Array([20, 20, 60, 60]), Border=Array([0, 0, 0]),
      A=Dictionary(S=Name.URI, URI=String("https://three.example/")))
note(p3, [300, 200, 320, 220], [200, 100, 380, 180], T=String("Bob"), Contents=String("Page four"),
     C=Array([0, 0, 1]))

note(pages[6], [100, 100, 120, 120], [150, 150, 350, 250])

pdf.save(out)
