#!/usr/bin/python3
"""The hits of zuvi-search against the characters zuvi-dump chars walks, and
on the fixtures also against pdftotext.

From the characters of every page (zuvi-dump chars) the check works out what
the search must report: the pages in the order the engine completes them
(from the start page to the last, then from the first; a page without text
gives way to the next page with text, which is then not searched again; -1
when none follows) and, per searched page, the non-overlapping occurrences
that begin among that page's characters (one may run on into the next page),
compared character by character as they are or, without --case, by their
simple case foldings. Every hit must be the expected one: its page, its
characters and each character's quad as zuvi-dump gives it.

On the fixtures (written with mutool create) each page's hits must also be
the occurrences in its text as `pdftotext -raw` gives it, and every hit of a
pattern without spaces must lie in a word of `pdftotext -bbox-layout` that
holds it, as many hits in each such word as the word holds occurrences
(words its text shows without a space between them, as a letter and the
raised or lowered one set against it, count as one). On corpus files a page
where pdftotext reads letters or digits must have characters, and the hits
of the letter-pair pattern on unrotated pages must lie in such a word that
holds the pattern.

  search_check.py fixtures --work DIR
  search_check.py corpus [--shard I --shards N --min-files K]
  (ZUVI_SEARCH names zuvi-search, ZUVI_DUMP zuvi-dump; ORLO_CORPUS_DIR the
  corpus; a missing tool or corpus fails)
"""
import argparse
import collections
import html
import json
import os
import re
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..", "tests",
                                "support"))
import orlo_oracle as oracle  # noqa: E402

TIMEOUT = 900
# Quads come from the same iterators through two programs and JSON.
QUAD_TOLERANCE = 1e-3
# pdftotext's word boxes against the union of a hit's quads, in points.
BOX_TOLERANCE = 0.5
# Corpus files above this size take too long under the sanitizers.
MOST_CORPUS_BYTES = 3 << 20
# A page of a corpus file walked for its patterns holds at least this many
# characters.
LEAST_PATTERN_SOURCE = 12


def fold(code):
    """Unicode simple case folding of one character code."""
    c = chr(code)
    for f in (c.casefold(), c.lower()):
        if len(f) == 1:
            return ord(f)
    return code


def key(code, match_case):
    return code if match_case else fold(code)


class Doc:
    """The characters of a file as zuvi-dump chars walks them."""

    def __init__(self, dump):
        self.count = dump["pageCount"]
        self.chars = []       # (page, unicode, quad) in document order
        self.first = {}       # page -> index of its first character
        self.last = {}        # page -> index past its last character
        for page in dump["pages"]:
            n = page["page"]
            chars = page.get("chars") or []
            if not chars:
                continue
            self.first[n] = len(self.chars)
            for c in chars:
                self.chars.append((n, c["unicode"], c.get("quad")))
            self.last[n] = len(self.chars)

    def with_text_from(self, page):
        for p in range(page, self.count):
            if p in self.first:
                return p
        return -1

    def page_order(self, start):
        start = 0 if start >= self.count else start
        queue = list(range(start, self.count)) + list(range(0, start))
        order = []
        while queue:
            page = self.with_text_from(queue.pop(0))
            if page in queue:
                queue.remove(page)
            order.append(page)
        return order

    def hits_on(self, page, pattern, match_case):
        """(start index, length) of the page's hits, in text order."""
        want = [key(ord(c), match_case) for c in pattern]
        text = [key(c[1], match_case) for c in self.chars]
        end, n = self.last[page], len(want)
        out, pos = [], self.first[page]
        while pos < end:
            at = next((i for i in range(pos, end) if text[i:i + n] == want), None)
            if at is None:
                break
            out.append((at, n))
            pos = at + n
        return out

    def expected(self, pattern, match_case, start=0):
        pages = self.page_order(start)
        hits = []
        for page in pages:
            if page >= 0:
                hits += [(page, at, n) for at, n in self.hits_on(page, pattern, match_case)]
        return pages, hits


def run_json(cmd, what, env=None):
    out = oracle.run(cmd, timeout=TIMEOUT, env=env, text=True)
    if not out.ok:
        raise out.failed(what)
    try:
        return json.loads(out.stdout)
    except ValueError as e:
        raise oracle.Failed("differ", "%s: unreadable output: %s" % (what, e))


def dump_chars(path, name, password=None):
    given = ["--password", password] if password is not None else []
    return Doc(run_json([os.environ["ZUVI_DUMP"], "chars", "--no-above-below"] + given + [path],
                        "zuvi-dump chars of " + name))


def search_command(path, pattern, match_case, start=0, password=None):
    return ([os.environ["ZUVI_SEARCH"]] + (["--case"] if match_case else []) + ["--start", str(start + 1)] +
            (["--password", password] if password is not None else []) + [path, pattern])


def search(path, name, pattern, match_case, start=0, password=None):
    return run_json(search_command(path, pattern, match_case, start, password),
                    "zuvi-search %r of %s" % (pattern, name))


def same_quad(a, b):
    if a is None or b is None:
        return a is b
    return all(abs(x - y) <= QUAD_TOLERANCE for p, q in zip(a, b) for x, y in zip(p, q))


def compare_with_chars(doc, found, pattern, match_case, start=0):
    """What differs between zuvi-search's output and the characters."""
    pages, hits = doc.expected(pattern, match_case, start)
    label = "%r%s" % (pattern, " (case)" if match_case else "")
    problems = []
    if found["pages"] != pages:
        problems.append("%s: pages searched %s, the characters give %s" % (label, found["pages"], pages))
    got = found["hits"]
    if len(got) != len(hits):
        problems.append("%s: %d hits, the characters give %d (pages %s, not %s)" %
                        (label, len(got), len(hits), [h["page"] for h in got], [h[0] for h in hits]))
    for k, (hit, (page, at, n)) in enumerate(zip(got, hits)):
        want = doc.chars[at:at + n]
        chars = hit["chars"]
        if hit["page"] != page or len(chars) != len(want):
            problems.append("%s: hit %d on page %d with %d characters, the characters give page %d, %d" %
                            (label, k, hit["page"], len(chars), page, len(want)))
            continue
        for c, (wpage, code, quad) in zip(chars, want):
            if c["unicode"] != code or c["page"] != wpage or not same_quad(c["quad"], quad):
                problems.append("%s: hit %d: character %r on page %d at %s, zuvi-dump has %r on page %d at %s" %
                                (label, k, chr(c["unicode"]), c["page"], c["quad"], chr(code), wpage, quad))
                break
    return problems[:10]


# ---- fixtures

Page = collections.namedtuple("Page", "lines")

# Page scripts for mutool create: (font, size, x, y, text) per line. Text is
# WinAnsi bytes; mutool gives the base 14 fonts that encoding.
FIXTURES = {
    "words.pdf": [
        [("Helvetica", 18, 20, 160, b"The quick brown fox"),
         ("Helvetica", 18, 20, 130, b"jumps over the lazy dog"),
         ("Times-Roman", 14, 20, 100, b"THE END the end The End"),
         ("Courier", 12, 20, 70, b"banana bandana aaaa aaa")],
        [],
        [("Helvetica", 16, 30, 150, b"Stra\xdfe STRASSE strasse"),
         ("Helvetica", 16, 30, 120, b"\xc4pfel \xe4pfel \xc4PFEL"),
         ("Times-Roman", 20, 30, 80, b"na\xefve caf\xe9 CAF\xc9")],
        [("Helvetica", 10, 200, 30, b"the last page")],
        [],
    ],
    # A page that ends in the middle of a pattern and one that begins it
    # (the walk gives a space after each page's last line).
    # A letter with a lowered one set against it, read as one word, and the
    # same letters in a word beside it.
    "riders.pdf": [
        [("Courier", 10, 20, 100, b"conv e"), ("Courier", 5, 56, 98, b"n"), ("Courier", 10, 59, 100, b") then")],
    ],
    "runon.pdf": [
        [("Helvetica", 18, 20, 100, b"from here ab")],
        [("Helvetica", 18, 20, 100, b"cd to there ab")],
        [("Helvetica", 18, 20, 100, b"abcd")],
    ],
}

# (file, pattern, match case, start page, compared with pdftotext)
CASES = [
    ("words.pdf", "the", False, 0, True),
    ("words.pdf", "the", True, 0, True),
    ("words.pdf", "THE", True, 0, True),
    ("words.pdf", "The End", False, 0, True),
    ("words.pdf", "aa", True, 0, True),
    ("words.pdf", "ana", True, 0, True),
    ("words.pdf", "o", True, 2, True),
    ("words.pdf", "\u00e4pfel", False, 0, True),
    ("words.pdf", "\u00e4pfel", True, 0, True),
    ("words.pdf", "strasse", False, 0, True),
    ("words.pdf", "stra\u00dfe", False, 0, True),
    ("words.pdf", "CAF\u00e9", False, 3, True),
    ("words.pdf", "na\u00efve", True, 4, True),
    ("words.pdf", "zebra", False, 0, True),
    ("riders.pdf", "en", True, 0, True),
    ("riders.pdf", "then", True, 0, True),
    ("riders.pdf", "en) t", True, 0, True),
    ("runon.pdf", "abcd", True, 0, True),
    ("runon.pdf", "ab cd", True, 0, False),
    ("runon.pdf", "ab", True, 1, True),
]


def write_fixtures(folder):
    os.makedirs(folder, exist_ok=True)
    written = {}
    for name, pages in sorted(FIXTURES.items()):
        scripts = []
        for k, lines in enumerate(pages):
            script = os.path.join(folder, "%s-page%d.txt" % (name, k))
            fonts = sorted({font for font, *_ in lines})
            with open(script, "wb") as f:
                f.write(b"%%MediaBox 0 0 300 200\n")
                for i, font in enumerate(fonts):
                    f.write(b"%%%%Font F%d %s\n" % (i, font.encode()))
                for font, size, x, y, text in lines:
                    escaped = text.replace(b"\\", b"\\\\").replace(b"(", b"\\(").replace(b")", b"\\)")
                    f.write(b"BT /F%d %d Tf %d %d Td (%s) Tj ET\n" % (fonts.index(font), size, x, y, escaped))
            scripts.append(script)
        path = os.path.join(folder, name)
        r = subprocess.run(["mutool", "create", "-o", path] + scripts, capture_output=True, timeout=TIMEOUT)
        if r.returncode != 0:
            raise oracle.CannotRun("mutool create %s: %s" % (name, r.stderr.decode(errors="replace")))
        written[name] = path
    return written


def count_in(text, pattern, match_case):
    """Non-overlapping occurrences, compared as the search compares."""
    t = [key(ord(c), match_case) for c in text]
    p = [key(ord(c), match_case) for c in pattern]
    n, pos, count = len(p), 0, 0
    while pos + n <= len(t):
        if t[pos:pos + n] == p:
            count += 1
            pos += n
        else:
            pos += 1
    return count


def poppler_pages(path):
    r = subprocess.run(["pdftotext", "-raw", "-enc", "UTF-8", path, "-"], capture_output=True, timeout=TIMEOUT)
    if r.returncode != 0:
        raise oracle.Failed("differ", "pdftotext -raw does not read it")
    return r.stdout.decode("utf-8").split("\f")


WORD = re.compile(r'<word xMin="([-0-9.]+)" yMin="([-0-9.]+)" xMax="([-0-9.]+)" yMax="([-0-9.]+)">(.*?)</word>')
PAGE = re.compile(r'<page width="([-0-9.]+)" height="([-0-9.]+)">')
LINE = re.compile(r'<line ')
# pdftotext puts no space between two words of a line closer than this
# share of their font size (its least word break): a letter and the raised
# or lowered one set against it are two words of -bbox but one in its text.
WORD_BREAK = 0.1


def joined(a, b):
    """One word of pdftotext's text from two neighbours of a line."""
    size = min(a[3] - a[1], b[3] - b[1])
    return b[0] - a[2] < WORD_BREAK * size


def poppler_words(path):
    """Per page: its height and its words (x0, y0, x1, y1, text, boxes), y
    downwards, as pdftotext's text has them: the words of -bbox-layout that
    a line shows without a space between them are one, with the union of
    their boxes and each of them."""
    r = subprocess.run(["pdftotext", "-bbox-layout", path, "-"], capture_output=True, timeout=TIMEOUT)
    if r.returncode != 0:
        raise oracle.Failed("differ", "pdftotext -bbox-layout does not read it")
    pages = []
    line_start = 0
    for line in r.stdout.decode("utf-8").splitlines():
        m = PAGE.search(line)
        if m:
            pages.append((float(m.group(2)), []))
            continue
        if LINE.search(line) and pages:
            line_start = len(pages[-1][1])
            continue
        m = WORD.search(line)
        if m and pages:
            words = pages[-1][1]
            box = tuple(float(m.group(i)) for i in range(1, 5))
            w = box + (html.unescape(m.group(5)), (box,))
            if len(words) > line_start and joined(words[-1], w):
                a = words.pop()
                w = (min(a[0], w[0]), min(a[1], w[1]), max(a[2], w[2]), max(a[3], w[3]), a[4] + w[4], a[5] + w[5])
            words.append(w)
    return pages


def hit_box(hit, height):
    xs = [p[0] for c in hit["chars"] for p in c["quad"]]
    ys = [height - p[1] for c in hit["chars"] for p in c["quad"]]
    return min(xs), min(ys), max(xs), max(ys)


def inside(box, word):
    """Within the word along the line, as high as the parts of it the box
    covers (a hit of the letters before a raised one is only as high as
    they are)."""
    t = BOX_TOLERANCE
    if not (word[0] - t <= box[0] and box[2] <= word[2] + t):
        return False
    covered = [b for b in word[5] if b[0] < box[2] - t and box[0] < b[2] - t] or list(word[5])
    top, bottom = min(b[1] for b in covered), max(b[3] for b in covered)
    return abs(top - box[1]) <= t and abs(bottom - box[3]) <= t


def compare_with_poppler(path, found, pattern, match_case):
    label = "%r%s" % (pattern, " (case)" if match_case else "")
    problems = []
    texts = poppler_pages(path)
    per_page = collections.Counter(h["page"] for h in found["hits"])
    for page in range(found["pageCount"]):
        want = count_in(texts[page] if page < len(texts) else "", pattern, match_case)
        if per_page[page] != want:
            problems.append("%s: page %d has %d hits, pdftotext -raw %d" % (label, page, per_page[page], want))
    if any(c.isspace() for c in pattern):
        return problems
    pages = poppler_words(path)
    held = collections.Counter()
    for k, hit in enumerate(found["hits"]):
        height, words = pages[hit["page"]]
        box = hit_box(hit, height)
        homes = [w for w in words if inside(box, w) and count_in(w[4], pattern, match_case)]
        if not homes:
            problems.append("%s: hit %d on page %d at %s lies in no word of pdftotext -bbox that holds it" %
                            (label, k, hit["page"], ["%.2f" % v for v in box]))
        else:
            held[(hit["page"], homes[0])] += 1
    for page, (height, words) in enumerate(pages):
        for w in words:
            want = count_in(w[4], pattern, match_case)
            if want and held[(page, w)] != want:
                problems.append("%s: page %d: the word %r holds %d, %d hits lie in it" %
                                (label, page, w[4], want, held[(page, w)]))
    return problems


# A protected file of the security tests: (path, user password, pattern).
PROTECTED = (os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..", "ZUVI", "src", "docmodel",
                          "security", "tests", "data", "r6-user.pdf"), "user6", "crypt")


def check_protected(check):
    """The password opens the file for the search; without it, or with a
    wrong one, the file does not open (exit 2)."""
    path, password, pattern = PROTECTED
    with check.file("r6-user.pdf %r with its password" % pattern):
        found = search(path, "r6-user.pdf", pattern, False, password=password)
        problems = compare_with_chars(dump_chars(path, "r6-user.pdf", password), found, pattern, False)
        if not found["hits"]:
            problems.append("no hit of %r" % pattern)
        for given in (None, "not" + password):
            r = oracle.run(search_command(path, pattern, False, password=given), timeout=TIMEOUT, text=True)
            if r.returncode != 2 or r.sanitizer:
                problems.append("with password %r: exit %s, not 2 (a file that does not open)" % (given, r.returncode))
        if problems:
            raise oracle.Failed("differ", "\n  ".join(problems))


def check_refusals(check, files):
    """Text that is not UTF-8, empty text and a start past the last page are
    bad arguments (exit 2), never a search for stand-in characters."""
    path = files["runon.pdf"]
    runs = {
        "text not UTF-8": [os.environ["ZUVI_SEARCH"], path, b"ab\xff".decode("utf-8", "surrogateescape")],
        "empty text": [os.environ["ZUVI_SEARCH"], path, ""],
        "start past the last page": [os.environ["ZUVI_SEARCH"], "--start", "4", path, "ab"],
    }
    with check.file("refused arguments"):
        problems = []
        for what, cmd in runs.items():
            r = oracle.run(cmd, timeout=TIMEOUT, text=True)
            if r.returncode != 2 or r.sanitizer:
                problems.append("%s: exit %s, not 2" % (what, r.returncode))
        if problems:
            raise oracle.Failed("differ", "; ".join(problems))


def check_fixtures(check, work):
    try:
        files = write_fixtures(work)
    except oracle.CannotRun as e:
        check.cannot_run(str(e))
        return
    docs = {}
    for name, pattern, match_case, start, with_poppler in CASES:
        label = "%s %r%s from page %d" % (name, pattern, " (case)" if match_case else "", start)
        with check.file(label):
            path = files[name]
            if name not in docs:
                docs[name] = dump_chars(path, name)
            found = search(path, name, pattern, match_case, start)
            problems = compare_with_chars(docs[name], found, pattern, match_case, start)
            if with_poppler:
                problems += compare_with_poppler(path, found, pattern, match_case)
            if problems:
                raise oracle.Failed("differ", "\n  ".join(problems[:10]))
    check_refusals(check, files)


# ---- corpus

def patterns_of(doc):
    """Two patterns from a file's own text: four characters of its first page
    with enough text, compared by case; its most frequent pair of letters,
    compared without (the last, whose hits are held to pdftotext's words)."""
    out = []
    for page in sorted(doc.first):
        chars = [c[1] for c in doc.chars[doc.first[page]:doc.last[page]]]
        if len(chars) < LEAST_PATTERN_SOURCE:
            continue
        piece = chars[len(chars) // 3:len(chars) // 3 + 4]
        if all(0x20 < c < 0xD800 or 0xE000 <= c < 0x110000 for c in piece):
            out.append(("".join(chr(c) for c in piece), True))
        break
    pairs = collections.Counter()
    for (_, a, _), (_, b, _) in zip(doc.chars, doc.chars[1:]):
        if a < 0x110000 and b < 0x110000 and chr(a).isalpha() and chr(b).isalpha():
            pairs[chr(fold(a)) + chr(fold(b))] += 1
    if pairs:
        out.append((max(sorted(pairs), key=lambda p: pairs[p]), False))
    return out


# Word boxes of pdftotext and a hit's quads meet within this many points on
# corpus files (their fonts' ascents differ from the boxes' heights).
CORPUS_BOX_TOLERANCE = 1.0


def media_boxes(path, count):
    """Per page from 0: (x0, y0, x1, y1, rotation) as pdfinfo gives them;
    pdftotext's words are placed in the media box."""
    r = subprocess.run(["pdfinfo", "-box", "-f", "1", "-l", str(max(count, 1)), path], capture_output=True,
                       timeout=TIMEOUT)
    boxes, rotations = {}, {}
    for line in r.stdout.decode("utf-8", "replace").splitlines():
        m = re.match(r"Page +(\d+) MediaBox: +([-0-9.]+) +([-0-9.]+) +([-0-9.]+) +([-0-9.]+)", line)
        if m:
            boxes[int(m.group(1)) - 1] = tuple(float(m.group(i)) for i in range(2, 6))
        m = re.match(r"Page +(\d+) rot: +(-?\d+)", line)
        if m:
            rotations[int(m.group(1)) - 1] = int(m.group(2)) % 360
    return {p: boxes[p] + (rotations.get(p, 0),) for p in boxes}


def upright(quad):
    """Top corners level and left corners plumb: text along the page's x axis."""
    (x1, y1), (_, y2), (x3, _), _ = quad
    return abs(y1 - y2) <= QUAD_TOLERANCE and abs(x1 - x3) <= QUAD_TOLERANCE


def compare_corpus_words(path, doc, found, pattern, match_case):
    """Pages pdftotext finds letters or digits on have characters; every hit
    in upright text of an unrotated page on which pdftotext finds words lies
    in a pdftotext word that holds the pattern."""
    problems = []
    texts = poppler_pages(path)
    for page in range(doc.count):
        text = texts[page] if page < len(texts) else ""
        if any(c.isalnum() for c in text) and page not in doc.first:
            problems.append("page %d: pdftotext reads %r, the walk gives no character" % (page, text.strip()[:40]))
    boxes = media_boxes(path, doc.count)
    words = poppler_words(path)
    t = CORPUS_BOX_TOLERANCE
    for k, hit in enumerate(found["hits"]):
        page = hit["page"]
        if page not in boxes or boxes[page][4] != 0 or page >= len(words) or not words[page][1]:
            continue
        if any(c["page"] != page or not c["quad"] or not upright(c["quad"]) for c in hit["chars"]):
            continue
        x0, _, _, y1, _ = boxes[page]
        xs = [q[0] - x0 for c in hit["chars"] for q in c["quad"]]
        ys = [y1 - q[1] for c in hit["chars"] for q in c["quad"]]
        cx, cy = (min(xs) + max(xs)) / 2, (min(ys) + max(ys)) / 2
        if not any(w[0] - t <= cx <= w[2] + t and w[1] - t <= cy <= w[3] + t and count_in(w[4], pattern, match_case)
                   for w in words[page][1]):
            problems.append("%r: hit %d on page %d centred at (%.1f, %.1f) lies in no word of pdftotext -bbox "
                            "that holds it" % (pattern, k, page, cx, cy))
    return problems


def check_corpus_file(path, name):
    if os.path.getsize(path) > MOST_CORPUS_BYTES:
        raise oracle.Excluded("larger than %d bytes" % MOST_CORPUS_BYTES)
    r = subprocess.run(["pdftotext", "-l", "1", path, "/dev/null"], capture_output=True, timeout=TIMEOUT)
    if r.returncode != 0:
        raise oracle.Excluded("pdftotext does not read it")
    doc = dump_chars(path, name)
    patterns = patterns_of(doc)
    if not patterns:
        if not doc.chars and any(any(c.isalnum() for c in text) for text in poppler_pages(path)):
            raise oracle.Failed("differ: no characters", "pdftotext reads text, the walk gives no character")
        raise oracle.Excluded("no text to search")
    problems = []
    for pattern, match_case in patterns:
        found = search(path, name, pattern, match_case)
        problems += compare_with_chars(doc, found, pattern, match_case)
    if not problems:
        problems += compare_corpus_words(path, doc, found, pattern, match_case)
    if problems:
        raise oracle.Failed("differ", "\n  ".join(problems[:10]))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("mode", choices=["fixtures", "corpus"])
    parser.add_argument("--work")
    check = oracle.Check("search", known="known-search.txt")
    a = check.parse(parser)
    check.tool("zuvi-search")
    check.tool("zuvi-dump")
    check.need("pdftotext", "mutool")
    if a.mode == "fixtures":
        with tempfile.TemporaryDirectory(prefix="zuvi-search-") as scratch:
            check_fixtures(check, a.work or scratch)
        check_protected(check)
        return check.finish(len(CASES) + 2)
    for path, name in check.shard(check.corpus(), a):
        with check.file(name):
            check_corpus_file(path, name)
    return check.finish(a.min_files)


if __name__ == "__main__":
    sys.exit(main())
