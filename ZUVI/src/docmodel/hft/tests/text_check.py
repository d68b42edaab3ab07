#!/usr/bin/env python3
"""Compares "zuvi-dump text" with mutool trace and pdffonts.

Glyphs: the items of every text element (marked content descended), each
character placed at its text-space origin (the advances before it) through
its item's text matrix and the element's matrix, must be the glyphs of
mutool's fill_text, stroke_text, clip_text and ignore_text records (each
glyph once) in content order, origins within 0.01, with the same Unicode
where both name one.

Fonts: every font the items use must be in pdffonts' list for the page under
the same Type 3 or not and, where we read a descriptor, the same embedding
(our family names the font drawn, which may be an installed substitute).

With --walk, the walk of the page's text blocks must also give
pdftotext -bbox's words as multisets (one trailing space per word), and each
of its characters but spaces must be one of mutool draw -F stext's with the
same character: left and right quad edges within QUAD_TOLERANCE, mutool's
origin inside the quad widened by QUAD_TOLERANCE, every mutool character
matched once.

Chars (--chars FILES, --corpus-chars): "zuvi-dump chars" walks each page by
PDECharIteratorIncrement from PDECharIteratorAtBeginPage. The walk must
visit the characters of "zuvi-dump blocks" for the page in order (each
word's glyphs, then one trailing space that ends the word), then stand on
the begin of the next page with text, or on the document's end after the
last; on pages whose blocks are apart, PDECharIteratorAtPoint at each
non-space character's quad centre must find it or an earlier character of its block
whose box holds the point; Decrement must walk back the same characters to the begin, and one
more step must reach the previous page with text (9 on the first). GetAbove
and GetBelow of every character must answer 0 and land on a character of
the document or on its end. Pages without text read 9 at their begin.

usage: text_check.py [--walk] FILE PAGE [FILE PAGE ...]
       text_check.py --chars FILE [FILE ...]
       text_check.py --corpus --shard I --shards N --min-files K
       text_check.py --corpus-chars --shard I --shards N --min-files K
The corpus mode checks the fonts of the first page of every file under
ORLO_CORPUS_DIR for which pdffonts lists fonts, and its glyphs and walk
quads too where mutool shows text and the page has no annotations,
patterns, soft-mask states, forms with fonts or Type 3 fonts (text in forms
is not read here).
The corpus-chars mode walks every file under ORLO_CORPUS_DIR that the dump
opens. Fewer files than --min-files fail the run.
"""
import argparse
import collections
import json
import os
import re
import subprocess
import sys
import tempfile
import unicodedata
import xml.etree.ElementTree as ET

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..", "..",
                                "tests", "support"))
import orlo_oracle as oracle  # noqa: E402

TOLERANCE = 0.01
# Both quads span the glyph's advance along the baseline, from the same
# widths, so their left and right edges differ only by how the widths are
# rounded and summed (mutool prints two decimals; the corpus shows drifts of
# about 0.01 pt over a line). 1 pt still tells apart neighbours in any text
# of 4 pt or more, where a character's own width is larger than that.
QUAD_TOLERANCE = 1.0

# Corpus files where PDECharIteratorAtPoint at a character's quad centre
# finds nothing, as first seen; each must still miss.
KNOWN_HITS = {
    "bug_583.pdf": "a character without Unicode or extent",
}

def apply(m, x, y):
    a, b, c, d, e, f = m
    return (a * x + c * y + e, b * x + d * y + f)


def ours(j):
    glyphs = []
    for text in j["texts"]:
        ctm = text["matrix"]
        for item in text["items"]:
            tm = item["textMatrix"]
            font = j["fonts"][item["font"]] if item.get("font") is not None else {}
            vertical = font.get("writingMode") == 1
            x = y = 0.0
            for c in item["chars"]:
                px, py = apply(ctm, *apply(tm, x, y + (item["textState"]["rise"] or 0.0)))
                glyphs.append((c.get("unicode", 0), px, py, vertical))
                # Vertical text advances down its y axis.
                if vertical:
                    y -= c["advance"][1]
                else:
                    x += c["advance"][0]
    return glyphs


def crop_box(file, page):
    """mutool places a page's crop box at the device origin, y downwards."""
    out = subprocess.run(["pdfinfo", "-box", "-f", str(page + 1), "-l", str(page + 1), file], capture_output=True,
                         text=True, check=True).stdout
    m = re.search(r"CropBox:\s+(\S+)\s+(\S+)\s+(\S+)\s+(\S+)", out)
    return tuple(float(v) for v in m.groups())


def theirs(trace, box=None):
    root = ET.fromstring(trace)
    page = root.find("page")
    x0, y0, x1, y1 = box or tuple(float(v) for v in page.get("mediabox").split())
    glyphs = []
    for record in page.iter():
        if record.tag not in ("fill_text", "stroke_text", "clip_text", "ignore_text"):
            continue
        t = [float(v) for v in record.get("transform").split()]
        for g in record.iter("g"):
            dx, dy = apply(t, float(g.get("x")), float(g.get("y")))
            u = g.get("unicode") or ""
            glyphs.append((ord(u[0]) if len(u) == 1 else None, dx + x0, y1 - dy))
    # A glyph both filled and stroked, or clipped and shown, is one glyph.
    out = []
    seen = set()
    for g in glyphs:
        key = (g[0], round(g[1], 2), round(g[2], 2))
        if key in seen:
            continue
        seen.add(key)
        out.append(g)
    return out


def compare_glyphs(mine, other, where):
    problems = []
    if len(mine) != len(other):
        problems.append("%s: %d glyphs, mutool %d" % (where, len(mine), len(other)))
    for i, (a, b) in enumerate(zip(mine, other)):
        # mutool places a vertical glyph by its vertical origin, which the
        # dump does not give: only its Unicode is compared.
        if not a[3] and (abs(a[1] - b[1]) > TOLERANCE or abs(a[2] - b[2]) > TOLERANCE):
            problems.append("%s glyph %d: origin %.3f %.3f, mutool %.3f %.3f" % (where, i, a[1], a[2], b[1], b[2]))
            break
        if a[0] and b[0] is not None and b[0] != 0xFFFD and a[0] != b[0]:
            problems.append("%s glyph %d: U+%04X, mutool U+%04X" % (where, i, a[0], b[0]))
            break
    return problems


def norm(name):
    name = name.split("+", 1)[1] if re.match(r"^[A-Z]{6}\+", name) else name
    return re.sub(r"[^a-z0-9]", "", name.lower())


def pdffonts(file, page):
    out = subprocess.run(["pdffonts", "-f", str(page + 1), "-l", str(page + 1), file], capture_output=True,
                         text=True, check=True).stdout.splitlines()[2:]
    rows = []
    for line in out:
        m = re.match(r"^(.*?)\s+(Type 1C|Type 1|Type 3|TrueType|CID Type 0C|CID Type 0|CID TrueType|Type 1C \(OT\)|"
                     r"CID Type 0C \(OT\)|TrueType \(OT\)|CID TrueType \(OT\))\s+(\S+)\s+(yes|no)\s+(yes|no)", line)
        if m:
            rows.append((norm(m.group(1)), m.group(2) == "Type 3", m.group(4) == "yes"))
    return rows


def compare_fonts(j, rows, where):
    """Our family names the font the text is drawn with, which for a font
    that is not embedded is often an installed substitute (Helvetica for
    Arial): the rows are matched by Type 3 or not and embedding."""
    problems = []
    used = {item["font"] for t in j["texts"] for item in t["items"] if item.get("font") is not None}
    for index in sorted(used):
        f = j["fonts"][index]
        type3 = f.get("subtype") == 3
        match = [r for r in rows if r[1] == type3 and (f.get("embedded") is None or r[2] == f["embedded"])]
        if not match:
            problems.append("%s: font %s (Type 3: %s, embedded: %s) not in pdffonts %s" %
                            (where, f.get("family"), type3, f.get("embedded"), rows))
    return problems


def walk_words(j):
    words, current = [], ""
    for c in j["walk"]:
        ch = chr(c["unicode"]) if c["unicode"] else "?"
        if c["wordEnd"]:
            if current:
                words.append(current)
            current = ""
        else:
            current += ch
    return words


def pdftotext_words(file, page):
    html = subprocess.run(["pdftotext", "-bbox", "-f", str(page + 1), "-l", str(page + 1), file, "-"],
                          capture_output=True, text=True, check=True).stdout
    return [w.strip() for w in re.findall(r"<word [^>]*>(.*?)</word>", html)]


def dump_page(dump, env, file, page):
    run = subprocess.run([dump, "text", file, str(page)], capture_output=True, text=True, env=env, timeout=300)
    if run.returncode != 0:
        return None, "%s page %d: zuvi-dump failed: %s" % (file, page, run.stderr.strip()[-400:])
    return json.loads(run.stdout), None


def check(dump, env, file, page, walk):
    where = "%s page %d" % (file, page)
    j, failure = dump_page(dump, env, file, page)
    if failure:
        return [failure]
    trace = subprocess.run(["mutool", "trace", file, str(page + 1)], capture_output=True, text=True,
                           check=True).stdout
    mine, other = ours(j), theirs(trace, crop_box(file, page))
    if not mine:
        return ["%s: no glyphs read" % where]
    problems = compare_glyphs(mine, other, where) + compare_fonts(j, pdffonts(file, page), where)
    if walk:
        a = collections.Counter(walk_words(j))
        b = collections.Counter(pdftotext_words(file, page))
        if a != b:
            problems.append("%s: walk words %s, pdftotext %s" % (where, dict(a - b), dict(b - a)))
        found, worst = compare_quads(j["walk"], stext_chars(file, page, crop_box(file, page)), where)
        problems += found
        print("%s: quad edges within %.3f of mutool's" % (where, worst))
    return problems


def stext_chars(file, page, box):
    """mutool's characters of the page in page space: (char, left, right, x, y)."""
    xml = subprocess.run(["mutool", "draw", "-F", "stext", "-o", "-", file, str(page + 1)], capture_output=True,
                         text=True, check=True).stdout
    x0, _, _, y1 = box
    out = []
    for c in ET.fromstring(xml).iter("char"):
        q = [float(v) for v in c.get("quad").split()]
        xs = q[0::2]
        out.append((c.get("c"), min(xs) + x0, max(xs) + x0, float(c.get("x")) + x0, y1 - float(c.get("y"))))
    return out


def compare_quads(walk, other, where):
    """Pairs each non-space character of the walk with the nearest unused
    mutool character of the same text, and checks the pair."""
    problems = []
    theirs_left = [c for c in other if c[0].strip() and not unicodedata.category(c[0]).startswith("C")]
    used = [False] * len(theirs_left)
    worst = 0.0
    for i, c in enumerate(walk):
        # Control characters have no place in mutool's text.
        if c["unicode"] <= 0x20 or 0x7F <= c["unicode"] < 0xA0 or "quad" not in c:
            continue
        ch = chr(c["unicode"])
        xs = [p[0] for p in c["quad"]]
        ys = [p[1] for p in c["quad"]]
        left, right, bottom, top = min(xs), max(xs), min(ys), max(ys)
        # mutool gives a ligature's letters, dividing its advance: the first
        # starts where it does, the last ends where it does.
        letters = unicodedata.normalize("NFKC", ch) if unicodedata.decomposition(ch).startswith("<compat>") else ch
        if len(letters) < 2 or not letters.isalpha() or any(t[0] == ch and not u for t, u in zip(theirs_left, used)):
            letters = ch
        picked = []
        for n, letter in enumerate(letters):
            best, best_cost = None, None
            for k, t in enumerate(theirs_left):
                if used[k] or t[0] != letter or k in picked:
                    continue
                dy = max(bottom - t[4], t[4] - top, 0.0)
                if len(letters) == 1:
                    cost = abs(left - t[1]) + abs(right - t[2]) + dy
                else:
                    cost = max(left - t[3], t[3] - right, 0.0) + dy + (abs(left - t[1]) if n == 0 else 0.0)
                if best_cost is None or cost < best_cost:
                    best, best_cost = k, cost
            if best is None:
                break
            picked.append(best)
        if len(picked) != len(letters):
            problems.append("%s walk char %d %r: no such character in mutool's stext" % (where, i, ch))
            continue
        for k in picked:
            used[k] = True
        first, last = theirs_left[picked[0]], theirs_left[picked[-1]]
        t = (ch, first[1], last[2], first[3], first[4])
        worst = max(worst, abs(left - t[1]), abs(right - t[2]))
        if abs(left - t[1]) > QUAD_TOLERANCE or abs(right - t[2]) > QUAD_TOLERANCE:
            problems.append("%s walk char %d %r: edges %.2f %.2f, mutool %.2f %.2f" % (where, i, ch, left, right,
                                                                                      t[1], t[2]))
        elif not (left - QUAD_TOLERANCE <= t[3] <= right + QUAD_TOLERANCE and
                  bottom - QUAD_TOLERANCE <= t[4] <= top + QUAD_TOLERANCE):
            problems.append("%s walk char %d %r: mutool's origin %.2f %.2f outside %s" % (where, i, ch, t[3], t[4],
                                                                                          c["quad"]))
    missed = [t[0] for k, t in enumerate(theirs_left) if not used[k]]
    if missed:
        problems.append("%s: mutool characters not in the walk: %r" % (where, "".join(missed)))
    return problems, worst


# Sanitizer reports end the dump with this status, apart from the 1 of a
# file that does not open.
SANITIZER_EXIT = 86


def run_json(dump, env, args):
    """The dump's JSON and None, or None and why it failed; the second value
    is "unopened" when the file did not open."""
    env = dict(env, ASAN_OPTIONS=env.get("ASAN_OPTIONS", "") + ":exitcode=%d" % SANITIZER_EXIT,
               UBSAN_OPTIONS=env.get("UBSAN_OPTIONS", "") + ":exitcode=%d" % SANITIZER_EXIT)
    run = subprocess.run([dump] + args, capture_output=True, text=True, env=env, timeout=600)
    if run.returncode == 1 and "Sanitizer" not in run.stderr:
        return None, "unopened"
    if run.returncode != 0:
        return None, "zuvi-dump %s failed (%d): %s" % (" ".join(args), run.returncode, run.stderr.strip()[-400:])
    return json.loads(run.stdout), None


SPACE = "a space"
SPACES = (0x09, 0x20)


def expected_page(page):
    """The characters a page's walk visits by its blocks: per word its glyphs
    (their text where it has one character per glyph, else None), then its
    trailing space, which ends the word and reads as a space or tab whether
    the content shows one or only a gap."""
    out = []
    for block in page["blocks"]:
        for para in block["paragraphs"]:
            for line in para["lines"]:
                for word in line["words"]:
                    text, glyphs = word["text"], word["glyphs"]
                    if len(text) == len(glyphs) + 1 and text.endswith(" "):
                        text = text[:-1]
                    if len(text) == len(glyphs):
                        out += [(ord(ch), False) for ch in text]
                    else:
                        out += [(None, False)] * len(glyphs)
                    out.append((SPACE, True))
    return out


def blocks_apart(page):
    boxes = [b["box"] for b in page["blocks"]]
    for m, a in enumerate(boxes):
        for b in boxes[m + 1:]:
            if a[0] <= b[2] and b[0] <= a[2] and a[1] <= b[3] and b[1] <= a[3]:
                return False
    return True


def landing_ok(land, count):
    return land.get("result") == 0 and (land.get("end") or (0 <= land.get("page", -1) < count and
                                                            land.get("derefResult") == 0))


def check_chars(dump, env, file, unopened_ok=False):
    blocks, failure = run_json(dump, env, ["blocks", file])
    if failure == "unopened" and unopened_ok:
        return None  # files the model does not open are the document checks' concern
    if failure:
        return ["%s: %s" % (file, failure)]
    walk, failure = run_json(dump, env, ["chars", file])
    if failure:
        return ["%s: %s" % (file, failure)]
    count = walk["pageCount"]
    if count != len(blocks["pages"]):
        return ["%s: %d pages walked, blocks list %d" % (file, count, len(blocks["pages"]))]
    problems = []
    if walk["endDerefResult"] != 9 or walk["endStepResult"] != 9:
        problems.append("%s: the end reads %d and steps %d (9 both)" % (file, walk["endDerefResult"],
                                                                     walk["endStepResult"]))
    hit_problems = []
    wanted = [expected_page(p) for p in blocks["pages"]]
    with_text = [i for i in range(count) if wanted[i]]
    for i in range(count):
        where = "%s page %d" % (file, i)
        got = walk["pages"][i]
        chars = got.get("chars", [])
        if not wanted[i]:
            if got.get("derefResult") != 9 or chars:
                problems.append("%s: no text, but the begin reads %s and %d characters are walked" %
                                (where, got.get("derefResult"), len(chars)))
            continue
        if len(chars) != len(wanted[i]):
            problems.append("%s: %d characters walked, the blocks hold %d (%s)" %
                            (where, len(chars), len(wanted[i]), "".join(chr(c["unicode"]) for c in chars)[:80]))
            continue
        for k, (c, (u, ends)) in enumerate(zip(chars, wanted[i])):
            if u == SPACE:
                mismatch = c["unicode"] not in SPACES
            else:
                mismatch = u is not None and c["unicode"] != u
            if mismatch or c["wordEnd"] != ends:
                problems.append("%s char %d: U+%04X word end %s, the blocks give %s %s" %
                                (where, k, c["unicode"], c["wordEnd"],
                                 u if u == SPACE else "any" if u is None else "U+%04X" % u, ends))
                break
        for k, c in enumerate(chars):
            for side in ("above", "below"):
                if side in c and not landing_ok(c[side], count):
                    problems.append("%s char %d: %s lands on %s" % (where, k, side, c[side]))
                    break
            else:
                continue
            break
        # With the page's blocks apart, a character's quad centre finds it or
        # an earlier character of its block whose box holds the point. A
        # space that ends a line may have no extent to find it by.
        if blocks_apart(blocks["pages"][i]):
            for k, c in enumerate(chars):
                if c["unicode"] != 0x20 and c.get("hit") not in ("self", "earlier"):
                    hit_problems.append("%s char %d U+%04X: AtPoint at its centre finds %s" %
                                    (where, k, c["unicode"], c.get("hit")))
                    break
        later = [p for p in with_text if p > i]
        after = got.get("after", {})
        if later:
            if after.get("end") or after.get("page") != later[0] or not after.get("equalsBegin"):
                problems.append("%s: after the page the iterator is %s, not the begin of page %d" %
                                (where, after, later[0]))
        elif not after.get("end"):
            problems.append("%s: after the last page with text the iterator is %s, not the end" % (where, after))
        back = got.get("back", [])
        if (got.get("backResult") != 0 or back != [c["unicode"] for c in reversed(chars)] or
                not got.get("backEqualsBegin")):
            problems.append("%s: Decrement walks back %r (result %s, on the begin: %s)" %
                            (where, "".join(map(chr, back))[:80], got.get("backResult"), got.get("backEqualsBegin")))
        earlier = [p for p in with_text if p < i]
        before = got.get("before", {})
        if earlier:
            if before.get("result") != 0 or before.get("page") != earlier[-1] or before.get("derefResult") != 0:
                problems.append("%s: a step back from the begin gives %s, not page %d's last character" %
                                (where, before, earlier[-1]))
        elif before.get("result") != 9:
            problems.append("%s: a step back from the document's first character answers %s, not 9" %
                            (where, before.get("result")))
    known = KNOWN_HITS.get(os.path.basename(file))
    if known and not hit_problems:
        problems.append("%s: listed as missing hits (%s) but now finds them: take it off the list" % (file, known))
    elif not known:
        problems += hit_problems
    return problems


def plain_page(file):
    """Whether the first page suits the glyph check: see the module text."""
    probe = ("import pikepdf,sys\n"
             "d=pikepdf.open(sys.argv[1])\n"
             "p=d.pages[0].obj\n"
             "r=p.get('/Resources') or pikepdf.Dictionary()\n"
             "vals=lambda x: [x[k] for k in x.keys()] if isinstance(x, pikepdf.Dictionary) else []\n"
             "bad='/Annots' in p or '/Pattern' in r\n"
             "bad=bad or any(x.get('/Subtype')=='/Form' and '/Font' in (x.get('/Resources') or {}) "
             "for x in vals(r.get('/XObject')))\n"
             "bad=bad or any('/SMask' in g and g['/SMask']!='/None' for g in vals(r.get('/ExtGState')))\n"
             "bad=bad or any(f.get('/Subtype')=='/Type3' for f in vals(r.get('/Font')))\n"
             "print('bad' if bad else 'ok')\n")
    run = subprocess.run(["/usr/bin/python3", "-c", probe, file], capture_output=True, text=True, timeout=60)
    return run.returncode == 0 and run.stdout.strip() == "ok"


def corpus_fonts(dump, env, file):
    """The fonts of a corpus file's first page against pdffonts and, where the
    page is plain, its glyphs against mutool trace and its walk's quads
    against mutool's stext; raises Failed naming what differs."""
    try:
        rows = pdffonts(file, 0)
    except (subprocess.SubprocessError, UnicodeDecodeError):
        raise oracle.Excluded("pdffonts does not read it")
    # Type 3 fonts are not read yet: their text is drawn with a stand-in.
    if not rows:
        raise oracle.Excluded("no font on the first page")
    if any(r[1] for r in rows):
        raise oracle.Excluded("a Type 3 font on the first page")
    j, failure = dump_page(dump, env, file, 0)
    if failure:
        raise oracle.Failed("refuse", failure)
    found = compare_fonts(j, rows, "%s page 0" % file)
    quads = []
    try:
        plain = plain_page(file) and theirs(subprocess.run(
            ["mutool", "trace", file, "1"], capture_output=True, text=True, check=True, timeout=60).stdout)
    except (subprocess.SubprocessError, ET.ParseError, UnicodeDecodeError):
        plain = False
    if plain:
        found += check(dump, env, file, 0, False)
        try:
            quads = compare_quads(j["walk"], stext_chars(file, 0, crop_box(file, 0)), "%s page 0" % file)[0]
        except (subprocess.SubprocessError, ET.ParseError, UnicodeDecodeError):
            quads = ["%s page 0: mutool draw -F stext failed" % file]
    parts = [what for what, problems in (("glyphs", found), ("quads", quads)) if problems]
    if parts:
        raise oracle.Failed("differ: " + ", ".join(parts), "\n  " + "\n  ".join((found + quads)[:8]))


def main(argv):
    dump = os.environ.get("ZUVI_DUMP")
    if not dump:
        print(__doc__, file=sys.stderr)
        return 2
    with tempfile.TemporaryDirectory(prefix="text-check-") as work:
        # The fontconfig patterns that opening a document leaks in the font
        # catalogue are suppressed by module (the harness's LSan settings).
        env = oracle.sanitizer_environment(oracle.font_config(work))
        if argv and argv[0] in ("--corpus", "--corpus-chars"):
            check_ = oracle.Check("text" + argv[0][len("--corpus"):] or "text",
                                  known="known-text-%s.txt" % ("chars" if argv[0] == "--corpus-chars" else "corpus"))
            args = check_.parse(argparse.ArgumentParser(), argv[1:])
            check_.tool("zuvi-dump")
            check_.need("pdffonts", "pdfinfo", "mutool")
            for file, name in check_.shard(check_.corpus(), args):
                with check_.file(name):
                    if argv[0] == "--corpus":
                        corpus_fonts(dump, env, file)
                    else:
                        found = check_chars(dump, env, file, unopened_ok=True)
                        if found is None:
                            if subprocess.run(["pdfinfo", file], capture_output=True, timeout=60).returncode == 0:
                                raise oracle.Failed("refuse", "the document model does not open it, pdfinfo does")
                            raise oracle.Excluded("neither the document model nor pdfinfo opens it")
                        if found:
                            raise oracle.Failed("differ", "\n  " + "\n  ".join(found[:8]))
            return check_.finish(args.min_files)
        if argv and argv[0] == "--chars":
            if len(argv) < 2:
                print(__doc__, file=sys.stderr)
                return 2
            runs = [(file, lambda f=file: check_chars(dump, env, f)) for file in argv[1:]]
        else:
            walk = bool(argv) and argv[0] == "--walk"
            if walk:
                argv = argv[1:]
            if len(argv) < 2 or len(argv) % 2:
                print(__doc__, file=sys.stderr)
                return 2
            runs = [("%s page %s" % (file, page), lambda f=file, p=page: check(dump, env, f, int(p), walk))
                    for file, page in zip(argv[0::2], argv[1::2])]
        check_ = oracle.Check("text-fixtures")
        check_.tool("zuvi-dump")
        check_.need("mutool", "pdffonts")
        for name, job in runs:
            with check_.file(name):
                found = job()
                if found:
                    raise oracle.Failed("differ", "\n  " + "\n  ".join(found))
        return check_.finish(len(runs))


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
