"""One-page PDF files whose line is drawn in an embedded subset of an
installed TrueType font, cut at test time with fontTools the way producers
cut them: glyphs renumbered, only the line's characters kept, over
Identity-H with a ToUnicode map and widths for the used CIDs alone.

cids="glyph": each CID is the glyph's new index (no CID-to-glyph map, as
cairo and LibreOffice write them); cids="unicode": each CID is the
character's code point, reached through a CIDToGIDMap stream.
"""
import io
import os
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..", "..",
                                "tests", "support"))
import orlo_oracle as oracle  # noqa: E402
from orlo_font_cut import cut_program  # noqa: E402

TAG = "ABCDEF"


def cut(path, text):
    """The program of the installed font at path cut down to the glyphs of
    text (with .notdef), and the cut font as fontTools reads it."""
    from fontTools.ttLib import TTFont
    program = cut_program(path, text, retain_gids=False, name_IDs=["*"])
    return program, TTFont(io.BytesIO(program))


def subset_pdf(out, font_path, name, lines, cids="glyph", size=24):
    """Writes out: the lines from (72, 700) down in a subset of font_path
    whose font and descriptor are named name with a subset tag."""
    line = "".join(lines)
    program, font = cut(font_path, line)
    cmap, order, hmtx = font.getBestCmap(), font.getGlyphOrder(), font["hmtx"]
    em = font["head"].unitsPerEm
    glyph_of = {ch: order.index(cmap[ord(ch)]) for ch in set(line)}
    cid_of = {ch: (g if cids == "glyph" else ord(ch)) for ch, g in glyph_of.items()}
    widths = " ".join("%d [%d]" % (cid_of[ch], round(hmtx[cmap[ord(ch)]][0] * 1000 / em))
                      for ch in sorted(cid_of, key=cid_of.get))
    to_unicode = ("/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /Adobe-Identity-UCS def "
                  "/CMapType 2 def 1 begincodespacerange <0000> <FFFF> endcodespacerange %d beginbfchar %s endbfchar "
                  "endcmap CMapName currentdict /CMap defineresource pop end end" %
                  (len(cid_of), " ".join("<%04X> <%04X>" % (c, ord(ch)) for ch, c in sorted(cid_of.items()))))
    content = "BT /F1 %d Tf %d TL 72 700 Td %s ET" % (size, round(size * 1.2), " T* ".join(
        "<%s> Tj" % "".join("%04X" % cid_of[ch] for ch in text) for text in lines))
    tagged = ("%s+%s" % (TAG, name)).encode()
    cid_map = b"/Identity"
    extra = []
    if cids != "glyph":
        table = bytearray(2 * (max(cid_of.values()) + 1))
        for ch, c in cid_of.items():
            table[2 * c], table[2 * c + 1] = glyph_of[ch] >> 8, glyph_of[ch] & 0xFF
        cid_map = b"10 0 R"
        extra.append(b"<< /Length %d >>\nstream\n" % len(table) + bytes(table) + b"\nendstream")
    oracle.write_pdf(out, [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
        b"/Resources << /Font << /F1 5 0 R >> >> >>",
        b"<< /Length %d >>\nstream\n%s\nendstream" % (len(content), content.encode()),
        b"<< /Type /Font /Subtype /Type0 /BaseFont /%s /Encoding /Identity-H /DescendantFonts [6 0 R] "
        b"/ToUnicode 9 0 R >>" % tagged,
        b"<< /Type /Font /Subtype /CIDFontType2 /BaseFont /%s /CIDSystemInfo << /Registry (Adobe) "
        b"/Ordering (Identity) /Supplement 0 >> /FontDescriptor 7 0 R /W [%s] /CIDToGIDMap %s >>" %
        (tagged, widths.encode(), cid_map),
        b"<< /Type /FontDescriptor /FontName /%s /Flags 32 /FontBBox [-600 -300 2000 1000] /ItalicAngle 0 "
        b"/Ascent 891 /Descent -216 /CapHeight 662 /StemV 80 /FontFile2 8 0 R >>" % tagged,
        b"<< /Length %d /Length1 %d >>\nstream\n" % (len(program), len(program)) + program + b"\nendstream",
        b"<< /Length %d >>\nstream\n%s\nendstream" % (len(to_unicode), to_unicode.encode()),
    ] + extra)
    return out


def symbolic_pdf(out, font_path, name, line, cmaps=("symbol",), every_code_read=False, size=24, whole=False):
    """Writes out: line at (72, 700) in a simple symbolic TrueType subset of
    font_path named name with a subset tag, each character at its ASCII code
    and reached by code through the program's own cmaps, as office suites
    write them: "symbol" a (3,0) cmap at 0xF000 plus the code, "roman" a
    (1,0) one at the code. No /Encoding; a ToUnicode map reads the codes
    (every_code_read: every code 1-255 listed, the others as private-use
    characters, so no code is left free). whole: the font embedded whole,
    no tag, its other glyphs kept but reached by no code."""
    from fontTools.ttLib.tables._c_m_a_p import CmapSubtable
    if whole:
        from fontTools.ttLib import TTFont
        font = TTFont(font_path)
    else:
        program, font = cut(font_path, line)
    best, hmtx, em = font.getBestCmap(), font["hmtx"], font["head"].unitsPerEm
    tables = []
    for kind in cmaps:
        table = CmapSubtable.newSubtable(0 if kind == "roman" else 4)
        table.platformID, table.platEncID, table.language = (1, 0, 0) if kind == "roman" else (3, 0, 0)
        offset = 0 if kind == "roman" else 0xF000
        table.cmap = {offset + ord(ch): best[ord(ch)] for ch in set(line)}
        tables.append(table)
    font["cmap"].tables = sorted(tables, key=lambda t: (t.platformID, t.platEncID))
    buffer = io.BytesIO()
    font.save(buffer)
    program = buffer.getvalue()
    codes = sorted(ord(ch) for ch in set(line))
    first, last = codes[0], codes[-1]
    widths = " ".join(str(round(hmtx[best[c]][0] * 1000 / em)) if c in codes else "0" for c in range(first, last + 1))
    read = {c: chr(c) for c in codes}
    if every_code_read:
        for c in range(1, 256):
            read.setdefault(c, chr(0xE000 + c))
    to_unicode = ("/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /Adobe-Identity-UCS def "
                  "/CMapType 2 def 1 begincodespacerange <00> <FF> endcodespacerange %d beginbfchar %s endbfchar "
                  "endcmap CMapName currentdict /CMap defineresource pop end end" %
                  (len(read), " ".join("<%02X> <%04X>" % (c, ord(t)) for c, t in sorted(read.items()))))
    content = "BT /F1 %d Tf 72 700 Td <%s> Tj ET" % (size, line.encode("latin-1").hex().upper())
    tagged = (name if whole else "%s+%s" % (TAG, name)).encode()
    oracle.write_pdf(out, [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
        b"/Resources << /Font << /F1 5 0 R >> >> >>",
        b"<< /Length %d >>\nstream\n%s\nendstream" % (len(content), content.encode()),
        b"<< /Type /Font /Subtype /TrueType /BaseFont /%s /FirstChar %d /LastChar %d /Widths [%s] "
        b"/FontDescriptor 6 0 R /ToUnicode 8 0 R >>" % (tagged, first, last, widths.encode()),
        b"<< /Type /FontDescriptor /FontName /%s /Flags 4 /FontBBox [-600 -300 2000 1000] /ItalicAngle 0 "
        b"/Ascent 891 /Descent -216 /CapHeight 662 /StemV 80 /FontFile2 7 0 R >>" % tagged,
        b"<< /Length %d /Length1 %d >>\nstream\n" % (len(program), len(program)) + program + b"\nendstream",
        b"<< /Length %d >>\nstream\n%s\nendstream" % (len(to_unicode), to_unicode.encode()),
    ])
    return out
