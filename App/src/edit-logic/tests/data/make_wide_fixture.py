#!/usr/bin/env python3
"""Writes wide-letter.pdf with pikepdf and fontTools: one 400 x 300 page
with "Alpha words" (baseline at y 250) and "Beta text" (y 150) in Helvetica
and "Gamma" (y 60) in a cut of the installed FreeSerif that also holds
U+1D400, a letter beyond the 16-bit range, embedded as a composite font
under the face's own name (no subset tag) with a ToUnicode map. Typing
reaches past that range only in such a document font: the installed faces
the typing falls back on are read up to U+FFFF. Run with the system python.
"""
import io
import os

import pikepdf
from fontTools import subset
from fontTools.ttLib import TTFont
from pikepdf import Array, Dictionary, Name, String

here = os.path.dirname(os.path.abspath(__file__))
SERIF_FILE = "/usr/share/fonts/truetype/freefont/FreeSerif.ttf"
SERIF_WORD, WIDE_LETTER = "Gamma", "\U0001d400"


def serif_font(pdf, letters):
    face = TTFont(SERIF_FILE)
    options = subset.Options()
    options.notdef_outline = True
    cutter = subset.Subsetter(options)
    cutter.populate(text=letters)
    cutter.subset(face)
    program = io.BytesIO()
    face.save(program)
    order = face.getGlyphOrder()
    codes = {chr(c): order.index(g) for c, g in face.getBestCmap().items()}
    per_em = face["head"].unitsPerEm
    widths = Array()
    for code in sorted(codes.values()):
        widths.extend([code, Array([round(face["hmtx"][order[code]][0] * 1000 / per_em)])])
    descriptor = pdf.make_indirect(Dictionary(
        Type=Name.FontDescriptor, FontName=Name.FreeSerif, Flags=34, FontBBox=[-200, -300, 1200, 1000],
        ItalicAngle=0, Ascent=900, Descent=-250, CapHeight=660, StemV=80,
        FontFile2=pdf.make_stream(program.getvalue())))
    cid = pdf.make_indirect(Dictionary(
        Type=Name.Font, Subtype=Name.CIDFontType2, BaseFont=Name.FreeSerif,
        CIDSystemInfo=Dictionary(Registry=String("Adobe"), Ordering=String("Identity"), Supplement=0),
        FontDescriptor=descriptor, W=widths, CIDToGIDMap=Name.Identity))
    pairs = "\n".join("<%04X> <%s>" % (code, letter.encode("utf-16-be").hex().upper())
                      for letter, code in sorted(codes.items(), key=lambda item: item[1]))
    to_unicode = ("/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                  "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                  "/CMapName /Adobe-Identity-UCS def /CMapType 2 def\n"
                  "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
                  "%d beginbfchar\n%s\nendbfchar\nendcmap CMapName currentdict /CMap defineresource pop end end\n"
                  % (len(codes), pairs))
    font = pdf.make_indirect(Dictionary(
        Type=Name.Font, Subtype=Name.Type0, BaseFont=Name.FreeSerif, Encoding=Name("/Identity-H"),
        DescendantFonts=[cid], ToUnicode=pdf.make_stream(to_unicode.encode())))
    return font, codes


pdf = pikepdf.new()
helvetica = pdf.make_indirect(Dictionary(Type=Name.Font, Subtype=Name.Type1, BaseFont=Name.Helvetica,
                                         Encoding=Name.WinAnsiEncoding))
serif, codes = serif_font(pdf, SERIF_WORD + WIDE_LETTER)
ops = ("BT /F1 14 Tf 40 250 Td (Alpha words) Tj ET\nBT /F1 14 Tf 40 150 Td (Beta text) Tj ET\n"
       "BT /F2 14 Tf 40 60 Td <%s> Tj ET\n" % "".join("%04X" % codes[c] for c in SERIF_WORD))
pdf.pages.append(pikepdf.Page(Dictionary(
    Type=Name.Page, MediaBox=[0, 0, 400, 300], Resources=Dictionary(Font=Dictionary(F1=helvetica, F2=serif)),
    Contents=pdf.make_stream(ops.encode()))))
pdf.save(os.path.join(here, "wide-letter.pdf"), static_id=True)
