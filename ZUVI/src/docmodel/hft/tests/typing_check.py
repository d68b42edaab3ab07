#!/usr/bin/python3
"""Typing, replacing and deleting on the first page with text of real files,
through "zuvi-dump edit", against pdftotext, pdffonts and qpdf.

  typing_check.py FILE...
  typing_check.py made                                  (files made here)
  typing_check.py public|docs --shard I --shards N --min-files M

On the first page with text, one line of several words is chosen from the
character walk; each edit is made on the input in a run of its own and saved:

- an ASCII word typed at the line's start, a word of accented letters at the
  start of a word in the middle, and the ASCII word again at the line's end;
- where most of the page's letters are CJK, a CJK character typed at the
  middle word too;
- the middle word replaced, and deleted with the space after it.

After each, qpdf --check passes (or answers as on the input), every font
embedded before is embedded still (but one that showed no more than the
removed word, as mutool reads the page) and the edit left no new font out, every
other page gives pdftotext the same text byte for byte, and the page holds
the characters it held, less the removed, plus the typed ones. Where
pdftotext reads the line's characters in the walk's order, the new text
stands exactly where it went in (the characters around it, spacing aside).
The typing at the start and the replacement are also undone in the same run:
the page then holds the input's characters where the input has them (mutool's
characters and their origins, within half a point), the other pages the
input's text. Pages whose pdftotext characters are
not the glyphs the walk reads are left out (the oracle cannot tell what an
edit changed there), as are pages the model keeps as read (the edit is
refused with 19).

Where mutool reads the typed word once on the saved page, mutool and
zuvi-render draw the page at 72 dpi and, in a crop of the word's box grown by
3 pixels, every dark pixel of either drawing has one of the other within a
pixel (both ways, the whole drawing searched, so the crop's edge cuts no
glyph off).

The files made here are each producer's page and pages whose fonts are
embedded whole and encoded by /Differences, a built-in or standard encoding
and Identity-H with ToUnicode maps (encoding_fixtures.py).

Our tools see the test's own fonts and a Japanese face (IPA Mincho, from
fonts-ipafont-mincho): mutool brings CJK faces of its own, and a Japanese
page whose fonts the file leaves out would otherwise be drawn by mutool
alone, its letters beside the typed word missing from zuvi-render's drawing.

ZUVI_DUMP names zuvi-dump, ZUVI_RENDER zuvi-render; ORLO_CORPUS_DIR the public files. A file that
fails must be listed in known-typing.txt with its outcome and reason.
"""
import argparse
import collections
import html
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unicodedata

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..", "..",
                                "tests", "support"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import orlo_oracle as oracle  # noqa: E402
import subset_fixtures  # noqa: E402
import orlo_pnm  # noqa: E402
import encoding_fixtures  # noqa: E402

TIMEOUT = 600
MAX_PAGES = 60
MAX_BYTES = 8 * 1024 * 1024
LEAST_CHARS = 16
LEAST_WORDS = 3
REFUSED = 19
ASCII_WORD = "Qzx"
ACCENTED_WORD = "\u00e9\u00df"
# Typed too where most of the page's letters are CJK ideographs, kana or
# hangul; a Japanese face is installed for it beside the Latin ones.
CJK_WORD = "\u4e2d"
CJK_FONTS = "/usr/share/fonts/opentype/ipafont-gothic"
CJK_RANGES = ((0x3040, 0x30FF), (0x3400, 0x4DBF), (0x4E00, 0x9FFF), (0xAC00, 0xD7AF), (0xF900, 0xFAFF))
REPLACEMENT = "Wyv"
# How many characters on each side of an edit must stand beside it.
CONTEXT = 4
HYPHENS = "-\u00ad\u2010"
# How far (points) a character may stand from its place after an undo: a
# line laid out again after the undo spreads its spaces anew, which moves
# the characters of a justified line by up to a fifth of a point, less than
# a pixel of a page drawn at 144 dots per inch.
PLACE_TOLERANCE = 0.5
# The typed word drawn by mutool and by zuvi-render at INK_DPI, compared in
# a crop of its box grown by INK_MARGIN pixels: a pixel darker than INK of
# either drawing must have, within INK_REACH pixels in the other drawing, a
# pixel darker than INK_PARTNER. The partner's bar is lighter than the ink's
# so that an edge one renderer covers just under half a pixel and the other
# just over it is not taken for a glyph out of place.
INK_DPI = 72
INK_MARGIN = 3
INK_REACH = 1
INK = 128
INK_PARTNER = 224
# How far away (pixels) a partner is looked for when reporting the worst offset.
INK_SEARCH = 12
JAPANESE_FONTS = "/usr/share/fonts/opentype/ipafont-mincho"


def run(cmd, env=None):
    return subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=TIMEOUT, env=env)


def page_texts(path, pages):
    return [run(["pdftotext", "-q", "-f", str(p + 1), "-l", str(p + 1), path, "-"]).stdout
            .decode("utf-8", errors="replace") for p in range(pages)]


def solid(text):
    """The text without spacing, its ligatures taken apart and its accents
    left out: pdftotext writes ligatures as their letters and accents as
    combining marks, the walk as the glyphs show them."""
    return "".join(c for c in unicodedata.normalize("NFKD", text)
                   if not c.isspace() and c not in HYPHENS and unicodedata.category(c) not in ("Mn", "Sk"))


def is_cjk(text):
    """Whether most of the text's letters are CJK."""
    shown = [c for c in text if not c.isspace()]
    cjk = sum(1 for c in shown if any(low <= ord(c) <= high for low, high in CJK_RANGES))
    return bool(shown) and 2 * cjk > len(shown)


def letters(text):
    return collections.Counter(solid(text))


def fonts(path):
    """(names embedded, count not embedded) as pdffonts lists them."""
    out = run(["pdffonts", path]).stdout.decode("utf-8", errors="replace").splitlines()[2:]
    embedded, loose = set(), 0
    for line in out:
        fields = line.split()
        if len(fields) < 6:
            continue
        if fields[-5] == "yes":
            embedded.add(fields[0])
        else:
            loose += 1
    return embedded, loose


def placed_chars(path, page):
    """mutool's characters of the page with their origins: the page's text
    as it stands, whatever order a reader takes it in."""
    xml = run(["mutool", "draw", "-F", "stext", "-o", "-", path, str(page + 1)]).stdout.decode("utf-8", "replace")
    return [(m.group(3), float(m.group(1)), float(m.group(2))) for m in
            re.finditer(r'<char [^>]*x="([-\d.e]+)" y="([-\d.e]+)"[^>]* c="([^"]*)"', xml) if m.group(3).strip()]


def unmatched(words, others):
    """The characters of the first list that the second has nowhere within
    PLACE_TOLERANCE of where the first has them, each matched once."""
    left = list(others)
    missing = []
    for word, x, y in words:
        k = next((i for i, (w, ox, oy) in enumerate(left)
                  if w == word and abs(ox - x) <= PLACE_TOLERANCE and abs(oy - y) <= PLACE_TOLERANCE), None)
        if k is None:
            missing.append((word, round(x, 1), round(y, 1)))
        else:
            del left[k]
    return missing + [(w, round(x, 1), round(y, 1)) for w, x, y in left]


def page_fonts(path, page):
    """How many characters other than spaces each font shows on the page, as
    mutool reads them, by name without a subset tag."""
    xml = run(["mutool", "draw", "-F", "stext", "-o", "-", path, str(page + 1)]).stdout.decode("utf-8", "replace")
    counts = collections.Counter()
    for m in re.finditer(r'<font name="([^"]*)"[^>]*>(.*?)</font>', xml, re.S):
        counts[untagged(m.group(1))] += sum(1 for c in re.findall(r' c="([^"]*)"', m.group(2)) if c.strip())
    return counts


def stext_chars(path, page):
    """mutool's characters of the page with their boxes (x0, y0, x1, y1) in
    points from the page's top left, in its reading order."""
    xml = run(["mutool", "draw", "-F", "stext", "-o", "-", path, str(page + 1)]).stdout.decode("utf-8", "replace")
    out = []
    for m in re.finditer(r'<char quad="([^"]*)"[^>]* c="([^"]*)"', xml):
        q = [float(v) for v in m.group(1).split()]
        out.append((html.unescape(m.group(2)), (min(q[0::2]), min(q[1::2]), max(q[0::2]), max(q[1::2]))))
    return out


def word_boxes(chars, word):
    """The box of each run of mutool's characters that spells word, the
    spaces it reads between letters set apart (a letter-spaced run) left out."""
    chars = [(c, box) for c, box in chars if not c.isspace()]
    text = [unicodedata.normalize("NFC", c) for c, _ in chars]
    want = list(unicodedata.normalize("NFC", word))
    boxes = []
    for i in range(len(text) - len(want) + 1):
        if text[i:i + len(want)] == want:
            b = [box for _, box in chars[i:i + len(want)]]
            boxes.append((min(x[0] for x in b), min(x[1] for x in b), max(x[2] for x in b), max(x[3] for x in b)))
    return boxes


def read_pnm(path):
    """(width, height, grey rows) of a binary PGM or PPM; a colour pixel's
    grey is its darkest channel, so ink of any colour counts."""
    kind, width, height, pixels = orlo_pnm.read_pnm(path)
    if kind == b"P5":
        return width, height, [pixels[y * width:(y + 1) * width] for y in range(height)]
    return width, height, [bytes(min(pixels[(y * width + x) * 3:(y * width + x + 1) * 3]) for x in range(width))
                           for y in range(height)]


def worst_ink_offset(a, b, crop):
    """The farthest (Chebyshev pixels) that an ink pixel of drawing a inside
    crop stands from a partner in drawing b, the whole of b searched; past
    INK_SEARCH counts as INK_SEARCH + 1. Also where that pixel is."""
    (_, _, ra), (wb, hb, rb) = a, b
    x0, y0, x1, y1 = crop
    worst, where = 0, None
    for y in range(y0, y1):
        for x in range(x0, x1):
            if ra[y][x] >= INK:
                continue
            d = next((r for r in range(INK_SEARCH + 1)
                      if any(rb[yy][xx] < INK_PARTNER
                             for yy in range(max(0, y - r), min(hb, y + r + 1))
                             for xx in range(max(0, x - r), min(wb, x + r + 1)))), INK_SEARCH + 1)
            if d > worst:
                worst, where = d, (x, y)
                if d > INK_SEARCH:
                    return worst, where
    return worst, where


def ink_check(render, path, page, box, work, what):
    """Fails unless mutool and zuvi-render draw the ink around box (points)
    within INK_REACH pixels of each other."""
    scale = INK_DPI / 72.0
    mu = os.path.join(work, "mutool.pgm")
    r = run(["mutool", "draw", "-q", "-r", str(INK_DPI), "-c", "gray", "-o", mu, path, str(page + 1)])
    if r.returncode != 0 or not os.path.isfile(mu):
        raise oracle.Failed("ink", "%s: mutool draws no page: %s" % (what, r.stderr.decode(errors="replace")[-200:]))
    drawn = tempfile.mkdtemp(dir=work)
    prefix = os.path.join(drawn, "zuvi")
    z = oracle.run([render.path, "--dpi", str(INK_DPI), "--page", str(page + 1), "--format", "ppm", "-o", prefix,
                    path], timeout=TIMEOUT, env=render.env)
    if z.outcome in ("crash", "timeout", "sanitizer"):
        raise z.failed("render")
    # The page's number in the name is padded to the page count's digits.
    images = os.listdir(drawn)
    ours = os.path.join(drawn, images[0]) if len(images) == 1 else ""
    if z.returncode != 0 or not ours:
        raise oracle.Failed("ink", "%s: zuvi-render answered %d: %s" %
                            (what, z.returncode, z.stderr.decode(errors="replace").strip()[-200:] or images))
    theirs, mine = read_pnm(mu), read_pnm(ours)
    width, height = min(theirs[0], mine[0]), min(theirs[1], mine[1])
    crop = (max(0, int(box[0] * scale) - INK_MARGIN), max(0, int(box[1] * scale) - INK_MARGIN),
            min(width, int(box[2] * scale + 1) + INK_MARGIN), min(height, int(box[3] * scale + 1) + INK_MARGIN))
    if crop[0] >= crop[2] or crop[1] >= crop[3]:
        raise oracle.Failed("ink", "%s: the typed word's box %s lies off the %d x %d drawing" %
                            (what, [round(v, 1) for v in box], width, height))
    for a, b, name in ((theirs, mine, "mutool"), (mine, theirs, "zuvi-render")):
        worst, where = worst_ink_offset(a, b, crop)
        if worst > INK_REACH:
            away = "%d pixels away" % worst if worst <= INK_SEARCH else "none within %d pixels" % INK_SEARCH
            raise oracle.Failed("ink", "%s: %s draws ink at %s (%d dpi) whose nearest in the other's drawing is %s "
                                "(crop %s)" % (what, name, where, INK_DPI, away, crop))


def untagged(name):
    return name.split("+", 1)[1] if re.match(r"^[A-Z]{6}\+", name) else name


def lines_of(chars):
    """(first, last) walk indexes of each line, the last its line-end character."""
    lines, start = [], 0
    for i, c in enumerate(chars):
        if c.get("lineEnd"):
            lines.append((start, i))
            start = i + 1
    return lines


def words_of(chars, first, last):
    """(first, end) of each word of a line, end past its last letter."""
    words, start = [], first
    for i in range(first, last + 1):
        if chars[i].get("wordEnd"):
            end = i if chr(chars[i]["unicode"]).isspace() else i + 1
            if end > start:
                words.append((start, end))
            start = i + 1
    return words


def choose_line(chars):
    for first, last in lines_of(chars):
        words = words_of(chars, first, last)
        if len(words) >= LEAST_WORDS and all(not chr(chars[i]["unicode"]).isspace() for i in range(*words[0])):
            return first, last, words
    return None


class Render:
    def __init__(self, path, env):
        self.path, self.env = path, env


class Dump:
    def __init__(self, path, env, work):
        self.path, self.env, self.work = path, env, work

    def chars(self, src):
        r = oracle.run([self.path, "chars", "--no-above-below", src], timeout=TIMEOUT, env=self.env)
        if r.outcome in ("crash", "timeout", "sanitizer"):
            raise r.failed("chars")
        if r.returncode != 0:
            return None
        return json.loads(r.stdout.decode("utf-8", errors="replace"))

    def edit(self, src, dst, step, undo=False):
        cmd = [self.path, "edit"] + (["--undo"] if undo else []) + [src, dst] + [str(x) for x in step]
        r = oracle.run(cmd, timeout=TIMEOUT, env=self.env)
        if r.outcome in ("crash", "timeout", "sanitizer"):
            raise r.failed("edit")
        try:
            j = json.loads(r.stdout.decode("utf-8", errors="replace"))
        except ValueError:
            j = {}
        return r.returncode, j, r.stderr.decode(errors="replace")


def check_file(dump, path, name, render):
    info = run(["pdfinfo", path])
    m = re.search(rb"^Pages:\s+(\d+)", info.stdout, re.M)
    if info.returncode != 0 or not m:
        raise oracle.Excluded("pdfinfo does not read it")
    if int(m.group(1)) > MAX_PAGES:
        raise oracle.Excluded("more than %d pages" % MAX_PAGES)
    whole = dump.chars(path)
    if whole is None:
        raise oracle.Failed("refuse", "the document model does not open it, pdfinfo does")
    pages = whole["pageCount"]
    page = next((i for i, p in enumerate(whole["pages"]) if len(p.get("chars", [])) >= LEAST_CHARS), None)
    if page is None:
        raise oracle.Excluded("no page with %d characters" % LEAST_CHARS)
    chars = whole["pages"][page]["chars"]
    walked = "".join(chr(c["unicode"]) for c in chars)
    texts0 = page_texts(path, pages)
    if letters(walked) != letters(texts0[page]):
        raise oracle.Excluded("pdftotext reads other characters than the glyphs of page %d" % page)
    line = choose_line(chars)
    if not line:
        raise oracle.Excluded("page %d has no line of %d words" % (page, LEAST_WORDS))
    first, last, words = line
    middle = words[len(words) // 2]
    # A word deleted goes with the space after it, as a reader's eye takes it.
    gap = middle[1] + 1 if middle[1] <= last and chr(chars[middle[1]]["unicode"]).isspace() else middle[1]
    q0 = run(["qpdf", "--check", path]).returncode
    embedded0, loose0 = fonts(path)

    def around(at, to):
        """The line's characters just before at and from to on, as pdftotext
        would put them beside what stands between."""
        left = solid(walked[first:at])[-CONTEXT:]
        right = solid(walked[to:last + 1])[:CONTEXT]
        return left, right

    edits = [
        ("type at the line's start", ("type", page, first, ASCII_WORD), first, first, ASCII_WORD),
        ("type in the middle", ("type", page, middle[0], ACCENTED_WORD), middle[0], middle[0], ACCENTED_WORD),
        ("type at the line's end", ("type", page, last, ASCII_WORD), last, last, ASCII_WORD),
        ("replace a word", ("replace", page, middle[0], middle[1], REPLACEMENT), middle[0], middle[1], REPLACEMENT),
        ("delete a word", ("delete", page, middle[0], gap), middle[0], gap, ""),
    ]
    if is_cjk(walked):
        edits.append(("type a CJK character in the middle", ("type", page, middle[0], CJK_WORD), middle[0], middle[0],
                      CJK_WORD))
    undone = {0, 3}
    for k, (what, step, at, to, added) in enumerate(edits):
        out = os.path.join(dump.work, "edit-%d.pdf" % k)
        status, j, err = dump.edit(path, out, step)
        results = [s.get("result") for s in j.get("steps", [])]
        if status != 0:
            if k == 0 and results == [REFUSED] and "saved as it was read" in err:
                raise oracle.Excluded("page %d is kept as it was read; the edit is refused with 19" % page)
            raise oracle.Failed("edit", "%s %s answered %s: %s" % (what, step, results, err.strip()[-300:]))
        q = run(["qpdf", "--check", out]).returncode
        if q != 0 and q != q0:
            raise oracle.Failed("qpdf", "%s: qpdf --check answers %d, on the input %d" % (what, q, q0))
        embedded, loose = fonts(out)
        gone = embedded0 - embedded
        if gone and step[0] != "type":
            # A font may go with the word that was all it showed.
            shown = page_fonts(path, page)
            # Counted as mutool counts them: ligatures as their letters.
            removed = sum(1 for c in unicodedata.normalize("NFKD", walked[at:to]) if not c.isspace())
            gone = {f for f in gone if shown[untagged(f)] > removed}
        if gone or loose > loose0:
            raise oracle.Failed("fonts", "%s: embedded before and not now %s; %d fonts not embedded, %d before" %
                                (what, sorted(gone), loose, loose0))
        after = page_texts(out, pages)
        for p in range(pages):
            if p != page and after[p] != texts0[p]:
                raise oracle.Failed("differ", "%s changed the text of page %d" % (what, p))
        want = letters(texts0[page])
        want.subtract(letters(walked[at:to]))
        want.update(letters(added))
        got = letters(after[page])
        if +want != +got or -want:
            raise oracle.Failed("text", "%s: the page lacks %r and has %r more" %
                                (what, "".join((want - got).elements())[:40], "".join((got - want).elements())[:40]))
        left, right = around(at, to)
        # Only where pdftotext reads the input's line in the walk's order,
        # and nowhere else on the page the same way.
        placed = solid(texts0[page]).count(left + solid(walked[at:to]) + right) == 1
        if placed and left + solid(added) + right not in solid(after[page]):
            raise oracle.Failed("place", "%s: pdftotext does not read %r between %r and %r" %
                                (what, added, left, right))
        if placed and added:
            # The typed word's box as mutool reads it: the one run spelling
            # it that the input does not have.
            boxes = word_boxes(stext_chars(out, page), added)
            if len(boxes) != len(word_boxes(stext_chars(path, page), added)) + 1:
                raise oracle.Failed("ink", "%s: mutool reads %r %d times on the saved page" %
                                    (what, added, len(boxes)))
            if len(boxes) == 1:
                ink_check(render, out, page, boxes[0], dump.work, what)
        if k in undone:
            back = os.path.join(dump.work, "undone-%d.pdf" % k)
            status, j, err = dump.edit(path, back, step, undo=True)
            if status != 0 or any(u != 0 for u in j.get("undo", [])):
                raise oracle.Failed("undo", "%s undone answered %s: %s" % (what, j.get("undo"), err.strip()[-300:]))
            again = page_texts(back, pages)
            if any(again[p] != texts0[p] for p in range(pages) if p != page):
                raise oracle.Failed("undo", "%s undone: another page's text is not the input's" % what)
            differ = unmatched(placed_chars(path, page), placed_chars(back, page))
            if differ:
                raise oracle.Failed("undo", "%s undone: the page's characters are not where the input has them (%s)" %
                                    (what, differ[:3]))
            if not embedded0 <= fonts(back)[0]:
                raise oracle.Failed("undo", "%s undone: a font embedded before is not now" % what)


# Files made here, one for each producer the installed tools stand for.
PAGE_LINES = ["Hello world from here and there", "Second line of the page"]


def make_files(work):
    made = []

    def write(name, text):
        p = os.path.join(work, name)
        with open(p, "w", encoding="utf-8") as f:
            f.write(text)
        return p

    rl = ("from reportlab.pdfgen import canvas\nfrom reportlab.pdfbase import pdfmetrics\n"
          "from reportlab.pdfbase.ttfonts import TTFont\nimport sys\n"
          "face = 'Helvetica'\n"
          "if sys.argv[2] == 'ttf':\n"
          "    pdfmetrics.registerFont(TTFont('LS', '%s/LiberationSerif-Regular.ttf'))\n    face = 'LS'\n"
          "c = canvas.Canvas(sys.argv[1], pagesize=(400, 300), invariant=1)\nc.setFont(face, 12)\n"
          "c.drawString(40, 200, %r)\nc.drawString(40, 180, %r)\nc.save()\n" % ((oracle.TEST_FONTS,) + tuple(PAGE_LINES)))
    for kind in ("standard", "ttf"):
        out = os.path.join(work, "reportlab-%s.pdf" % kind)
        run(["/usr/bin/python3", "-c", rl, out, kind])
        made.append((out, "made/reportlab-%s.pdf" % kind))
    ps = write("page.ps", "%%!PS\n<< /PageSize [400 300] >> setpagedevice\n/Times-Roman findfont 12 scalefont "
                          "setfont\n40 200 moveto (%s) show\n40 180 moveto (%s) show\nshowpage\n" % tuple(PAGE_LINES))
    gs = os.path.join(work, "ghostscript.pdf")
    run(["gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite", "-dPDFSETTINGS=/prepress",
         "-sOutputFile=" + gs, ps])
    made.append((gs, "made/ghostscript.pdf"))
    cairo = os.path.join(work, "cairo.pdf")
    run(["pdftocairo", "-pdf", gs, cairo])
    made.append((cairo, "made/cairo.pdf"))
    for engine in ("pdflatex", "lualatex"):
        tex = write("%s.tex" % engine, "\\documentclass{article}\\pagestyle{empty}\\begin{document}\\noindent "
                    "%s\n\n\\noindent %s\n\\end{document}\n" % tuple(PAGE_LINES))
        run([engine, "-interaction=batchmode", "-output-directory=" + work, tex])
        made.append((os.path.join(work, "%s.pdf" % engine), "made/%s.pdf" % engine))
    # A font left out of the file, its widths given for the codes the page
    # uses alone, as office programs write them.
    used = set("".join(PAGE_LINES))
    widths = " ".join("600" if chr(c) in used else "0" for c in range(32, 127))
    font = ("<< /Font << /F1 << /Type /Font /Subtype /TrueType /BaseFont /Arial-BoldMT /Encoding /WinAnsiEncoding "
            "/FirstChar 32 /LastChar 126 /Widths [%s] >> >> >>" % widths)
    content = "BT /F1 12 Tf 40 200 Td (%s) Tj 0 -20 Td (%s) Tj ET" % tuple(PAGE_LINES)
    office = os.path.join(work, "office-widths.pdf")
    with open(office, "wb") as f:
        f.write(oracle.pages_pdf([(content, font)], media="0 0 400 300"))
    made.append((office, "made/office-widths.pdf"))
    # Fonts embedded whole, encoded in the ways typing must keep to.
    # The composite font without ToUnicode is left out: pdftotext reads its
    # glyph numbers, not the page's letters (the model's table types into it).
    for name, path in encoding_fixtures.make(os.path.join(work, "encodings")).items():
        if name != "cid-no-tounicode":
            made.append((path, "made/%s.pdf" % name))
    # An embedded subset of an installed face, glyphs renumbered, as office
    # programs and cairo cut them: typed letters are added to it.
    subset = subset_fixtures.subset_pdf(os.path.join(work, "subset-renumbered.pdf"),
                                        os.path.join(oracle.TEST_FONTS, "LiberationSerif-Regular.ttf"),
                                        "LiberationSerif", PAGE_LINES, size=12)
    made.append((subset, "made/subset-renumbered.pdf"))
    return made


def main(argv):
    parser = argparse.ArgumentParser()
    parser.add_argument("set", nargs="+")
    check = oracle.Check("typing", known="known-typing.txt")
    args = check.parse(parser, argv)
    # One known-list for every set: each run keeps the entries of its own.
    mine = {"public": lambda n: not n.startswith(("/", "made/")), "docs": lambda n: n.startswith(oracle.DOC_ROOT),
            "made": lambda n: n.startswith("made/")}.get(args.set[0], lambda n: True)
    check.known = {n: v for n, v in check.known.items() if mine(n)}
    path = check.tool("zuvi-dump")
    render_path = check.tool("zuvi-render")
    check.need("qpdf", "pdftotext", "pdffonts", "pdfinfo", "mutool", "gs", "pdftocairo", "pdflatex", "lualatex")
    if not os.path.isdir(JAPANESE_FONTS):
        check.cannot_run("no Japanese face in %s (run scripts/install-deps)" % JAPANESE_FONTS)
    with tempfile.TemporaryDirectory(prefix="typing-") as work:
        env = oracle.sanitizer_environment(oracle.font_config(work, [CJK_FONTS, JAPANESE_FONTS]))
        if args.set == ["public"]:
            listing = check.shard(check.corpus(), args)
        elif args.set == ["docs"]:
            listing = [(oracle.unzipped(p, work), n) for p, n in check.shard(check.docs(MAX_BYTES), args)]
        elif args.set == ["made"]:
            listing = make_files(work)
        else:
            listing = check.files(args.set)
        least = args.min_files if args.set[0] in ("public", "docs") else len(listing)
        for src, name in listing:
            if not os.path.isfile(src):
                check.failed(name, "make", "the producer made no file")
                continue
            each = tempfile.mkdtemp(dir=work)
            with check.file(name):
                check_file(Dump(path, env, each), src, name, Render(render_path, env))
            shutil.rmtree(each, ignore_errors=True)
        return check.finish(least)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
