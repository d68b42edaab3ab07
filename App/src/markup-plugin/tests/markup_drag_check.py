#!/usr/bin/python3
"""zuvi-docview --markup-drag as a user meets it: a drag across words of a
line draws the markup colour over each selected word and nothing elsewhere.

The page is drawn once without and once with the drag. Inside the middle
third (in height) of each selected word's box as pdftotext -bbox gives it,
every pixel is the colour laid over the plain drawing (within 1); outside
the selected words' boxes grown by a quarter of their height, nothing
changes. Words not selected stay as they were."""
import argparse
import os
import subprocess
import sys
import xml.etree.ElementTree as ET

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..", "tests", "support"))
import orlo_pnm  # noqa: E402

ZOOM = 1.0
SIZE = (600, 400)
TOLERANCE = 1


def docview(tool, pdf, out, extra):
    subprocess.run([tool, "--layout", "Single", "--zoom", str(ZOOM), "--size", str(SIZE[0]), str(SIZE[1]),
                    "--map", out + ".map", "-o", out] + extra + [pdf], check=True)
    with open(out + ".map") as f:
        for line in f:
            words = line.split()
            if words[0] == "page" and words[1] == "0":
                return [int(w) for w in words[2:6]]
    raise SystemExit("page 0 is not shown")


def words_of_first_page(pdf):
    xml = subprocess.run(["pdftotext", "-bbox", "-f", "1", "-l", "1", pdf, "-"], check=True,
                         capture_output=True, text=True).stdout
    root = ET.fromstring(xml)
    out = []
    for w in root.iter("{http://www.w3.org/1999/xhtml}word"):
        out.append((w.text, float(w.get("xMin")), float(w.get("yMin")), float(w.get("xMax")), float(w.get("yMax"))))
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--docview", required=True)
    ap.add_argument("--file", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--color", default="80FF4000")
    a = ap.parse_args()
    os.makedirs(a.work, exist_ok=True)
    words = words_of_first_page(a.file)
    by_text = {w[0]: w for w in words}
    for needed in ("world", "again", "Hello"):
        if needed not in by_text:
            raise SystemExit(f"pdftotext finds no word {needed}")

    plain_path = os.path.join(a.work, "plain.ppm")
    box = docview(a.docview, a.file, plain_path, [])
    left, top, right, _ = box
    scale = (right - left) / 300.0  # the fixture's pages are 300 points wide

    def to_view(x, y):
        return left + x * scale, top + y * scale

    world, again = by_text["world"], by_text["again"]
    # From the middle of "world"'s first letter to the middle of "again"'s last.
    x0, y0 = to_view(world[1] + 2, (world[2] + world[4]) / 2)
    x1, y1 = to_view(again[3] - 2, (again[2] + again[4]) / 2)
    marked_path = os.path.join(a.work, "marked.ppm")
    docview(a.docview, a.file, marked_path,
            ["--markup-drag", str(int(x0)), str(int(y0)), str(int(x1)), str(int(y1)), "--markup-color", a.color])

    width, height, plain = orlo_pnm.read_ppm(plain_path)
    w2, h2, marked = orlo_pnm.read_ppm(marked_path)
    if (width, height) != (w2, h2):
        raise SystemExit("the two drawings differ in size")
    argb = int(a.color, 16)
    alpha = ((argb >> 24) & 0xFF) / 255.0
    colour = ((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF)

    def pixel(buf, x, y):
        k = (y * width + x) * 3
        return buf[k], buf[k + 1], buf[k + 2]

    failures = []
    selected = [world, again]
    for w in selected:
        vx0, vy0 = to_view(w[1], w[2])
        vx1, vy1 = to_view(w[3], w[4])
        third = (vy1 - vy0) / 3
        checked = 0
        for y in range(int(vy0 + third) + 1, int(vy1 - third)):
            for x in range(int(vx0) + 1, int(vx1)):
                base, got = pixel(plain, x, y), pixel(marked, x, y)
                want = tuple(round(c * alpha + b * (1 - alpha)) for c, b in zip(colour, base))
                checked += 1
                if any(abs(g - e) > TOLERANCE for g, e in zip(got, want)):
                    failures.append(f"{w[0]} ({x},{y}): {got}, expected {want} over {base}")
        if checked == 0:
            failures.append(f"{w[0]}: no pixel inside its box")

    grown = []
    for w in selected:
        q = (w[4] - w[2]) / 4
        vx0, vy0 = to_view(w[1] - q, w[2] - q)
        vx1, vy1 = to_view(w[3] + q, w[4] + q)
        grown.append((vx0, vy0, vx1, vy1))
    for y in range(height):
        for x in range(width):
            if any(g[0] <= x + 0.5 <= g[2] and g[1] <= y + 0.5 <= g[3] for g in grown):
                continue
            if pixel(plain, x, y) != pixel(marked, x, y):
                failures.append(f"outside the words ({x},{y}): {pixel(marked, x, y)} was {pixel(plain, x, y)}")
    if failures:
        print(f"{len(failures)} pixels wrong; the first ones:")
        print("\n".join(failures[:20]))
        return 1
    print("markup drag drawn over world and again only")
    return 0


if __name__ == "__main__":
    sys.exit(main())
