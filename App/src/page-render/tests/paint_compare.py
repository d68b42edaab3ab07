#!/usr/bin/python3
"""Tiling patterns and soft masks drawn by zuvi-render against pdftoppm and
mutool draw, with render_compare's measure: of the pixels where the two
peers agree within 8, the share that zuvi-render also draws within 8 of
both must reach the page's bar at that resolution.

  paint_compare.py fixtures DIR         write the fixture pages
  paint_compare.py check [--render BIN] --work DIR
                    every page at every resolution, each held to its bar
                    (BARS); the renderer is ZUVI_RENDER unless --render
                    names one
"""
import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import render_compare as rc  # noqa: E402
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..", "tests", "support"))
import orlo_oracle  # noqa: E402



def stream(entries, data):
    return "<< %s /Length %d >>\nstream\n%s\nendstream" % (entries, len(data), data)


def objects_pdf(content, resources, objects, media="0 0 300 300"):
    """One page; `objects` are numbered from 5 (1 catalog, 2 pages, 3 page, 4 content)."""
    body = ["<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [%s] /Contents 4 0 R /Resources %s >>" % (media, resources),
            stream("", content)] + objects
    return orlo_oracle.pdf_bytes(body, header=b"%PDF-1.7\n")


def tiling(entries, cell, paint_type=1):
    return stream("/PatternType 1 /PaintType %d /TilingType 1 /Resources << >> %s" % (paint_type, entries), cell)


def tiles_large():
    """Cells drawn in device space: fractional steps, and boxes larger than
    the step and at a negative origin. Cells span several pixels even at a
    quarter of the size, so that the peers agree on their insides, and the
    filled areas begin and end on whole pixels there (both peers fill an
    edge through a pixel's centre whole)."""
    patterns = [
        tiling("/BBox [0 0 20 20] /XStep 30.5 /YStep 25.75",
               "0.8 0.1 0.1 rg 0 0 20 20 re f 0 0 1 rg 4 4 8 8 re f"),
        tiling("/BBox [-12 -12 24 24] /XStep 30 /YStep 30",
               "0 0.5 0 rg -12 -12 18 18 re f 0.9 0.6 0 rg 12 12 12 12 re f"),
        tiling("/BBox [0 0 20 20] /XStep 22.5 /YStep 31.25 /Matrix [1 0 0 1 3.5 -7.25]",
               "0.6 0.3 0.1 rg 0 0 20 10 re f 0.3 0.6 0.9 rg 0 10 10 10 re f"),
        tiling("/BBox [-30 -4 10 36] /XStep 33.5 /YStep 33.5",
               "0.1 0.6 0.6 rg -30 -4 36 8 re f 0.7 0.2 0.7 rg 2 20 8 16 re f"),
    ]
    return four_fills(patterns, ["/Pattern cs"] * 4)


def tiles_rotated():
    """Device-space cells on a rotated lattice, and an uncoloured cell. At a
    quarter of the size both peers snap the edges of such small cells to
    whole pixels where the rendering library covers them in part (its bar
    at 18 dpi is lower)."""
    patterns = [
        tiling("/BBox [0 0 36 36] /XStep 46.5 /YStep 46.5 /Matrix [0.866 0.5 -0.5 0.866 40 160]",
               "0.2 0.2 0.8 rg 0 0 36 18 re f 0.9 0.9 0.2 rg 0 18 18 18 re f"),
        tiling("/BBox [0 0 24 24] /XStep 28.5 /YStep 28.5", "4 4 m 24 4 l 4 24 l f", paint_type=2),
        tiling("/BBox [0 0 16 16] /XStep 20.5 /YStep 20.5 /Matrix [1 0 0.4 1 0 0]",
               "0.8 0.4 0 rg 0 0 16 16 re f"),
        tiling("/BBox [0 0 12 12] /XStep 14.5 /YStep 18.5", "0 0 12 6 re f", paint_type=2),
    ]
    return four_fills(patterns, ["/Pattern cs", "/CS0 cs 0.5 0 0.5", "/Pattern cs", "/CS0 cs 0 0.4 0.8"])


def four_fills(patterns, colours):
    """The four patterns fill the four quarters of the page, each after its
    colour space (and an uncoloured pattern's colour)."""
    fills = ["12 12 124 124 re f", "164 12 124 124 re f", "12 164 124 124 re f", "164 164 124 124 re f"]
    content = "\n".join("%s /P%d scn %s" % (colours[k], k, fill) for k, fill in enumerate(fills))
    resources = ("<< /Pattern << /P0 5 0 R /P1 6 0 R /P2 7 0 R /P3 8 0 R >> "
                 "/ColorSpace << /CS0 [/Pattern /DeviceRGB] >> >>")
    return objects_pdf(content, resources, patterns)


def tiles_small():
    """Cells whose whole steps hold the box: one cell bitmap, repeated."""
    patterns = [
        tiling("/BBox [0 0 10 10] /XStep 10 /YStep 10", "1 0 0 rg 0 0 5 5 re f 0 0 1 rg 5 5 5 5 re f"),
        tiling("/BBox [0 0 12 8] /XStep 12 /YStep 8", "0 0 6 4 re f 6 4 6 4 re f", paint_type=2),
        tiling("/BBox [2 2 8 8] /XStep 10 /YStep 10 /Matrix [1 0 0 1 3 5]", "0.9 0.5 0 rg 0 0 10 10 re f"),
    ]
    content = "\n".join([
        "/Pattern cs /P0 scn 10 10 130 130 re f",
        "/CS0 cs 0 0.6 0 /P1 scn 160 10 130 130 re f",
        "/Pattern cs /P2 scn 10 160 280 130 re f",
    ])
    resources = ("<< /Pattern << /P0 5 0 R /P1 6 0 R /P2 7 0 R >> "
                 "/ColorSpace << /CS0 [/Pattern /DeviceRGB] >> >>")
    return objects_pdf(content, resources, patterns)


def soft_masks():
    """Luminosity masks with a backdrop colour and a transfer function, an
    alpha mask, and one with alpha as shape. Edges lie on multiples of 12,
    whole pixels at every resolution the check draws: the rendering library
    fills a rectangle's partly covered edge pixels whole, where both peers
    cover them in part. Outside the group's box both peers leave the transfer
    function out, where the mask here maps the backdrop through it as well,
    so the element under it stays inside the box."""
    grey_steps = " ".join("%.3f %.3f %.3f rg %d 96 12 108 re f" % ((k / 22.0,) * 3 + (12 + 12 * k,))
                          for k in range(23))
    group = stream("/Type /XObject /Subtype /Form /BBox [12 96 288 204] "
                   "/Group << /S /Transparency /CS /DeviceRGB >> /Resources << >>", grey_steps)
    alpha_group = stream("/Type /XObject /Subtype /Form /BBox [0 0 300 300] "
                         "/Group << /S /Transparency >> /Resources << /ExtGState << /A1 << /ca 0.3 >> "
                         "/A2 << /ca 0.7 >> >> >>",
                         "/A1 gs 0 g 24 216 120 24 re f /A2 gs 0 g 156 216 120 24 re f 24 252 252 36 re f")
    transfer = "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 2 >>"
    shape_group = stream("/Type /XObject /Subtype /Form /BBox [0 0 300 300] "
                         "/Group << /S /Transparency >> /Resources << /ExtGState << /A1 << /ca 0.5 >> >> >>",
                         "/A1 gs 0 g 24 24 252 60 re f")
    content = "\n".join([
        "q /L gs 0 0 0.8 rg 0 156 300 48 re f Q",
        "q /T gs 0.8 0 0 rg 12 96 276 48 re f Q",
        "q /A gs 0 0.5 0 rg 0 204 300 96 re f Q",
        "q /S gs 0.6 0 0.6 rg 0 0 300 96 re f Q",
    ])
    resources = ("<< /ExtGState << "
                 "/L << /SMask << /S /Luminosity /G 5 0 R /BC [0.3 0.3 0.3] >> >> "
                 "/T << /SMask << /S /Luminosity /G 5 0 R /BC [0.6 0.6 0.6] /TR 7 0 R >> >> "
                 "/A << /SMask << /S /Alpha /G 6 0 R >> >> "
                 "/S << /SMask << /S /Alpha /G 8 0 R >> /AIS true >> >> >>")
    return objects_pdf(content, resources, [group, alpha_group, transfer, shape_group])


FIXTURES = {
    "tiles-large.pdf": tiles_large,
    "tiles-rotated.pdf": tiles_rotated,
    "tiles-small.pdf": tiles_small,
    "soft-masks.pdf": soft_masks,
}

# Every page at each of these resolutions: cells in device space from a
# quarter of the size to eight times it; at 72 dpi the small cells take
# the one-bitmap path, where one pattern unit is one pixel.
RESOLUTIONS = [18, 72, 150, 300, 576]
BAR = rc.BAR

# Cells of a few pixels: both peers snap the edges of small cells to whole
# pixels, where the rendering library covers them in part.
CELLS_SNAPPED = "small cells' edges: snapped to pixels by both peers, covered in part here"
# Cells whose whole steps hold the box are drawn once into a bitmap of one
# pixel per pattern unit and repeated; above 72 dpi that bitmap is magnified
# with linear interpolation, so the cells' edges blur where both peers draw
# them sharp. A fault of the renderer, not mended here.
CELL_MAGNIFIED = "one-pixel-per-unit cell bitmap magnified: blurred cell edges"

# (page, dpi): (bar, why), as in render_compare: the share the page reaches
# today, rounded down to 0.1 %, where it is below BAR.
BARS = {
    ("tiles-rotated.pdf", 18): (0.975, CELLS_SNAPPED),
    ("tiles-rotated.pdf", 72): (0.994, CELLS_SNAPPED),
    ("tiles-small.pdf", 18): (0.988, CELLS_SNAPPED),
    ("tiles-small.pdf", 150): (0.882, CELL_MAGNIFIED),
    ("tiles-small.pdf", 300): (0.861, CELL_MAGNIFIED),
    ("tiles-small.pdf", 576): (0.778, CELL_MAGNIFIED),
}


def main():
    parser = argparse.ArgumentParser()
    sub = parser.add_subparsers(dest="command", required=True)
    fx = sub.add_parser("fixtures")
    fx.add_argument("dir")
    ck = sub.add_parser("check")
    ck.add_argument("--render", help="the renderer; ZUVI_RENDER when not given")
    ck.add_argument("--work", required=True)
    args = parser.parse_args()
    if args.command == "fixtures":
        os.makedirs(args.dir, exist_ok=True)
        for name, make in FIXTURES.items():
            with open(os.path.join(args.dir, name), "wb") as f:
                f.write(make())
        return 0
    return rc.check_pages("page-render-compare-paints", rc.renderer(args.render), args.work, list(FIXTURES),
                          lambda name: FIXTURES[name](), lambda name: RESOLUTIONS, BARS, BAR, rc.BAR_SLACK)


if __name__ == "__main__":
    sys.exit(main())
