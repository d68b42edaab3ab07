#!/usr/bin/python3
"""What python3-fonttools reads in a font, and small fixtures made with it.

  fonttools_probe.py dump FILE INDEX
      upem N / family F / full F / ps P / cmap PLATFORM ENCODING /
      glyph INDEX NAME ADVANCE lines (sfnt); ps / full / family / glyph NAME
      lines for a Type 1 program.
  fonttools_probe.py make MODE SOURCE OUT
      writes a changed copy of an sfnt font (modes below).
"""
import sys

from fontTools.ttLib import TTFont
from fontTools.ttLib.tables._c_m_a_p import CmapSubtable
from fontTools.ttLib.tables._n_a_m_e import NameRecord


def english(name_table, name_id):
    for rec in name_table.names:
        if rec.nameID == name_id and rec.platformID == 3 and rec.platEncID == 1 and rec.langID in (1033, 2057):
            return rec.toUnicode()
    for rec in name_table.names:
        if rec.nameID == name_id and rec.platformID == 1 and rec.langID == 0:
            return rec.toUnicode()
    return None


def dump(path, index):
    out = sys.stdout
    if path.endswith(".pfb") or path.endswith(".t1"):
        from fontTools.t1Lib import T1Font
        font = T1Font(path)
        font.parse()
        out.write("ps %s\n" % font["FontName"])
        out.write("full %s\n" % font["FontInfo"]["FullName"])
        out.write("family %s\n" % font["FontInfo"]["FamilyName"])
        for name in sorted(font["CharStrings"].keys()):
            out.write("glyph %s\n" % name)
        return
    font = TTFont(path, fontNumber=index, lazy=True)
    out.write("upem %d\n" % font["head"].unitsPerEm)
    for key, nid in (("family", 1), ("full", 4), ("ps", 6)):
        value = english(font["name"], nid)
        if value is not None:
            out.write("%s %s\n" % (key, value))
    if "CFF " in font:
        top = font["CFF "].cff.topDictIndex[0]
        out.write("cfffull %s\n" % getattr(top, "FullName", ""))
        out.write("cfffamily %s\n" % getattr(top, "FamilyName", ""))
    for table in font["cmap"].tables:
        out.write("cmap %d %d\n" % (table.platformID, table.platEncID))
    for code, glyph in sorted(font.getBestCmap().items()):
        out.write("uni %d %s\n" % (code, glyph))
    hmtx = font["hmtx"]
    for i, name in enumerate(font.getGlyphOrder()):
        out.write("glyph %d %s %d\n" % (i, name, hmtx[name][0]))


def set_name(font, nid, text, platform=3, encoding=1, lang=0x409):
    font["name"].setName(text, nid, platform, encoding, lang)


def make(mode, source, target):
    font = TTFont(source)
    name = font["name"]
    if mode in ("nofull-arial", "nofull-times"):
        family, style = ("Arial", "Bold") if mode == "nofull-arial" else ("Times New Roman", "Bold Italic")
        name.names = [r for r in name.names if r.nameID not in (1, 2, 4, 6, 16, 17, 21, 22)]
        set_name(font, 1, family)
        set_name(font, 2, style)
    elif mode in ("langs-mac", "langs-unicode"):
        name.names = [r for r in name.names if r.nameID != 4]
        set_name(font, 4, "Deutscher Name", 3, 1, 1031)
        set_name(font, 4, "Mac Name", 1, 0, 0)
        if mode == "langs-unicode":
            set_name(font, 4, "Unicode Name", 0, 3, 0)
    elif mode == "alias":
        # One glyph reached from U+2F08 and U+4EBA only, and no glyph names.
        cmap = font["cmap"]
        best = dict(font.getBestCmap())
        glyph = best.pop(0x41)
        best[0x2F08] = glyph
        best[0x4EBA] = glyph
        table = CmapSubtable.newSubtable(4)
        table.platformID, table.platEncID, table.language = 3, 1, 0
        table.cmap = {k: v for k, v in best.items() if k <= 0xFFFF}
        cmap.tables = [table]
        font["post"].formatType = 3.0
    elif mode == "symbol":
        # A Microsoft Symbol charmap at 0xF020..0xF0FF, as symbol fonts have.
        best = font.getBestCmap()
        table = CmapSubtable.newSubtable(4)
        table.platformID, table.platEncID, table.language = 3, 0, 0
        table.cmap = {0xF000 + c: best[c] for c in range(0x20, 0x7F) if c in best}
        font["cmap"].tables = [table]
    elif mode == "symbol-mixed":
        # A symbol charmap holding most codes at 0xF0xx, some without the
        # offset and a stray code above the range, and a Macintosh Roman
        # charmap for the codes the symbol one lacks.
        best = font.getBestCmap()
        symbol = CmapSubtable.newSubtable(4)
        symbol.platformID, symbol.platEncID, symbol.language = 3, 0, 0
        symbol.cmap = {0xF000 + c: best[c] for c in range(0x20, 0x50) if c in best}
        symbol.cmap.update({c: best[c] for c in range(0x50, 0x60) if c in best})
        symbol.cmap[0xF141] = best[0x5A]
        mac = CmapSubtable.newSubtable(6)
        mac.platformID, mac.platEncID, mac.language = 1, 0, 0
        mac.cmap = {c: best[c] for c in range(0x41, 0x7F) if c in best}
        font["cmap"].tables = [symbol, mac]
    elif mode == "macroman-only":
        # Only a Macintosh Roman charmap, and no glyph names.
        best = font.getBestCmap()
        table = CmapSubtable.newSubtable(6)
        table.platformID, table.platEncID, table.language = 1, 0, 0
        table.cmap = {}
        for code in range(256):
            ch = ord(bytes([code]).decode("mac_roman"))
            if ch in best:
                table.cmap[code] = best[ch]
        font["cmap"].tables = [table]
        font["post"].formatType = 3.0
    elif mode == "no-cmap":
        # Neither a charmap nor glyph names.
        font["cmap"].tables = []
        font["post"].formatType = 3.0
    elif mode == "unicode-only":
        font["cmap"].tables = [t for t in font["cmap"].tables if (t.platformID, t.platEncID) == (3, 1)]
    elif mode == "tiny-em":
        # Sixteen units an em: at the size faces are set to, every point lies
        # far beyond 16 bits.
        font["head"].unitsPerEm = 16
    elif mode == "huge-glyph":
        # "A" redrawn as a grid of 60 x 60 squares (TrueType allows fewer
        # than 4,095 contours), each of eight points 140 units apart:
        # 28,800 points, none a short step from the one before.
        from fontTools.pens.ttGlyphPen import TTGlyphPen
        pen = TTGlyphPen(font.getGlyphSet())
        for row in range(60):
            for col in range(60):
                x, y = 20 + col * 300, 20 + row * 300
                pen.moveTo((x, y))
                for dx, dy in ((0, 140), (0, 280), (140, 280), (280, 280), (280, 140), (280, 0), (140, 0)):
                    pen.lineTo((x + dx, y + dy))
                pen.closePath()
        font["glyf"][font.getBestCmap()[ord("A")]] = pen.glyph()
    else:
        raise SystemExit("unknown mode " + mode)
    font.save(target)


if __name__ == "__main__":
    if sys.argv[1] == "dump":
        dump(sys.argv[2], int(sys.argv[3]))
    elif sys.argv[1] == "make":
        make(sys.argv[2], sys.argv[3], sys.argv[4])
