#!/usr/bin/env python3
"""Writes the fixtures of the text-command tests.

typing.pdf: two pages of one line each in Helvetica, "Hello world" and
"second page", each in a text object of its own.
typing-read-in-part.pdf: "Hello world" followed by content that fails to
decode, so the page is saved as it was read and refuses text edits.
typing-blocks.pdf: one page, "Hello world" and, far below it, "Good night",
two text blocks.
typing-subset.pdf: "Hello world" in a subset of DejaVu Sans as reportlab
embeds it (run with a Python that has reportlab): the subset lacks every
letter the line does not use.
typing-no-cmap.pdf: "Hello" in an embedded TrueType subset of DejaVu Sans
whose cmap table was dropped (run with a Python that has fontTools).
typing-65535-glyphs.pdf: "Hello" in an embedded Identity-H font of 65,535
glyphs, all but a few of them empty, so no glyph can be added to it.
"""
import os
import sys as _sys
_sys.dont_write_bytecode = True
_sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..", "..", "..", "tests", "support"))
import orlo_oracle  # noqa: E402

write_pdf = orlo_oracle.write_pdf
here = os.path.dirname(os.path.abspath(__file__))

font = b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"
first = b"BT /F1 24 Tf 72 700 Td (Hello world) Tj ET"
second = b"BT /F1 24 Tf 72 700 Td (second page) Tj ET"
write_pdf(os.path.join(here, "typing.pdf"), [
    b"<< /Type /Catalog /Pages 2 0 R >>",
    b"<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
    b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 5 0 R /Resources << /Font << /F1 7 0 R >> >> >>",
    b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 6 0 R /Resources << /Font << /F1 7 0 R >> >> >>",
    b"<< /Length %d >>\nstream\n%s\nendstream" % (len(first), first),
    b"<< /Length %d >>\nstream\n%s\nendstream" % (len(second), second),
    font,
])

cut = (first + b"\n").hex().encode() + b" zz " + b"0 0 1 rg 10 10 50 50 re f\n".hex().encode() + b">"
write_pdf(os.path.join(here, "typing-read-in-part.pdf"), [
    b"<< /Type /Catalog /Pages 2 0 R >>",
    b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
    b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
    b"<< /Length %d /Filter /ASCIIHexDecode >>\nstream\n%s\nendstream" % (len(cut), cut),
    font,
])

upper = b"BT /F1 24 Tf 72 700 Td (Hello world) Tj ET"
lower = b"BT /F1 24 Tf 72 400 Td (Good night) Tj ET"
both = upper + b"\n" + lower
write_pdf(os.path.join(here, "typing-blocks.pdf"), [
    b"<< /Type /Catalog /Pages 2 0 R >>",
    b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
    b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
    b"<< /Length %d >>\nstream\n%s\nendstream" % (len(both), both),
    font,
])

try:
    from reportlab.pdfbase import pdfmetrics
    from reportlab.pdfbase.ttfonts import TTFont
    from reportlab.pdfgen import canvas
except ImportError:
    print("reportlab is missing: typing-subset.pdf left as it is", file=_sys.stderr)
else:
    pdfmetrics.registerFont(TTFont("DejaVu", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"))
    page = canvas.Canvas(os.path.join(here, "typing-subset.pdf"), pagesize=(300, 200), invariant=1)
    page.setFont("DejaVu", 24)
    page.drawString(20, 100, "Hello world")
    page.save()

try:
    import io
    import zlib
    from fontTools import subset as ftsubset
    from fontTools.fontBuilder import FontBuilder
    from fontTools.pens.ttGlyphPen import TTGlyphPen
    from fontTools.ttLib import TTFont as FTFont
except ImportError:
    print("fontTools is missing: typing-no-cmap.pdf and typing-65535-glyphs.pdf left as they are", file=_sys.stderr)
else:
    def page_objects(content, font_objects):
        return [
            b"<< /Type /Catalog /Pages 2 0 R >>",
            b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
            b"<< /Length %d >>\nstream\n%s\nendstream" % (len(content), content),
        ] + font_objects

    def program(data):
        packed = zlib.compress(data)
        return b"<< /Length %d /Length1 %d /Filter /FlateDecode >>\nstream\n" % (len(packed), len(data)) + packed + b"\nendstream"

    # A subset of the letters of "Hello", then its cmap dropped.
    options = ftsubset.Options()
    options.notdef_outline = True
    cut = FTFont("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")
    sub = ftsubset.Subsetter(options)
    sub.populate(text="Helo")
    sub.subset(cut)
    del cut["cmap"]
    out = io.BytesIO()
    cut.save(out)
    scale = 1000 / cut["head"].unitsPerEm
    names = {"H": "H", "e": "e", "l": "l", "o": "o"}
    first, last = ord("H"), ord("o")
    w = []
    for code in range(first, last + 1):
        name = names.get(chr(code))
        w.append(str(round(cut["hmtx"][name][0] * scale)) if name else "0")
    write_pdf(os.path.join(here, "typing-no-cmap.pdf"), page_objects(
        b"BT /F1 24 Tf 20 100 Td (Hello) Tj ET",
        [b"<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+DejaVuSans /FirstChar %d /LastChar %d "
         b"/Widths [%s] /Encoding /WinAnsiEncoding /FontDescriptor 6 0 R >>" % (first, last, " ".join(w).encode()),
         b"<< /Type /FontDescriptor /FontName /ABCDEF+DejaVuSans /Flags 32 /FontBBox [-1021 -463 1793 1232] "
         b"/ItalicAngle 0 /Ascent 928 /Descent -236 /CapHeight 729 /StemV 80 /FontFile2 7 0 R >>",
         program(out.getvalue())]))

    # 65,535 glyphs: .notdef, a box for each letter of "Hello", the rest empty.
    count = 65535
    order = [".notdef"] + ["g%05d" % k for k in range(1, count)]
    letters = {"H": 1, "e": 2, "l": 3, "o": 4}
    build = FontBuilder(1000, isTTF=True)
    build.setupGlyphOrder(order)
    build.setupCharacterMap({ord(c): order[g] for c, g in letters.items()})
    box = TTGlyphPen(None)
    box.moveTo((50, 0)); box.lineTo((50, 700)); box.lineTo((450, 700)); box.lineTo((450, 0)); box.closePath()
    shape = box.glyph()
    empty = TTGlyphPen(None).glyph()
    build.setupGlyf({name: (shape if k <= 4 else empty) for k, name in enumerate(order)})
    build.setupHorizontalMetrics({name: (500, 50 if k <= 4 else 0) for k, name in enumerate(order)})
    build.setupHorizontalHeader(ascent=800, descent=-200)
    build.setupNameTable({"familyName": "ManyGlyphs", "styleName": "Regular"})
    build.setupOS2(sTypoAscender=800, usWinAscent=800, usWinDescent=200)
    build.setupPost(keepGlyphNames=False)
    out = io.BytesIO()
    build.font.save(out)
    codes = b"".join(b"%04X" % letters[c] for c in "Hello")
    tounicode = (b"/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /Adobe-Identity-UCS def "
                 b"/CMapType 2 def 1 begincodespacerange <0000> <FFFF> endcodespacerange 4 beginbfchar "
                 b"<0001> <0048> <0002> <0065> <0003> <006C> <0004> <006F> endbfchar endcmap "
                 b"CMapName currentdict /CMap defineresource pop end end")
    write_pdf(os.path.join(here, "typing-65535-glyphs.pdf"), page_objects(
        b"BT /F1 24 Tf 20 100 Td <%s> Tj ET" % codes,
        [b"<< /Type /Font /Subtype /Type0 /BaseFont /ManyGlyphs /Encoding /Identity-H /DescendantFonts [6 0 R] "
         b"/ToUnicode 9 0 R >>",
         b"<< /Type /Font /Subtype /CIDFontType2 /BaseFont /ManyGlyphs /CIDSystemInfo << /Registry (Adobe) "
         b"/Ordering (Identity) /Supplement 0 >> /FontDescriptor 7 0 R /DW 500 /CIDToGIDMap /Identity >>",
         b"<< /Type /FontDescriptor /FontName /ManyGlyphs /Flags 32 /FontBBox [0 -200 500 800] /ItalicAngle 0 "
         b"/Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 /FontFile2 8 0 R >>",
         program(out.getvalue()),
         b"<< /Length %d >>\nstream\n%s\nendstream" % (len(tounicode), tounicode)]))
