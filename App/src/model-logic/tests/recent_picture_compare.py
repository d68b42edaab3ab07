#!/usr/bin/python3
"""The recent list's picture of a first page against pdftoppm -scale-to 256
and mutool draw fitted into 256 x 256, by the rule of the renderer
comparison (App/src/page-render/tests/render_compare.py): of the pixels where
the two peers agree within 8 per channel, the share where the picture also
lies within 8 of both must reach the file's bar. The picture must keep the
page's aspect within 256 x 256: its size is the peers' within a pixel.

The files are written with mutool create (text, strokes, fills and colour in
both orientations) and a few public corpus files. A file that falls short
leaves the three images in the work folder.

  recent_picture_compare.py --picture BIN --work DIR
  (ORLO_CORPUS_DIR names the corpus; a missing tool or corpus fails)
"""
import argparse
import os
import subprocess
import sys

import numpy as np
from PIL import Image

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..", "tests",
                                "support"))
import orlo_oracle as oracle  # noqa: E402

SIDE = 256
TOLERANCE = 8
TIMEOUT = 300
# The share every file reaches today, unless BARS names its own.
BAR = 0.98
# name: (bar, why it is lower). Each is the share the picture reaches today,
# which is what zuvi-render reaches at the picture's resolution.
BARS = {
    "py-pdf/003-pdflatex-image_pdflatex-image.pdf":
        (0.935, "small text at 23 dpi: zuvi-render reaches 0.940 at the same resolution"),
    "py-pdf/004-pdflatex-4-pages_pdflatex-4-pages.pdf":
        (0.95, "small text at 23 dpi: zuvi-render reaches 0.954 at the same resolution"),
    "py-pdf/023-cmyk-image_cmyk-image.pdf":
        (0.82, "a CMYK image the peers convert apart: zuvi-render reaches 0.828 at the same resolution"),
}

PAGES = {
    "landscape.pdf": ("0 0 300 200", b"""
0 0 0.8 rg 20 20 120 60 re f
0.9 0.2 0.1 RG 6 w 160 30 m 280 170 l S
0 0.6 0 rg 230 60 m 280 60 l 255 110 l h f
BT /F0 28 Tf 0 g 20 140 Td (Recent) Tj ET
"""),
    "portrait.pdf": ("0 0 200 300", b"""
1 0.8 0 rg 0 0 200 300 re f
0.2 0.2 0.2 rg 30 200 140 60 re f
0 0 1 RG 3 w 100 120 m 160 120 160 60 100 60 c 40 60 40 120 100 120 c S
BT /F0 18 Tf 1 1 1 rg 40 220 Td (Thumbnail) Tj ET
"""),
}

# First pages of the public corpus: text, images and vector art.
CORPUS = [
    "pdf20/PDF 2.0 image with BPC.pdf",
    "pdfium/rectangles.pdf",
    "pdfium/rotated_text.pdf",
    "py-pdf/003-pdflatex-image_pdflatex-image.pdf",
    "py-pdf/004-pdflatex-4-pages_pdflatex-4-pages.pdf",
    "py-pdf/023-cmyk-image_cmyk-image.pdf",
]


def write_pages(folder):
    written = []
    for name, (box, content) in sorted(PAGES.items()):
        script = os.path.join(folder, name + ".txt")
        with open(script, "wb") as f:
            f.write(b"%%MediaBox " + box.encode() + b"\n%%Font F0 Helvetica\n" + content)
        path = os.path.join(folder, name)
        r = subprocess.run(["mutool", "create", "-o", path, script], capture_output=True, timeout=TIMEOUT)
        if r.returncode != 0:
            raise oracle.CannotRun("mutool create %s: %s" % (name, r.stderr.decode(errors="replace")))
        written.append((path, name))
    return written


def rgb(path):
    """The image as RGB, put on white where it has alpha."""
    image = Image.open(path)
    if image.mode in ("RGBA", "LA", "P"):
        image = image.convert("RGBA")
        white = Image.new("RGBA", image.size, (255, 255, 255, 255))
        image = Image.alpha_composite(white, image)
    return np.asarray(image.convert("RGB"), dtype=np.int16)


def peers(path, work, stem):
    poppler = os.path.join(work, stem + "-pdftoppm")
    r = subprocess.run(["pdftoppm", "-f", "1", "-l", "1", "-singlefile", "-png", "-scale-to", str(SIDE), path,
                        poppler], capture_output=True, timeout=TIMEOUT)
    if r.returncode != 0:
        raise oracle.Excluded("pdftoppm does not draw it")
    mupdf = os.path.join(work, stem + "-mutool.png")
    r = subprocess.run(["mutool", "draw", "-q", "-w", str(SIDE), "-h", str(SIDE), "-o", mupdf, path, "1"],
                       capture_output=True, timeout=TIMEOUT)
    if r.returncode != 0:
        raise oracle.Excluded("mutool does not draw it")
    return rgb(poppler + ".png"), rgb(mupdf)


def share(ours, poppler, mupdf):
    h = min(a.shape[0] for a in (ours, poppler, mupdf))
    w = min(a.shape[1] for a in (ours, poppler, mupdf))
    ours, poppler, mupdf = ours[:h, :w], poppler[:h, :w], mupdf[:h, :w]
    within = lambda a, b: (np.abs(a - b) <= TOLERANCE).all(axis=2)  # noqa: E731
    agreed = within(poppler, mupdf)
    good = agreed & within(ours, poppler) & within(ours, mupdf)
    return float(good.sum()) / agreed.sum() if agreed.sum() else 1.0, int(agreed.sum())


def compare(picture, path, name, work):
    stem = name.replace("/", "_").replace(" ", "_")
    ours_path = os.path.join(work, stem + "-recent.png")
    r = oracle.run([picture, path, ours_path], timeout=TIMEOUT, text=True)
    if not r.ok:
        raise r.failed("model-logic-recent-picture of " + name)
    stored = [int(v) for v in r.stdout.split()]
    ours = rgb(ours_path)
    poppler, mupdf = peers(path, work, stem)
    problems = []
    if [ours.shape[1], ours.shape[0]] != stored:
        problems.append("the entry says %s, the PNG is %d x %d" % (stored, ours.shape[1], ours.shape[0]))
    if max(ours.shape[:2]) != SIDE:
        problems.append("the picture is %d x %d, not %d on its longer side" % (ours.shape[1], ours.shape[0], SIDE))
    for peer, label in ((poppler, "pdftoppm"), (mupdf, "mutool")):
        if any(abs(a - b) > 1 for a, b in zip(ours.shape[:2], peer.shape[:2])):
            problems.append("the picture is %d x %d, %s draws %d x %d" %
                            (ours.shape[1], ours.shape[0], label, peer.shape[1], peer.shape[0]))
    got, agreed = share(ours, poppler, mupdf)
    bar, why = BARS.get(name, (BAR, None))
    print("%s: %.4f of %d agreed pixels (bar %.4f%s)" % (name, got, agreed, bar, ", " + why if why else ""))
    if got < bar:
        problems.append("%.4f of the pixels the peers agree on, below the bar %.4f" % (got, bar))
    if problems:
        raise oracle.Failed("differ", "; ".join(problems))
    for suffix in ("-recent.png", "-pdftoppm.png", "-mutool.png"):
        os.remove(os.path.join(work, stem + suffix))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--picture", required=True)
    parser.add_argument("--work", required=True)
    check = oracle.Check("recent pictures")
    a = parser.parse_args()
    check.need("pdftoppm", "mutool")
    os.makedirs(a.work, exist_ok=True)
    files = []
    try:
        files = write_pages(a.work)
    except oracle.CannotRun as e:
        check.cannot_run(str(e))
    root = check.corpus_dir()
    files += check.files([os.path.join(root, name) for name in CORPUS])
    for path, name in files:
        name = os.path.relpath(path, root) if path.startswith(root) else name
        with check.file(name):
            compare(a.picture, path, name, a.work)
    return check.finish(len(PAGES) + len(CORPUS))


if __name__ == "__main__":
    sys.exit(main())
