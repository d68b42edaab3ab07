#!/usr/bin/env python3
"""The client character iterators (ZUVI::CharIterator and its factories) on real files.

  char_walk_check.py walk FILE...                       the given files, all of which must open
  char_walk_check.py public --shard I --shards N        the public test files (ORLO_CORPUS_DIR)
  char_walk_check.py points FILE:PAGE...                hit tests at pdftotext's words

walk / public: every walk the program makes (the document's, and each page's
up to its last character) must come back to its begin in as many steps as it
took forward, and the reverse factories must give the same characters in
reverse order; begin equals end exactly when the walk is empty. A document
walk counts each page's characters and its last one. Of the given files, one
in which pdftotext finds no text must have begin == end. In public mode at
least one page with text must be walked.

points: on upright fixtures with lines apart, the character iterator made at
the centre of each word of "pdftotext -bbox" (taken into page space through
the crop box) must stand on one of that word's characters, on that page.

CHAR_WALK names the program; a missing program, corpus or tool fails.
"""
import argparse
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..", "tests", "support"))
import orlo_oracle as oracle  # noqa: E402

TIMEOUT = 300
NO_TEXT = 8  # a page without text has no last character


class Mismatch(Exception):
    pass


def run(cmd, stdin=None):
    return subprocess.run(cmd, input=stdin, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=TIMEOUT)


def program(args, stdin=None):
    # The walk loads the modules whose thread-local data LeakSanitizer's
    # tracer cannot read here (orlo_oracle.sanitizer_environment).
    r = oracle.run([os.environ["CHAR_WALK"]] + args, timeout=TIMEOUT, stdin=stdin, full_stacks=True,
                   thread_storage=False)
    if not r.ok:
        raise r.failed("char-walk")
    lines = r.stdout.decode().split("\n")
    return int(lines[0].split()[1]), [line.split() for line in lines[1:] if line.strip()]


def has_text(path):
    r = run(["pdftotext", "-q", "-l", "8", path, "-"])
    return r.returncode != 0 or bool(r.stdout.decode(errors="replace").strip())


def check_walk(path, must_open):
    opened, lines = program(["walk", path])
    if opened != 0:
        if must_open or run(["pdfinfo", path]).returncode == 0:
            raise oracle.Failed("refuse", f"open answered {opened:#x}")
        raise oracle.Excluded("does not open, nor does pdfinfo read it")
    doc, pages, text_pages = None, {}, 0
    for f in lines:
        what, index = f[0], int(f[1])
        if f[2] == "runaway":
            raise Mismatch(f"{what} {index}: the walk did not reach its end")
        if f[2] == "error":
            if what == "page" and int(f[3]) == NO_TEXT:
                pages[index] = None
                continue
            raise Mismatch(f"{what} {index}: error {f[3:]}")
        forward, back, reversed_, begin_is_end = int(f[2]), int(f[3]), f[4] == "1", f[5] == "1"
        if forward != back:
            raise Mismatch(f"{what} {index}: {forward} steps forward, {back} back")
        if not reversed_:
            raise Mismatch(f"{what} {index}: the reverse factories give another sequence")
        if begin_is_end != (forward == 0):
            raise Mismatch(f"{what} {index}: begin == end is {begin_is_end} after {forward} steps")
        if what == "doc":
            doc = forward
        else:
            pages[index] = forward
            text_pages += 1
    if doc is not None:
        # Each page's walk stops before its last character.
        expected = sum(n + 1 for n in pages.values() if n is not None)
        if doc != expected:
            raise Mismatch(f"the document walk has {doc} characters, its pages {expected}")
        # Only for the given files: poppler reads no text from some damaged
        # public files that the document model recovers, and the walk counts
        # the blank and control characters that pdftotext drops.
        if must_open and doc != 0 and not has_text(path):
            raise Mismatch(f"pdftotext finds no text, the document walk {doc} characters")
    if not text_pages and not must_open:
        raise oracle.Excluded("no page with text")
    return text_pages


def crop_box(path, page):
    r = run(["pdfinfo", "-box", "-f", str(page + 1), "-l", str(page + 1), path])
    for line in r.stdout.decode(errors="replace").splitlines():
        m = re.match(r"Page\s+\d+\s+CropBox:\s+(.*)", line)
        if m:
            return [float(v) for v in m.group(1).split()]
    raise Mismatch(f"pdfinfo gives no crop box for page {page + 1}")


def words(path, page):
    r = run(["pdftotext", "-bbox", "-f", str(page + 1), "-l", str(page + 1), path, "-"])
    if r.returncode != 0:
        raise Mismatch("pdftotext -bbox failed")
    found = re.findall(r'<word xMin="([-\d.]+)" yMin="([-\d.]+)" xMax="([-\d.]+)" yMax="([-\d.]+)">([^<]*)</word>',
                       r.stdout.decode())
    return [(float(a), float(b), float(c), float(d), w) for a, b, c, d, w in found]


def unescape(word):
    return word.replace("&amp;", "&").replace("&lt;", "<").replace("&gt;", ">").replace("&quot;", '"')


def check_points(path, page):
    found = words(path, page)
    if not found:
        raise Mismatch(f"pdftotext finds no word on page {page + 1}")
    left, _bottom, _right, top = crop_box(path, page)
    points = [(left + (x0 + x1) / 2, top - (y0 + y1) / 2) for x0, y0, x1, y1, _ in found]
    stdin = "".join(f"{x:.3f} {y:.3f}\n" for x, y in points).encode()
    opened, lines = program(["points", path, str(page)], stdin)
    if opened != 0:
        raise Mismatch(f"open answered {opened:#x}")
    if len(lines) != len(found):
        raise Mismatch(f"{len(lines)} answers for {len(found)} points")
    for (x, y), word, answer in zip(points, found, lines):
        text = unescape(word[4])
        if answer[0] != "hit":
            raise Mismatch(f"page {page + 1}: nothing at ({x:.2f}, {y:.2f}), the centre of {text!r}: {answer}")
        char, at = chr(int(answer[1], 16)), int(answer[2])
        if char not in text or at != page:
            raise Mismatch(f"page {page + 1}: {char!r} on page {at} at the centre of {text!r}")
    return len(found)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("mode", choices=["walk", "public", "points"])
    parser.add_argument("files", nargs="*")
    chosen = sys.argv[1] if len(sys.argv) > 1 else ""
    check = oracle.Check("char-walk-" + chosen, known="known-char-walk.txt" if chosen == "public" else None)
    a = check.parse(parser)
    check.need("pdftotext", "pdfinfo")
    check.tool("char-walk", "CHAR_WALK")
    if a.mode == "public":
        listing = check.corpus()
    elif a.mode == "points":
        listing = [(f.rsplit(":", 1)[0], f) for f in a.files]
        check.files([path for path, _ in listing])
    else:
        listing = check.files(a.files)
    count = 0
    for path, name in check.shard(listing, a):
        with check.file(name):
            try:
                count += check_points(path, int(name.rsplit(":", 1)[1])) if a.mode == "points" else \
                    check_walk(path, a.mode == "walk")
            except (Mismatch, ValueError, IndexError) as e:
                raise oracle.Failed("differ", str(e))
    print("%d %s" % (count, "words" if a.mode == "points" else "pages with text"))
    return check.finish(a.min_files)


if __name__ == "__main__":
    sys.exit(main())
