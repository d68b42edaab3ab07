#!/usr/bin/python3
"""One-page files whose fonts encode their text in the ways typing must
keep to, cut from installed fonts (embedded whole, under untagged names,
so that typing may use them):

  truetype-differences  a TrueType font over WinAnsi with eacute at code 1
  truetype-standard     a TrueType font with no /Encoding: the standard
                        one, which gives eacute no code
  truetype-tounicode    the same with a ToUnicode map of the page's letters
  truetype-line-widths  the standard one with /Widths from the page's
                        lowest code to its highest alone (a space's width
                        missing)
  type1-differences     a Type 1 font with eacute at code 1 over its own
                        encoding
  type1-builtin         a Type 1 font with no /Encoding: its program's
                        encoding, where germandbls is code 25
  type1-builtin-standard  the same with a program encoded as standard,
                        which gives eacute no code
  cid-tounicode         an Identity-H TrueType font whose ToUnicode maps
                        only the codes the page shows
  cid-no-tounicode      the same font without ToUnicode
  cid-line-widths       the same with ToUnicode, its /W listing only the
                        glyphs the page shows
  cid-cjk               the same for a Japanese font

  encoding_fixtures.py DIR

Each page shows one line of four words, LINE or ACCENTED_LINE (the
Japanese one JAPANESE_LINE), at 16 points. Every font also has the glyphs of
letters the page does not show: "z", "\u00fc" and, in the Japanese one,
"\u4e2d".
"""
import io
import logging
import os
import sys

import pikepdf
from fontTools.pens.basePen import NullPen
from fontTools.t1Lib import T1Font
from fontTools.ttLib import TTFont

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..", "..",
                                "tests", "support"))
from orlo_font_cut import cut_program  # noqa: E402

SANS = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf"
GOTHIC = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf"
CM_ROMAN = "/usr/share/texlive/texmf-dist/fonts/type1/public/amsfonts/cm/cmr10.pfb"
CHARTER = "/usr/share/fonts/type1/texlive-fonts-recommended/bchr8a.pfb"
LATIN = "".join(chr(c) for c in range(0x20, 0x7F)) + "".join(chr(c) for c in range(0xA0, 0x100)) + "\u0141\u0142"
JAPANESE = "\u65e5\u672c\u8a9e\u6587\u5b57\u4e2d"
LINE = "Hello world from here"
# The same with code 1 for its e-acute.
ACCENTED_LINE = b"H\\001llo world from here"
JAPANESE_LINE = "\u65e5\u672c\u8a9e\u6587 \u5b57\u65e5\u672c\u8a9e \u6587\u5b57\u65e5 \u672c\u8a9e\u6587\u5b57"


def shown(text):
    return b"BT /F1 16 Tf 20 100 Td (" + text + b") Tj ET"


def page(pdf, content, font):
    pdf.add_blank_page(page_size=(400, 200))
    p = pdf.pages[0]
    p.Resources = pikepdf.Dictionary(Font=pikepdf.Dictionary(F1=font))
    p.Contents = pdf.make_stream(content)


def cut(path, letters):
    """The face cut to the letters, its glyph names kept."""
    program = cut_program(path, letters, glyph_names=True, name_IDs=["*"])
    return TTFont(io.BytesIO(program)), program


def descriptor(pdf, name, flags, key, program, extra=None):
    d = pikepdf.Dictionary(Type=pikepdf.Name.FontDescriptor, FontName=pikepdf.Name("/" + name), Flags=flags,
                           FontBBox=[-200, -300, 1200, 1000], ItalicAngle=0, Ascent=900, Descent=-250,
                           CapHeight=700, StemV=80)
    stream = pdf.make_stream(program)
    for k, v in (extra or {}).items():
        stream[k] = v
    d[key] = stream
    return pdf.make_indirect(d)


# StandardEncoding's codes that differ from ASCII, by the characters they
# stand for (the accented letters have none).
STANDARD = {0x27: "\u2019", 0x60: "\u2018", 0xA4: "\u2044", 0xA7: "\u00a7", 0xE8: "\u0141", 0xF8: "\u0142",
            0xFB: "\u00df"}


def to_unicode_map(pairs, digits):
    """ToUnicode CMap text of (code, character) pairs, codes of digits hex digits."""
    lines = "\n".join("<%0*X> <%s>" % (digits, code, c.encode("utf-16-be").hex().upper()) for code, c in pairs)
    return ("/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
            "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
            "/CMapName /Adobe-Identity-UCS def /CMapType 2 def\n"
            "1 begincodespacerange <%s> <%s> endcodespacerange\n"
            "%d beginbfchar\n%s\nendbfchar\nendcmap CMapName currentdict /CMap defineresource pop end end\n"
            % ("0" * digits, "F" * digits, len(pairs), lines)).encode()


def truetype(pdf, differences, to_unicode=False, line_widths=False):
    """A TrueType font over WinAnsi with eacute at code 1, or with no
    /Encoding (the standard one); with to_unicode, a ToUnicode map of the
    codes the page shows alone; with line_widths, /Widths over the range of
    the page's codes alone."""
    face, program = cut(SANS, LATIN)
    per_em = face["head"].unitsPerEm
    cmap = face.getBestCmap()
    if differences:
        # Code 1 and WinAnsi's codes by the characters they stand for.
        chars = {1: "\u00e9"}
        for code in range(0x20, 0x100):
            try:
                chars[code] = bytes([code]).decode("cp1252")
            except UnicodeDecodeError:
                continue
    else:
        chars = {code: chr(code) for code in range(0x20, 0x7F)}
        chars.update(STANDARD)
    widths = [round(face["hmtx"][cmap[ord(chars[c])]][0] * 1000 / per_em) if c in chars and ord(chars[c]) in cmap
              else 0 for c in range(1, 256)]
    first, last = 1, 255
    if line_widths:
        first, last = min(LINE.encode()), max(LINE.encode())
        widths = widths[first - 1:last]
    font = pikepdf.Dictionary(
        Type=pikepdf.Name.Font, Subtype=pikepdf.Name.TrueType, BaseFont=pikepdf.Name("/LiberationSans"),
        FirstChar=first, LastChar=last, Widths=widths,
        FontDescriptor=descriptor(pdf, "LiberationSans", 32, "/FontFile2", program))
    if line_widths:
        # Codes past the list draw, a space's width apart.
        font.FontDescriptor.MissingWidth = widths[0]
    if differences:
        font.Encoding = pikepdf.Dictionary(Type=pikepdf.Name.Encoding, BaseEncoding=pikepdf.Name.WinAnsiEncoding,
                                           Differences=[1, pikepdf.Name.eacute])
    if to_unicode:
        font.ToUnicode = pdf.make_stream(to_unicode_map(sorted((ord(c), c) for c in set(LINE)), 2))
    page(pdf, shown(ACCENTED_LINE if differences else LINE.encode()), pdf.make_indirect(font))


def pfb_segments(path):
    """The clear text, the encrypted part and the trailer of a PFB file."""
    data = open(path, "rb").read()
    parts, at = [], 0
    while at < len(data) and data[at] == 0x80 and data[at + 1] in (1, 2):
        length = int.from_bytes(data[at + 2:at + 6], "little")
        parts.append((data[at + 1], data[at + 6:at + 6 + length]))
        at += 6 + length
    clear = b"".join(d for k, d in parts[:1])
    binary = b"".join(d for k, d in parts[1:] if k == 2)
    trailer = b"".join(d for k, d in parts[2:] if k == 1)
    return clear, binary, trailer


def type1(pdf, path, name, flags, encoding, content):
    clear, binary, trailer = pfb_segments(path)
    program = T1Font(path)
    program.parse()
    glyphs = program["CharStrings"]
    # Over the program's own encoding, as readers take a program embedded whole.
    names = dict(enumerate(program["Encoding"]))
    names.update(differences(encoding))
    widths = {}
    for code, glyph in names.items():
        if glyph in glyphs and glyph != ".notdef":
            glyphs[glyph].draw(NullPen())
            widths[code] = round(glyphs[glyph].width)
    first, last = 1, 255
    font = pikepdf.Dictionary(
        Type=pikepdf.Name.Font, Subtype=pikepdf.Name.Type1, BaseFont=pikepdf.Name("/" + name),
        FirstChar=first, LastChar=last, Widths=[widths.get(c, 0) for c in range(first, last + 1)],
        FontDescriptor=descriptor(pdf, name, flags, "/FontFile", clear + binary + trailer,
                                  {"/Length1": len(clear), "/Length2": len(binary), "/Length3": len(trailer)}))
    if encoding is not None:
        font.Encoding = encoding
    page(pdf, content, pdf.make_indirect(font))


def differences(encoding):
    """(code, glyph name) of an encoding dictionary's /Differences."""
    out, code = [], 0
    for item in (encoding.get("/Differences", []) if encoding is not None else []):
        if isinstance(item, pikepdf.Name):
            out.append((code, str(item)[1:]))
            code += 1
        else:
            code = int(item)
    return out


def cid_font(pdf, path, letters, line, to_unicode=True, name="LiberationSans", line_widths=False):
    face, program = cut(path, letters)
    order = face.getGlyphOrder()
    cmap = face.getBestCmap()
    per_em = face["head"].unitsPerEm
    codes = {chr(c): order.index(g) for c, g in cmap.items()}
    widths = pikepdf.Array()
    shown_glyphs = {codes[c] for c in line}
    for gid in range(1, len(order)):
        if line_widths and gid not in shown_glyphs:
            continue
        widths.extend([gid, pikepdf.Array([round(face["hmtx"][order[gid]][0] * 1000 / per_em)])])
    cid = pdf.make_indirect(pikepdf.Dictionary(
        Type=pikepdf.Name.Font, Subtype=pikepdf.Name.CIDFontType2, BaseFont=pikepdf.Name("/" + name),
        CIDSystemInfo=pikepdf.Dictionary(Registry=pikepdf.String("Adobe"), Ordering=pikepdf.String("Identity"),
                                         Supplement=0),
        FontDescriptor=descriptor(pdf, name, 32, "/FontFile2", program), W=widths,
        CIDToGIDMap=pikepdf.Name.Identity))
    font = pikepdf.Dictionary(Type=pikepdf.Name.Font, Subtype=pikepdf.Name.Type0,
                              BaseFont=pikepdf.Name("/" + name), Encoding=pikepdf.Name("/Identity-H"),
                              DescendantFonts=[cid])
    if to_unicode:
        font.ToUnicode = pdf.make_stream(to_unicode_map(sorted((codes[c], c) for c in set(line)), 4))
    text = "".join("%04X" % codes[c] for c in line)
    page(pdf, ("BT /F1 16 Tf 20 100 Td <%s> Tj ET" % text).encode(), pdf.make_indirect(font))


def make(out_dir):
    """The files' paths by name."""
    logging.getLogger("fontTools").setLevel(logging.ERROR)
    os.makedirs(out_dir, exist_ok=True)
    makers = {
        "truetype-differences": lambda pdf: truetype(pdf, True),
        "truetype-standard": lambda pdf: truetype(pdf, False),
        "truetype-tounicode": lambda pdf: truetype(pdf, False, to_unicode=True),
        "truetype-line-widths": lambda pdf: truetype(pdf, False, line_widths=True),
        "type1-differences": lambda pdf: type1(
            pdf, CHARTER, "CharterBT-Roman", 32,
            pikepdf.Dictionary(Type=pikepdf.Name.Encoding, Differences=[1, pikepdf.Name.eacute]),
            shown(ACCENTED_LINE)),
        "type1-builtin": lambda pdf: type1(pdf, CM_ROMAN, "CMR10", 4, None, shown(LINE.encode())),
        "type1-builtin-standard": lambda pdf: type1(pdf, CHARTER, "CharterBT-Roman", 32, None,
                                                    shown(LINE.encode())),
        "cid-tounicode": lambda pdf: cid_font(pdf, SANS, LATIN, LINE),
        "cid-no-tounicode": lambda pdf: cid_font(pdf, SANS, LATIN, LINE, to_unicode=False),
        "cid-line-widths": lambda pdf: cid_font(pdf, SANS, LATIN, LINE, line_widths=True),
        "cid-cjk": lambda pdf: cid_font(pdf, GOTHIC, JAPANESE + " ", JAPANESE_LINE, name="IPAGothic"),
    }
    for name, maker in makers.items():
        pdf = pikepdf.new()
        maker(pdf)
        pdf.save(os.path.join(out_dir, name + ".pdf"), static_id=True)
    return {name: os.path.join(out_dir, name + ".pdf") for name in makers}


if __name__ == "__main__":
    make(sys.argv[1])
