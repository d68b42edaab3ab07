#!/usr/bin/env python3
"""Typing into a line pdflatex sets in an embedded Type 1 subset (FontFile)
of an installed Type 1 face (Utopia, as TeX's tools embed it): the glyphs
the subset lacks are added to its program from the face, so the saved file
still has one embedded font and the typed text its face.

Each row makes a one-page file with pdflatex, types through
"zuvi-dump edit" and wants:
- pdftotext of the saved page exactly the line with the text put in;
- pdffonts listing the fonts the row expects, every one embedded;
- qpdf --check clean;
- in a grown subset, the program's three lengths adding up to its bytes
  and the first ending after eexec, and each character's glyph (its code
  from the saved ToUnicode map, its name from the saved encoding, read by
  fontTools) drawing the installed face's outline, its width the face's
  advance; where nothing may grow, the program byte-equal;
- mutool and zuvi-render drawing the typed word's ink within a pixel of
  each other (typing_check's comparison).
Another design under the subset's name (the bold face renamed) keeps the
stand-in path: two fonts, the document's program untouched. Undone, the
saved file's font is the one it had.

ZUVI_DUMP names zuvi-dump, ZUVI_RENDER zuvi-render.
"""
import argparse
import os
import re
import shutil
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

FACES = "/usr/share/fonts/type1/texlive-fonts-recommended"
REGULAR, BOLD = "putr8a.pfb", "putb8a.pfb"
NAME = "Utopia-Regular"
LINE = "Alpha beta gamma"
OK = 0
# The stand-in path answers that the text took another font.
FONT_SUBSTITUTED = 0x2000D
TYPED_WIDTH_TOLERANCE = 0.01
# pdfTeX may leave the trailer out (Length3 0); fontTools wants one.
TRAILER = (b"0" * 64 + b"\n") * 8 + b"cleartomark\n"


class Row:
    def __init__(self, name, typed, at, grows, fonts=1, undo=False, bold=False):
        self.name, self.typed, self.at, self.grows = name, typed, at, grows
        self.fonts, self.undo, self.bold = fonts, undo, bold

    @property
    def expected(self):
        return LINE if self.undo else LINE[:self.at] + self.typed + LINE[self.at:]


ROWS = [
    # Letters the subset lacks, given free codes named in /Differences.
    Row("middle", "Qz", 5, True),
    Row("start-accented", "\u00e9W", 0, True),
    Row("second-word", "xk", 6, True),
    # Letters the subset holds keep their codes: nothing is added.
    Row("held", "tel", 6, False),
    # Another design under the subset's name is not pasted into it.
    Row("other-design", "Q", 5, False, fonts=2, bold=True),
    # Undone: the font as it was.
    Row("undone", "Qz", 5, False, undo=True),
]


def make(row, work):
    """The row's file: LINE set by pdflatex in Utopia; for the bold row the
    bold face's subset renamed as the regular one."""
    tex = os.path.join(work, row.name + ".tex")
    body = "\\textbf{%s}" % LINE if row.bold else LINE
    with open(tex, "w") as f:
        f.write("\\documentclass{article}\\usepackage{utopia}\\pagestyle{empty}\n"
                "\\begin{document}%s\\end{document}\n" % body)
    r = subprocess.run(["pdflatex", "-interaction=batchmode", "-output-directory", work, tex],
                       stdout=subprocess.PIPE, stderr=subprocess.PIPE, cwd=work)
    out = os.path.join(work, row.name + ".pdf")
    if r.returncode != 0 or not os.path.exists(out):
        raise oracle.Failed("make", "%s: pdflatex failed" % row.name)
    if row.bold:
        rename(out)
    return out


def rename(path):
    import pikepdf
    with pikepdf.open(path, allow_overwriting_input=True) as pdf:
        font = [f for _, f in pdf.pages[0].Resources.Font.items()][0]
        old = str(font.BaseFont)[1:]
        new = old.replace("Utopia-Bold", NAME)
        font.BaseFont = pikepdf.Name("/" + new)
        descriptor = font.FontDescriptor
        descriptor.FontName = pikepdf.Name("/" + new)
        stream = descriptor.FontFile
        data = stream.read_bytes()
        length1 = int(stream.Length1)
        clear = data[:length1].replace(b"/FontName /" + old.encode(), b"/FontName /" + new.encode())
        stream.write(clear + data[length1:])
        stream.Length1 = len(clear)
        pdf.save(path)


def font_of(pdf):
    named = [f for _, f in pdf.pages[0].Resources.Font.items() if str(f.BaseFont).endswith("+" + NAME)]
    if len(named) != 1:
        raise oracle.Failed("fonts", "the page has %d fonts named %s" % (len(named), NAME))
    font = named[0]
    return font, bytes(font.FontDescriptor.FontFile.read_bytes())


def t1_font(program, work, name):
    from fontTools.t1Lib import T1Font
    path = os.path.join(work, name + ".pfa")
    with open(path, "wb") as f:
        f.write(program if program.rstrip().endswith(b"cleartomark") else program + TRAILER)
    return parsed(path)


def parsed(path):
    from fontTools.t1Lib import T1Font
    font = T1Font(path)
    font.parse()
    return font


def outline(glyphs, name):
    from fontTools.pens.recordingPen import RecordingPen
    pen = RecordingPen()
    glyphs[name].draw(pen)
    return pen.value, glyphs[name].width


def names_of(font, program):
    """code -> glyph name: the saved /Differences over the program's own
    encoding (StandardEncoding or its list)."""
    from fontTools.encodings.StandardEncoding import StandardEncoding
    clear = program[:int(font.FontDescriptor.FontFile.Length1)]
    if b"/Encoding StandardEncoding" in clear:
        out = {k: n for k, n in enumerate(StandardEncoding) if n != ".notdef"}
    else:
        out = {int(k): n.decode() for k, n in re.findall(rb"dup (\d+) */([^ /]+) +put", clear)}
    code = None
    for item in font.Encoding.Differences:
        if isinstance(item, int):
            code = int(item)
        else:
            out[code] = str(item)[1:]
            code += 1
    return out


def check_program(row, font, program, work):
    stream = font.FontDescriptor.FontFile
    lengths = [int(stream.get("/Length%d" % k, 0)) for k in (1, 2, 3)]
    if sum(lengths) != len(program) or not re.search(rb"eexec\r?\n?$", program[:lengths[0]]):
        raise oracle.Failed("lengths", "%s: /Length1-3 %s do not split the %d bytes at eexec" %
                            (row.name, lengths, len(program)))
    face = parsed(os.path.join(FACES, REGULAR))["CharStrings"]
    glyphs = t1_font(program, work, row.name + "-saved")["CharStrings"]
    first = int(font.FirstChar)
    widths = {first + k: float(w) for k, w in enumerate(font.Widths)}
    names = names_of(font, program)
    # pdfTeX's map reads every code of the encoding; the codes that count
    # are those the font draws.
    reads = growth.to_unicode(font)
    for ch in sorted(set(LINE + row.typed) - {" "}):
        drawn = [c for c, t in reads.items() if t == ch and names.get(c) in glyphs and c in widths]
        if not drawn or len({names[c] for c in drawn}) != 1:
            raise oracle.Failed("map", "%s: the codes the ToUnicode map reads as %r draw glyphs %s" %
                                (row.name, ch, sorted({names.get(c) for c in drawn})))
        name = names[drawn[0]]
        mine, theirs = outline(glyphs, name), outline(face, name)
        if mine[0] != theirs[0]:
            raise oracle.Failed("glyph", "%s: glyph %s of %r is not the face's" % (row.name, name, ch))
        # The code the page shows has the face's advance (an unused code
        # of the encoding may keep a width of 0).
        if not any(abs(widths[c] - theirs[1]) <= TYPED_WIDTH_TOLERANCE for c in drawn):
            raise oracle.Failed("width", "%s: the font gives the codes %s of %r the widths %s, the face %s" %
                                (row.name, drawn, ch, [widths[c] for c in drawn], theirs[1]))


def check_row(row, dump, render, work):
    import pikepdf
    src = make(row, work)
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
        old = font_of(before)[1]
        font, new = font_of(after)
        if row.grows:
            if new == old:
                raise oracle.Failed("program", "%s: the subset's program was not grown" % row.name)
            check_program(row, font, new, work)
        elif new != old:
            raise oracle.Failed("program", "%s: the subset's program changed" % row.name)
    if not row.undo:
        boxes = typing_check.word_boxes(typing_check.stext_chars(out, 0), row.typed)
        if len(boxes) != 1:
            raise oracle.Failed("ink", "%s: mutool reads the typed word %d times" % (row.name, len(boxes)))
        typing_check.ink_check(render, out, 0, boxes[0], work, row.name)


def main(argv):
    parser = argparse.ArgumentParser()
    check = oracle.Check("type1-growth")
    check.parse(parser, argv)
    dump_path = check.tool("zuvi-dump")
    render_path = check.tool("zuvi-render")
    check.need("qpdf", "pdftotext", "pdffonts", "mutool", "pdflatex")
    check.need_module("fontTools")
    check.need_module("pikepdf")
    for face in (REGULAR, BOLD):
        if not os.path.exists(os.path.join(FACES, face)):
            raise SystemExit("the Utopia Type 1 faces are not installed in %s" % FACES)
    with tempfile.TemporaryDirectory(prefix="type1-growth-") as work:
        env = oracle.sanitizer_environment(oracle.font_config(work, (FACES,)))
        for row in ROWS:
            each = tempfile.mkdtemp(dir=work)
            with check.file(row.name):
                check_row(row, typing_check.Dump(dump_path, env, each), typing_check.Render(render_path, env), each)
            shutil.rmtree(each, ignore_errors=True)
        return check.finish(len(ROWS))


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
