#!/usr/bin/env python3
"""A book of many pages, each of thousands of small filled rectangles (a
megabyte or two of drawn elements a page once read, some three under a
sanitizer), drawn by zuvi-render with --bench on several threads and with
--all: the peak resident size of the long book may exceed that of a book of
two such pages by the content of the pages being drawn at once and the few
not yet dropped, not by the content of every page. A renderer that keeps the
content of each page it has drawn until the end grows by all of them; one
that drops pages only every so often, by that many pages.

Drawn on one thread, a book of pages of far more elements (after a blank
first page) peaks where a book of one such page does: the page drawn before
is dropped before the next is read, so no two pages' elements are ever held
at once. What one page's elements take is measured, as the peak of that
book over that of the blank page alone; a renderer that reads the next page
beside the last one grows by about that much."""

import argparse
import os
import subprocess
import sys
import tempfile
import zlib

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..", "tests", "support"))
import orlo_oracle  # noqa: E402

SHORT_BOOK = 2
LONG_BOOK = 100
RECTANGLES = 5000
PAGE_SIDE = 200
THREADS = 4


# The pages of the one-thread books: elements of some ten megabytes a page.
HEAVY_RECTANGLES = 50000
HEAVY_BOOK = 6
# Of one page's elements, what the book of HEAVY_BOOK pages may add to the
# book of two.
HEAVY_SHARE = 0.5


def book_pdf(pages, rectangles=RECTANGLES, blank_first=False):
    # One content stream shared by every page: a small file, but each page
    # reads it into elements of its own. A blank first page has a stream of
    # its own, empty.
    content = b"".join(b"%d %d 1 1 re f\n" % (i % (PAGE_SIDE - 10), (i // (PAGE_SIDE - 10)) % (PAGE_SIDE - 10))
                       for i in range(rectangles))
    data = zlib.compress(content, 9)
    kids = b" ".join(b"%d 0 R" % (5 + i) for i in range(pages))
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [%s] /Count %d >>" % (kids, pages),
        b"<< /Length %d /Filter /FlateDecode >>\nstream\n%s\nendstream" % (len(data), data),
        b"<< /Length 0 >>\nstream\n\nendstream",
    ]
    page = b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %d %d] /Contents %%d 0 R >>" % (PAGE_SIDE, PAGE_SIDE)
    objects += [page % (4 if blank_first and i == 0 else 3) for i in range(pages)]
    return orlo_oracle.pdf_bytes(objects)


def peak_kb(argv):
    """Exit code, stderr and the peak resident size in kilobytes of one run.
    Freed blocks go straight back to a sanitizer's allocator: its quarantine
    would hold them as if they were still in use."""
    env = dict(os.environ)
    env["ASAN_OPTIONS"] = ":".join(filter(None, [env.get("ASAN_OPTIONS", ""), "quarantine_size_mb=0"]))
    child = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=env)
    err = child.stderr.read().decode("utf-8", "replace")
    _, status, usage = os.wait4(child.pid, 0)
    return os.waitstatus_to_exitcode(status), err, usage.ru_maxrss


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--render", required=True)
    # The long book's 98 more pages take some 190 MB when all are kept (more
    # under a sanitizer), sixteen of them some 30 MB (50). Drawn one by one,
    # the page drawn and the next one read stay under the first limit; on
    # THREADS threads, the pages being drawn and those the dropping thread
    # has not yet reached stay under the second.
    parser.add_argument("--limit-mb", type=int, default=16)
    parser.add_argument("--threads-limit-mb", type=int, default=40)
    args = parser.parse_args()
    status = 0
    with tempfile.TemporaryDirectory() as work:
        books = {}
        for pages in (SHORT_BOOK, LONG_BOOK):
            books[pages] = os.path.join(work, "book-%d.pdf" % pages)
            with open(books[pages], "wb") as f:
                f.write(book_pdf(pages))
        modes = {
            "--bench --threads %d" % THREADS: (args.threads_limit_mb,
                                               lambda pdf: [args.render, "--bench", "--threads", str(THREADS), pdf]),
            "--all": (args.limit_mb,
                      lambda pdf: [args.render, "--all", "--format", "ppm", "-o", os.path.join(work, "page"), pdf]),
        }
        for mode, (limit_mb, argv) in modes.items():
            peaks = {}
            for pages, pdf in books.items():
                code, err, peak = peak_kb(argv(pdf))
                if code != 0 or peak <= 0:
                    print("FAIL %s on %d pages: exit %d, peak %d kB: %s" % (mode, pages, code, peak, err[-400:]))
                    return 1
                peaks[pages] = peak
            added = peaks[LONG_BOOK] - peaks[SHORT_BOOK]
            verdict = "ok" if added <= limit_mb * 1024 else "FAIL"
            print("%s %s: peak %.1f MB for %d pages, %.1f MB for %d: %.1f MB more (limit %d MB)" %
                  (verdict, mode, peaks[LONG_BOOK] / 1024.0, LONG_BOOK, peaks[SHORT_BOOK] / 1024.0, SHORT_BOOK,
                   added / 1024.0, limit_mb))
            if verdict != "ok":
                status = 1
        # The books open on a blank page: the document keeps its first page
        # loaded whoever holds it.
        heavy = {}
        for name, pages, rectangles in (("empty", 1, 0), ("one", 2, HEAVY_RECTANGLES),
                                        ("long", HEAVY_BOOK, HEAVY_RECTANGLES)):
            pdf = os.path.join(work, "heavy-%s.pdf" % name)
            with open(pdf, "wb") as f:
                f.write(book_pdf(pages, rectangles, blank_first=True))
            code, err, peak = peak_kb([args.render, "--bench", "--threads", "1", pdf])
            if code != 0 or peak <= 0:
                print("FAIL one thread, %s: exit %d, peak %d kB: %s" % (name, code, peak, err[-400:]))
                return 1
            heavy[name] = peak
        page = heavy["one"] - heavy["empty"]
        added = heavy["long"] - heavy["one"]
        verdict = "ok" if page > 0 and added <= HEAVY_SHARE * page else "FAIL"
        print("%s --bench --threads 1: peak %.1f MB for %d pages, %.1f MB for two; one page's elements %.1f MB, "
              "the book adds %.1f MB (limit %.1f MB)" %
              (verdict, heavy["long"] / 1024.0, HEAVY_BOOK, heavy["one"] / 1024.0, page / 1024.0,
               added / 1024.0, HEAVY_SHARE * page / 1024.0))
        if verdict != "ok":
            status = 1
    return status


if __name__ == "__main__":
    sys.exit(main())
