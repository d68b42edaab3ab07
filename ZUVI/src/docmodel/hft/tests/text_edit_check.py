#!/usr/bin/python3
"""A seeded walk of text edits through the text commands ("zuvi-dump edit").

  text_edit_check.py FILE...
  text_edit_check.py public --shard I --shards N --min-files M
  text_edit_check.py docs   --shard I --shards N --min-files M

For each file one page with text is chosen from a seed of the file's name,
then STEPS edits at seeded character positions of it: typing, deleting,
replacing, a bold style, a new size, typing again. The walk is run three
ways:

- one step a run, saved and opened again between steps: after each, qpdf
  --check answers as on the input (or passes), every other page gives pdftotext the
  same text, the edited page holds the characters it held, less those the
  step removed, plus those it typed (pdftotext, spacing aside), and typed
  text stands where the caret was (pdftotext -bbox against the caret
  character's quad, on unrotated pages: on its line or, wrapped, on one of
  the next);
- every step in one run, saved once: the same text as the walk above;
- every step in one run, each undone again, last first: every page gives
  pdftotext the text of the input (spacing aside), and the edited page
  renders as the input (pdftoppm -r 72, every channel within 8 on at least
  99.5 % of the pixels).

Pages whose pdftotext characters are not the glyphs the walk reads
(/ActualText, glyphs without Unicode) are left out: the oracle cannot tell
what an edit changed there. A page the model saves as it was read refuses the first step with 19 and a
message naming why; such files count as excluded. ZUVI_DUMP names
zuvi-dump; ORLO_CORPUS_DIR the public files; a missing tool, oracle or corpus
fails (tests/support/orlo_oracle.py holds the verdict rule).
"""
import argparse
import collections
import json
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import zlib

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..", "..",
                                "tests", "support"))
import orlo_oracle as oracle  # noqa: E402

TIMEOUT = 600
# Larger files cost minutes each under the sanitizers for one edited page.
MAX_PAGES = 60
MAX_BYTES = 20 * 1024 * 1024
# The fewest characters a page needs to take the walk.
LEAST_CHARS = 16
REFUSED = 19
FONT_SUBSTITUTED = 0x2000D
PIXEL_TOLERANCE = 8
PIXEL_SHARE = 0.005
TYPED = ["Zq", "Wx"]
HYPHENS = "-\u00ad\u2010"
# How many line heights typed text may stand below its caret, wrapped
# onto the next lines.
WRAP_LINES = 4
# Quads lower than this (points) give no line to place typed text on.
MIN_QUAD_HEIGHT = 1.0


class Mismatch(Exception):
    pass


def run(cmd, env=None):
    return subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=TIMEOUT, env=env)


class Walk:
    def __init__(self, dump, env, work):
        self.dump, self.env, self.work = dump, env, work

    def chars(self, path, page):
        r = oracle.run([self.dump, "chars", "--no-above-below", path], timeout=TIMEOUT, env=self.env)
        if r.outcome in ("crash", "timeout", "sanitizer"):
            raise r.failed("chars")
        if r.returncode != 0:
            return None
        j = json.loads(r.stdout.decode("utf-8", errors="replace"))
        return j["pages"][page].get("chars", []) if page is not None else j

    def edit(self, src, dst, steps, undo=False):
        cmd = [self.dump, "edit"] + (["--undo"] if undo else []) + [src, dst]
        for s in steps:
            cmd += [str(x) for x in s]
        r = oracle.run(cmd, timeout=TIMEOUT, env=self.env)
        if r.outcome in ("crash", "timeout", "sanitizer"):
            raise r.failed("edit")
        try:
            j = json.loads(r.stdout.decode("utf-8", errors="replace"))
        except ValueError:
            j = {}
        return r.returncode, j, r.stderr.decode(errors="replace")


def page_texts(path, pages):
    out = []
    for p in range(pages):
        out.append(run(["pdftotext", "-q", "-f", str(p + 1), "-l", str(p + 1), path, "-"]).stdout
                   .decode("utf-8", errors="replace"))
    return out


def letters(text):
    # Spacing aside: pdftotext's spaces and line breaks follow the layout,
    # and it drops a hyphen that a new layout leaves at a line's end.
    return collections.Counter(c for c in text if not c.isspace() and c not in HYPHENS)


def qpdf_status(path):
    return run(["qpdf", "--check", path]).returncode


def read_ppm(data):
    parts = data.split(maxsplit=4)
    if len(parts) < 5 or parts[0] != b"P6":
        raise Mismatch("pdftoppm gave no P6 image")
    return int(parts[1]), int(parts[2]), parts[4]


def render_alike(a, b, page):
    n = str(page + 1)
    wa, ha, pa = read_ppm(run(["pdftoppm", "-r", "72", "-f", n, "-l", n, a]).stdout)
    wb, hb, pb = read_ppm(run(["pdftoppm", "-r", "72", "-f", n, "-l", n, b]).stdout)
    if (wa, ha) != (wb, hb):
        raise Mismatch("page %d renders %dx%d, not %dx%d" % (page, wb, hb, wa, ha))
    bad = sum(1 for i in range(0, len(pa), 3)
              if max(abs(pa[i] - pb[i]), abs(pa[i + 1] - pb[i + 1]), abs(pa[i + 2] - pb[i + 2])) > PIXEL_TOLERANCE)
    if bad > wa * ha * PIXEL_SHARE:
        raise Mismatch("page %d: %d of %d pixels differ by more than %d after undoing" %
                       (page, bad, wa * ha, PIXEL_TOLERANCE))


def page_frame(path, page):
    """(rotation, crop box) of the page as pdfinfo gives them."""
    n = str(page + 1)
    out = run(["pdfinfo", "-f", n, "-l", n, "-box", path]).stdout.decode(errors="replace")
    rot = re.search(r"Page\s+%s rot:\s+(\d+)" % n, out)
    crop = re.search(r"Page\s+%s CropBox:\s+([-\d.]+)\s+([-\d.]+)\s+([-\d.]+)\s+([-\d.]+)" % n, out)
    if not rot or not crop:
        return None, None
    return int(rot.group(1)), [float(crop.group(i)) for i in range(1, 5)]


def typed_where(path, page, word):
    """The boxes (xMin, yMin, xMax, yMax) of pdftotext -bbox words holding word."""
    n = str(page + 1)
    html = run(["pdftotext", "-q", "-bbox", "-f", n, "-l", n, path, "-"]).stdout.decode("utf-8", errors="replace")
    boxes = []
    for m in re.finditer(r'<word xMin="([-\d.]+)" yMin="([-\d.]+)" xMax="([-\d.]+)" yMax="([-\d.]+)">([^<]*)</word>',
                         html):
        if word in m.group(5):
            boxes.append([float(m.group(i)) for i in range(1, 5)])
    return boxes


def kept_as_read(walk, path, page):
    """Whether zuvi-dump rewrite names the page (counted from 1) incomplete."""
    r = oracle.run([walk.dump, "rewrite", path, os.path.join(walk.work, "rewritten.pdf")], timeout=TIMEOUT,
                   env=walk.env)
    return str(page + 1) in re.findall(r"^incomplete page (\d+): .+$", r.stderr.decode(errors="replace"), re.M)


def check_caret(path, page, caret, word):
    """Typed text stands on the caret character's line, near its left edge."""
    rot, crop = page_frame(path, page)
    quad = caret.get("quad")
    if rot != 0 or not crop or not quad:
        return
    xs = [p[0] for p in quad]
    ys = [p[1] for p in quad]
    left, bottom, top = min(xs) - crop[0], crop[3] - max(ys), crop[3] - min(ys)
    height = top - bottom
    # Only upright text of some height inside the crop box: turned glyphs
    # and degenerate quads give no line to compare with.
    upright = abs(quad[0][1] - quad[1][1]) < 0.01 * max(height, 1.0)
    inside = crop[0] <= min(xs) and max(xs) <= crop[2] and crop[1] <= min(ys) and max(ys) <= crop[3]
    if height < MIN_QUAD_HEIGHT or not upright or not inside:
        return
    boxes = typed_where(path, page, word)
    if not boxes:
        raise Mismatch("page %d: pdftotext -bbox shows no word with the typed %r" % (page, word))
    for b in boxes:
        middle = (b[1] + b[3]) / 2
        # On the caret's line, from about its place; or, the word wrapped
        # because the block keeps its width, on one of the next lines.
        if bottom - height / 2 <= middle <= top + height / 2 and b[0] - height <= left <= b[2] + height:
            return
        if top < middle <= top + WRAP_LINES * height:
            return
    raise Mismatch("page %d: the typed %r stands at %s, the caret was at x %.1f, y %.1f-%.1f" %
                   (page, word, boxes[0], left, bottom, top))


def plan(rng, page):
    """The walk's steps, each with its place chosen when it is made."""
    return [("type", TYPED[0]), ("delete", 2), ("replace", 3, TYPED[1]), ("style", 4, "1"), ("size", 3, "17"),
            ("type", TYPED[0])]


def make_step(rng, page, kind, count):
    """A step of the plan at a seeded position among count characters, the
    range never reaching the page's last character (its block's end)."""
    op = kind[0]
    if op == "type":
        at = rng.randrange(0, count - 1)
        return (op, page, at, kind[1]), at, at
    span = kind[1]
    at = rng.randrange(0, count - span - 1)
    if op == "delete":
        return (op, page, at, at + span), at, at + span
    return (op, page, at, at + span, kind[2]), at, at + span


def check_file(walk, path, name, check):
    info = run(["pdfinfo", path])
    m = re.search(rb"^Pages:\s+(\d+)", info.stdout, re.M)
    if info.returncode != 0 or not m:
        raise oracle.Excluded("pdfinfo does not read it")
    if int(m.group(1)) > MAX_PAGES:
        raise oracle.Excluded("more than %d pages" % MAX_PAGES)
    whole = walk.chars(path, None)
    if whole is None:
        raise oracle.Failed("refuse", "the document model does not open it, pdfinfo does")
    pages = whole["pageCount"]
    with_text = [i for i, p in enumerate(whole["pages"]) if len(p.get("chars", [])) >= LEAST_CHARS]
    if not with_text:
        raise oracle.Excluded("no page with %d characters" % LEAST_CHARS)
    rng = random.Random(zlib.crc32(name.encode()))
    page = rng.choice(with_text)
    q0 = qpdf_status(path)
    texts0 = page_texts(path, pages)
    # pdftotext must read the glyphs the walk reads, or it cannot tell what
    # an edit changed (text replaced by /ActualText, glyphs it drops).
    walked = "".join(chr(c["unicode"]) for c in whole["pages"][page]["chars"])
    if letters(walked) != letters(texts0[page]):
        raise oracle.Excluded("pdftotext reads other characters than the glyphs of page %d" % page)

    # One step a run, reopened between steps.
    steps = []
    current, texts = path, texts0
    for k, kind in enumerate(plan(rng, page)):
        chars = walk.chars(current, page)
        if chars is None:
            raise oracle.Failed("reopen", "step %d: the saved file does not open" % k)
        step, at, to = make_step(rng, page, kind, len(chars))
        out = os.path.join(walk.work, "step-%d.pdf" % k)
        status, j, err = walk.edit(current, out, [step])
        results = [s.get("result") for s in j.get("steps", [])]
        if k == 0 and results == [REFUSED] and kept_as_read(walk, path, page):
            raise oracle.Excluded("page %d is saved as it was read; the edit is refused with 19, as it should" % page)
        if status != 0:
            raise oracle.Failed("edit", "step %d %s answered %s: %s" % (k, step, results, err.strip()[-300:]))
        q = qpdf_status(out)
        if q != q0 and q != 0:
            raise oracle.Failed("qpdf", "step %d %s: qpdf --check answers %d, on the input %d" % (k, step, q, q0))
        after = page_texts(out, pages)
        for p in range(pages):
            if p != page and after[p] != texts[p]:
                raise oracle.Failed("differ", "step %d %s changed the text of page %d" % (k, step, p))
        want = letters(texts[page])
        removed = "".join(chr(c["unicode"]) for c in chars[at:to]) if step[0] in ("delete", "replace") else ""
        added = step[-1] if step[0] in ("type", "replace") else ""
        want.subtract(letters(removed))
        want.update(letters(added))
        got = letters(after[page])
        if +want != +got or -want:
            missing, extra = want - got, got - want
            raise oracle.Failed("differ", "step %d %s: page %d lacks %r and has %r more" %
                                (k, step, page, "".join(missing.elements())[:40], "".join(extra.elements())[:40]))
        if step[0] == "type":
            try:
                check_caret(out, page, chars[at], step[-1])
            except Mismatch as e:
                raise oracle.Failed("place", "step %d %s: %s" % (k, step, e))
        steps.append(step)
        current, texts = out, after

    # The same steps in one run: the same text.
    once = os.path.join(walk.work, "once.pdf")
    status, j, err = walk.edit(path, once, steps)
    if status != 0:
        raise oracle.Failed("edit", "the walk in one run answered %s: %s" %
                            ([s.get("result") for s in j.get("steps", [])], err.strip()[-300:]))
    in_one = page_texts(once, pages)[page]
    if letters(in_one) != letters(texts[page]):
        raise oracle.Failed("differ", "page %d: the walk %s in one run gives other text than step by step: %r, not %r" %
                            (page, steps, " ".join(in_one.split())[:200], " ".join(texts[page].split())[:200]))

    # Undone, last first: the input's text and look.
    undone = os.path.join(walk.work, "undone.pdf")
    status, j, err = walk.edit(path, undone, steps, undo=True)
    if status != 0 or any(u != 0 for u in j.get("undo", [])):
        raise oracle.Failed("undo", "the walk undone answered %s, %s: %s" %
                            (j.get("steps"), j.get("undo"), err.strip()[-300:]))
    q = qpdf_status(undone)
    if q != q0 and q != 0:
        raise oracle.Failed("qpdf", "undone: qpdf --check answers %d, on the input %d" % (q, q0))
    back = page_texts(undone, pages)
    for p in range(pages):
        if letters(back[p]) != letters(texts0[p]):
            raise oracle.Failed("differ", "undone: page %d gives other text than the input" % p)
    try:
        render_alike(path, undone, page)
    except Mismatch as e:
        raise oracle.Failed("render", str(e))


def main(argv):
    parser = argparse.ArgumentParser()
    parser.add_argument("set", nargs="+")
    check = oracle.Check("text-edit", known="known-text-edit.txt")
    args = check.parse(parser, argv)
    dump = check.tool("zuvi-dump")
    check.need("qpdf", "pdftotext", "pdftoppm", "pdfinfo")
    with tempfile.TemporaryDirectory(prefix="text-edit-") as work:
        env = oracle.sanitizer_environment(oracle.font_config(work))
        if args.set == ["public"]:
            listing = check.shard(check.corpus(), args)
            least = args.min_files
        elif args.set == ["docs"]:
            listing = []
            for path, name in check.shard(check.docs(MAX_BYTES), args):
                listing.append((oracle.unzipped(path, work), name))
            least = args.min_files
        else:
            listing = check.files(args.set)
            least = len(listing)
        for path, name in listing:
            walk_dir = tempfile.mkdtemp(dir=work)
            with check.file(name):
                check_file(Walk(dump, env, walk_dir), path, name, check)
            shutil.rmtree(walk_dir, ignore_errors=True)
        return check.finish(least)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
