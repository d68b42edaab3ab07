#!/usr/bin/env python3
"""Typing into a line drawn in an embedded TrueType subset of an installed
face: the glyphs the subset lacks are added to its program from the face,
so the saved file still has one embedded font and the typed text its face.

Each row makes a one-page file with subset_fixtures (the Liberation fonts
cut at test time), types through "zuvi-dump edit" and wants:
- pdftotext of the saved page exactly the line with the text put in;
- pdffonts listing the fonts the row expects, every one embedded;
- qpdf --check clean;
- in a grown subset, each typed character's glyph (found through the saved
  ToUnicode map, CID-to-glyph map and program) drawing the installed
  face's outline and its /W width the face's advance, the glyphs the page
  had before unchanged; where nothing may grow, the program byte-equal;
- mutool and zuvi-render drawing the typed word's ink within a pixel of
  each other (typing_check's comparison).
Simple subsets take free codes where the encoding has none for a letter
(named in /Differences) or the font is symbolic (the glyph put in its own
cmaps at the code); with every code taken the stand-in types the letter.
A symbolic font embedded whole gives the glyphs its program has but no
code reaches free codes the same way. Office-suite pages of the corpus with
symbolic subsets are typed into the same way.
A face that is not the subset's (another design under the subset's name)
keeps the stand-in path: two fonts, the document's program untouched.
Undone, the saved file's font is the one it had: its dictionary and all it
reaches (encoding, widths, ToUnicode map, program) as read.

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
import subset_fixtures  # noqa: E402
import typing_check  # noqa: E402

FONTS = oracle.TEST_FONTS
LINE = "Hello world"
OK = 0
# Producers round or cut the old widths to whole thousandths.
OLD_WIDTH_ROUNDING = 1.0
TYPED_WIDTH_TOLERANCE = 0.01


class Row:
    def __init__(self, name, face, named, cids, typed, at, grows, fonts=1, undo=False):
        self.name, self.face, self.named, self.cids = name, face, named, cids
        self.typed, self.at, self.grows, self.fonts, self.undo = typed, at, grows, fonts, undo

    @property
    def expected(self):
        return LINE if self.undo else LINE[:self.at] + self.typed + LINE[self.at:]


ROWS = [
    # CIDs are the renumbered glyphs; é is a composite whose parts come too.
    Row("serif-glyph-cids", "LiberationSerif-Regular", "LiberationSerif", "glyph", "\u00e9World", 5, True),
    # CIDs are code points through a CIDToGIDMap stream, typed at the start.
    Row("serif-unicode-cids", "LiberationSerif-Regular", "LiberationSerif", "unicode", "Z\u00df", 0, True),
    # Another face of the family, typed at the end of the line.
    Row("sans-bold-end", "LiberationSans-Bold", "LiberationSans-Bold", "glyph", "Qx\u20ac", len(LINE), True),
    # Letters the subset holds keep their codes: nothing is added.
    Row("held-letters", "LiberationSerif-Regular", "LiberationSerif", "glyph", "low", 6, False),
    # A different design under the subset's name is not pasted into it.
    Row("other-design", "LiberationSans-Regular", "LiberationSerif", "glyph", "\u00e9", 5, False, fonts=2),
    # cairo's simple TrueType subsets over WinAnsi: the code the encoding
    # gives, the glyph reached through the program's Unicode cmap.
    Row("cairo-simple", "LiberationSerif-Regular", None, "cairo", "\u00e9Z\u00df", 5, True),
    Row("cairo-simple-euro-end", "LiberationSans-Regular", None, "cairo", "Qx\u20ac", len(LINE), True),
    Row("cairo-simple-held", "LiberationSerif-Regular", None, "cairo", "low", 6, False),
    # The encoding has no code for the letters: free codes named in
    # /Differences, the glyphs added to the Unicode cmap.
    Row("cairo-simple-unencoded", "LiberationSerif-Regular", None, "cairo", "\u0101\u0151", 5, True),
    # Symbolic subsets drawn by code through their own cmaps: free codes,
    # the glyphs put in the (3,0) cmap at 0xF000 plus the code, or in the
    # (1,0) one at the code.
    Row("symbolic-symbol-cmap", "LiberationSerif-Regular", "LiberationSerif", "symbol", "Qz\u00e9", 5, True),
    Row("symbolic-roman-cmap", "LiberationSans-Regular", "LiberationSans", "roman", "Qx\u20ac", len(LINE), True),
    Row("symbolic-held", "LiberationSerif-Regular", "LiberationSerif", "symbol", "low", 6, False),
    # Every code read already: no free code, the stand-in takes the letter.
    Row("symbolic-no-free-code", "LiberationSerif-Regular", "LiberationSerif", "symbol-full", "Q", 5, False, fonts=2),
    # Undone: the font as it was.
    Row("serif-undone", "LiberationSerif-Regular", "LiberationSerif", "glyph", "\u00e9World", 5, False, undo=True),
    Row("symbolic-undone", "LiberationSerif-Regular", "LiberationSerif", "symbol", "Qz\u00e9", 5, False, undo=True),
    # A symbolic font embedded whole: glyphs no code reaches (found by their
    # names) take free codes in its own cmaps.
    Row("whole-symbolic-symbol-cmap", "LiberationSerif-Regular", "LiberationSerif", "whole-symbol", "Qz\u00e9", 5,
        True),
    Row("whole-symbolic-roman-cmap", "LiberationSans-Regular", "LiberationSans", "whole-roman", "Qx\u20ac",
        len(LINE), True),
    Row("whole-symbolic-held", "LiberationSerif-Regular", "LiberationSerif", "whole-symbol", "low", 6, False),
    Row("whole-symbolic-no-free-code", "LiberationSerif-Regular", "LiberationSerif", "whole-symbol-full", "Q", 5,
        False, fonts=2),
    Row("whole-symbolic-undone", "LiberationSerif-Regular", "LiberationSerif", "whole-symbol", "Qz\u00e9", 5, False,
        undo=True),
    Row("cairo-simple-unencoded-undone", "LiberationSerif-Regular", None, "cairo", "\u0101\u0151", 5, False,
        undo=True),
]


def fonts_reached(path):
    """The page's fonts as a reader finds them: each font's dictionary with
    what it reaches (streams by their decoded bytes), the page's names for
    them left out."""
    import pikepdf
    layout = ("/Length", "/Filter", "/DecodeParms")

    def canon(o):
        if isinstance(o, pikepdf.Stream):
            kept = sorted((str(k), canon(v)) for k, v in o.stream_dict.items() if k not in layout)
            return ("stream", kept, o.read_bytes().hex())
        if isinstance(o, pikepdf.Dictionary):
            return sorted((str(k), canon(v)) for k, v in o.items())
        if isinstance(o, pikepdf.Array):
            return [canon(v) for v in o]
        return repr(o)
    with pikepdf.open(path) as pdf:
        return sorted(repr(canon(f)) for _, f in pdf.pages[0].Resources.Font.items())


# Office-suite pages of the corpus whose text is in symbolic TrueType
# subsets (a (1,0) cmap of codes 1, 2, ... and a ToUnicode map) of an
# installed face: typed at the start of the first line, undone too.
CORPUS_ROWS = [
    Row("py-pdf/016-libre-office-link_libre-office-link.pdf", "LiberationSerif-Regular", None, "roman",
        "Qz\u00e9", 0, True),
    Row("pdfium/text_font.pdf", "LiberationSerif-Regular", None, "roman", "Qz\u00e9", 0, True),
    Row("pdfium/text_font.pdf", "LiberationSerif-Regular", None, "roman", "Qz\u00e9", 0, False, undo=True),
]


def page_text(path):
    r = subprocess.run(["pdftotext", "-q", "-f", "1", "-l", "1", path, "-"], stdout=subprocess.PIPE)
    return r.stdout.decode("utf-8", errors="replace").strip()


def font_of(pdf, base):
    """The page's font named base (a save may rename the page's fonts; a
    stand-in has a tag of its own), the font holding its descriptor (the
    font itself or its descendant) and the program bytes."""
    named = [f for _, f in pdf.pages[0].Resources.Font.items() if str(f.BaseFont) == base]
    if len(named) != 1:
        raise oracle.Failed("fonts", "the page has %d fonts named %s" % (len(named), base))
    font = named[0]
    holder = font.DescendantFonts[0] if "/DescendantFonts" in font else font
    return font, holder, bytes(holder.FontDescriptor.FontFile2.read_bytes())


def base_font(path):
    import pikepdf
    with pikepdf.open(path) as pdf:
        fonts = [str(f.BaseFont) for _, f in pdf.pages[0].Resources.Font.items()]
    if len(fonts) != 1:
        raise oracle.Failed("make", "the fixture has %d fonts" % len(fonts))
    return fonts[0]


def cairo_pdf(out, face):
    """LINE in the face as cairo embeds it: reportlab's page drawn again by
    pdftocairo, a simple TrueType subset over WinAnsi."""
    made = out + ".reportlab.pdf"
    script = ("from reportlab.pdfgen import canvas\nfrom reportlab.pdfbase import pdfmetrics\n"
              "from reportlab.pdfbase.ttfonts import TTFont\nimport sys\n"
              "pdfmetrics.registerFont(TTFont('F', sys.argv[2]))\n"
              "c = canvas.Canvas(sys.argv[1], pagesize=(612, 792), invariant=1)\nc.setFont('F', 24)\n"
              "c.drawString(72, 700, %r)\nc.save()\n" % LINE)
    subprocess.run(["/usr/bin/python3", "-c", script, made, face], check=True)
    subprocess.run(["pdftocairo", "-pdf", made, out], check=True)
    return out


def glyph_of_cid(descendant, cid):
    import pikepdf
    cid_map = descendant.get("/CIDToGIDMap")
    if cid_map is None or isinstance(cid_map, pikepdf.Name):
        return cid
    table = cid_map.read_bytes()
    return (table[2 * cid] << 8) | table[2 * cid + 1] if 2 * cid + 1 < len(table) else 0


def widths_of(descendant):
    out, w = {}, list(descendant.get("/W", []))
    i = 0
    while i < len(w):
        first = int(w[i])
        if isinstance(w[i + 1], (int, float)) or not hasattr(w[i + 1], "__len__"):
            for c in range(first, int(w[i + 1]) + 1):
                out[c] = float(w[i + 2])
            i += 3
        else:
            for k, v in enumerate(w[i + 1]):
                out[first + k] = float(v)
            i += 2
    return out


def to_unicode(font):
    """code -> text of the font's ToUnicode map (bfchar entries)."""
    import re
    text = font.ToUnicode.read_bytes().decode("latin-1")
    out = {}
    for block in re.findall(r"beginbfchar(.*?)endbfchar", text, re.S):
        for code, units in re.findall(r"<([0-9A-Fa-f]+)>\s*<([0-9A-Fa-f]+)>", block):
            out[int(code, 16)] = bytes.fromhex(units).decode("utf-16-be")
    return out


def differences(font):
    """code -> glyph name of the font's /Differences."""
    import pikepdf
    encoding = font.get("/Encoding")
    out, code = {}, 0
    if not isinstance(encoding, pikepdf.Dictionary):
        return out
    for item in encoding.get("/Differences", []):
        if isinstance(item, int):
            code = int(item)
        else:
            out[code] = str(item)[1:]
            code += 1
    return out


def symbolic_glyph(program, code):
    """The glyph name a symbolic program draws the code with: its (3,0)
    cmap at 0xF000 plus the code (where the fixtures put the page's codes,
    so a typed one must join them), else its (1,0) cmap at the code."""
    for platform, encoding, key in ((3, 0, 0xF000 + code), (1, 0, code)):
        table = program["cmap"].getcmap(platform, encoding)
        if table is not None:
            return table.cmap.get(key)
    return None


def outline(glyphs, name):
    from fontTools.pens.recordingPen import DecomposingRecordingPen
    pen = DecomposingRecordingPen(glyphs)
    glyphs[name].draw(pen)
    return pen.value


def check_glyphs(row, base, before, after, old=LINE):
    """Each typed character (and each old one) drawn by the saved program as
    the installed face draws it, at the face's advance."""
    from fontTools.ttLib import TTFont
    face = TTFont(os.path.join(FONTS, row.face + ".ttf"))
    face_glyphs, face_cmap = face.getGlyphSet(), face.getBestCmap()
    em = face["head"].unitsPerEm
    font, holder, program = font_of(after, base)
    composite = "/DescendantFonts" in font
    mine = TTFont(io.BytesIO(program))
    mine_glyphs, order, mine_cmap = mine.getGlyphSet(), mine.getGlyphOrder(), mine.getBestCmap()
    if composite:
        widths = widths_of(holder)
    else:
        first = int(font.FirstChar)
        widths = {first + k: float(w) for k, w in enumerate(font.Widths)}
    by_text = {t: c for c, t in to_unicode(font).items()}
    old_count = len(TTFont(io.BytesIO(font_of(before, base)[2])).getGlyphOrder())
    for ch in sorted(set(old + row.typed) - {" "}):
        if ch not in by_text:
            raise oracle.Failed("map", "%s: the saved ToUnicode map has no code for %r" % (row.name, ch))
        code = by_text[ch]
        if composite:
            g = glyph_of_cid(holder, code)
        elif row.cids.replace("whole-", "").startswith("symbol") or row.cids.endswith("roman"):
            # A symbolic font reaches the glyph by code through its cmaps.
            g = symbolic_glyph(mine, code)
            g = order.index(g) if g else 0
        else:
            # A simple font over WinAnsi reaches the glyph through the
            # code's name (WinAnsi's or one /Differences gives) and the
            # program's Unicode cmap.
            named = differences(font).get(code)
            if named is not None:
                if named != "uni%04X" % ord(ch):
                    raise oracle.Failed("code", "%s: code %d of %r is named %s" % (row.name, code, ch, named))
            elif bytes([code]).decode("cp1252", errors="replace") != ch:
                raise oracle.Failed("code", "%s: code %d of %r is not its WinAnsi code" % (row.name, code, ch))
            g = order.index(mine_cmap[ord(ch)]) if ord(ch) in mine_cmap else 0
        if not 0 < g < len(order):
            raise oracle.Failed("glyph", "%s: code %d of %r reaches glyph %d of %d" % (row.name, code, ch, g, len(order)))
        theirs = face_cmap[ord(ch)]
        if outline(mine_glyphs, order[g]) != outline(face_glyphs, theirs):
            raise oracle.Failed("glyph", "%s: glyph %d of %r is not the face's %s" % (row.name, g, ch, theirs))
        advance = face["hmtx"][theirs][0] * 1000.0 / em
        if abs(widths.get(code, -1) - advance) > (OLD_WIDTH_ROUNDING if ch in old else TYPED_WIDTH_TOLERANCE):
            raise oracle.Failed("width", "%s: the font gives code %d of %r the width %s, the face %.2f" %
                                (row.name, code, ch, widths.get(code), advance))
        if ch in old and g >= old_count:
            raise oracle.Failed("glyph", "%s: %r of the old text moved to an added glyph" % (row.name, ch))


def check_row(row, dump, render, work):
    import pikepdf
    face_path = os.path.join(FONTS, row.face + ".ttf")
    if row.cids == "cairo":
        src = cairo_pdf(os.path.join(work, row.name + ".pdf"), face_path)
    elif row.cids.replace("whole-", "") in ("symbol", "symbol-full", "roman"):
        kind = row.cids.replace("whole-", "")
        src = subset_fixtures.symbolic_pdf(os.path.join(work, row.name + ".pdf"), face_path, row.named, LINE,
                                           cmaps=("roman",) if kind == "roman" else ("symbol",),
                                           every_code_read=kind == "symbol-full", whole=row.cids.startswith("whole-"))
    else:
        src = subset_fixtures.subset_pdf(os.path.join(work, row.name + ".pdf"), face_path, row.named, [LINE], row.cids)
    base = base_font(src)
    out = os.path.join(work, row.name + "-out.pdf")
    step = ["type", 0, row.at, row.typed]
    code, answer, err = dump.edit(src, out, step, undo=row.undo)
    results = [s.get("result") for s in answer.get("steps", [])]
    if code != 0 or results != [OK] or answer.get("save") != OK:
        raise oracle.Failed("edit", "%s: the edit answered %d, steps %s, save %s: %s" %
                            (row.name, code, results, answer.get("save"), err.strip()[-300:]))
    text = page_text(out)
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
    if row.undo and fonts_reached(out) != fonts_reached(src):
        raise oracle.Failed("undo", "%s: the undone file's font is not the one read" % row.name)
    if not row.undo:
        boxes = typing_check.word_boxes(typing_check.stext_chars(out, 0), row.typed)
        if len(boxes) != 1:
            raise oracle.Failed("ink", "%s: mutool reads the typed word %d times" % (row.name, len(boxes)))
        typing_check.ink_check(render, out, 0, boxes[0], work, row.name)


def check_corpus_row(row, root, dump, render, work):
    """A corpus page typed into: its own font grown, the text read with the
    word put first, nothing else changed; undone, the font as read."""
    import pikepdf
    src = os.path.join(root, row.name)
    if not os.path.isfile(src):
        raise oracle.Failed("corpus", "%s is not in the corpus" % src)
    with pikepdf.open(src) as pdf:
        bases = [str(f.BaseFont) for _, f in pdf.pages[0].Resources.Font.items()]
    if len(bases) != 1:
        raise oracle.Failed("corpus", "%s: page 1 has %d fonts, not 1" % (row.name, len(bases)))
    base = bases[0]
    original = page_text(src)
    out = os.path.join(work, "out.pdf")
    code, answer, err = dump.edit(src, out, ["type", 0, row.at, row.typed], undo=row.undo)
    results = [s.get("result") for s in answer.get("steps", [])]
    if code != 0 or results != [OK] or answer.get("save") != OK:
        raise oracle.Failed("edit", "%s: the edit answered %d, steps %s, save %s: %s" %
                            (row.name, code, results, answer.get("save"), err.strip()[-300:]))
    want = original if row.undo else row.typed + original
    if page_text(out) != want:
        raise oracle.Failed("text", "%s: pdftotext reads %r, not %r" % (row.name, page_text(out), want))
    embedded, loose = typing_check.fonts(out)
    if len(embedded) != 1 or loose:
        raise oracle.Failed("fonts", "%s: pdffonts lists %s embedded and %d not" % (row.name, sorted(embedded), loose))
    q = subprocess.run(["qpdf", "--check", out], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if q.returncode != 0:
        raise oracle.Failed("qpdf", "%s: %s" % (row.name, q.stdout.decode(errors="replace")[-300:]))
    if row.undo:
        if fonts_reached(out) != fonts_reached(src):
            raise oracle.Failed("undo", "%s: the undone file's font is not the one read" % row.name)
        return
    with pikepdf.open(src) as before, pikepdf.open(out) as after:
        if font_of(before, base)[2] == font_of(after, base)[2]:
            raise oracle.Failed("program", "%s: the subset's program was not grown" % row.name)
        check_glyphs(row, base, before, after, old="")
    boxes = typing_check.word_boxes(typing_check.stext_chars(out, 0), row.typed)
    if len(boxes) != 1:
        raise oracle.Failed("ink", "%s: mutool reads the typed word %d times" % (row.name, len(boxes)))
    typing_check.ink_check(render, out, 0, boxes[0], work, os.path.basename(row.name))


def main(argv):
    parser = argparse.ArgumentParser()
    check = oracle.Check("subset-growth")
    check.parse(parser, argv)
    dump_path = check.tool("zuvi-dump")
    render_path = check.tool("zuvi-render")
    check.need("qpdf", "pdftotext", "pdffonts", "mutool", "pdftocairo")
    check.need_module("reportlab")
    check.need_module("fontTools")
    check.need_module("pikepdf")
    with tempfile.TemporaryDirectory(prefix="subset-growth-") as work:
        env = oracle.sanitizer_environment(oracle.font_config(work))
        for row in ROWS:
            each = tempfile.mkdtemp(dir=work)
            with check.file(row.name):
                check_row(row, typing_check.Dump(dump_path, env, each), typing_check.Render(render_path, env), each)
        root = check.corpus_dir()
        for row in CORPUS_ROWS:
            each = tempfile.mkdtemp(dir=work)
            with check.file(row.name + (" undone" if row.undo else "")):
                check_corpus_row(row, root, typing_check.Dump(dump_path, env, each),
                                 typing_check.Render(render_path, env), each)
        return check.finish(len(ROWS) + len(CORPUS_ROWS))


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
