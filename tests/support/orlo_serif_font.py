"""A composite font cut from the installed FreeSerif, for fixtures that
type letters beyond the 16-bit range into a document's own font."""
import pikepdf

from orlo_font_cut import cut_face

SERIF_FILE = "/usr/share/fonts/truetype/freefont/FreeSerif.ttf"


def serif_font(pdf, letters):
    """A composite font of the LETTERS cut from SERIF_FILE, embedded in PDF
    under the face's own name (no subset tag, so typing may use it) with a
    ToUnicode map. The font and each letter's glyph code."""
    program, codes, widths = cut_face(SERIF_FILE, letters)
    name = pikepdf.Name("/FreeSerif")
    descriptor = pdf.make_indirect(pikepdf.Dictionary(
        Type=pikepdf.Name.FontDescriptor, FontName=name, Flags=34, FontBBox=[-200, -300, 1200, 1000],
        ItalicAngle=0, Ascent=900, Descent=-250, CapHeight=660, StemV=80,
        FontFile2=pdf.make_stream(program)))
    cid = pdf.make_indirect(pikepdf.Dictionary(
        Type=pikepdf.Name.Font, Subtype=pikepdf.Name.CIDFontType2, BaseFont=name,
        CIDSystemInfo=pikepdf.Dictionary(Registry=pikepdf.String("Adobe"), Ordering=pikepdf.String("Identity"),
                                         Supplement=0),
        FontDescriptor=descriptor, W=widths, CIDToGIDMap=pikepdf.Name.Identity))
    pairs = "\n".join("<%04X> <%s>" % (code, letter.encode("utf-16-be").hex().upper())
                      for letter, code in sorted(codes.items(), key=lambda item: item[1]))
    to_unicode = ("/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                  "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                  "/CMapName /Adobe-Identity-UCS def /CMapType 2 def\n"
                  "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
                  "%d beginbfchar\n%s\nendbfchar\nendcmap CMapName currentdict /CMap defineresource pop end end\n"
                  % (len(codes), pairs))
    font = pdf.make_indirect(pikepdf.Dictionary(
        Type=pikepdf.Name.Font, Subtype=pikepdf.Name.Type0, BaseFont=name, Encoding=pikepdf.Name("/Identity-H"),
        DescendantFonts=[cid], ToUnicode=pdf.make_stream(to_unicode.encode())))
    return font, codes
