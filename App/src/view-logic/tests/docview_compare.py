#!/usr/bin/env python3
"""Files shown by zuvi-docview (opened by the document manager, shown in a
document view of the view service, painted once its rendering finished)
against zuvi-render --no-annots: every visible page, where the view says it
put it, equals the page drawn at 96 x zoom x scale dots per inch within 1 per
channel. Each file is shown in the four layouts, with the rulers off and on.

The page's outermost pixel row and column on each side are left out of the
comparison: there the page meets the layout's frame and the backdrop."""
import argparse
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pageview_compare import read_ppm  # noqa: E402
import thumbnail_compare  # noqa: E402

TOLERANCE = 1
EDGE = 1
LAYOUTS = ["Single", "Continuous", "Facing", "FacingContinuous"]


def render_pages(render, pdf, pages, dpi, work, stem):
    """The pages (0-based) drawn by zuvi-render, as (width, height, data)."""
    out = {}
    for page in pages:
        prefix = os.path.join(work, "%s-render-%d" % (stem, page))
        for old in os.listdir(work):
            if old.startswith(os.path.basename(prefix) + "-"):
                os.remove(os.path.join(work, old))
        subprocess.run([render, "--no-annots", "--dpi", repr(dpi), "--page", str(page + 1), "--format", "ppm",
                        "-o", prefix, pdf], check=True)
        made = [p for p in os.listdir(work) if p.startswith(os.path.basename(prefix) + "-")]
        assert len(made) == 1, made
        out[page] = read_ppm(os.path.join(work, made[0]))
    return out


def compare(name, shown, mapping, rendered, scale):
    """Failures found on the view's image."""
    sw, sh, sdata = shown
    view, pages = mapping
    _, _, left, top, right, bottom = view
    failures = []
    compared = 0
    for page, (x1, y1, x2, y2) in pages:
        rw, rh, rdata = rendered[page]
        want_w, want_h = round((x2 - x1) * scale), round((y2 - y1) * scale)
        if abs(rw - want_w) > 2 or abs(rh - want_h) > 2:
            failures.append("%s page %d: shown %dx%d, rendered %dx%d" % (name, page, want_w, want_h, rw, rh))
            continue
        # Device pixels of the page inside the part of the view left to pages.
        dx0 = max(round(x1 * scale), round(left * scale)) + EDGE
        dy0 = max(round(y1 * scale), round(top * scale)) + EDGE
        dx1 = min(round(x1 * scale) + rw, round(right * scale), sw) - EDGE
        dy1 = min(round(y1 * scale) + rh, round(bottom * scale), sh) - EDGE
        if dx1 <= dx0 or dy1 <= dy0:
            continue
        worst = off = 0
        for y in range(dy0, dy1):
            ry = y - round(y1 * scale)
            if ry < EDGE or ry >= rh - EDGE:
                continue
            a = sdata[3 * (sw * y + dx0):3 * (sw * y + dx1)]
            rx0 = dx0 - round(x1 * scale)
            b = rdata[3 * (rw * ry + rx0):3 * (rw * ry + rx0 + (dx1 - dx0))]
            for p, q in zip(a, b):
                d = abs(p - q)
                if d > worst:
                    worst = d
                if d > TOLERANCE:
                    off += 1
        compared += 1
        print("%s page %d: %d..%d x %d..%d, largest channel difference %d, %d channels beyond %d" %
              (name, page, dx0, dx1, dy0, dy1, worst, off, TOLERANCE))
        if off:
            failures.append("%s page %d: %d channels beyond %d" % (name, page, off, TOLERANCE))
    if not compared:
        failures.append("%s: no page compared" % name)
    return failures


def read_map(path):
    view = None
    pages = []
    with open(path) as f:
        for line in f:
            fields = line.split()
            if fields[0] == "view":
                view = [float(v) for v in fields[1:]]
            elif fields[0] == "page":
                pages.append((int(fields[1]), tuple(int(v) for v in fields[2:])))
    return view, pages


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--docview", required=True)
    ap.add_argument("--render", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--scale", type=float, default=1.0)
    ap.add_argument("--zoom", type=float, default=1.0)
    ap.add_argument("--page", type=int, default=1)
    ap.add_argument("--layout", action="append")
    ap.add_argument("--file", action="append", default=[])
    ap.add_argument("--blend-pages", action="store_true", help="also the renderer comparison's blend-mode pages")
    args = ap.parse_args()
    os.makedirs(args.work, exist_ok=True)
    failures = []
    files = list(args.file)
    if args.blend_pages:
        files += [path for _, path in thumbnail_compare.write_pages(os.path.join(args.work, "blend-pages"))]
    if not files:
        ap.error("no file to show")
    for pdf in files:
        if not os.path.exists(pdf):
            failures.append("%s: missing" % pdf)
            continue
        stem = os.path.splitext(os.path.basename(pdf))[0]
        rendered = {}
        for layout in args.layout or LAYOUTS:
            for rulers in (False, True):
                name = "%s %s%s" % (stem, layout, " rulers" if rulers else "")
                base = os.path.join(args.work, "%s-%s%s" % (stem, layout, "-rulers" if rulers else ""))
                command = [args.docview, "--layout", layout, "--zoom", repr(args.zoom), "--scale", repr(args.scale),
                           "--page", str(args.page), "--map", base + ".txt", "-o", base + ".ppm"]
                if rulers:
                    command.append("--rulers")
                subprocess.run(command + [pdf], check=True)
                view, pages = read_map(base + ".txt")
                dpi = 96.0 * view[0] * view[1]
                key = round(dpi, 4)
                wanted = [p for p, _ in pages if (key, p) not in rendered]
                for page, image in render_pages(args.render, pdf, wanted, dpi, args.work, stem).items():
                    rendered[(key, page)] = image
                failures += compare(name, read_ppm(base + ".ppm"), (view, pages),
                                    {p: rendered[(key, p)] for p, _ in pages}, view[1])
    for f in failures:
        print("FAILED: " + f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
