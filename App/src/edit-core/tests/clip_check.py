#!/usr/bin/python3
"""The annotation properties that travel on the clipboard, as pikepdf reads
them from a saved file, and the pixels of pasted stamps.

  clip_check.py props FILE PAGE
      one line per annotation that travels: its key (the contents, or for a
      stamp its rectangle), a tab, then its subtype and properties; the
      author and date follow after a second tab
  clip_check.py pixels ORIGINAL PASTED RENDER OUTDIR X1 Y1 X2 Y2 [...]
      PASTED drawn by RENDER at 150 dpi must match mutool's drawing on 99 %
      of the pixels where mutool and pdftoppm agree with each other (within
      8, a pixel's neighbours counting, for anti-aliased edges: the two
      place large glyphs a pixel apart); inside each rectangle (PDF units)
      the pasted page must show ink and match ORIGINAL as mutool draws both,
      as closely
"""
import os
import subprocess
import sys

import numpy as np
import pikepdf

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..", "tests", "support"))
import orlo_pnm  # noqa: E402

DPI = 150
TOLERANCE = 8
SHARE = 0.99

# What each subtype carries, in the order it is printed.
CARRIED = {
    "/Text": ["Rect", "Contents"],
    "/Ink": ["C", "CA", "InkList", "BS", "Contents"],
    "/Square": ["Rect", "C", "BS", "CA", "IC", "Contents"],
    "/Circle": ["Rect", "C", "BS", "CA", "IC", "Contents"],
    "/Line": ["L", "LE", "C", "BS", "CA", "Contents"],
    "/PolyLine": ["Rect", "Vertices", "C", "BS", "CA", "IC", "Contents"],
    "/Stamp": ["Rect", "Matrix"],
    "/Highlight": ["Rect", "QuadPoints", "C", "CA", "Contents"],
    "/Underline": ["Rect", "QuadPoints", "C", "CA", "Contents"],
    "/Squiggly": ["Rect", "QuadPoints", "C", "CA", "Contents"],
    "/StrikeOut": ["Rect", "QuadPoints", "C", "CA", "Contents"],
    "/Redact": ["Rect", "C", "IC", "Border", "Contents", "HasQuads"],
}


def num(v):
    return "%.2f" % float(v)


def nums(a):
    return "[" + " ".join(num(v) for v in a) + "]"


def colour(a):
    # Colours travel as 8-bit channels.
    if a is None:
        return "-"
    return "[" + " ".join("%d" % round(float(v) * 255) for v in a) + "]"


def prop(annot, name):
    if name == "Rect":
        r = [float(v) for v in annot.Rect]
        return nums([min(r[0], r[2]), min(r[1], r[3]), max(r[0], r[2]), max(r[1], r[3])])
    if name in ("C", "IC"):
        v = annot.get("/" + name)
        return colour(v) if v is not None and len(v) else "-"
    if name == "CA":
        return num(annot.get("/CA", 1))
    if name == "BS":
        bs = annot.get("/BS")
        if bs is None:
            return "W=1.00 S=/S D=-"
        d = bs.get("/D")
        return "W=%s S=%s D=%s" % (num(bs.get("/W", 1)), bs.get("/S", "/S"),
                                   nums(d) if d is not None and str(bs.get("/S", "/S")) == "/D" else "-")
    if name == "Border":
        b = annot.get("/Border")
        return nums(b) if b is not None else nums([0, 0, 1])
    if name == "Contents":
        c = annot.get("/Contents")
        return str(c) if c is not None else ""
    if name == "InkList":
        return "[" + " ".join(nums(s) for s in annot.InkList) + "]"
    if name in ("Vertices", "QuadPoints", "L"):
        return nums(annot.get("/" + name, []))
    if name == "LE":
        return " ".join(str(v) for v in annot.get("/LE", [])) or "-"
    if name == "Matrix":
        ap = annot.get("/AP")
        n = ap.get("/N") if ap is not None else None
        return nums(n.get("/Matrix", [1, 0, 0, 1, 0, 0])) if n is not None else "none"
    if name == "HasQuads":
        return "quads" if annot.get("/QuadPoints") is not None else "noquads"
    raise KeyError(name)


def props(path, page):
    with pikepdf.open(path) as pdf:
        for annot in pdf.pages[page].obj.get("/Annots", []):
            subtype = str(annot.get("/Subtype"))
            if subtype not in CARRIED:
                continue
            fields = [subtype] + ["%s=%s" % (n, prop(annot, n)) for n in CARRIED[subtype]]
            key = prop(annot, "Rect") if subtype == "/Stamp" else prop(annot, "Contents")
            who = "T=%s M=%s" % (annot.get("/T", ""), annot.get("/M", ""))
            print("%s\t%s\t%s" % (key, " ".join(fields), who))
    return 0


def draw(tool, pdf, prefix):
    if tool == "pdftoppm":
        subprocess.run(["pdftoppm", "-r", str(DPI), "-f", "1", "-l", "1", "-singlefile", pdf, prefix], check=True)
        return read_pnm(prefix + ".ppm")
    if tool == "mutool":
        out = prefix + ".pnm"
        subprocess.run(["mutool", "draw", "-q", "-c", "rgb", "-r", str(DPI), "-o", out, pdf, "1"], check=True)
    else:
        subprocess.run([tool, "--dpi", str(DPI), "--format", "ppm", "-o", prefix, pdf], check=True)
        out = prefix + ".ppm"
        if not os.path.exists(out):
            out = prefix + "-1.ppm"
    return read_pnm(out)


def read_pnm(path):
    _, w, h, pixels = orlo_pnm.read_pnm(path)
    return np.frombuffer(pixels, dtype=np.uint8).reshape(h, w, 3).astype(int)


def close_to(a, b):
    """Which pixels of a (less a one-pixel border) are within 8 of b at the
    same place or at one of its eight neighbours: anti-aliased edges land a
    pixel either way. None when either image is too small."""
    h, w = min(a.shape[0], b.shape[0]), min(a.shape[1], b.shape[1])
    if h < 3 or w < 3:
        return None
    a, b = a[:h, :w], b[:h, :w]
    close = np.zeros((h - 2, w - 2), dtype=bool)
    for dy in (0, 1, 2):
        for dx in (0, 1, 2):
            near = b[dy:dy + h - 2, dx:dx + w - 2]
            close |= (np.abs(a[1:h - 1, 1:w - 1] - near) <= TOLERANCE).all(axis=2)
    return close


def agree(a, b):
    """The share of pixels of a close to b."""
    close = close_to(a, b)
    return 0.0 if close is None else float(close.mean())


def agree_where_peers_do(ours, mu, pp):
    """The share of the pixels mutool and pdftoppm agree on where ours is
    close to mutool's."""
    peers, mine = close_to(mu, pp), close_to(mu, ours)
    if peers is None or mine is None or peers.shape != mine.shape or not peers.any():
        return 0.0
    return float(mine[peers].mean())


def pixels(original, pasted, render, outdir, coords):
    os.makedirs(outdir, exist_ok=True)
    mu = draw("mutool", pasted, os.path.join(outdir, "pasted-mutool"))
    zu = draw(render, pasted, os.path.join(outdir, "pasted-zuvi"))
    pp = draw("pdftoppm", pasted, os.path.join(outdir, "pasted-pdftoppm"))
    mo = draw("mutool", original, os.path.join(outdir, "original-mutool"))
    failures = []
    share = agree_where_peers_do(zu, mu, pp)
    if share < SHARE:
        failures.append("zuvi-render matches mutool on %.4f of the pasted page's pixels mutool and pdftoppm agree on"
                        % share)
    height = mu.shape[0]
    scale = DPI / 72.0
    for k in range(0, len(coords), 4):
        x1, y1, x2, y2 = (float(v) for v in coords[k:k + 4])
        left, right = int(x1 * scale), int(x2 * scale)
        top, bottom = height - int(y2 * scale), height - int(y1 * scale)
        region = mu[top:bottom, left:right]
        if not (region < 255 - TOLERANCE).any():
            failures.append("no ink inside %s" % coords[k:k + 4])
        s = agree(region, mo[top:bottom, left:right])
        if s < SHARE:
            failures.append("the stamp at %s matches its original on %.4f" % (coords[k:k + 4], s))
    for f in failures:
        print(f)
    return 1 if failures else 0


def main():
    if sys.argv[1] == "props":
        return props(sys.argv[2], int(sys.argv[3]))
    if sys.argv[1] == "pixels":
        return pixels(sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5], sys.argv[6:])
    return 2


if __name__ == "__main__":
    sys.exit(main())
