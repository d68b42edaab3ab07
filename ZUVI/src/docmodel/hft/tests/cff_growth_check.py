#!/usr/bin/env python3
"""Typing into a line drawn in an embedded CFF subset of an installed
OpenType-CFF face (Latin Modern): the glyphs the subset lacks are added to
its program from the face, so the saved file still has one embedded font
and the typed text its face.

Each row makes a one-page file whose font is the face cut at test time with
fontTools: a CID-keyed program over Identity-H (CIDs the face's glyph
indexes, as TeX engines number them, or the cut's own), or a name-keyed
Type1C program of a simple font over WinAnsi, either bare or inside an
OpenType wrapper (FontFile3 /OpenType). It types through
"zuvi-dump edit" and wants:
- pdftotext of the saved page exactly the line with the text put in;
- pdffonts listing the fonts the row expects, every one embedded;
- qpdf --check clean;
- in a grown subset, each character's glyph (found through the saved
  ToUnicode map and program, read by fontTools) drawing the installed
  face's outline, its width the face's advance; where nothing may grow,
  the program byte-equal; a grown OpenType wrapper read with its
  checksums checked, its glyph count the CFF table's and each glyph's
  advance in hmtx the face's;
- mutool and zuvi-render drawing the typed word's ink within a pixel of
  each other (typing_check's comparison).
A face that is not the subset's (another design under the subset's name)
keeps the stand-in path: two fonts, the document's program untouched.
Undone, the saved file's font is the one it had.

ZUVI_DUMP names zuvi-dump, ZUVI_RENDER zuvi-render.
"""
import argparse
import io
import os
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True
here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, here)
sys.path.insert(0, os.path.join(here, "..", "..", "..", "..", "..", "tests", "support"))
import orlo_oracle as oracle  # noqa: E402
import subset_growth_check as growth  # noqa: E402
import typing_check  # noqa: E402
from orlo_font_cut import cid_keyed_cff, cut_program  # noqa: E402

LM = "/usr/share/texmf/fonts/opentype/public/lm"
ROMAN, SANS = "lmroman10-regular.otf", "lmsans10-regular.otf"
ROMAN_NAME = "LMRoman10-Regular"
LINE = growth.LINE
OK = 0
# The stand-in path answers that the text took another font.
FONT_SUBSTITUTED = 0x2000D
TAG = "QWERTY"
OLD_WIDTH_ROUNDING = 1.0
TYPED_WIDTH_TOLERANCE = 0.01


class Row:
    def __init__(self, name, face, kind, typed, at, grows, fonts=1, undo=False):
        self.name, self.face, self.kind, self.typed, self.at = name, face, kind, typed, at
        self.grows, self.fonts, self.undo = grows, fonts, undo

    @property
    def expected(self):
        return LINE if self.undo else LINE[:self.at] + self.typed + LINE[self.at:]


ROWS = [
    # CIDs are the face's glyph indexes; é and ß come from the face.
    Row("cid-face-gids", ROMAN, "cid-gids", "\u00e9Z\u00df", 5, True),
    # CIDs are the cut's own, typed at the start and the end.
    Row("cid-renumbered-start", ROMAN, "cid-cut", "Qx", 0, True),
    Row("cid-renumbered-end", ROMAN, "cid-cut", "\u20acjk", len(LINE), True),
    # A simple Type1C font over WinAnsi: the code the encoding gives.
    Row("type1c-winansi", ROMAN, "type1c", "\u00e9Zq", 5, True),
    # Letters the subset holds keep their codes: nothing is added.
    Row("cid-held", ROMAN, "cid-gids", "low", 6, False),
    Row("type1c-held", ROMAN, "type1c", "low", 6, False),
    # Another design under the subset's name is not pasted into it.
    Row("other-design", SANS, "cid-gids", "\u00e9", 5, False, fonts=2),
    # The same two programs inside an OpenType wrapper.
    Row("otf-cid-face-gids", ROMAN, "otf-cid-gids", "\u00e9Z\u00df", 5, True),
    # CIDs the wrapped program's glyph indexes: the new one's too.
    Row("otf-cid-renumbered-end", ROMAN, "otf-cid-cut", "\u20acjk", len(LINE), True),
    Row("otf-type1c-winansi", ROMAN, "otf-type1c", "\u00e9Zq", 0, True),
    Row("otf-type1c-held", ROMAN, "otf-type1c", "low", 6, False),
    # Undone: the font as it was.
    Row("otf-cid-undone", ROMAN, "otf-cid-gids", "\u00e9Z", 5, False, undo=True),
    Row("cid-undone", ROMAN, "cid-gids", "\u00e9Z", 5, False, undo=True),
]


def make(row, out):
    """The row's one-page file: LINE in a cut of the row's face named as the
    roman face, with a subset tag."""
    from fontTools.ttLib import TTFont
    path = os.path.join(LM, row.face)
    face = TTFont(path)
    face_order, face_cmap, em = face.getGlyphOrder(), face.getBestCmap(), face["head"].unitsPerEm
    program = cut_program(path, LINE, retain_gids=False, name_IDs=["*"], glyph_names=True)
    cut = TTFont(io.BytesIO(program))
    order = cut.getGlyphOrder()
    advance = {ch: round(face["hmtx"][face_cmap[ord(ch)]][0] * 1000 / em) for ch in set(LINE)}
    tagged = ("%s+%s" % (TAG, ROMAN_NAME)).encode()
    wrapped = row.kind.startswith("otf-")
    kind = row.kind[len("otf-"):] if wrapped else row.kind
    descriptor = (b"<< /Type /FontDescriptor /FontName /%s /Flags %d /FontBBox [-430 -290 1417 1127] "
                  b"/ItalicAngle 0 /Ascent 1127 /Descent -290 /CapHeight 683 /StemV 93 /FontFile3 7 0 R >>")
    if kind == "type1c":
        table = program if wrapped else cut["CFF "].compile(cut)
        codes = {ch: ch.encode("cp1252")[0] for ch in set(LINE)}
        first, last = min(codes.values()), max(codes.values())
        widths = " ".join(str(advance[chr(c)]) if chr(c) in advance else "0" for c in range(first, last + 1))
        to_unicode = typing_check_unicode({codes[ch]: ch for ch in codes}, 1)
        content = "BT /F1 24 Tf 72 700 Td <%s> Tj ET" % "".join("%02X" % codes[ch] for ch in LINE)
        font = (b"<< /Type /Font /Subtype /Type1 /BaseFont /%s /Encoding /WinAnsiEncoding /FirstChar %d "
                b"/LastChar %d /Widths [%s] /FontDescriptor 6 0 R /ToUnicode 8 0 R >>" %
                (tagged, first, last, widths.encode()))
        objects = [font, descriptor % (tagged, 32), stream(table, b"/Subtype /OpenType" if wrapped else b"/Subtype /Type1C"),
                   stream(to_unicode.encode())]
    else:
        glyph = {ch: order.index(cut.getBestCmap()[ord(ch)]) for ch in set(LINE)}
        if kind == "cid-gids":
            cids = [0] + [face_order.index(g) for g in order[1:]]
        else:
            cids = list(range(len(order)))
        table = cid_keyed_cff(program, cids)
        if wrapped:
            table = with_table(cut, "CFF ", table)
        cid = {ch: cids[g] for ch, g in glyph.items()}
        widths = " ".join("%d [%d]" % (cid[ch], advance[ch]) for ch in sorted(cid, key=cid.get))
        to_unicode = typing_check_unicode({cid[ch]: ch for ch in cid}, 2)
        content = "BT /F1 24 Tf 72 700 Td <%s> Tj ET" % "".join("%04X" % cid[ch] for ch in LINE)
        font = (b"<< /Type /Font /Subtype /Type0 /BaseFont /%s /Encoding /Identity-H /DescendantFonts [9 0 R] "
                b"/ToUnicode 8 0 R >>" % tagged)
        descendant = (b"<< /Type /Font /Subtype /CIDFontType0 /BaseFont /%s /CIDSystemInfo << /Registry (Adobe) "
                      b"/Ordering (Identity) /Supplement 0 >> /FontDescriptor 6 0 R /W [%s] >>" %
                      (tagged, widths.encode()))
        objects = [font, descriptor % (tagged, 4),
                   stream(table, b"/Subtype /OpenType" if wrapped else b"/Subtype /CIDFontType0C"),
                   stream(to_unicode.encode()), descendant]
    oracle.write_pdf(out, [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
        b"/Resources << /Font << /F1 5 0 R >> >> >>",
        stream(content.encode()),
    ] + objects)
    return out


def with_table(font, tag, data):
    """FONT's program written again with the table TAG's bytes DATA."""
    from fontTools.ttLib.sfnt import SFNTWriter
    raw = {t: font.reader[t] for t in font.reader.keys()}
    raw[tag] = data
    out = io.BytesIO()
    writer = SFNTWriter(out, len(raw), sfntVersion="OTTO")
    for t in sorted(raw):
        writer[t] = raw[t]
    writer.close()
    return out.getvalue()


def bare_cff(program):
    """The CFF table of an OpenType program, the bytes of a bare one."""
    if program[:4] != b"OTTO":
        return program
    from fontTools.ttLib import TTFont
    return TTFont(io.BytesIO(program), checkChecksums=2).reader["CFF "]


WHOLE_FILE_SUM = 0xB1B0AFBA


def check_wrapper(row, program, charset, advances):
    """A grown OpenType wrapper: its tables' checksums and the head's
    adjustment right, maxp and hmtx counting the CFF table's glyphs, and
    ADVANCES (glyph index -> the face's advance) in hmtx."""
    import struct
    from fontTools.ttLib import TTFont
    padded = program + b"\0" * (-len(program) % 4)
    total = sum(struct.unpack(">%dI" % (len(padded) // 4), padded)) & 0xFFFFFFFF
    if total != WHOLE_FILE_SUM:
        raise oracle.Failed("wrapper", "%s: the program's sum is %08X, not the head's magic" % (row.name, total))
    reader = TTFont(io.BytesIO(program), checkChecksums=2).reader
    count = struct.unpack(">H", reader["maxp"][4:6])[0]
    if count != len(charset):
        raise oracle.Failed("wrapper", "%s: maxp counts %d glyphs, the CFF table %d" % (row.name, count, len(charset)))
    longs = struct.unpack(">H", reader["hhea"][34:36])[0]
    hmtx = reader["hmtx"]
    if len(hmtx) < 4 * longs + 2 * (count - longs):
        raise oracle.Failed("wrapper", "%s: hmtx is cut short" % row.name)
    for index, advance in advances.items():
        mine = struct.unpack(">H", hmtx[4 * min(index, longs - 1):][:2])[0]
        if mine != advance:
            raise oracle.Failed("wrapper", "%s: hmtx gives glyph %d the advance %d, the face %d" %
                                (row.name, index, mine, advance))


def stream(data, entries=b""):
    return b"<< /Length %d %s >>\nstream\n" % (len(data), entries) + data + b"\nendstream"


def typing_check_unicode(pairs, size):
    digits = 2 * size
    return ("/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /Adobe-Identity-UCS def "
            "/CMapType 2 def 1 begincodespacerange <%s> <%s> endcodespacerange %d beginbfchar %s endbfchar "
            "endcmap CMapName currentdict /CMap defineresource pop end end" %
            ("0" * digits, "F" * digits, len(pairs),
             " ".join("<%0*X> <%04X>" % (digits, c, ord(ch)) for c, ch in sorted(pairs.items()))))


def font_of(pdf, base):
    named = [f for _, f in pdf.pages[0].Resources.Font.items() if str(f.BaseFont) == base]
    if len(named) != 1:
        raise oracle.Failed("fonts", "the page has %d fonts named %s" % (len(named), base))
    font = named[0]
    holder = font.DescendantFonts[0] if "/DescendantFonts" in font else font
    return font, holder, bytes(holder.FontDescriptor.FontFile3.read_bytes())


def outline(glyphs, name):
    from fontTools.pens.recordingPen import DecomposingRecordingPen
    pen = DecomposingRecordingPen(glyphs)
    glyphs[name].draw(pen)
    return pen.value


def check_glyphs(row, base, before, after):
    """Each character of the line and each typed one drawn by the saved
    program as the installed face draws it, at the face's advance."""
    from fontTools.cffLib import CFFFontSet
    from fontTools.ttLib import TTFont
    face = TTFont(os.path.join(LM, ROMAN))
    face_glyphs, face_cmap, em = face.getGlyphSet(), face.getBestCmap(), face["head"].unitsPerEm
    font, holder, program = font_of(after, base)
    composite = "/DescendantFonts" in font
    cff = CFFFontSet()
    cff.decompile(io.BytesIO(bare_cff(program)), None)
    top = cff.topDictIndex[0]
    old = CFFFontSet()
    old.decompile(io.BytesIO(bare_cff(font_of(before, base)[2])), None)
    advances = {}
    old_count = len(old.topDictIndex[0].charset)
    if composite:
        widths = growth.widths_of(holder)
    else:
        first = int(font.FirstChar)
        widths = {first + k: float(w) for k, w in enumerate(font.Widths)}
    by_text = {t: c for c, t in growth.to_unicode(font).items()}
    for ch in sorted(set(LINE + row.typed) - {" "}):
        if ch not in by_text:
            raise oracle.Failed("map", "%s: the saved ToUnicode map has no code for %r" % (row.name, ch))
        code = by_text[ch]
        theirs = face_cmap[ord(ch)]
        if composite:
            name = "cid%05d" % code
        else:
            if bytes([code]).decode("cp1252", errors="replace") != ch:
                raise oracle.Failed("code", "%s: code %d of %r is not its WinAnsi code" % (row.name, code, ch))
            name = theirs
        if name not in top.charset:
            raise oracle.Failed("glyph", "%s: the program has no glyph %s for %r" % (row.name, name, ch))
        if outline(top.CharStrings, name) != outline(face_glyphs, theirs):
            raise oracle.Failed("glyph", "%s: glyph %s of %r is not the face's %s" % (row.name, name, ch, theirs))
        advance = face["hmtx"][theirs][0] * 1000.0 / em
        if abs(widths.get(code, -1) - advance) > (OLD_WIDTH_ROUNDING if ch in LINE else TYPED_WIDTH_TOLERANCE):
            raise oracle.Failed("width", "%s: the font gives code %d of %r the width %s, the face %.2f" %
                                (row.name, code, ch, widths.get(code), advance))
        advances[top.charset.index(name)] = face["hmtx"][theirs][0]
        # Some readers draw a wrapped program by glyph index: where its CIDs
        # were its glyph indexes, the added ones must be too.
        if row.kind == "otf-cid-cut" and top.charset.index(name) != code:
            raise oracle.Failed("glyph", "%s: CID %d of %r is glyph %d" % (row.name, code, ch, top.charset.index(name)))
        if ch in LINE and top.charset.index(name) >= old_count:
            raise oracle.Failed("glyph", "%s: %r of the old text moved to an added glyph" % (row.name, ch))
    if program[:4] == b"OTTO":
        check_wrapper(row, program, top.charset, advances)


def check_row(row, dump, render, work):
    import pikepdf
    src = make(row, os.path.join(work, row.name + ".pdf"))
    base = growth.base_font(src)
    # The document as read: its own word drawn as mutool draws it (a
    # CID-keyed table inside an OpenType wrapper is drawn by glyph index,
    # which its charset gives for each CID).
    word = LINE.split()[-1]
    boxes = typing_check.word_boxes(typing_check.stext_chars(src, 0), word)
    if len(boxes) != 1:
        raise oracle.Failed("ink", "%s: mutool reads %r %d times in the file made" % (row.name, word, len(boxes)))
    typing_check.ink_check(render, src, 0, boxes[0], work, row.name + "-as-made")
    out = os.path.join(work, row.name + "-out.pdf")
    code, answer, err = dump.edit(src, out, ["type", 0, row.at, row.typed], undo=row.undo)
    results = [s.get("result") for s in answer.get("steps", [])]
    wanted = [FONT_SUBSTITUTED] if row.fonts > 1 else [OK]
    if code != 0 or results != wanted or answer.get("save") != OK:
        raise oracle.Failed("edit", "%s: the edit answered %d, steps %s, save %s: %s" %
                            (row.name, code, results, answer.get("save"), err.strip()[-300:]))
    text = growth.page_text(out)
    if text != row.expected:
        raise oracle.Failed("text", "%s: pdftotext reads %r, not %r" % (row.name, text, row.expected))
    embedded, loose = typing_check.fonts(out)
    if len(embedded) != row.fonts or loose:
        raise oracle.Failed("fonts", "%s: pdffonts lists %s embedded and %d not, not %d embedded" %
                            (row.name, sorted(embedded), loose, row.fonts))
    q = subprocess.run(["qpdf", "--check", out], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if q.returncode != 0:
        raise oracle.Failed("qpdf", "%s: %s" % (row.name, q.stdout.decode(errors="replace")[-300:]))
    with pikepdf.open(src) as before, pikepdf.open(out) as after:
        old, new = font_of(before, base)[2], font_of(after, base)[2]
        if row.grows:
            if new == old:
                raise oracle.Failed("program", "%s: the subset's program was not grown" % row.name)
            check_glyphs(row, base, before, after)
        elif new != old:
            raise oracle.Failed("program", "%s: the subset's program changed" % row.name)
    if not row.undo:
        boxes = typing_check.word_boxes(typing_check.stext_chars(out, 0), row.typed)
        if len(boxes) != 1:
            raise oracle.Failed("ink", "%s: mutool reads the typed word %d times" % (row.name, len(boxes)))
        typing_check.ink_check(render, out, 0, boxes[0], work, row.name)


def main(argv):
    parser = argparse.ArgumentParser()
    check = oracle.Check("cff-growth")
    check.parse(parser, argv)
    dump_path = check.tool("zuvi-dump")
    render_path = check.tool("zuvi-render")
    check.need("qpdf", "pdftotext", "pdffonts", "mutool")
    check.need_module("fontTools")
    check.need_module("pikepdf")
    if not os.path.exists(os.path.join(LM, ROMAN)):
        raise SystemExit("the Latin Modern OpenType faces are not installed in %s" % LM)
    with tempfile.TemporaryDirectory(prefix="cff-growth-") as work:
        env = oracle.sanitizer_environment(oracle.font_config(work, (LM,)))
        for row in ROWS:
            each = tempfile.mkdtemp(dir=work)
            with check.file(row.name):
                check_row(row, typing_check.Dump(dump_path, env, each), typing_check.Render(render_path, env), each)
        return check.finish(len(ROWS))


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
