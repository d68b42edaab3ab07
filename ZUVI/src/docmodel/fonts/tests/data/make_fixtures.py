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
                         (d1 outlines and a bitmap glyph, d0 coloured glyphs).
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

from fontTools import subset
from fontTools.ttLib import TTFont
from fontTools.ttLib.tables._c_m_a_p import CmapSubtable

SOURCE = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf"


def symbol_font_and_widths():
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


def main():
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
