"""Reads a saved file's first page annotation three ways, for the review
tests: pikepdf's /Rect, /QuadPoints and /T, the document model's through
zuvi-dump, and the colour mutool draws at given page points.

usage: markup.py FILE ZUVI_DUMP X,Y [X,Y ...]
prints: the pikepdf line (quadrilaterals with sorted corners), the zuvi-dump line, one "R G B" line a point."""
import json
import subprocess
import sys
import tempfile

import pikepdf

DPI = 72


def Normal(numbers):
    """Each quadrilateral as its four corners in sorted order: the readers
    list the corners in orders of their own."""
    out = []
    for at in range(0, len(numbers), 8):
        corners = sorted((round(numbers[k], 2), round(numbers[k + 1], 2)) for k in range(at, at + 8, 2))
        out.append([v for c in corners for v in c])
    return [v for q in out for v in q]


def main():
    path, dump, points = sys.argv[1], sys.argv[2], sys.argv[3:]
    with pikepdf.open(path) as pdf:
        page = pdf.pages[0]
        annot = [a for a in page.obj.get("/Annots", []) if a.get("/Subtype") == "/Highlight"][0]
        rect = [round(float(v), 2) for v in annot.Rect]
        quads = Normal([float(v) for v in annot.QuadPoints])
        height = float(page.mediabox[3])
        print("pikepdf", rect, quads, str(annot.get("/T", "")))
    got = json.loads(subprocess.run([dump, "annots", path], check=True, capture_output=True, text=True).stdout)
    mine = [a for a in got["pages"][0]["annots"] if a.get("subtype") == "Highlight"][0]
    flat = Normal([float(v) for q in mine["quadPoints"] for v in q])
    print("zuvi", [round(float(v), 2) for v in mine["rect"]], flat)
    with tempfile.NamedTemporaryFile(suffix=".ppm") as out:
        subprocess.run(["mutool", "draw", "-q", "-r", str(DPI), "-o", out.name, path, "1"], check=True,
                       capture_output=True)
        data = open(out.name, "rb").read()
    parts = data.split(maxsplit=4)
    width, rows = int(parts[1]), int(parts[2])
    pixels = parts[4]
    for point in points:
        x, y = (float(v) for v in point.split(","))
        col, row = int(x), int(height - y)
        at = (row * width + col) * 3
        if not (0 <= col < width and 0 <= row < rows):
            print("outside")
            continue
        print(pixels[at], pixels[at + 1], pixels[at + 2])


if __name__ == "__main__":
    main()
