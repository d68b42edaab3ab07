#!/usr/bin/env python3
"""A book whose every page sets the alphabet at a size of its own, so that
each page draws glyph masks no other page draws, drawn by zuvi-render
--bench: the masks kept at the end are those of the last pages, not of the
whole book. The long book's masks may take a little more than those of a
book of its last TAIL pages alone, drawn by one thread (TAIL is above the
pages the cache keeps, with the round in which it drops the others); a
renderer whose masks stay until the budget is full keeps every page's, some
3.5 times as much. On threads the pages begin out of order and those being
drawn count as recent, so the long book may keep some more there."""

import argparse
import os
import re
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..", "tests", "support"))
import orlo_oracle  # noqa: E402

LONG_BOOK = 200
TAIL = 56
FIRST_SIZE = 10.0
SIZE_STEP = 0.05
# Threads, and how far the long book's masks may exceed the tail's.
THREADS = ((1, 1.25), (4, 1.6))


def book_pdf(sizes):
    pages = len(sizes)
    first_content = 4 + pages
    kids = b" ".join(b"%d 0 R" % (4 + i) for i in range(pages))
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [%s] /Count %d >>" % (kids, pages),
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    ]
    objects += [b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 200] /Resources << /Font << /F1 3 0 R >> >>"
                b" /Contents %d 0 R >>" % (first_content + i) for i in range(pages)]
    for size in sizes:
        text = b"BT /F1 %.2f Tf 10 100 Td (ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghijklmnopqrstuvwxyz) Tj ET" % size
        objects.append(b"<< /Length %d >>\nstream\n%s\nendstream" % (len(text), text))
    return orlo_oracle.pdf_bytes(objects)


def mask_bytes(render, pdf, threads):
    done = subprocess.run([render, "--bench", "--threads", str(threads), pdf], capture_output=True, text=True)
    m = re.search(r"^glyphs .* bytes (\d+) ", done.stdout, re.M)
    if done.returncode != 0 or not m:
        raise SystemExit("FAIL zuvi-render on %s: exit %d: %s" % (pdf, done.returncode, (done.stdout + done.stderr)[-400:]))
    return int(m.group(1))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--render", required=True)
    args = parser.parse_args()
    sizes = [FIRST_SIZE + SIZE_STEP * i for i in range(LONG_BOOK)]
    status = 0
    with tempfile.TemporaryDirectory() as work:
        books = {"long": sizes, "tail": sizes[-TAIL:], "first": sizes[:1]}
        paths = {}
        for name, book in books.items():
            paths[name] = os.path.join(work, name + ".pdf")
            with open(paths[name], "wb") as f:
                f.write(book_pdf(book))
        got = {name: mask_bytes(args.render, path, 1) for name, path in paths.items()}
        # A page's masks are kept at all: the check would pass with no cache.
        if got["first"] <= 0:
            print("FAIL: a one-page book keeps no masks")
            return 1
        for threads, slack in THREADS:
            long_bytes = got["long"] if threads == 1 else mask_bytes(args.render, paths["long"], threads)
            verdict = "ok" if long_bytes <= got["tail"] * slack else "FAIL"
            print("%s %d threads: %d pages keep %d bytes of masks, their last %d pages alone %d (at most %.2f times)" %
                  (verdict, threads, LONG_BOOK, long_bytes, TAIL, got["tail"], slack))
            if verdict != "ok":
                status = 1
    return status


if __name__ == "__main__":
    sys.exit(main())
