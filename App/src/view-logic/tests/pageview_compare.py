#!/usr/bin/env python3
"""Pages shown by zuvi-pageview (a page view rendering on the deferred
renderer and painting onto a screen of pixel ratio 2) against zuvi-render's
drawing of the same pages at 192 dots per inch: every channel within 1 over
the common size, and the image twice the page's view size.

With --doc-manager the page view opens its file through the document manager
and takes its page view from the document's page view service, as a document
view does; both sides then leave the annotations out. --file replaces the
default files: a relative name is in the corpus, an absolute path is used as
given."""
import argparse
import os
import subprocess
import sys

TOLERANCE = 1
FILES = ["py-pdf/002-trivial-libre-office-writer_002-trivial-libre-office-writer.pdf",
         "py-pdf/015-arabic_habibi-rotated.pdf"]


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    fields = []
    pos = 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    assert fields[0] == b"P6" and fields[3] == b"255", path
    return int(fields[1]), int(fields[2]), data[pos + 1:]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--pageview", required=True)
    ap.add_argument("--render", required=True)
    ap.add_argument("--corpus", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--doc-manager", action="store_true")
    ap.add_argument("--file", action="append")
    args = ap.parse_args()
    shown_options = ["--doc-manager", "--no-annots"] if args.doc_manager else []
    render_options = ["--no-annots"] if args.doc_manager else []
    os.makedirs(args.work, exist_ok=True)
    failures = 0
    for name in args.file or FILES:
        pdf = os.path.join(args.corpus, name)
        if not os.path.exists(pdf):
            print("%s: missing" % pdf)
            failures += 1
            continue
        stem = os.path.join(args.work, os.path.splitext(os.path.basename(name))[0])
        shown = stem + "-pageview.ppm"
        subprocess.run([args.pageview] + shown_options + ["--zoom", "1", "--scale", "2", "-o", shown, pdf], check=True)
        for old in os.listdir(args.work):
            if old.startswith(os.path.basename(stem) + "-render-"):
                os.remove(os.path.join(args.work, old))
        subprocess.run([args.render] + render_options +
                       ["--dpi", "192", "--page", "1", "--format", "ppm", "-o", stem + "-render", pdf], check=True)
        rendered = [p for p in os.listdir(args.work) if p.startswith(os.path.basename(stem) + "-render-")]
        assert len(rendered) == 1, rendered
        sw, sh, sdata = read_ppm(shown)
        rw, rh, rdata = read_ppm(os.path.join(args.work, rendered[0]))
        if abs(sw - rw) > 2 or abs(sh - rh) > 2:
            print("%s: page view %dx%d, rendering %dx%d" % (name, sw, sh, rw, rh))
            failures += 1
            continue
        w, h = min(sw, rw), min(sh, rh)
        worst = 0
        off = 0
        for y in range(h):
            a = sdata[3 * sw * y:3 * sw * y + 3 * w]
            b = rdata[3 * rw * y:3 * rw * y + 3 * w]
            for p, q in zip(a, b):
                d = abs(p - q)
                if d > worst:
                    worst = d
                if d > TOLERANCE:
                    off += 1
        print("%s: %dx%d, largest channel difference %d, %d channels beyond %d" % (name, sw, sh, worst, off, TOLERANCE))
        if off:
            failures += 1
    if failures:
        print("%d page(s) differ" % failures)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
