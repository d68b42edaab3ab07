#!/usr/bin/env python3
"""Page thumbnails of the renderer comparison's blend-mode pages, made by the
drawing service (zuvi-thumbnail), against zuvi-render's drawing of the same
pages at the thumbnail's resolution: every channel within 1.

A 300-point page made into a 300 x 300 thumbnail is drawn at scale 0.75 of
96 dots per inch, that is at 72. A thumbnail whose page were drawn onto its
background, instead of on nothing and then put on it, blends the page's blend
modes with the background and falls outside the tolerance."""
import argparse
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "page-render", "tests"))
import render_compare  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..", "tests", "support"))
import orlo_pnm  # noqa: E402

PAGES = ["blend-modes.pdf"]
EXTRA = {"every-blend-mode.pdf": render_compare.every_blend_mode, "group-blending.pdf": render_compare.group_blending}
SIDE = 300
DPI = 72
TOLERANCE = 1


def write_pages(folder):
    """Writes the blend-mode pages into the folder; gives (name, path) pairs."""
    os.makedirs(folder, exist_ok=True)
    makers = {name: render_compare.FIXTURES[name] for name in PAGES}
    makers.update(EXTRA)
    written = []
    for name, maker in sorted(makers.items()):
        made = maker()
        content, resources = made[0], made[1]
        extra = made[2] if len(made) > 2 else ()
        pdf = os.path.join(folder, name)
        with open(pdf, "wb") as f:
            data = render_compare.pdf(content, resources, extra)
            f.write(data if isinstance(data, bytes) else data.encode("latin-1"))
        written.append((name, pdf))
    return written


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--write-pages", metavar="FOLDER", help="only write the blend-mode pages into FOLDER")
    ap.add_argument("--thumbnail")
    ap.add_argument("--render")
    ap.add_argument("--work")
    args = ap.parse_args()
    if args.write_pages:
        write_pages(args.write_pages)
        return 0
    if not (args.thumbnail and args.render and args.work):
        ap.error("--thumbnail, --render and --work are needed")
    failures = 0
    for name, pdf in write_pages(args.work):
        stem = os.path.join(args.work, os.path.splitext(name)[0])
        thumb = stem + "-thumbnail.ppm"
        subprocess.run([args.thumbnail, "--size", str(SIDE), str(SIDE), "-o", thumb, pdf], check=True)
        subprocess.run([args.render, "--dpi", str(DPI), "--page", "1", "--format", "ppm", "-o", stem + "-render", pdf],
                       check=True)
        rendered = [p for p in os.listdir(args.work) if p.startswith(os.path.basename(stem) + "-render-")]
        assert len(rendered) == 1, rendered
        tw, th, tdata = orlo_pnm.read_ppm(thumb)
        rw, rh, rdata = orlo_pnm.read_ppm(os.path.join(args.work, rendered[0]))
        if (tw, th) != (rw, rh) or (tw, th) != (SIDE, SIDE):
            print("%s: thumbnail %dx%d, rendering %dx%d" % (name, tw, th, rw, rh))
            failures += 1
            continue
        worst = max(abs(a - b) for a, b in zip(tdata, rdata))
        off = sum(1 for a, b in zip(tdata, rdata) if abs(a - b) > TOLERANCE)
        print("%s: largest channel difference %d, %d channels beyond %d" % (name, worst, off, TOLERANCE))
        if off:
            failures += 1
    if failures:
        print("%d page(s) differ" % failures)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
