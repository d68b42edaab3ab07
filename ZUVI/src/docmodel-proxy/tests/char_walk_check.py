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
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "docmodel", "file", "tests"))
import corpus_check  # noqa: E402

TIMEOUT = 300
NO_TEXT = 8  # a page without text has no last character


class Mismatch(Exception):
    pass


def run(cmd, stdin=None):
    return subprocess.run(cmd, input=stdin, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=TIMEOUT)


def program(args, stdin=None):
    r = run([os.environ["CHAR_WALK"]] + args, stdin)
    if r.returncode != 0:
        raise Mismatch(f"char-walk ended with {r.returncode}: {r.stderr.decode(errors='replace')[-400:]}")
    lines = r.stdout.decode().split("\n")
    return int(lines[0].split()[1]), [line.split() for line in lines[1:] if line.strip()]


def has_text(path):
    r = run(["pdftotext", "-q", "-l", "8", path, "-"])
    return r.returncode != 0 or bool(r.stdout.decode(errors="replace").strip())


def check_walk(path, must_open):
    opened, lines = program(["walk", path])
    if opened != 0:
        if must_open:
            raise Mismatch(f"open answered {opened:#x}")
        return "not opened", 0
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
    return ("walked" if text_pages else "no text"), text_pages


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
    corpus_check.add_shard_options(parser)
    a = parser.parse_args()
    missing = [t for t in ("pdftotext", "pdfinfo") if not shutil.which(t)]
    if not os.environ.get("CHAR_WALK") or not os.access(os.environ["CHAR_WALK"], os.X_OK):
        missing.append("CHAR_WALK")
    files = a.files
    if a.mode == "public":
        files = corpus_check.corpus_shard(a.shard, a.shards, missing)
    if not corpus_check.ready_to_check(files, a.min_files, missing):
        return 1
    failures, tally, count = [], {}, 0
    for f in files:
        try:
            if a.mode == "points":
                path, page = f.rsplit(":", 1)
                outcome, n = "checked", check_points(path, int(page))
            else:
                outcome, n = check_walk(f, a.mode == "walk")
        except (Mismatch, subprocess.TimeoutExpired, ValueError, IndexError) as e:
            failures.append(f"{f}: {e}")
            continue
        tally[outcome] = tally.get(outcome, 0) + 1
        count += n
    unit = "words" if a.mode == "points" else "pages with text"
    print(f"{len(files)} files: " + ", ".join(f"{v} {k}" for k, v in sorted(tally.items())) + f"; {count} {unit}")
    if a.mode == "public" and count == 0:
        failures.append("no page with text was walked")
    for line in failures:
        print("FAIL " + line)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
