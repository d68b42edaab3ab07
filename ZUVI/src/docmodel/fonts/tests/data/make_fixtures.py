#!/usr/bin/python3
"""Writes the font fixtures of this folder (run by hand; the outputs are
committed):

  symbolic-truetype.pdf  a TrueType font flagged symbolic, embedded without
                         /Encoding, whose program has only a (3,0) symbol
                         cmap at 0xF020..0xF07E (Liberation Sans, subset);
  standard-fonts.pdf     made by `mutool create` from standard-fonts.txt;
  cjk-fonts.pdf          made by `mutool create` from cjk-fonts.txt;
  cairo-cid.pdf          cjk-fonts.pdf drawn again by cairo;
  cairo-truetype.pdf     standard-fonts.pdf drawn again by cairo (pdftocairo),
                         which embeds TrueType subsets of the Liberation
                         fonts poppler substitutes;
  type3-ps2pdf.pdf       Ghostscript's ps2pdf output for type3-ps2pdf.ps:
                         PostScript Type 3 fonts written as PDF Type 3 fonts
                         (d1 outlines and a bitmap glyph, d0 coloured glyphs);
  nested-fonts.pdf       fonts below the page's resources: in a form XObject
                         and a form inside it (whose resources lead back to
                         the first), a tiling pattern, a Type 3 font's glyph
                         resources and an annotation's appearance streams;
                         names in UTF-8, with a blank and with a byte that
                         forms no character.

`make_fixtures.py NAME...` writes only the named fixtures (nested-fonts).
"""
import io
import os
import subprocess
import tempfile
import zlib
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), *[".."] * 6, "tests", "support"))
import orlo_oracle  # noqa: E402

SOURCE = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf"


def symbol_font_and_widths():
    # fontTools only for this fixture: the others are written without it.
    from fontTools import subset
    from fontTools.ttLib import TTFont
    from fontTools.ttLib.tables._c_m_a_p import CmapSubtable

    font = TTFont(SOURCE)
    options = subset.Options()
    options.glyph_names = False
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes=range(0x20, 0x7F))
    subsetter.subset(font)
    best = font.getBestCmap()
    table = CmapSubtable.newSubtable(4)
    table.platformID, table.platEncID, table.language = 3, 0, 0
    table.cmap = {0xF000 + c: best[c] for c in range(0x20, 0x7F) if c in best}
    font["cmap"].tables = [table]
    scale = 1000.0 / font["head"].unitsPerEm
    widths = [round(font["hmtx"][best[c]][0] * scale) if c in best else 0 for c in range(0x20, 0x7F)]
    out = io.BytesIO()
    font.save(out)
    return out.getvalue(), widths


write_pdf = orlo_oracle.write_pdf


def stream(dictionary, data):
    packed = zlib.compress(data)
    return b"<< " + dictionary + b" /Length %d /Filter /FlateDecode >>\nstream\n" % len(packed) + packed + \
        b"\nendstream"


def nested_fonts():
    def font(subtype, base):
        return b"<< /Type /Font /Subtype /" + subtype + b" /BaseFont /" + base + b" /Encoding /WinAnsiEncoding >>"

    page_content = (b"BT /F1 12 Tf 20 170 Td (Page) Tj ET /Fm0 Do"
                    b" /Pattern cs /P0 scn 20 20 60 60 re f"
                    b" BT /T3 12 Tf 200 170 Td (a) Tj ET")
    write_pdf("nested-fonts.pdf", [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        # 3: the page
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Contents 4 0 R /Annots [15 0 R]"
        b" /Resources << /Font << /F1 5 0 R /T3 12 0 R >> /XObject << /Fm0 6 0 R >> /Pattern << /P0 9 0 R >> >> >>",
        stream(b"", page_content),
        font(b"Type1", b"Helvetica"),
        # 6: form Fm0 with its own font and a form inside it
        stream(b"/Type /XObject /Subtype /Form /BBox [0 0 300 200]"
               b" /Resources << /Font << /F2 7 0 R >> /XObject << /Fm1 8 0 R >> >>",
               b"BT /F2 12 Tf 20 140 Td (Form) Tj ET /Fm1 Do"),
        # 7: a name in UTF-8 (two CJK characters)
        font(b"TrueType", b"#E7#AD#89#E7#BA#BF"),
        # 8: form Fm1, whose resources name Fm0 again (never drawn from here)
        stream(b"/Type /XObject /Subtype /Form /BBox [0 0 300 200]"
               b" /Resources << /Font << /F6 11 0 R >> /XObject << /Back 6 0 R >> >>",
               b"BT /F6 12 Tf 20 110 Td (Inner) Tj ET"),
        # 9: a tiling pattern whose cell shows text, under a resource name with a blank
        stream(b"/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 30 30] /XStep 30 /YStep 30"
               b" /Resources << /Font << /F#203 10 0 R >> >>",
               b"BT /F#203 8 Tf 2 10 Td (P) Tj ET"),
        font(b"Type1", b"Courier"),
        # 11: a name with a byte that forms no character
        font(b"Type1", b"Bad#FFName"),
        # 12: a Type 3 font whose glyph draws with a font of its own resources
        b"<< /Type /Font /Subtype /Type3 /Name /Glyphs3 /FontBBox [0 0 1000 1000]"
        b" /FontMatrix [0.001 0 0 0.001 0 0] /CharProcs << /a 13 0 R >>"
        b" /Encoding << /Type /Encoding /Differences [97 /a] >> /FirstChar 97 /LastChar 97 /Widths [1000]"
        b" /Resources << /Font << /F4 14 0 R >> >> >>",
        stream(b"", b"1000 0 d0 BT /F4 800 Tf 0 100 Td (g) Tj ET"),
        font(b"Type1", b"Times-Roman"),
        # 15: an annotation with normal and down appearances
        b"<< /Type /Annot /Subtype /Square /Rect [100 20 200 80] /AP << /N 16 0 R /D << /On 17 0 R >> >> >>",
        stream(b"/Type /XObject /Subtype /Form /BBox [0 0 100 60] /Resources << /Font << /F5 18 0 R >> >>",
               b"BT /F5 10 Tf 5 25 Td (Note) Tj ET"),
        # 17: the down appearance, its font under a name holding "/"
        stream(b"/Type /XObject /Subtype /Form /BBox [0 0 100 60] /Resources << /Font << /F#2F7 19 0 R >> >>",
               b"BT /F#2F7 10 Tf 5 25 Td (Down) Tj ET"),
        font(b"Type1", b"Helvetica-Bold"),
        font(b"Type1", b"Courier-Bold"),
    ])


def main():
    if sys.argv[1:]:
        makers = {"nested-fonts": nested_fonts}
        for name in sys.argv[1:]:
            if name not in makers:
                sys.exit("unknown fixture %s (known: %s)" % (name, ", ".join(sorted(makers))))
            makers[name]()
        return
    nested_fonts()
    program, advances = symbol_font_and_widths()
    content = b"BT /F1 24 Tf 20 100 Td (Symbolic ABC xyz) Tj ET"
    widths = b" ".join(b"%d" % w for w in advances)
    write_pdf("symbolic-truetype.pdf", [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 200] /Contents 4 0 R"
        b" /Resources << /Font << /F1 5 0 R >> >> >>",
        stream(b"", content),
        b"<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+LiberationSans /FirstChar 32 /LastChar 126"
        b" /Widths [" + widths + b"] /FontDescriptor 6 0 R >>",
        b"<< /Type /FontDescriptor /FontName /ABCDEF+LiberationSans /Flags 4 /FontBBox [-203 -303 1050 910]"
        b" /ItalicAngle 0 /Ascent 905 /Descent -212 /CapHeight 688 /StemV 80 /FontFile2 7 0 R >>",
        stream(b"/Length1 %d" % len(program), program),
    ])
    subprocess.run(["mutool", "create", "-o", "standard-fonts.pdf", "standard-fonts.txt"], check=True)
    with tempfile.TemporaryDirectory() as work:
        conf = os.path.join(work, "fonts.conf")
        with open(conf, "w") as f:
            f.write('<?xml version="1.0"?><fontconfig><dir>/usr/share/fonts/truetype/liberation2</dir>'
                    '<cachedir>%s</cachedir></fontconfig>' % os.path.join(work, "cache"))
        subprocess.run(["pdftocairo", "-pdf", "standard-fonts.pdf", "cairo-truetype.pdf"], check=True,
                       env=dict(os.environ, FONTCONFIG_FILE=conf))
    # Unembedded CJK fonts over UniJIS, UniGB, UniCNS (vertical) and UniKS
    # UTF-16 CMaps, then cairo's Identity-H CIDFontType2 subsets of the
    # installed CJK fonts that stand in for them.
    subprocess.run(["mutool", "create", "-o", "cjk-fonts.pdf", "cjk-fonts.txt"], check=True)
    with tempfile.TemporaryDirectory() as work:
        conf = os.path.join(work, "fonts.conf")
        with open(conf, "w") as f:
            f.write('<?xml version="1.0"?><fontconfig><dir>/usr/share/fonts</dir>'
                    '<cachedir>%s</cachedir></fontconfig>' % os.path.join(work, "cache"))
        subprocess.run(["pdftocairo", "-pdf", "cjk-fonts.pdf", "cairo-cid.pdf"], check=True,
                       env=dict(os.environ, FONTCONFIG_FILE=conf))
    subprocess.run(["ps2pdf", "type3-ps2pdf.ps", "type3-ps2pdf.pdf"], check=True)


if __name__ == "__main__":
    main()
