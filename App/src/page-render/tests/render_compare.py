#!/usr/bin/python3
"""Pages drawn by zuvi-render against pdftoppm and mutool draw.

Of the pixels where the two peers agree within 8 per channel (over the size
the three images share), the share that zuvi-render also draws within 8 of
both must reach the page's bar at that resolution. A page that falls short
leaves its three images and a difference map in the output folder.

  render_compare.py fixtures DIR            write the fixture pages
  render_compare.py compare [--render BIN] --out DIR [--dpi D ...]
                    [--min-share S] FILE...
  render_compare.py check [--render BIN] --work DIR
                    every fixture page at every resolution, each held to
                    its bar (BARS); the renderer is ZUVI_RENDER unless
                    --render names one
"""
import argparse
import math
import os
import random
import struct
import subprocess
import sys
import tempfile
import zlib

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..", "tests", "support"))
import orlo_oracle  # noqa: E402

TOLERANCE = 8


def pdf(content, resources="<<>>", extra=(), media="0 0 300 300"):
    return pages_pdf([(content, resources)], media, extra)


def pages_pdf(pages, media="0 0 300 300", extra=()):
    """Pages of (content, resources); objects 3 and up are page, content, page, content...,
    then the extra objects (bodies as bytes or str)."""
    return orlo_oracle.pages_pdf(pages, media, extra)


def caps_joins_dashes():
    ops = ["0 0 0.6 RG"]
    y = 280
    for cap in range(3):
        for join in range(3):
            ops.append("%d J %d j 12 w 20 %d m 60 %d l 40 %d l S" % (cap, join, y, y - 30, y - 40))
            ops.append("q 1 0 0 1 70 0 cm %d J %d j 8 w 10 10 M 20 %d m 90 %d l 30 %d l S Q" % (cap, join, y, y - 5, y - 35))
            y -= 30 if join < 2 else 0
        y -= 0
    dashes = ["[]", "[6]", "[12 4]", "[2 6 10 3]", "[8 4] 5", "[0 6]"]
    yy = 140
    for k, d in enumerate(dashes):
        parts = d.split("]")
        phase = parts[1].strip() or "0"
        ops.append("1 J 0.7 0 0 RG 4 w %s] %s d 180 %d m 290 %d l S" % (parts[0], phase, yy + 150 - k * 20, yy + 150 - k * 20))
    ops.append("0 J [9 3] 0 d 0 0.5 0 RG 3 w 180 30 m 240 90 l 290 30 l h S")
    ops.append("[] 0 d 0 0 1 RG 0 w 200 10 m 290 15 l S")
    return "\n".join(ops), "<<>>"


def fills_and_clips():
    star = "150 290 m 180 200 l 100 255 l 200 255 l 120 200 h"
    ops = [
        "1 0 0 rg " + star + " f",
        "q 1 0 0 1 0 -110 cm 0 0.6 0 rg " + star + " f* Q",
        "0 0 1 rg 20 20 80 80 re 40 40 40 40 re f*",
        "0 0 1 rg 20 120 80 80 re 40 140 40 40 re f",
        "q 210 20 70 70 re W n 240 50 70 70 re W n 0.8 0.4 0 rg 200 10 100 100 re f Q",
        "q 220 150 m 280 150 l 250 210 l h W* n 0.3 0.3 0.3 rg 200 140 100 100 re f Q",
        "0.9 0.9 0 rg 0.2 0 0.5 RG 3 w 230 240 m 290 240 290 290 260 290 c 220 290 l h B",
        "0 0.5 0.5 rg 120 20 m 170 20 l 170 60 140 70 v 120 60 120 40 y f",
    ]
    return "\n".join(ops), "<<>>"


def transforms():
    ops = [
        "q 0.866 0.5 -0.5 0.866 150 20 cm 0.2 0.5 0.9 rg 0 0 100 40 re f 0 g 2 w 0 0 100 40 re S Q",
        "q 1 0 0.4 1 20 200 cm 0.9 0.1 0.1 rg 0 0 60 60 re f Q",
        "q 2 0 0 0.5 160 200 cm 0 0.4 0 rg 0 0 50 100 re f Q",
        "q -1 0 0 1 280 120 cm 0.5 0 0.5 rg 0 0 60 30 re f Q",
    ]
    return "\n".join(ops), "<<>>"


def blends():
    res = ("<< /ExtGState << /A << /ca 0.5 /CA 0.5 >> /M << /BM /Multiply >> /S << /BM /Screen >> "
           "/D << /BM /Difference >> /L << /ca 0.25 >> >> >>")
    ops = [
        "0.2 0.6 1 rg 0 0 300 150 re f",
        "q /A gs 1 0 0 rg 20 20 120 80 re f 0 0 1 RG 6 w 20 20 m 140 100 l S Q",
        "q /M gs 1 1 0 rg 160 20 120 80 re f Q",
        "q /S gs 1 0 0 rg 20 110 120 80 re f Q",
        "q /D gs 1 1 1 rg 160 110 120 80 re f Q",
        "q /L gs 0 g 0 160 300 40 re f Q",
    ]
    return "\n".join(ops), res


def images():
    """Inline images of several depths and colour spaces, magnified."""
    def inline(x, y, size, dict_, samples):
        data = "".join(chr(b) for b in samples)
        return "q %d 0 0 %d %d %d cm BI %s ID %s EI Q" % (size, size, x, y, dict_, data)
    rgb = [255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0,
           0, 255, 255, 255, 0, 255, 40, 40, 40, 200, 200, 200,
           255, 128, 0, 0, 128, 255, 128, 0, 255, 0, 0, 0,
           90, 30, 10, 10, 90, 30, 30, 10, 90, 250, 250, 250]
    ops = [
        inline(10, 10, 80, "/W 4 /H 4 /CS /RGB /BPC 8", rgb),
        inline(110, 10, 80, "/W 4 /H 2 /CS /G /BPC 4", [0x07, 0xF3, 0x9C, 0x5A]),
        "1 0 0 rg " + inline(210, 10, 80, "/W 8 /H 2 /IM true", [0xA5, 0x3C]),
        inline(10, 110, 80, "/W 8 /H 2 /CS /G /BPC 1 /D [1 0]", [0xF0, 0x0F]),
        inline(110, 110, 80, "/W 4 /H 1 /CS [/I /RGB 3 <FF0000 00FF00 0000FF 808080>] /BPC 2", [0x1B]),
        inline(210, 110, 80, "/W 2 /H 2 /CS /G /BPC 8 /D [0 0.5]", [0, 255, 128, 64]),
        "0 0 1 rg " + inline(10, 210, 80, "/W 8 /H 2 /IM true /D [1 0]", [0xA5, 0x3C]),
        inline(110, 210, 80, "/W 2 /H 2 /CS /CMYK /BPC 8", [255, 0, 0, 0, 0, 255, 0, 0, 0, 0, 255, 0, 0, 0, 0, 255]),
        inline(210, 210, 80, "/W 2 /H 1 /CS /RGB /BPC 16", [0xFF, 0xFF, 0, 0, 0x80, 0, 0, 0, 0xFF, 0xFF, 0, 0]),
    ]
    return "\n".join(ops), "<<>>"


def stream(dictionary, data):
    return "<< %s /Length %d >>\nstream\n%s\nendstream" % (dictionary, len(data), data)


def extend_pairs():
    return ["[false false]", "[true false]", "[false true]", "[true true]"]


def shading_functions(first):
    """Exponential, sampled and stitching functions from orange to blue; the
    sampled and stitching ones are objects first and first + 1."""
    exponential = "<< /FunctionType 2 /Domain [0 1] /C0 [1 0.5 0] /C1 [0 0.2 1] /N 2 >>"
    samples = [255, 128, 0, 40, 220, 60, 200, 30, 200, 0, 51, 255]
    sampled = stream("/FunctionType 0 /Domain [0 1] /Range [0 1 0 1 0 1] /Size [4] /BitsPerSample 8",
                     "".join(chr(b) for b in samples))
    stitching = ("<< /FunctionType 3 /Domain [0 1] /Bounds [0.4] /Encode [0 1 0 1] /Functions ["
                 "<< /FunctionType 2 /Domain [0 1] /C0 [1 0.5 0] /C1 [0.1 0.9 0.1] /N 1 >> "
                 "<< /FunctionType 2 /Domain [0 1] /C0 [0.9 0.1 0.5] /C1 [0 0.2 1] /N 1 >>] >>")
    return [exponential, "%d 0 R" % first, "%d 0 R" % (first + 1)], [sampled, stitching]


def axial_shadings():
    """Every Extend pair (rows) with each function kind (columns), one cell of
    100 x 75 each, the axis over the middle half of the cell at a slant."""
    functions, extra = shading_functions(5)
    ops, shadings = [], []
    for row, extend in enumerate(extend_pairs()):
        for col, fn in enumerate(functions):
            x, y = 100 * col, 225 - 75 * row
            name = "S%d%d" % (row, col)
            shadings.append("/%s << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [%d %d %d %d] /Function %s "
                            "/Extend %s >>" % (name, x + 25, y + 20, x + 75, y + 50, fn, extend))
            ops.append("q %d %d 100 75 re W n /%s sh Q" % (x, y, name))
    return "\n".join(ops), "<< /Shading << %s >> >>" % " ".join(shadings), extra


def radial_shadings():
    """Every Extend pair (columns) for circles nested in each other: a centred
    pair, an off-centre inner circle, and a large-to-small pair (rows)."""
    functions, extra = shading_functions(5)
    ops, shadings = [], []
    for col, extend in enumerate(extend_pairs()):
        for row, (coords, fn) in enumerate([("0 0 10 0 0 30", functions[0]), ("-8 5 4 0 0 32", functions[1]),
                                            ("0 0 32 5 -4 6", functions[2])]):
            x, y = 75 * col, 200 - 100 * row
            name = "R%d%d" % (row, col)
            shadings.append("/%s << /ShadingType 3 /ColorSpace /DeviceRGB /Coords [%s] /Function %s /Extend %s >>"
                            % (name, coords, fn, extend))
            ops.append("q %d %d 75 100 re W n 1 0 0 1 %d %d cm /%s sh Q" % (x, y, x + 37, y + 50, name))
    return "\n".join(ops), "<< /Shading << %s >> >>" % " ".join(shadings), extra


def function_shadings():
    """Function-based shadings: a sampled function of two inputs and a
    PostScript one, each placed by a Matrix, one rotated."""
    corners = [255, 0, 0, 0, 0, 255, 255, 255, 0, 0, 160, 0]
    sampled = stream("/FunctionType 0 /Domain [0 1 0 1] /Range [0 1 0 1 0 1] /Size [2 2] /BitsPerSample 8",
                     "".join(chr(b) for b in corners))
    program = "{ 2 copy mul 3 1 roll exch pop 1 exch sub 0.3 }"
    postscript = stream("/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1]", program)
    res = ("<< /Shading << /A << /ShadingType 1 /ColorSpace /DeviceRGB /Domain [0 1 0 1] "
           "/Matrix [120 0 0 100 20 170] /Function 5 0 R >> "
           "/B << /ShadingType 1 /ColorSpace /DeviceRGB /Domain [0 1 0 1] "
           "/Matrix [84.85 84.85 -84.85 84.85 220 160] /Function 6 0 R >> "
           "/C << /ShadingType 1 /ColorSpace /DeviceRGB /Domain [0.25 0.75 0 1] "
           "/Matrix [200 0 0 120 -20 20] /Function 6 0 R >> >> >>")
    return "/A sh /B sh q 0 0 300 150 re W n /C sh Q", res, [sampled, postscript]


def coord16(x, y, size=300.0):
    def u16(v):
        n = int(round(v / size * 65535))
        return chr(n >> 8) + chr(n & 0xFF)
    return u16(x) + u16(y)


def comps(values):
    return "".join(chr(int(round(v * 255))) for v in values)


def mesh_shadings():
    """Free-form triangles with direct RGB colours, a gray lattice, a Coons
    patch with a linear function of one input, and a tensor patch in RGB."""
    rgb = "/ColorSpace /DeviceRGB /BitsPerCoordinate 16 /BitsPerComponent 8"
    decode_rgb = "/Decode [0 300 0 300 0 1 0 1 0 1]"
    free = ""
    triangles = [((10, 160, (1, 0, 0)), (140, 170, (0, 1, 0)), (40, 290, (0, 0, 1))),
                 ((140, 170, (0, 1, 0)), (40, 290, (0, 0, 1)), (145, 280, (1, 1, 0)))]
    for triangle in triangles:
        for (x, y, c) in triangle:
            free += chr(0) + coord16(x, y) + comps(c)
    lattice = ""
    for r, y in enumerate([160, 210, 290]):
        for k, x in enumerate([160, 200, 250, 290]):
            lattice += coord16(x + 5 * r, y) + comps([((r + k) % 3) / 2.0])
    coons_points = [(20, 20), (20, 60), (10, 100), (30, 140), (60, 150), (100, 120), (140, 140),
                    (130, 100), (145, 60), (140, 15), (90, 30), (60, 5)]
    coons = chr(0) + "".join(coord16(x, y) for x, y in coons_points) + comps([0]) + comps([0.4]) + \
        comps([1]) + comps([0.7])
    tensor_points = coons_points + [(60, 50), (60, 100), (100, 100), (100, 50)]
    tensor_points = [(x + 150, y) for x, y in tensor_points]
    tensor_points[12], tensor_points[14] = (250, 130), (180, 20)
    tensor = chr(0) + "".join(coord16(x, y) for x, y in tensor_points) + comps([1, 0, 0]) + \
        comps([0, 1, 0]) + comps([0, 0, 1]) + comps([1, 1, 1])
    extra = [
        stream("/ShadingType 4 %s /BitsPerFlag 8 %s" % (rgb, decode_rgb), free),
        stream("/ShadingType 5 /ColorSpace /DeviceGray /BitsPerCoordinate 16 /BitsPerComponent 8 "
               "/VerticesPerRow 4 /Decode [0 300 0 300 0 1]", lattice),
        stream("/ShadingType 6 /ColorSpace /DeviceRGB /BitsPerCoordinate 16 /BitsPerComponent 8 /BitsPerFlag 8 "
               "/Decode [0 300 0 300 0 1] /Function << /FunctionType 2 /Domain [0 1] /C0 [0.9 0.1 0] "
               "/C1 [0 0.3 0.9] /N 1 >>", coons),
        stream("/ShadingType 7 %s /BitsPerFlag 8 %s" % (rgb, decode_rgb), tensor),
    ]
    return "/F sh /L sh /C sh /T sh", "<< /Shading << /F 5 0 R /L 6 0 R /C 7 0 R /T 8 0 R >> >>", extra


def folded_patches():
    """A Coons and a tensor patch (left) whose side edges rise past their
    end and come back, so that the patch folds over itself along v, and the
    same two (right) folded along u: where the surface overlaps itself, the
    part of larger v, then of larger u, is on top. (On the u fold mutool
    puts the smaller u on top, so there the peers disagree and only the v
    fold holds ours.)"""
    rgb = ("/ColorSpace /DeviceRGB /BitsPerCoordinate 16 /BitsPerComponent 8 /BitsPerFlag 8 "
           "/Decode [0 300 0 300 0 1 0 1 0 1]")
    colours = comps([1, 0, 0]) + comps([0, 0.7, 0]) + comps([0, 0, 1]) + comps([1, 0.8, 0])

    def fold_v(x0, x1, y0, tensor):
        # Edges along v: y0, two controls 120 above the end, the end 50 above y0.
        def x(t):
            return x0 + (x1 - x0) * t
        ys = [y0, y0 + 140, y0 + 140, y0 + 50]
        pts = [(x0, y) for y in ys] + [(x(1 / 3.0), ys[3]), (x(2 / 3.0), ys[3])] + \
              [(x1, y) for y in reversed(ys)] + [(x(2 / 3.0), y0), (x(1 / 3.0), y0)]
        if tensor:
            pts += [(x(1 / 3.0), ys[1]), (x(1 / 3.0), ys[2]), (x(2 / 3.0), ys[2]), (x(2 / 3.0), ys[1])]
        return pts

    def fold_u(x0, y0, y1, tensor):
        # Edges along u: x0, two controls 120 right of the end, the end 50 right of x0.
        def y(t):
            return y0 + (y1 - y0) * t
        xs = [x0, x0 + 120, x0 + 120, x0 + 50]
        pts = [(x0, y(k / 3.0)) for k in range(4)] + [(xs[k], y1) for k in (1, 2, 3)] + \
              [(xs[3], y(k / 3.0)) for k in (2, 1, 0)] + [(xs[2], y0), (xs[1], y0)]
        if tensor:
            pts += [(xs[1], y(1 / 3.0)), (xs[1], y(2 / 3.0)), (xs[2], y(2 / 3.0)), (xs[2], y(1 / 3.0))]
        return pts

    def mesh(points):
        return chr(0) + "".join(coord16(px, py) for px, py in points) + colours

    extra = [stream("/ShadingType 6 " + rgb, mesh(fold_v(10, 130, 10, False))),
             stream("/ShadingType 7 " + rgb, mesh(fold_v(10, 130, 160, True))),
             stream("/ShadingType 6 " + rgb, mesh(fold_u(160, 10, 130, False))),
             stream("/ShadingType 7 " + rgb, mesh(fold_u(160, 160, 280, True)))]
    return "/A sh /B sh /C sh /D sh", "<< /Shading << /A 5 0 R /B 6 0 R /C 7 0 R /D 8 0 R >> >>", extra


def shading_patterns():
    """Shapes and strokes painted with shading patterns: an axial one placed
    by a rotating pattern matrix, a radial one scaled, a mesh one moved."""
    functions, extra = shading_functions(8)
    axial = ("<< /PatternType 2 /Matrix [0.8 0.6 -0.6 0.8 40 20] /Shading << /ShadingType 2 "
             "/ColorSpace /DeviceRGB /Coords [0 0 120 0] /Function %s /Extend [true true] >> >>" % functions[2])
    radial = ("<< /PatternType 2 /Matrix [2 0 0 1 220 220] /Shading << /ShadingType 3 /ColorSpace /DeviceRGB "
              "/Coords [0 0 5 0 0 35] /Function %s /Extend [true false] >> >>" % functions[1])
    tri = "".join(chr(0) + coord16(x, y, 100) + comps(c) for x, y, c in
                  [(0, 0, (1, 0, 0)), (100, 0, (0, 1, 0)), (50, 90, (0, 0, 1))])
    mesh = "<< /PatternType 2 /Matrix [1 0 0 1 170 30] /Shading 10 0 R >>"
    mesh_shading = stream("/ShadingType 4 /ColorSpace /DeviceRGB /BitsPerCoordinate 16 /BitsPerComponent 8 "
                          "/BitsPerFlag 8 /Decode [0 100 0 100 0 1 0 1 0 1]", tri)
    res = "<< /Pattern << /A 5 0 R /R 6 0 R /M 7 0 R >> >>"
    ops = [
        "/Pattern cs /A scn 20 20 130 130 re f",
        "/Pattern CS /A SCN 12 w 30 280 m 150 180 l S",
        "/Pattern cs /R scn 170 170 110 110 re f",
        "/Pattern cs /M scn 160 20 130 120 re f",
    ]
    return "\n".join(ops), res, [axial, radial, mesh] + extra + [mesh_shading]


def stream_bytes(dict_, data):
    return b"<< %s /Length %d >>\nstream\n%s\nendstream" % (dict_.encode("latin-1"), len(data), data)


def tool_output(command, suffix, data, in_suffix=".ppm"):
    """What a standard encoder writes for the input bytes."""
    with tempfile.TemporaryDirectory() as work:
        src, dst = os.path.join(work, "in" + in_suffix), os.path.join(work, "out" + suffix)
        with open(src, "wb") as f:
            f.write(data)
        subprocess.run([a.replace("{in}", src).replace("{out}", dst) for a in command], check=True,
                       capture_output=True, timeout=120)
        with open(dst, "rb") as f:
            return f.read()


def tiff_strip(data):
    """The one strip of a little- or big-endian TIFF file."""
    order = "<" if data[:2] == b"II" else ">"
    ifd = struct.unpack(order + "I", data[4:8])[0]
    count = struct.unpack(order + "H", data[ifd:ifd + 2])[0]
    tags = {}
    for k in range(count):
        tag, kind, n, value = struct.unpack(order + "HHII", data[ifd + 2 + 12 * k:ifd + 14 + 12 * k])
        if kind == 3 and n == 1:
            value = struct.unpack(order + "H", data[ifd + 10 + 12 * k:ifd + 12 + 12 * k])[0]
        tags[tag] = value
    return data[tags[273]:tags[273] + tags[279]]


def jbig2_mmr(width, height, g4):
    """An embedded JBIG2 stream: page information and one immediate lossless
    generic region whose data is the MMR (Group 4) coding of the page."""
    def segment(number, kind, body):
        return struct.pack(">IBBBI", number, kind | 0x00, 0, 1, len(body)) + body
    page = struct.pack(">IIIIBH", width, height, 0, 0, 0, 0)
    region = struct.pack(">IIIIB", width, height, 0, 0, 0) + b"\x01" + g4
    return segment(0, 48, page) + segment(1, 39, region)


def coded_images():
    """Image XObjects: CIE, ICC and spot colour spaces, masks of every kind,
    colour keys, the compressed encodings, magnified 3 to 24 times. Spot
    colours convert through RGB, so the page holds the decoding to the peers
    rather than each renderer's CMYK profile; cells and samples fall on whole
    pixels at 72, 144 and 288 dpi."""
    def ppm(w, h, pixels):
        return b"P6\n%d %d\n255\n" % (w, h) + bytes(pixels)
    rgb8 = [v for k in range(64) for v in ((k * 29) % 256, (k * 61 + 40) % 256, (255 - k * 4) % 256)]
    bars = [((x // 2 + y) % 3 == 0) * 255 for y in range(8) for x in range(16)]
    pbm = b"P4\n16 8\n" + bytes(
        sum(0x80 >> b for b in range(8) if bars[y * 16 + 8 * byte + b]) for y in range(8) for byte in range(2))
    g4 = tiff_strip(tool_output(["convert", "{in}", "-compress", "Group4", "-define", "tiff:rows-per-strip=8",
                                 "{out}"], ".tif", pbm, ".pbm"))
    dct = tool_output(["cjpeg", "-quality", "95", "-outfile", "{out}", "{in}"], ".jpg", ppm(8, 8, rgb8))
    jpx = tool_output(["opj_compress", "-n", "2", "-i", "{in}", "-o", "{out}"], ".jp2", ppm(8, 8, rgb8))
    icc = open("/usr/share/color/icc/sRGB.icc", "rb").read()
    image = "/Type /XObject /Subtype /Image "
    objs = {}  # name -> (dict, data); masks are named m...
    objs["Lab"] = ("/Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace [/Lab << /WhitePoint [0.9505 1 1.089] "
                   "/Range [-100 100 -100 100] >>]", bytes([128, 200, 128, 200, 128, 40, 60, 128, 128, 230, 60, 200]))
    objs["Icc"] = ("/Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace [/ICCBased 5 0 R]",
                   bytes([255, 0, 0, 0, 160, 0, 20, 20, 200, 250, 230, 120]))
    objs["Sep"] = ("/Width 4 /Height 1 /BitsPerComponent 8 /ColorSpace [/Separation /Spot /DeviceRGB "
                   "<< /FunctionType 2 /Domain [0 1] /C0 [1 1 1] /C1 [1 0.4 0] /N 1 >>]", bytes([0, 80, 170, 255]))
    objs["DevN"] = ("/Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace [/DeviceN [/Red /Green] /DeviceRGB 6 0 R]",
                    bytes([255, 0, 0, 255, 128, 128, 40, 200]))
    objs["Pal"] = ("/Width 4 /Height 1 /BitsPerComponent 2 /ColorSpace [/Indexed /DeviceGray 3 <00 55 AA FF>]",
                   bytes([0x1B]))
    objs["Key"] = ("/Width 4 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray /Mask [0 10]",
                   bytes([0, 5, 120, 250]))
    objs["Gray16"] = ("/Width 3 /Height 1 /BitsPerComponent 16 /ColorSpace /DeviceGray", bytes([0, 0, 0x80, 0, 0xFF, 0xFF]))
    objs["Cmyk4"] = ("/Width 2 /Height 1 /BitsPerComponent 4 /ColorSpace /DeviceCMYK", bytes([0xF0, 0x00, 0x0F, 0x80]))
    objs["mStencil"] = ("/Width 4 /Height 4 /ImageMask true /BitsPerComponent 1", bytes([0x90, 0x60, 0x60, 0x90]))
    objs["Masked"] = ("/Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceRGB /Mask {mStencil}",
                      bytes([255, 0, 0, 0, 255, 0, 0, 0, 255, 200, 200, 0]))
    objs["mSoft"] = ("/Width 4 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray", bytes([0, 90, 180, 255]))
    objs["Soft"] = ("/Width 4 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceRGB /SMask {mSoft}",
                    bytes([255, 0, 0] * 4))
    objs["mMatte"] = ("/Width 4 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray /Matte [0 0 0]",
                      bytes([0, 90, 180, 255]))
    objs["Matte"] = ("/Width 4 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceRGB /SMask {mMatte}",
                     bytes([0, 0, 0, 0, 90, 0, 0, 0, 180, 255, 255, 0]))
    objs["Dct"] = ("/Width 8 /Height 8 /BitsPerComponent 8 /ColorSpace /DeviceRGB /Filter /DCTDecode", dct)
    objs["Jpx"] = ("/Width 8 /Height 8 /Filter /JPXDecode", jpx)
    objs["Fax"] = ("/Width 16 /Height 8 /BitsPerComponent 1 /ColorSpace /DeviceGray /Filter /CCITTFaxDecode "
                   "/DecodeParms << /K -1 /Columns 16 /Rows 8 >>", g4)
    objs["Jbig"] = ("/Width 16 /Height 8 /BitsPerComponent 1 /ColorSpace /DeviceGray /Filter /JBIG2Decode",
                    jbig2_mmr(16, 8, g4))
    # Objects 5 and 6 are the profile and the DeviceN tint transform, then the
    # images in the order above from 7.
    extra = [stream_bytes("/N 3 /Alternate /DeviceRGB", icc),
             stream_bytes("/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1]", b"{ 0 }")]
    names = list(objs)
    number = {name: 7 + k for k, name in enumerate(names)}
    for name in names:
        dict_, data = objs[name]
        for other in names:
            dict_ = dict_.replace("{%s}" % other, "%d 0 R" % number[other])
        extra.append(stream_bytes(image + dict_, data))
    drawn = [n for n in names if not n.startswith("m")]
    ops = ["0.2 0.4 0.9 rg 0 0 300 300 re f"]
    for k, name in enumerate(drawn + ["mStencil"]):
        x, y = 6 + 58 * (k % 5), 6 + 58 * (k // 5)
        paint = "0 0.6 0.2 rg " if name == "mStencil" else ""
        ops.append("q %s48 0 0 48 %d %d cm /%s Do Q" % (paint, x, y, name))
    xobjects = " ".join("/%s %d 0 R" % (n, number[n]) for n in names)
    return "\n".join(ops), "<< /XObject << %s >> >>" % xobjects, extra


def jp2_box(kind, payload):
    return struct.pack(">I", 8 + len(payload)) + kind + payload


def jp2_file(codestream, components, header_boxes):
    """A JP2 file of a codestream: signature, file type, a header with the
    image header and sRGB named, then the given header boxes."""
    width, height = struct.unpack(">II", codestream[8:16])  # SIZ: Xsiz, Ysiz (the grid starts at 0)
    ihdr = jp2_box(b"ihdr", struct.pack(">IIHBBBB", height, width, components, 7, 7, 0, 0))
    colr = jp2_box(b"colr", bytes([1, 0, 0]) + struct.pack(">I", 16))
    return (jp2_box(b"jP  ", b"\r\n\x87\n") + jp2_box(b"ftyp", b"jp2 \0\0\0\0jp2 ") +
            jp2_box(b"jp2h", ihdr + colr + b"".join(header_boxes)) + jp2_box(b"jp2c", codestream))


def jpx_palettes():
    """JPEG 2000 images whose header maps their components: an 8-bit palette
    (pclr with cmap) and channel definitions (cdef) naming blue first, each
    with and without a colour space in the dictionary; only an Indexed space
    keeps the samples as indices. Samples fall on whole pixels at 72 dpi."""
    w, h = 8, 6
    indices = bytes((x // 2 + 4 * (y // 3)) % 8 for y in range(h) for x in range(w))
    codestream = tool_output(["opj_compress", "-n", "2", "-i", "{in}", "-o", "{out}"], ".j2k",
                             b"P5\n%d %d\n255\n" % (w, h) + indices, ".pgm")
    colours = [(230, 30, 30), (30, 200, 40), (20, 40, 220), (250, 220, 0), (0, 210, 210), (200, 0, 200),
               (128, 128, 128), (20, 40, 60)]
    pclr = jp2_box(b"pclr", struct.pack(">HB", len(colours), 3) + bytes([7, 7, 7]) + bytes(sum(colours, ())))
    cmap = jp2_box(b"cmap", b"".join(struct.pack(">HBB", 0, 1, column) for column in range(3)))
    palette = jp2_file(codestream, 1, [pclr, cmap])
    rgb = bytes(v for k in range(w * h) for v in ((k * 37) % 256, (k * 91 + 60) % 256, (250 - k * 5) % 256))
    three = tool_output(["opj_compress", "-n", "2", "-i", "{in}", "-o", "{out}"], ".j2k",
                        b"P6\n%d %d\n255\n" % (w, h) + rgb)
    # Component 0 is blue, 2 red.
    cdef = jp2_box(b"cdef", struct.pack(">H", 3) + b"".join(struct.pack(">HHH", c, 0, a) for c, a in
                                                              ((0, 3), (1, 2), (2, 1))))
    swapped = jp2_file(three, 3, [cdef])
    image = "/Type /XObject /Subtype /Image /Width %d /Height %d /Filter /JPXDecode" % (w, h)
    images = [("Pal", "", palette), ("PalRgb", " /ColorSpace /DeviceRGB", palette),
              ("Cdef", "", swapped), ("CdefRgb", " /ColorSpace /DeviceRGB", swapped)]
    extra = [stream_bytes(image + space, data) for _, space, data in images]
    ops = ["0.95 0.95 0.9 rg 0 0 300 300 re f"]
    for k, (name, _, _) in enumerate(images):
        ops.append("q 96 0 0 72 %d %d cm /%s Do Q" % (24 + 132 * (k % 2), 36 + 120 * (k // 2), name))
    xobjects = " ".join("/%s %d 0 R" % (name, 5 + k) for k, (name, _, _) in enumerate(images))
    return "\n".join(ops), "<< /XObject << %s >> >>" % xobjects, extra


def circle(cx, cy, r):
    k = 0.5523 * r
    return ("%g %g m %g %g %g %g %g %g c %g %g %g %g %g %g c %g %g %g %g %g %g c %g %g %g %g %g %g c h" %
            (cx + r, cy, cx + r, cy + k, cx + k, cy + r, cx, cy + r, cx - k, cy + r, cx - r, cy + k, cx - r, cy,
             cx - r, cy - k, cx - k, cy - r, cx, cy - r, cx + k, cy - r, cx + r, cy - k, cx + r, cy))


def thin_strokes():
    """Strokes a fraction of a pixel wide: rings (filled white, stroked black,
    a smaller one inside, as dot markers are drawn), bare circles and
    slanted lines, from 0.05 to 0.5 units wide. Axis-aligned ones are left
    out: pdftoppm snaps those to whole pixels and mutool does not."""
    ops = ["0 G 1 g"]
    widths = [0.05, 0.1, 0.2, 0.3, 0.4, 0.5]
    for row, w in enumerate(widths):
        y = 280 - 46 * row
        for col, r in enumerate([1.5, 3.7, 7, 12]):
            x = 14 + 32 * col
            ops.append("%g w %s B %s B" % (w, circle(x, y, r), circle(x, y, 0.7 * r)))
        for k, angle in enumerate([8, 27, 45, 63, 80]):
            dx, dy = 28 * math.cos(math.radians(angle)), 28 * math.sin(math.radians(angle))
            x = 150 + 30 * k
            ops.append("%g w %g %g m %g %g l S" % (w, x, y - 14, x + dx * 0.9, y - 14 + dy))
    return "\n".join(ops), "<<>>"


def curved_patch():
    """A Coons patch whose edges swing out and back, so that it is split into
    many pieces, with odd colour levels at its corners: pieces far from the
    corners must keep colours between theirs, not levels darker."""
    rgb = ("/ColorSpace /DeviceRGB /BitsPerCoordinate 16 /BitsPerComponent 8 /BitsPerFlag 8 "
           "/Decode [0 300 0 300 0 1 0 1 0 1]")
    levels = [(101, 203, 13), (251, 57, 151), (33, 125, 241), (199, 239, 77)]
    colours = "".join(comps([c / 255.0 for c in corner]) for corner in levels)
    points = [(40, 20), (0, 110), (140, 190), (40, 280), (110, 300), (190, 230), (260, 280),
              (300, 190), (160, 110), (260, 20), (190, 0), (110, 70)]
    data = chr(0) + "".join(coord16(x, y) for x, y in points) + colours
    return "/A sh", "<< /Shading << /A 5 0 R >> >>", [stream("/ShadingType 6 " + rgb, data)]


def form(bbox, content, matrix=None, group=None, resources="<<>>"):
    """A form XObject; `group` holds the entries of its transparency group
    ("" for a plain non-isolated one), None for none."""
    entries = "/Type /XObject /Subtype /Form /BBox [%s] /Resources %s" % (bbox, resources)
    if matrix:
        entries += " /Matrix [%s]" % matrix
    if group is not None:
        entries += " /Group << /S /Transparency %s >>" % group
    return stream(entries, content)


def nested_clips():
    """Clips inside clips across saved states: an even-odd star with a hole,
    a circle inside it, a clip under a turned matrix, a clip restored before
    the next fill, and a non-zero star beside its even-odd twin."""
    star = "0 50 m 29 -40 l -48 15 l 48 15 l -29 -40 h"
    ops = [
        # Outer even-odd star (hole in its middle), a circle inside it, three levels deep.
        "q 1 0 0 1 80 220 cm " + star + " W* n 0.9 0.8 0.2 rg -60 -60 120 120 re f",
        "q " + circle(0, 0, 30) + " W n 0.1 0.4 0.8 rg -60 -60 120 120 re f",
        "q -60 -5 120 10 re W n 0.8 0.1 0.1 rg -60 -60 120 120 re f Q",
        "0 0.6 0 rg -60 20 120 40 re f Q Q",
        # The same star with the non-zero rule: no hole.
        "q 1 0 0 1 220 220 cm " + star + " W n 0.5 0.2 0.6 rg -60 -60 120 120 re f Q",
        # A clip under a turned matrix, then a fill in page space through it.
        "q 0.866 0.5 -0.5 0.866 80 80 cm -40 -25 80 50 re W n 1 0 0 1 -80 -80 cm 0.2 0.6 0.6 rg 0 0 300 150 re f Q",
        # A clip that ends with its state: the second fill is whole again.
        "q 170 30 50 50 re W n 0.9 0.5 0 rg 160 20 120 120 re f Q 0 0 0.5 rg 230 20 50 120 re f",
        # Two overlapping even-odd clip rectangles intersected with a circle.
        "q 175 95 60 40 re 190 105 30 20 re W* n " + circle(220, 115, 25) + " W n 0.3 0.3 0.3 rg 160 80 120 80 re f Q",
    ]
    return "\n".join(ops), "<<>>"


def clip_and_paint():
    """Paths that clip and paint at once: W S strokes its outline and W B
    fills and strokes it, W* f fills two overlapping rectangles by the
    non-zero rule although it clips by the even-odd one; each clip then
    holds for a fill that covers it."""
    star = "0 0 60 60 re 30 30 60 60 re"
    ops = [
        "0 0.6 0 RG 4 w 0.9 0.8 0.1 rg",
        "q 1 0 0 1 20 190 cm 0 0 80 80 re W S 0.2 0.3 0.9 rg -10 40 120 10 re f Q",
        "q 1 0 0 1 160 190 cm 0 0 80 80 re W B 0.2 0.3 0.9 rg -10 40 120 10 re f Q",
        "q 1 0 0 1 20 20 cm " + star + " W* f 0.8 0.1 0.1 rg 20 20 60 60 re f Q",
        "q 1 0 0 1 160 20 cm " + star + " W* S 0.8 0.1 0.1 rg 20 20 60 60 re f Q",
    ]
    return "\n".join(ops), "<<>>"


def nested_forms():
    """Forms inside forms, each placed by its Matrix (scaled, turned, mirrored)
    and cut by its BBox, drawn at full opacity without groups. The innermost
    form is used twice, so its content is shared."""
    inner = form("0 0 40 40", "0.9 0.2 0.1 rg -10 -10 60 30 re f 0.1 0.3 0.8 rg 10 10 20 40 re f")
    middle = form("-20 -20 120 90", "0.95 0.85 0.3 rg -20 -20 140 110 re f /I Do q 1 0 0 1 60 30 cm /I Do Q "
                  "0 0.5 0 RG 4 w -30 -30 m 130 100 l S", matrix="0.8 0.3 -0.3 0.8 10 0",
                  resources="<< /XObject << /I 5 0 R >> >>")
    # The outer form's box lies on a 12-point grid, whole pixels at every
    # resolution checked, like the upright copies of it: pdftoppm and mutool
    # cover a fill's edge across a pixel differently, inside forms and out.
    outer = form("0 0 120 120", "0.85 0.9 0.95 rg 0 0 120 120 re f /M Do q 1 0 0 1 0 60 cm /I Do Q",
                 matrix="1 0 0 1 12 12", resources="<< /XObject << /M 6 0 R /I 5 0 R >> >>")
    ops = [
        "/O Do",
        "q 1 0 0 1 144 0 cm /O Do Q",
        "q -1 0 0 1 300 156 cm /O Do Q",
        "q 0.5 0.25 -0.25 0.5 30 150 cm /O Do Q",
    ]
    return "\n".join(ops), "<< /XObject << /O 7 0 R >> >>", [inner, middle, outer]


def transparency_groups():
    """Forms with transparency groups: non-isolated, isolated, knockout and
    both, each drawn at fill opacities 1, 0.6 and 0.3 over a striped
    backdrop, and a knockout group holding a non-isolated and an isolated
    one. Inside each group two circles overlap at fill opacity 0.7 and a
    stroke at stroke opacity 0.5 crosses them, so knockout and isolation
    both show."""
    res = "<< /ExtGState << /H << /ca 0.7 /CA 0.5 >> >> >>"
    body = ("/H gs 0.9 0.1 0.1 rg " + circle(16, 20, 14) + " f 0.1 0.2 0.9 rg " + circle(30, 20, 14) +
            " f 0 0.6 0 RG 5 w 0 5 m 46 35 l S")
    groups = ["", "/I true", "/K true", "/I true /K true"]
    extra = [form("0 0 46 40", body, group=g, resources=res) for g in groups]     # 5 to 8
    # A knockout group holding the non-isolated and the isolated one.
    extra.append(form("0 0 100 50", "/A Do q 1 0 0 1 22 4 cm /B Do Q", group="/K true",
                      resources="<< /XObject << /A 5 0 R /B 6 0 R >> >>"))      # 9
    gs = " ".join("/O%d << /ca %s /CA %s >>" % (k, a, a) for k, a in enumerate(["1", "0.6", "0.3"]))
    # A group is painted at the fill opacity alone: its stroke opacity stays with the page.
    gs += " /S << /ca 1 /CA 0.3 >>"
    ops = []
    for k in range(6):
        ops.append("%s rg %d 0 50 300 re f" % (["1 0.8 0.2", "0.3 0.8 0.8", "0.8 0.5 0.9"][k % 3], 50 * k))
    for row in range(3):
        for col in range(4):
            ops.append("q /O%d gs 1 0 0 1 %d %d cm /G%d Do Q" % (row, 10 + 72 * col, 230 - 60 * row, col))
    ops.append("q /O1 gs 1 0 0 1 20 20 cm 1.2 0 0 1.2 0 0 cm /N Do Q")
    ops.append("q /S gs 1 0 0 1 170 20 cm 1.2 0 0 1.2 0 0 cm /N Do Q")
    xobjects = " ".join("/G%d %d 0 R" % (k, 5 + k) for k in range(4)) + " /N 9 0 R"
    return "\n".join(ops), "<< /XObject << %s >> /ExtGState << %s >> >>" % (xobjects, gs), extra


def form_opacity():
    """Forms without a group drawn at fill opacity 1, 0.92, 0.6 and 0.3,
    beside the same forms with an isolated and a non-isolated group. The
    shapes inside a form do not overlap: a form without a group at or below
    0.92 is drawn as one layer at that opacity, which equals drawing each
    shape at it only where they do not overlap. Opacities between 0.92 and 1
    draw such a form opaque, so the page does not use them. Upright edges lie
    on a 12-point grid, whole pixels at every resolution checked: pdftoppm
    snaps rectangle fills to pixels outside groups and not inside them."""
    body = ("0.8 0.1 0.1 rg 0 0 24 24 re f 0.1 0.1 0.8 rg 36 0 24 24 re f "
            "0 0.5 0 RG 12 w 0 42 m 60 42 l S")
    extra = [form("0 0 60 48", body), form("0 0 60 48", body, group="/I true"), form("0 0 60 48", body, group="")]
    alphas = ["1", "0.92", "0.6", "0.3"]
    # The stroke opacity matches the fill opacity: a form without a group is
    # one layer at its fill opacity, where the shapes in it would each take
    # the inherited fill or stroke opacity.
    gs = " ".join("/A%d << /ca %s /CA %s >>" % (k, a, a) for k, a in enumerate(alphas))
    ops = ["0.9 0.9 0.5 rg 0 156 300 144 re f"]
    for k in range(4):
        x = 12 + 72 * k
        ops.append("q /A%d gs 1 0 0 1 %d 240 cm /P Do Q" % (k, x))
        ops.append("q /A%d gs 1 0 0 1 %d 168 cm /G Do Q" % (k, x))
        ops.append("q /A%d gs 1 0 0 1 %d 96 cm /N Do Q" % (k, x))
        ops.append("q /A%d gs 0.8 0.25 -0.25 0.8 %d 24 cm /P Do Q" % (k, x + 12))
    return "\n".join(ops), "<< /XObject << /P 5 0 R /G 6 0 R /N 7 0 R >> /ExtGState << %s >> >>" % gs, extra


def minified_lines():
    """Line art drawn at a sixth of its samples or so: grey images crossed
    by lines one and two samples wide (a map's borders, a scanned drawing),
    upright, upside down and quarter-turned either way, each shrunk onto
    whole pixels. A sample goes
    whole into the pixel its far edge falls in, as pdftoppm's box filter
    puts it and mutool mostly does: split between two pixels, a line comes
    out as two pale rows where both peers draw one dark one."""
    size = 480

    def lines(width, period, phase):
        row = bytearray(b"\xf0" * size)
        for x in range(phase, size, period):
            row[x:x + width] = b"\x20" * width
        rows = bytearray()
        for y in range(size):
            rows += b"\x20" * size if (y - phase) % period < width else row
        return zlib.compress(bytes(rows))

    dictionary = "/Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceGray " \
                 "/BitsPerComponent 8 /Filter /FlateDecode" % (size, size)
    extra = [stream_bytes(dictionary, lines(1, 23, 5)), stream_bytes(dictionary, lines(2, 29, 11))]
    ops = ["q 80.3 0 0 80.3 10.2 10.6 cm /A Do Q", "q 97.1 0 0 97.1 120.4 8.3 cm /B Do Q",
           "q 77.7 0 0 77.7 18.9 130.2 cm /B Do Q", "q 61.9 0 0 -61.9 150.8 279.4 cm /A Do Q",
           "q 0 63.7 -63.7 0 291.3 112.4 cm /B Do Q", "q 0 -55.3 55.3 0 233.2 291.4 cm /A Do Q"]
    return "\n".join(ops), "<< /XObject << /A 5 0 R /B 6 0 R >> >>", extra


def form_box_edges():
    """Thin forms whose boxes end part-way into a pixel row or column: plain
    ones, ones with a transparency group, ones drawn at fill opacity 0.6
    (through a layer), under a plain, a scaling and a quarter-turn matrix.
    The content of each overfills its box, so that the box alone cuts it.
    Both peers paint every pixel a box reaches into, whole (mutool leaves
    out a right or bottom one the box reaches less than about 1/16 into);
    an anti-aliased cut, or one snapped to the box's own width, leaves a
    pale or a missing row along each strip."""
    def strip(width, height):
        return ("0 0 %g %g" % (width, height),
                "0.15 0.25 0.6 rg -4 -4 %g %g re f" % (width + 8, height + 8))
    # Boxes start and end at offsets that fall at different places inside a
    # pixel at every resolution checked.
    wide = [form(*strip(52.3, 4.37)), form(*strip(52.3, 4.37), group=""),
            form(*strip(52.3, 4.37), group="/I true")]
    tall = [form(*strip(3.61, 41.3)), form(*strip(3.61, 41.3), group="")]
    names = ["W0", "W1", "W2", "T0", "T1"]
    ops = []
    for k in range(9):
        y = 12 + 31.17 * k + 0.29 * k
        for col, name in enumerate(["W0", "W1", "W2"]):
            ops.append("q 1 0 0 1 %.3f %.3f cm /%s Do Q" % (10 + 66.4 * col + 0.37 * k, y, name))
            ops.append("q /H gs 1 0 0 1 %.3f %.3f cm /%s Do Q" % (12.2 + 66.4 * col + 0.31 * k, y + 8.83, name))
    for k in range(6):
        x = 210 + 13.71 * k
        ops.append("q 1 0 0 1 %.3f %.3f cm /T%d Do Q" % (x, 12.4 + 0.23 * k, k % 2))
        ops.append("q 1.5 0 0 0.75 %.3f %.3f cm /T%d Do Q" % (x + 4.9, 60.6 + 0.41 * k, k % 2))
        ops.append("q 0 1 -1 0 %.3f %.3f cm /W%d Do Q" % (x + 6.33, 110.2 + 0.37 * k, k % 3))
        ops.append("q /H gs 1 0 0 1 %.3f %.3f cm /T%d Do Q" % (x + 0.57, 200.35 + 0.19 * k, k % 2))
    xobjects = " ".join("/%s %d 0 R" % (n, 5 + k) for k, n in enumerate(names))
    return "\n".join(ops), "<< /XObject << %s >> /ExtGState << /H << /ca 0.6 /CA 0.6 >> >> >>" % xobjects, wide + tall


def mask_strips():
    """Shadows as slide classes draw them: a strip a few points high filled
    through a luminosity mask whose group is a grey ramp across it, the
    group's box the strip itself. The strips stand at many fractions of a
    pixel, so that at every resolution some sit where the mask's pixel
    offset is a sum that float rounding takes just past a whole pixel."""
    ramp = ("<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 0 %s] /Function << /FunctionType 2 "
            "/Domain [0 1] /C0 [0] /C1 [1] /N 1 >> /Extend [false false] >>")
    heights = ["2.658", "4.1", "3.37"]
    extra = [form("0 0 260 %s" % h, "/Sh sh", group="/CS /DeviceGray",
                  resources="<< /Shading << /Sh %s >> >>" % (ramp % h)) for h in heights]
    gs = " ".join("/M%d << /SMask << /S /Luminosity /G %d 0 R >> >>" % (k, 5 + k) for k in range(len(heights)))
    ops = []
    for k in range(24):
        h = heights[k % len(heights)]
        y = 284.0 - 11.37 * k
        ops.append("q 1 0 0 1 20 %.3f cm /M%d gs 0.15 0.15 0.525 rg 0 0 260 %s re f Q" % (y, k % len(heights), h))
    return "\n".join(ops), "<< /ExtGState << %s >> >>" % gs, extra


def every_blend_mode():
    """The sixteen blend modes, each painting an orange and a translucent
    green shape over a backdrop of four colour bands, and forms painted
    with a blend mode, with and without a group."""
    modes = ["Normal", "Multiply", "Screen", "Overlay", "Darken", "Lighten", "ColorDodge", "ColorBurn",
             "HardLight", "SoftLight", "Difference", "Exclusion", "Hue", "Saturation", "Color", "Luminosity"]
    gs = " ".join("/B%d << /BM /%s >>" % (k, m) for k, m in enumerate(modes)) + " /T << /ca 0.6 >>"
    ops = []
    for k, colour in enumerate(["0.2 0.3 0.7", "0.9 0.9 0.2", "0.5 0.5 0.5", "0.1 0.6 0.3"]):
        ops.append("%s rg 0 %d 300 75 re f" % (colour, 225 - 75 * k))
    for k in range(16):
        x, y = 10 + 60 * (k % 4), 240 - 70 * (k // 4)
        ops.append("q /B%d gs 1 0.5 0.1 rg %d %d 30 50 re f /T gs 0.2 0.8 0.4 rg %d %d 30 20 re f Q" %
                   (k, x, y - 10, x + 20, y + 5))
    # Isolated groups composited as a whole under Multiply and Luminosity;
    # forms without a group under Screen and Difference, whose shapes each
    # blend with what lies below them, the first one included.
    shapes = "0.9 0.2 0.6 rg 0 0 30 40 re f 0.2 0.7 0.9 rg 20 0 30 40 re f"
    group = form("0 0 50 40", shapes, group="/I true")
    plain = form("0 0 50 40", shapes)
    for k, (mode, name) in enumerate([(1, "G"), (15, "G"), (2, "F"), (10, "F")]):
        ops.append("q /B%d gs 1 0 0 1 245 %d cm /%s Do Q" % (mode, 250 - 70 * k, name))
    return "\n".join(ops), "<< /XObject << /G 5 0 R /F 6 0 R >> /ExtGState << %s >> >>" % gs, [group, plain]


def group_blending():
    """Blend modes inside the four kinds of group, over stripes, at fill
    opacity 1 and 0.5: a light square, a circle multiplied onto it and one
    in Difference at 0.8 across both. In a knockout group each circle
    blends with the group's backdrop, not with the square (pdftoppm draws
    knockout groups as plain ones there, so only mutool's agreement counts
    on those pixels); in an isolated one that backdrop is empty."""
    res = "<< /ExtGState << /M << /BM /Multiply >> /D << /BM /Difference /ca 0.8 >> >> >>"
    body = ("0.9 0.9 0.9 rg 0 0 60 60 re f /M gs 1 0.3 0.3 rg " + circle(24, 30, 20) + " f /D gs 0.2 0.5 1 rg " +
            circle(40, 30, 20) + " f")
    extra = [form("0 0 60 60", body, group=g, resources=res) for g in ["", "/I true", "/K true", "/I true /K true"]]
    ops = ["%s rg %d 0 96 300 re f" % (c, 96 * k) for k, c in enumerate(["1 0.8 0.2", "0.3 0.8 0.8", "0.8 0.5 0.9"])]
    for k in range(4):
        ops.append("q 1 0 0 1 %d 204 cm /F%d Do Q" % (12 + 72 * k, k))
        ops.append("q /A gs 1 0 0 1 %d 108 cm /F%d Do Q" % (12 + 72 * k, k))
    xobjects = " ".join("/F%d %d 0 R" % (k, 5 + k) for k in range(4))
    return "\n".join(ops), "<< /XObject << %s >> /ExtGState << /A << /ca 0.5 >> >> >>" % xobjects, extra


def inherited_state():
    """Forms that paint in the colours of their Do: a form that sets none,
    drawn under three fill and stroke pairs, one of them a pattern; a form
    that sets its fill and keeps the stroke; the first form nested in it, in
    a tiling cell and in a Type 3 glyph (d0) shown in green text; and the
    first form filled with a pattern whose cell draws that form again, where
    the form is left out as it recurs."""
    plain = form("0 0 80 60", "4 w 5 5 50 30 re f 10 50 m 75 50 l S "
                 "BT /H 14 Tf 50 10 Td (Ab) Tj ET", resources="<< /Font << /H 9 0 R >> >>")          # 5
    own = form("0 0 80 60", "0.9 0.6 0 rg 3 w 0 0 40 25 re B q 1 0 0 1 20 20 cm 0.5 0 0 0.5 0 0 cm /P Do Q",
               resources="<< /XObject << /P 5 0 R >> >>")                                           # 6
    # Steps off whole units: the cell is drawn in device space, not magnified
    # from a bitmap of its own.
    cell = stream("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 40 30] /XStep 40.5 /YStep 30.5 "
                  "/Resources << /XObject << /P 5 0 R /C 11 0 R >> >>", "0 0 1 rg 1 0 0 1 RG 0.5 0 0 0.5 0 0 cm /C Do")  # 7
    glyph = "1000 0 d0 10 0 0 10 0 0 cm /P Do"
    type3 = ("<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
             "/CharProcs << /g 10 0 R >> /Encoding << /Type /Encoding /Differences [65 /g] >> "
             "/FirstChar 65 /LastChar 65 /Widths [1000] /Resources << /XObject << /P 5 0 R >> >> >>")  # 8
    helvetica = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"                          # 9
    proc = stream("", glyph)                                                                    # 10
    copy = form("0 0 80 60", "4 w 5 5 50 30 re f 10 50 m 75 50 l S")                              # 11
    ops = [
        "q 1 0 0 1 12 228 cm /P Do Q",
        "q 1 0 0 rg 0 0 1 RG 1 0 0 1 108 228 cm /P Do Q",
        "q 0 0.6 0 rg 0.8 0.5 0 RG 1 0 0 1 204 228 cm /P Do Q",
        "q /Pattern cs /R scn 0.4 G 1 0 0 1 12 144 cm /P Do Q",
        "q 0.2 0.3 0.9 rg 0.9 0 0.6 RG 1 0 0 1 108 144 cm /O Do Q",
        "q 0.6 0 0.6 rg 1 0 0 1 204 144 cm 1.2 0 0 1.2 0 0 cm /P Do Q",
        "q /Pattern cs /T scn 12 12 144 108 re f Q",
        "BT 0 0.5 0 rg 0 0.5 0 RG /G 48 Tf 170 40 Td (AA) Tj ET",
    ]
    recurring = stream("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 40 30] /XStep 40 /YStep 30 "
                       "/Resources << /XObject << /P 5 0 R >> >>", "0 0 1 rg 0.5 0 0 0.5 0 0 cm /P Do")  # 12
    resources = ("<< /XObject << /P 5 0 R /O 6 0 R >> /Pattern << /T 7 0 R /R 12 0 R >> "
                 "/Font << /G 8 0 R >> >>")
    return "\n".join(ops), resources, [plain, own, cell, type3, helvetica, proc, copy, recurring]


def inherited_line_state():
    """Forms that stroke in the line state of their Do: one that sets no
    line parameter, drawn at the defaults and under four sets of width, cap,
    join, dash and miter limit; one that sets its width, nested in another
    that sets a dash; and a coloured Type 3 glyph (d0) that strokes without
    a stroke colour or width of its own, shown in text of different fill
    and stroke colours."""
    zigzag = "10 8 m 30 52 l 50 8 l 70 52 l S"                                                # 5
    plain = form("0 0 80 60", zigzag)
    own = form("0 0 80 60", "2 w " + zigzag)                                                  # 6
    dashed = form("0 0 80 60", "[8 4] 0 d 0.5 0 0 1 20 0 cm /W Do", resources="<< /XObject << /W 6 0 R >> >>")  # 7
    glyph = "1000 0 d0 100 100 m 500 900 l 900 100 l S 0 0 200 200 re f"
    type3 = ("<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
             "/CharProcs << /g 9 0 R >> /Encoding << /Type /Encoding /Differences [65 /g] >> "
             "/FirstChar 65 /LastChar 65 /Widths [1000] >>")                                  # 8
    ops = [
        "0.1 0.3 0.8 RG",
        "q 1 0 0 1 10 230 cm /P Do Q",
        "q 9 w 1 J 1 j 1 0 0 1 105 230 cm /P Do Q",
        "q 7 w 2 J 2 j 1 0 0 1 200 230 cm /P Do Q",
        "q 6 w [10 5] 3 d 1 0 0 1 10 150 cm /P Do Q",
        "q 12 w 0 j 1.2 M 1 0 0 1 105 150 cm /P Do Q",
        "q 8 w 1 J 1 j 1 0 0 1 200 150 cm /D Do Q",
        "BT 0 0.5 0 rg 0.8 0 0 RG 60 w /G 80 Tf 20 30 Td (AA) Tj ET",
    ]
    resources = "<< /XObject << /P 5 0 R /W 6 0 R /D 7 0 R >> /Font << /G 8 0 R >> >>"
    return "\n".join(ops), resources, [plain, own, dashed, type3, stream("", glyph)]


def inherited_opacity():
    """Forms without a group of their own drawn as if their content stood
    at the Do: each paint at its own opacity or the Do's (stroke and fill
    apart), under the Do's blend mode (unless the form sets its own, Normal
    included) and soft mask; the same content as a group, drawn as one at
    the fill opacity."""
    content = "8 w 0 0 1 RG 10 10 m 70 50 l S 0.2 0.8 0.2 rg 20 30 40 20 re f 30 20 30 20 re f"
    plain = form("0 0 80 60", content)                                                          # 5
    own = form("0 0 80 60", "/N gs 1 0 0 rg 10 10 50 40 re f",
               resources="<< /ExtGState << /N << /ca 1 /BM /Normal >> >> >>")                        # 6
    mask = form("0 0 300 300", "0.5 g 0 0 300 150 re f 1 g 0 150 300 150 re f", group="/CS /DeviceGray")  # 7
    grouped = form("0 0 80 60", content, group="")                                             # 8
    ops = ["0.9 0.7 0.1 rg 0 0 300 300 re f",
           "q /C gs 1 0 0 1 10 220 cm /S Do Q",
           "q /F gs 1 0 0 1 110 220 cm /S Do Q",
           "q /M gs 1 0 0 1 210 220 cm /S Do Q",
           "q /F gs 1 0 0 1 10 130 cm /O Do Q",
           "q /M gs 1 0 0 1 210 130 cm /O Do Q",
           "q /K gs 1 0 0 1 110 130 cm /S Do Q",
           "q /K gs 1 0 0 1 210 40 cm /S Do Q",
           "q /F gs 1 0 0 1 10 40 cm /G Do Q",
           "q /C gs 1 0 0 1 110 40 cm /G Do Q"]
    resources = ("<< /XObject << /S 5 0 R /O 6 0 R /G 8 0 R >> /ExtGState << /C << /CA 0.5 >> /F << /ca 0.5 >> "
                 "/M << /BM /Multiply >> /K << /SMask << /S /Luminosity /G 7 0 R >> >> >> >>")
    return "\n".join(ops), resources, [plain, own, mask, grouped]


def inherited_text_state():
    """Forms that show text in the text state of their Do: one that sets no
    text parameter (not even its font) drawn at the defaults' font and under
    two sets of Tc, Tw, Tz, TL, Ts and Tf; one that sets its font and leaves
    the rest, under the render modes that stroke and that clip (the clip
    ending with the form); one that sets its own spacing, nested in another
    that sets nothing; and the page's text after the Do's, in the page's
    own state."""
    lines = "BT 4 40 Td (Tw a b) Tj T* (Wide Tc) Tj ET"                                       # 5
    plain = form("0 0 90 60", lines)
    fonted = form("0 0 90 60", "BT /T 16 Tf 4 30 Td (Mode Tr) Tj ET 0 0.6 0 rg 0 27 90 8 re f",
                  resources="<< /Font << /T 9 0 R >> >>")                                      # 6
    own = form("0 0 90 60", "BT 0 Tc 0 Tw 100 Tz 0 Ts 14 TL 4 40 Td (Own a b) Tj T* (set) Tj ET")  # 7
    outer = form("0 0 90 60", "q 1 0 0 1 0 -6 cm /I Do Q", resources="<< /XObject << /I 7 0 R >> >>")  # 8
    times = "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>"                       # 9
    ops = [
        "0.1 0.2 0.7 rg 0.8 0.1 0.1 RG 0.7 w",
        "BT /H 13 Tf 16 TL ET",
        "q 1 0 0 1 8 228 cm /P Do Q",
        "q 2.5 Tc 9 Tw 80 Tz 14 TL 3 Ts 1 0 0 1 104 228 cm /P Do Q",
        "q BT /T 11 Tf ET 1 Tc 4 Tw 140 Tz 20 TL -2 Ts 1 0 0 1 200 228 cm /P Do Q",
        "q 1 Tr 3 Tc 1 0 0 1 8 150 cm /F Do Q",
        "q 2 Tr 120 Tz 1 0 0 1 104 150 cm /F Do Q",
        "q 7 Tr 1 0 0 1 200 150 cm /F Do Q",
        "q 4 Tc 12 Tw 60 Tz 30 TL 4 Ts 1 0 0 1 8 72 cm /O Do Q",
        "q 4 Tc 12 Tw 60 Tz 30 TL 4 Ts 1 0 0 1 104 72 cm /N Do Q",
        "q 3 Tc 2 Tr 1 0 0 1 200 72 cm /N Do Q",
        "3 Tc 1 Tr BT 0 g 10 20 Td (Page a b) Tj T* (after) Tj ET",
    ]
    resources = ("<< /XObject << /P 5 0 R /F 6 0 R /O 7 0 R /N 8 0 R >> "
                 "/Font << /H << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> /T 9 0 R >> >>")
    return "\n".join(ops), resources, [plain, fonted, own, outer, times]


def matte_images():
    """Images whose soft mask has a Matte: the colours were blended with the
    matte colour (one value per component of the image, not of the mask)
    and are un-blended before the mask applies; an RGB image in bands of
    alpha, a grey one, each drawn twice in sizes."""
    rgb = "".join(chr(v) for v in (122, 32, 32)) * 16
    alphas = "".join(chr(a) * 4 for a in (122, 32, 48, 90))
    gray = "".join(chr(v) for v in (40, 90, 140, 200)) * 4
    gray_alpha = "".join(chr(a) for a in (255, 160, 80, 30)) * 4
    extra = [
        stream("/Type /XObject /Subtype /Image /Width 4 /Height 4 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
               "/SMask 6 0 R", rgb),                                                                       # 5
        stream("/Type /XObject /Subtype /Image /Width 4 /Height 4 /ColorSpace /DeviceGray /BitsPerComponent 8 "
               "/Matte [0 0.2 1]", alphas),                                                                # 6
        stream("/Type /XObject /Subtype /Image /Width 4 /Height 4 /ColorSpace /DeviceGray /BitsPerComponent 8 "
               "/SMask 8 0 R", gray),                                                                      # 7
        stream("/Type /XObject /Subtype /Image /Width 4 /Height 4 /ColorSpace /DeviceGray /BitsPerComponent 8 "
               "/Matte [0.5]", gray_alpha),                                                                # 8
    ]
    ops = ["0.2 0.5 0.3 rg 150 0 150 300 re f",
           "q 96 0 0 144 24 132 cm /R Do Q", "q 96 0 0 144 180 132 cm /R Do Q",
           "q 96 0 0 96 24 24 cm /G Do Q", "q 96 0 0 96 180 24 cm /G Do Q"]
    return "\n".join(ops), "<< /XObject << /R 5 0 R /G 7 0 R >> >>", extra


def stitched_shadings():
    """Axial and radial shadings whose stitching function jumps: at a bound
    given twice and at bounds where the pieces do not meet. Each jump is an
    edge, the ramps on either side come to their own end colours."""
    pieces = ["<< /FunctionType 2 /Domain [0 1] /C0 [%s] /C1 [%s] /N 1 >>" % p for p in [
        ("1 0 0", "0 0.5 0"), ("0 0.5 0", "0 0 1"), ("0 0 1", "1 0 0"), ("1 0 0", "0 0.5 0"), ("0.9 0.9 0.2", "0 0 1")]]
    fn = ("<< /FunctionType 3 /Domain [0 1] /Bounds [0.25 0.5 0.5 0.75] /Encode [0 1 0 1 0 1 0 1 0 1] "
          "/Functions [%s] >>" % " ".join(pieces))
    shadings = ("/A << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 287.3 0 13.1] /Function %s "
                "/Extend [true true] >> "
                "/B << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [151.7 0 293.9 0] /Function %s >> "
                "/R << /ShadingType 3 /ColorSpace /DeviceRGB /Coords [225 150 3 225 150 71.3] /Function %s >>"
                % (fn, fn, fn))
    ops = "q 0 0 150 300 re W n /A sh Q q 150 0 150 150 re W n /B sh Q q 150 150 150 150 re W n /R sh Q"
    return ops, "<< /Shading << %s >> >>" % shadings


# Content streams damaged in their middle or at their end. Each page draws
# the shapes of SCENE with the damage between two of them; both peers pass
# over the broken operators and draw the rest.
SCENE = ["q 0.9 0.9 1 rg 10 10 280 280 re f Q", "0 0 1 rg 20 200 80 80 re f", "1 0 0 RG 4 w 120 200 m 280 280 l S",
         "q 0 0.6 0 rg 1 0 0 1 150 110 cm 0 0 m 100 0 l 50 60 l h f Q", "0.8 0.4 0 rg 20 120 100 50 re f",
         "0 0.5 0.5 RG 6 w 30 80 m 270 80 l S", "0.5 g 20 20 260 40 re f"]
HELVETICA = "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>"


def damaged_scene(damage, at, before=b""):
    ops = [op.encode() for op in SCENE]
    ops.insert(at, damage)
    return before + b"\n".join(ops), HELVETICA


def damaged_strays():
    # Delimiters that open or close nothing, a dictionary keyed by a number.
    return damaged_scene(b"] 5 >> 3 } { ) ] 0 1 0 rg << 5 >> 1 0 1 rg", 3)


def damaged_hex():
    # Strings with characters that are no hexadecimal digits.
    return damaged_scene(b"0 1 0 rg <12 zz 9> 1 0 1 rg <4142 x> Tj", 3)


def damaged_zeros():
    # Runs of zero bytes over part of a rectangle's operands, over the m of
    # a line (its l then starts nothing) and after the sign of a number.
    return damaged_scene(b"0 1 1 rg 30 30 " + bytes(300) + b" 40 40 re 0 0 1 RG 3 w 20 40" + bytes(40) +
                         b" 250 150 l S q 1 0 0 -" + bytes(8) + b"1 0 0 cm 0 0 1 rg 150 150 100 100 re f Q", 4)


def damaged_random():
    # Random bytes (a stray > among them; they open no string, which would
    # run to the end).
    r = random.Random(6)
    return damaged_scene(bytes(r.randrange(256) for _ in range(200)), 3)


def damaged_ends():
    # A q and a BT never closed, and a string the stream's end cuts short.
    return damaged_scene(b"BT /F1 30 Tf 150 250 Td (Dam) Tj (aged", 7,
                         b"q 2 0 0 2 0 0 cm BT /F1 12 Tf 10 100 Td (Open) Tj\n")


FIXTURES = {
    "images.pdf": images,
    "caps-joins-dashes.pdf": caps_joins_dashes,
    "thin-strokes.pdf": thin_strokes,
    "fills-and-clips.pdf": fills_and_clips,
    "transforms.pdf": transforms,
    "blend-modes.pdf": blends,
    "nested-clips.pdf": nested_clips,
    "clip-and-paint.pdf": clip_and_paint,
    "axial-shadings.pdf": axial_shadings,
    "radial-shadings.pdf": radial_shadings,
    "stitched-shadings.pdf": stitched_shadings,
    "function-shadings.pdf": function_shadings,
    "mesh-shadings.pdf": mesh_shadings,
    "shading-patterns.pdf": shading_patterns,
    "damaged-strays.pdf": damaged_strays,
    "damaged-hex.pdf": damaged_hex,
    "damaged-zeros.pdf": damaged_zeros,
    "damaged-random.pdf": damaged_random,
    "damaged-ends.pdf": damaged_ends,
}


# Text pages. Their fonts come from the Debian font packages that
# scripts/install-deps installs: embedded whole, with widths read from the
# font's own tables, so that all three renderers place the same glyphs.
TRUETYPE_FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
CFF_FONT = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf"


def sfnt_tables(data):
    count = int.from_bytes(data[4:6], "big")
    tables = {}
    for k in range(count):
        rec = data[12 + 16 * k: 28 + 16 * k]
        tables[rec[:4].decode("latin-1")] = (int.from_bytes(rec[8:12], "big"), int.from_bytes(rec[12:16], "big"))
    return tables


def sfnt_widths(data, codes):
    """Advance widths in thousandths of the em for the given character codes
    (taken as Unicode, through the format 4 cmap)."""
    t = sfnt_tables(data)
    u16 = lambda o: int.from_bytes(data[o:o + 2], "big")
    units = u16(t["head"][0] + 18)
    metrics = u16(t["hhea"][0] + 34)
    cmap = t["cmap"][0]
    sub = None
    for k in range(u16(cmap + 2)):
        rec = cmap + 4 + 8 * k
        offset = cmap + int.from_bytes(data[rec + 4:rec + 8], "big")
        if u16(offset) == 4 and u16(rec) == 3:
            sub = offset
    segs = u16(sub + 6) // 2
    ends, starts = sub + 14, sub + 16 + 2 * segs
    deltas, ranges = starts + 2 * segs, starts + 4 * segs

    def glyph(c):
        for s in range(segs):
            if u16(ends + 2 * s) >= c:
                if u16(starts + 2 * s) > c:
                    return 0
                ro = u16(ranges + 2 * s)
                if ro == 0:
                    return (c + u16(deltas + 2 * s)) & 0xFFFF
                g = u16(ranges + 2 * s + ro + 2 * (c - u16(starts + 2 * s)))
                return (g + u16(deltas + 2 * s)) & 0xFFFF if g else 0
        return 0

    def advance(g):
        return u16(t["hmtx"][0] + 4 * min(g, metrics - 1))

    return [round(advance(glyph(c)) * 1000 / units) for c in codes], glyph, advance, units


def objects_pdf(objects, page_numbers, media="0 0 300 300"):
    """A file of numbered objects 3.. (each a body, or a (dictionary, stream) pair); 1 is the catalog, 2 the pages."""
    kids = " ".join("%d 0 R" % n for n in page_numbers)
    bodies = [b"<< /Type /Catalog /Pages 2 0 R >>",
              ("<< /Type /Pages /Kids [%s] /Count %d /MediaBox [%s] >>" % (kids, len(page_numbers), media)).encode()]
    for o in objects:
        if isinstance(o, tuple):
            d, data = o
            bodies.append(d.encode("latin-1")[:-2] + b" /Length %d >>\nstream\n" % len(data) + data + b"\nendstream")
        else:
            bodies.append(o.encode("latin-1"))
    return orlo_oracle.pdf_bytes(bodies)


def one_page(content, resources, extra, media="0 0 300 300"):
    """One page (object 3, content 4) whose resources name the extra objects from 5 on."""
    objects = ["<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Resources %s >>" % resources,
               ("<< >>", content.encode("latin-1"))] + extra
    return objects_pdf(objects, [3], media)


STANDARD_14 = ["Times-Roman", "Times-Bold", "Times-Italic", "Times-BoldItalic", "Helvetica", "Helvetica-Bold",
               "Helvetica-Oblique", "Helvetica-BoldOblique", "Courier", "Courier-Bold", "Courier-Oblique",
               "Courier-BoldOblique", "Symbol", "ZapfDingbats"]


def standard_fonts():
    fonts = " ".join("/F%d << /Type /Font /Subtype /Type1 /BaseFont /%s >>" % (k, n) for k, n in enumerate(STANDARD_14))
    ops = ["BT 0 g"]
    for k in range(len(STANDARD_14)):
        ops.append("/F%d 15 Tf 1 0 0 1 12 %d Tm (Quick Fox 0123 glyph&wave) Tj" % (k, 280 - 20 * k))
    ops.append("ET")
    return one_page("\n".join(ops), "<< /Font << %s >> >>" % fonts, [])


def embedded_fonts():
    """A TrueType and a CFF font embedded whole, in sizes, colours and both directions."""
    text = "Jumpy Wizards 42 & Quartz"
    codes = list(range(32, 127))
    parts = []
    for path in (TRUETYPE_FONT, CFF_FONT):
        with open(path, "rb") as f:
            parts.append(f.read())
    tt, otf = parts
    tt_widths = sfnt_widths(tt, codes)[0]
    cff_widths = sfnt_widths(otf, codes)[0]
    start, length = sfnt_tables(otf)["CFF "]
    cff = otf[start:start + length]
    descriptor = ("<< /Type /FontDescriptor /FontName /%s /Flags 32 /FontBBox [-1000 -500 2000 1200] /ItalicAngle 0 "
                  "/Ascent 900 /Descent -250 /CapHeight 700 /StemV 80 /%s %d 0 R >>")
    extra = [
        "<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans /FirstChar 32 /LastChar 126 /Widths [%s] "
        "/Encoding /WinAnsiEncoding /FontDescriptor 6 0 R >>" % " ".join(map(str, tt_widths)),   # 5
        descriptor % ("DejaVuSans", "FontFile2", 7),                                               # 6
        ("<< /Length1 %d >>" % len(tt), tt),                                                      # 7
        "<< /Type /Font /Subtype /Type1 /BaseFont /NimbusSans-Regular /FirstChar 32 /LastChar 126 /Widths [%s] "
        "/Encoding /WinAnsiEncoding /FontDescriptor 9 0 R >>" % " ".join(map(str, cff_widths)),  # 8
        descriptor % ("NimbusSans-Regular", "FontFile3", 10),                                      # 9
        ("<< /Subtype /Type1C >>", cff),                                                          # 10
    ]
    ops = ["BT"]
    y = 280
    for font in ("/T", "/C"):
        for size, colour in ((9, "0 g"), (14, "0.7 0 0 rg"), (22, "0 0 0.6 rg")):
            ops.append("%s %s %d Tf 1 0 0 1 10 %d Tm (%s) Tj" % (colour, font, size, y, text))
            y -= size + 8
    ops.append("0 g /T 16 Tf 0.9 0.3 -0.3 0.9 40 40 Tm (Turned %s) Tj" % text[:12])
    ops.append("/C 16 Tf 1 0 0 1 20 20 Tm [(W) 120 (A) -300 (V) 80 (E)] TJ ET")
    return one_page("\n".join(ops), "<< /Font << /T 5 0 R /C 8 0 R >> >>", extra)


def truetype_and_cff_fonts():
    """Objects 5 to 10 of a page: an embedded TrueType font (quadratic
    curves) as 5 and a CFF one (cubic) as 8, each with its descriptor and
    program, for codes 32 to 126."""
    tt, otf = (open(path, "rb").read() for path in (TRUETYPE_FONT, CFF_FONT))
    codes = list(range(32, 127))
    start, length = sfnt_tables(otf)["CFF "]
    descriptor = ("<< /Type /FontDescriptor /FontName /%s /Flags 32 /FontBBox [-1000 -500 2000 1200] /ItalicAngle 0 "
                  "/Ascent 900 /Descent -250 /CapHeight 700 /StemV 80 /%s %d 0 R >>")
    return [
        "<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans /FirstChar 32 /LastChar 126 /Widths [%s] "
        "/Encoding /WinAnsiEncoding /FontDescriptor 6 0 R >>" % " ".join(map(str, sfnt_widths(tt, codes)[0])),  # 5
        descriptor % ("DejaVuSans", "FontFile2", 7),                                                              # 6
        ("<< /Length1 %d >>" % len(tt), tt),                                                                     # 7
        "<< /Type /Font /Subtype /Type1 /BaseFont /NimbusSans-Regular /FirstChar 32 /LastChar 126 /Widths [%s] "
        "/Encoding /WinAnsiEncoding /FontDescriptor 9 0 R >>" % " ".join(map(str, sfnt_widths(otf, codes)[0])),  # 8
        descriptor % ("NimbusSans-Regular", "FontFile3", 10),                                                     # 9
        ("<< /Subtype /Type1C >>", otf[start:start + length]),                                                   # 10
    ]


def small_text():
    """Round letters at reading sizes, where every pixel of a bowl is an edge
    pixel: a TrueType font (quadratic curves) above, a CFF one (cubic) below."""
    text = "aeobdgpqsceo Soda Bop 0869 @&"
    extra = truetype_and_cff_fonts()
    ops = ["BT 0 g"]
    y = 288
    for font in ("/T", "/C"):
        for size in (6, 7, 8, 9, 10, 11, 12, 14, 16):
            ops.append("%s %d Tf 1 0 0 1 8 %d Tm (%s) Tj" % (font, size, y, text))
            y -= size + 3
    ops.append("ET")
    return one_page("\n".join(ops), "<< /Font << /T 5 0 R /C 8 0 R >> >>", extra)


def tiny_baselines():
    """Tiny upright text, a word to each baseline, the baselines stepping
    through twentieths of a point: under an em of 8 pixels a glyph stands on
    half pixels, under 4 on quarter pixels, as mutool draws it (the sizes
    cross both limits from 72 to 150 dpi, the half-pixel one at 300)."""
    otf = open(CFF_FONT, "rb").read()
    codes = list(range(32, 127))
    start, length = sfnt_tables(otf)["CFF "]
    extra = [
        "<< /Type /Font /Subtype /Type1 /BaseFont /NimbusSans-Regular /FirstChar 32 /LastChar 126 /Widths [%s] "
        "/Encoding /WinAnsiEncoding /FontDescriptor 6 0 R >>" % " ".join(map(str, sfnt_widths(otf, codes)[0])),  # 5
        "<< /Type /FontDescriptor /FontName /NimbusSans-Regular /Flags 32 /FontBBox [-1000 -500 2000 1200] "
        "/ItalicAngle 0 /Ascent 900 /Descent -250 /CapHeight 700 /StemV 80 /FontFile3 7 0 R >>",                  # 6
        ("<< /Subtype /Type1C >>", otf[start:start + length]),                                                   # 7
    ]
    ops = ["BT 0 g"]
    y = 116
    for size in (1.3, 1.9, 2.7, 3.9, 5.5, 7.9):
        for k in range(20):
            ops.append("/C %g Tf 1 0 0 1 %g %.2f Tm (Hexa) Tj" % (size, 3 + 24 * (k % 5), y - 0.05 * k))
            if k % 5 == 4:
                y -= size + 1
    ops.append("ET")
    return one_page("\n".join(ops), "<< /Font << /C 5 0 R >> >>", extra, media="0 0 120 120")


def horizontal_stems():
    """Dense lines of glyphs made of thin horizontal stems (E and =) at sizes
    stepping by 0.3 pt, a CFF and a TrueType font in turn: at 72 dpi each
    stem covers part of one pixel row, and the sizes move its edges through
    the sub-rows, so the page measures how closely a stem's coverage follows
    its thickness (text in scripts of many such stems, Hangul for one, is
    dense with them)."""
    extra = truetype_and_cff_fonts()
    sizes = [6 + 0.3 * k for k in range(12)] * 2
    ops = ["BT 0 g"]
    y = 140.0
    for k, size in enumerate(sizes):
        ops.append("%s %.1f Tf 1 0 0 1 6 %.2f Tm (%s) Tj" % ("/C" if k % 2 == 0 else "/T", size, y, "E=" * 16))
        y -= 0.8 * size
    ops.append("ET")
    return one_page("\n".join(ops), "<< /Font << /T 5 0 R /C 8 0 R >> >>", extra, media="0 0 150 150")


def slanted_text():
    """Text slanted, skewed and turned off the pixel grid, at several sizes: its
    glyph origins take the size's positions along both device axes."""
    ops = ["BT 0 g"]
    y = 280
    for size, matrix in ((9, "1 0 0.3 1"), (13, "1 0 -0.25 1"), (20, "1 0.2 0 1"), (11, "0.96 0.28 -0.28 0.96"),
                         (30, "0.8 -0.6 0.6 0.8"), (8, "0.5 0.866 -0.866 0.5")):
        ops.append("/H %d Tf %s 12.3 %d Tm (Skewed quick fox 0123) Tj" % (size, matrix, y))
        y -= 45
    ops.append("ET")
    return one_page("\n".join(ops), "<< /Font << /H << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>", [])


def text_state():
    """Render modes 0 to 7 (the clipping ones shown by a pattern of bars painted through them), Tz, Ts, Tc, Tw."""
    ops = ["0.1 0.2 0.8 rg 0.8 0.1 0.1 RG 0.6 w"]
    for mode in range(8):
        y = 280 - 28 * mode
        ops.append("q BT /H 26 Tf %d Tr 1 0 0 1 10 %d Tm (Mode %d) Tj ET" % (mode, y - 10, mode))
        if mode >= 4:
            # What the text clips to: bars across it, then nothing more.
            ops.append("0 0.5 0 rg 10 %d 140 3 re f 10 %d 140 3 re f 10 %d 140 3 re f" % (y - 8, y - 2, y + 4))
        ops.append("Q")
    ops.append("BT 0 g /H 14 Tf 1 0 0 1 160 270 Tm 50 Tz (Narrow Tz) Tj 0 -18 Td 150 Tz (Wide) Tj 100 Tz")
    ops.append("0 -18 Td (Rise) Tj 5 Ts (up) Tj -4 Ts (down) Tj 0 Ts")
    ops.append("0 -18 Td 3 Tc (Spaced) Tj 0 Tc 0 -18 Td 8 Tw (a b c d) Tj 0 Tw")
    ops.append("0 -18 Td 20 TL (Line one) Tj T* (Line two) Tj (Line three) ' ET")
    return one_page("\n".join(ops), "<< /Font << /H << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>", [])


def vertical_writing():
    """An embedded TrueType font shown top to bottom (Identity-V), its glyphs named by glyph index."""
    with open(TRUETYPE_FONT, "rb") as f:
        tt = f.read()
    _, glyph, advance, units = sfnt_widths(tt, [])
    text = "VERTICAL text"
    gids = [glyph(ord(c)) for c in text]
    widths = " ".join("%d [%d]" % (g, round(advance(g) * 1000 / units)) for g in sorted(set(gids)))
    extra = [
        "<< /Type /Font /Subtype /Type0 /BaseFont /DejaVuSans /Encoding /Identity-V /DescendantFonts [6 0 R] >>",  # 5
        "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /DejaVuSans /CIDSystemInfo << /Registry (Adobe) "
        "/Ordering (Identity) /Supplement 0 >> /FontDescriptor 7 0 R /DW 1000 /W [%s] /CIDToGIDMap /Identity >>"
        % widths,                                                                                                   # 6
        "<< /Type /FontDescriptor /FontName /DejaVuSans /Flags 32 /FontBBox [-1000 -500 2000 1200] /ItalicAngle 0 "
        "/Ascent 900 /Descent -250 /CapHeight 700 /StemV 80 /FontFile2 8 0 R >>",                                 # 7
        ("<< /Length1 %d >>" % len(tt), tt),                                                                      # 8
    ]
    hexes = "".join("%04X" % g for g in gids)
    ops = ["BT 0 g /V 16 Tf 1 0 0 1 60 290 Tm <%s> Tj" % hexes,
           "0.6 0 0 rg /V 11 Tf 1 0 0 1 150 290 Tm 2 Tc <%s> Tj 0 Tc" % hexes,
           "0 0 0.7 rg /V 20 Tf 1 0 0 1 230 290 Tm [<%s> 300 <%s>] TJ ET" % (hexes[:16], hexes[16:])]
    return one_page("\n".join(ops), "<< /Font << /V 5 0 R >> >>", extra)


def type3_fonts():
    """Two Type 3 fonts: one of uncoloured (d1) glyphs shown in several colours and a
    mirrored matrix, one of coloured (d0) glyphs that keep their own colours."""
    uncoloured = {
        "square": "750 0 0 0 700 700 d1 0 0 700 700 re 150 150 400 400 re f*",
        "tri": "800 0 0 0 800 700 d1 0 0 m 800 0 l 400 700 l h f",
        "ring": "700 0 0 0 700 700 d1 1 0 0 rg 350 350 m 650 350 650 650 350 650 c 50 650 50 350 350 350 c h "
                "350 200 m 200 200 200 350 350 500 c 500 350 500 200 350 200 c h f*",
    }
    coloured = {
        "flag": "900 0 d0 1 0 0 rg 0 0 400 700 re f 0 0 1 rg 400 0 400 700 re f",
        "plain": "800 0 d0 0 0 m 700 0 l 350 700 l h f",
        "lines": "900 0 d0 0 0.6 0 RG 60 w 50 50 m 800 650 l S 0.8 0.8 0 rg 500 50 300 300 re f",
    }

    def font(procs, first_obj, matrix):
        names = sorted(procs)
        diffs = "[65 %s]" % " ".join("/" + n for n in names)
        widths = " ".join(p.split()[0] for p in (procs[n] for n in names))
        charprocs = " ".join("/%s %d 0 R" % (n, first_obj + 1 + k) for k, n in enumerate(names))
        objs = ["<< /Type /Font /Subtype /Type3 /FontBBox [0 0 900 700] /FontMatrix [%s] /CharProcs << %s >> "
                "/Encoding << /Type /Encoding /Differences %s >> /FirstChar 65 /LastChar %d /Widths [%s] >>"
                % (matrix, charprocs, diffs, 64 + len(names), widths)]
        objs += [("<< >>", procs[n].encode()) for n in names]
        return objs

    extra = font(uncoloured, 5, "0.001 0 0 0.001 0 0")
    second = 5 + len(extra)
    extra += font(coloured, second, "0.001 0 0 0.001 0 0")
    ops = ["BT 0 g /U 24 Tf 1 0 0 1 10 250 Tm (ABCABC) Tj",
           "0.2 0.5 0.9 rg /U 40 Tf 1 0 0 1 10 190 Tm [(AB) 200 (C)] TJ",
           "0.8 0.2 0 rg /U 30 Tf -1 0 0 1 290 140 Tm (CAB) Tj",
           "0 0.5 0 rg /K 30 Tf 1 0 0 1 10 80 Tm (ABCCBA) Tj",
           "0.6 0 0.6 rg /K 18 Tf 1 0 0 1 10 30 Tm 4 Tc (ABABCC) Tj ET"]
    return one_page("\n".join(ops), "<< /Font << /U 5 0 R /K %d 0 R >> >>" % second, extra)


def type3_bitmaps():
    """A Type 3 font of bitmap glyphs (image masks under their glyph matrix,
    one placed by its own cm inside q/Q) at eight sizes, and once off whole
    points: each glyph covers the pixels it touches, as both peers place it."""
    bits = bytes([0xFF, 0x81, 0xBD, 0xA5, 0xA5, 0xBD, 0x81, 0xFF]).decode("latin-1")
    square = "1000 0 0 0 750 750 d1 750 0 0 750 0 0 cm BI /W 8 /H 8 /IM true /BPC 1 /D [1 0] ID %s EI" % bits
    tall = "800 0 0 0 600 700 d1 q 600 0 0 700 0 0 cm BI /W 8 /H 8 /IM true /BPC 1 ID %s EI Q" % bits
    font = ("<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
            "/CharProcs << /a 6 0 R /b 7 0 R >> /Encoding << /Type /Encoding /Differences [65 /a /b] >> "
            "/FirstChar 65 /LastChar 66 /Widths [1000 800] >>")
    ops = ["BT 0 g"]
    y = 270
    for size in (7, 9, 11, 13, 17, 23, 31, 40):
        ops.append("/T %d Tf 1 0 0 1 10 %d Tm (ABABABAB) Tj" % (size, y))
        y -= size + 6
    ops.append("0.8 0 0 rg /T 20 Tf 1 0 0 1 170.3 100.6 Tm (ABBA) Tj ET")
    return one_page("\n".join(ops), "<< /Font << /T 5 0 R >> >>",
                    [font, ("<< >>", square.encode("latin-1")), ("<< >>", tall.encode("latin-1"))])


TEXT_FIXTURES = {
    "standard-fonts.pdf": standard_fonts,
    "embedded-fonts.pdf": embedded_fonts,
    "small-text.pdf": small_text,
    "tiny-baselines.pdf": tiny_baselines,
    "horizontal-stems.pdf": horizontal_stems,
    "slanted-text.pdf": slanted_text,
    "text-state.pdf": text_state,
    "vertical-writing.pdf": vertical_writing,
    "type3-fonts.pdf": type3_fonts,
    "type3-bitmaps.pdf": type3_bitmaps,
}


# Pages with objects of their own (numbered from 5), one page to a file.
OBJECT_FIXTURES = {
    "images-coded.pdf": coded_images,
    "nested-forms.pdf": nested_forms,
    "transparency-groups.pdf": transparency_groups,
    "form-opacity.pdf": form_opacity,
    "form-box-edges.pdf": form_box_edges,
    "minified-lines.pdf": minified_lines,
    "mask-strips.pdf": mask_strips,
    "every-blend-mode.pdf": every_blend_mode,
    "group-blending.pdf": group_blending,
    "inherited-state.pdf": inherited_state,
    "inherited-line-state.pdf": inherited_line_state,
    "inherited-opacity.pdf": inherited_opacity,
    "inherited-text-state.pdf": inherited_text_state,
    "folded-patches.pdf": folded_patches,
    "curved-patch.pdf": curved_patch,
    "matte-images.pdf": matte_images,
    "jpx-palettes.pdf": jpx_palettes,
}

# Every fixture page is drawn at each of these resolutions. The image pages
# are drawn at 144 and 288 dpi as well, where every sample of theirs covers
# whole pixels.
RESOLUTIONS = [72, 96, 150, 300]
WHOLE_SAMPLE_RESOLUTIONS = [144, 288]
IMAGE_PAGES = ("images.pdf", "images-coded.pdf")

# The share a page must reach at a resolution, unless BARS names a lower one.
BAR = 0.995

# Why pages fall short of BAR, measured:
#
# Thin strokes at 72 and 96 dpi: the rasteriser's 8 x 8 sample grid. Each
# of the eight sub-rows of a pixel counts whole eighths, so the coverage of
# a pixel on a straight edge can be up to 1/16 of the pixel (16 levels) from
# its area, twice the tolerance.
#
# Text meets the bar at every resolution: glyph outlines give each pixel
# the area they cover (sampled on a 32 x 32 grid, the thin horizontal stems
# of dense text came out up to a sub-row off their thickness:
# horizontal-stems at 99.3% at 72 dpi), their curves cut into the chords
# that the peers' glyph rasteriser draws (cut by tolerance alone, the
# bowls of small letters came out a little flatter: 99.1 and 99.3% at 72
# dpi), and glyph origins fall where mutool puts them (at these sizes
# rounded to a quarter pixel along the line, the baseline to a whole pixel,
# or to a half or a quarter under an em of 8 or 4 pixels), which is also
# where pdftoppm puts them whenever the two peers agree; the standard
# fonts' outlines are those of the font files pdftoppm loads.
#
# Shadings meet the bar. Meshes fill the pixels whose upper right corner
# they cover, the pixels both peers fill along mesh edges (at pixel centres the folded patches came
# out at 99.3% at 72 dpi: a column short at their left edges, a row short at
# their bottom edges and at the fold). Axial and radial gradients: their
# stops take the nearest colour level and their ramps round between stops
# (truncated, they came out a level dark all along: radial ones at 99.0% at
# 72 dpi), and a stitching function's jump is an edge, not a ramp a stop wide.
#
# The caps-and-joins page falls short at 72 and 96 dpi on the long edges of
# its diagonal strokes, where both peers draw a pixel darker than the area
# the stroke covers (a single such stroke, black, on average: ours within a
# level of the area, mutool 2 levels darker, pdftoppm 19); the pixels that
# miss are 10 to 16 levels lighter than pdftoppm's and 3 to 9 than mutool's.
GRID_STROKES = "diagonal stroke edges the peers draw darker than the area they cover"

# (page, dpi): (bar, why). Each bar is the share the page reaches today,
# rounded down to 0.1 %; a page that beats its bar by more than
# BAR_SLACK fails until its bar is raised.
BARS = {
    ("caps-joins-dashes.pdf", 72): (0.993, GRID_STROKES),
    ("caps-joins-dashes.pdf", 96): (0.994, GRID_STROKES),
}
BAR_SLACK = 0.002


def page_resolutions(name):
    if name in IMAGE_PAGES:
        return sorted(RESOLUTIONS + WHOLE_SAMPLE_RESOLUTIONS)
    return RESOLUTIONS


def all_pages():
    return list(FIXTURES) + list(OBJECT_FIXTURES) + list(TEXT_FIXTURES)


def bar_of(name, dpi, bars=None):
    """The share (name, dpi) must reach, and why it is below BAR (or None)."""
    return (BARS if bars is None else bars).get((name, dpi), (BAR, None))


def bar_table_problems(pages, bars, resolutions, top=BAR):
    """Entries of a bar table that name no page or resolution the check runs,
    or are not below the top bar, or carry no reason."""
    problems = []
    for (name, dpi), (share, why) in sorted(bars.items()):
        if name not in pages or dpi not in resolutions(name):
            problems.append("%s at %d dpi has a bar but is not drawn by the check" % (name, dpi))
        elif not share < top or not why:
            problems.append("%s at %d dpi: a bar of %.1f%% must lie below %.1f%% and give its reason" %
                            (name, dpi, 100 * share, 100 * top))
    return problems


def fixture_bytes(name):
    if name in TEXT_FIXTURES:
        return TEXT_FIXTURES[name]()
    if name in OBJECT_FIXTURES:
        return pdf(*OBJECT_FIXTURES[name]())
    return pdf(*FIXTURES[name]())


def read_pnm(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:2] == b"P7":
        header_end = data.index(b"ENDHDR\n") + 7
        fields = dict(line.split(" ", 1) for line in data[3:header_end - 7].decode().strip().split("\n"))
        w, h, depth = int(fields["WIDTH"]), int(fields["HEIGHT"]), int(fields["DEPTH"])
        pixels = np.frombuffer(data[header_end:], np.uint8)[: w * h * depth].reshape(h, w, depth)
        return pixels[:, :, :3].astype(np.int16)
    tokens = []
    pos = 2
    # A file cut short (a full disk, a killed writer) must fail here, not
    # leave the loops below stepping past its end for ever.
    while len(tokens) < 3:
        while data[pos:pos + 1].isspace():
            pos += 1
        if pos >= len(data):
            raise ValueError("%s: the image header is cut short" % path)
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos)
            continue
        start = pos
        while pos < len(data) and not data[pos:pos + 1].isspace():
            pos += 1
        tokens.append(int(data[start:pos]))
    pos += 1
    w, h = tokens[0], tokens[1]
    channels = 3 if data[:2] == b"P6" else 1
    pixels = np.frombuffer(data[pos:], np.uint8)[: w * h * channels].reshape(h, w, channels)
    if channels == 1:
        pixels = np.repeat(pixels, 3, axis=2)
    return pixels.astype(np.int16)


def render_three(render, pdf_path, dpi, work):
    base = os.path.join(work, "p")
    ours = base + "-ours"
    r = subprocess.run([render, "--all", "--format", "ppm", "--dpi", str(dpi), "-o", ours, pdf_path],
                       capture_output=True, text=True, timeout=600)
    if r.returncode != 0:
        raise RuntimeError("zuvi-render exit %d: %s" % (r.returncode, r.stderr.strip()[-400:]))
    # A peer that finds damage in the content says so in its exit status,
    # and still draws the page: the picture it wrote is what counts.
    subprocess.run(["pdftoppm", "-r", str(dpi), "-cropbox", "-f", "1", "-l", "1", pdf_path, base + "-poppler"],
                   capture_output=True, timeout=600)
    subprocess.run(["mutool", "draw", "-q", "-r", str(dpi), "-o", base + "-mupdf-%d.ppm", pdf_path, "1"],
                   capture_output=True, timeout=600)
    found = {}
    for name in os.listdir(work):
        for key in ("ours", "poppler", "mupdf"):
            if name.startswith("p-" + key) and name.endswith(".ppm") and key not in found:
                found[key] = os.path.join(work, name)
    if len(found) != 3:
        raise RuntimeError("missing images: %s" % sorted(found))
    return [read_pnm(found[k]) for k in ("ours", "poppler", "mupdf")]


def within(a, b):
    """Where two pictures of one size are within the tolerance on every channel.
    The channels are joined one by one: a reduction along an axis of three is
    several times slower over a page, and the corpus report makes it tens of
    thousands of times."""
    near = np.abs(a - b) <= TOLERANCE
    return near[..., 0] & near[..., 1] & near[..., 2]


def peers_agree(poppler, mupdf):
    """Where the peers draw within the tolerance of each other, over their common size."""
    h, w = min(poppler.shape[0], mupdf.shape[0]), min(poppler.shape[1], mupdf.shape[1])
    return within(poppler[:h, :w], mupdf[:h, :w])


def agreement(ours, poppler, mupdf):
    h = min(a.shape[0] for a in (ours, poppler, mupdf))
    w = min(a.shape[1] for a in (ours, poppler, mupdf))
    o, p, m = ours[:h, :w], poppler[:h, :w], mupdf[:h, :w]
    peers = peers_agree(p, m)
    good = peers & within(o, p) & within(o, m)
    agreed = int(peers.sum())
    share = float(good.sum()) / agreed if agreed else 1.0
    return share, peers & ~good


# A sparse page is mostly paper, which a white picture matches: ours must
# also put ink (anything off white) on nearly all the pixels where both
# peers agree on ink.
INK_BAR = 0.95


def ink_drawn(ours, poppler, mupdf):
    """Of the pixels where the peers agree on ink, the share ours draws off white."""
    h = min(a.shape[0] for a in (ours, poppler, mupdf))
    w = min(a.shape[1] for a in (ours, poppler, mupdf))
    o, p, m = ours[:h, :w], poppler[:h, :w], mupdf[:h, :w]
    paper = 255 - TOLERANCE
    ink = peers_agree(p, m) & (p < paper).any(axis=2) & (m < paper).any(axis=2)
    count = int(ink.sum())
    return float((ink & (o < paper).any(axis=2)).sum()) / count if count else 0.0


def write_ppm(path, pixels):
    h, w = pixels.shape[:2]
    with open(path, "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (w, h))
        f.write(np.clip(pixels, 0, 255).astype(np.uint8).tobytes())


def write_failure_images(out, stem, ours, poppler, mupdf, bad):
    os.makedirs(out, exist_ok=True)
    stem = os.path.join(out, stem)
    write_ppm(stem + "-ours.ppm", ours)
    write_ppm(stem + "-poppler.ppm", poppler)
    write_ppm(stem + "-mupdf.ppm", mupdf)
    diff = np.zeros(bad.shape + (3,), np.int16) + 255
    diff[bad] = (255, 0, 0)
    write_ppm(stem + "-diff.ppm", diff)


def compare_page(render, pdf_path, dpi, bar, out, label=None):
    """Draws one page at one resolution three times and holds ours to the bar.
    Returns (share or None, the verdict line, whether it passed)."""
    label = label or os.path.basename(pdf_path)
    with tempfile.TemporaryDirectory() as work:
        try:
            ours, poppler, mupdf = render_three(render, pdf_path, dpi, work)
        except (RuntimeError, OSError, subprocess.SubprocessError) as e:
            return None, "FAIL %s at %d dpi: %s" % (label, dpi, e), False
    agreed = int(peers_agree(poppler[:ours.shape[0], :ours.shape[1]], mupdf[:ours.shape[0], :ours.shape[1]]).sum())
    if agreed == 0:
        # Nothing to hold ours to: a page the check cannot judge fails.
        return None, "FAIL %s at %d dpi: the peers agree on no pixel of the page" % (label, dpi), False
    share, bad = agreement(ours, poppler, mupdf)
    ink = ink_drawn(ours, poppler, mupdf)
    ok = share >= bar and ink >= INK_BAR
    line = "%s %s at %d dpi: %.2f%% of the agreed pixels, bar %.1f%%; ink at %.2f%% of the agreed ink" % (
        "ok" if ok else "FAIL", label, dpi, 100 * share, 100 * bar, 100 * ink)
    if not ok:
        write_failure_images(out, "%s-%d" % (label, dpi), ours, poppler, mupdf, bad)
    return share, line, ok


def compare(args):
    failures = 0
    for pdf_path in args.files:
        for dpi in args.dpi:
            _, line, ok = compare_page(args.render, pdf_path, dpi, args.min_share, args.out)
            print(line, flush=True)
            failures += not ok
    return 1 if failures else 0


def renderer(given):
    """The renderer under test: --render, else ZUVI_RENDER (how the suite
    and the tests that hand the check a broken renderer name it)."""
    path = given or os.environ.get("ZUVI_RENDER")
    if not path:
        sys.exit("FAIL: no renderer: set ZUVI_RENDER or give --render")
    if not (os.path.isfile(path) and os.access(path, os.X_OK)):
        sys.exit("FAIL: the renderer %s is not an executable program" % path)
    return path


def check_pages(check_name, render, work, pages, make, resolutions, bars, top, slack):
    """Every page at each of its resolutions against its bar; a table of
    share beside bar at the end. Returns the exit code."""
    fixtures = os.path.join(work, "fixtures")
    out = os.path.join(work, "failures")
    os.makedirs(fixtures, exist_ok=True)
    problems = bar_table_problems(pages, bars, resolutions, top)
    rows = []
    for name in pages:
        path = os.path.join(fixtures, name)
        with open(path, "wb") as f:
            f.write(make(name))
        for dpi in resolutions(name):
            bar, why = bar_of(name, dpi, bars)
            share, line, ok = compare_page(render, path, dpi, bar, out, name)
            if ok and bar < top and share >= bar + slack:
                line = "FAIL %s at %d dpi: %.2f%% beats its bar of %.1f%%: raise the bar to %.1f%%" % (
                    name, dpi, 100 * share, 100 * bar, min(100 * top, int(1000 * share) / 10.0))
                ok = False
            print(line + ("" if why is None else " (%s)" % why), flush=True)
            if not ok:
                problems.append(line[len("FAIL "):] if line.startswith("FAIL ") else line)
            rows.append((name, dpi, share, bar))
    print("\n%-26s %5s %8s %6s" % ("page", "dpi", "share", "bar"))
    for name, dpi, share, bar in rows:
        print("%-26s %5d %8s %5.1f%%" % (name, dpi, "-" if share is None else "%.2f%%" % (100 * share), 100 * bar))
    for p in problems:
        print("FAIL %s: %s" % (check_name, p))
    print("%s: %d page resolutions drawn, %d failing" % (check_name, len(rows), len(problems)))
    return 1 if problems or not rows else 0


def main():
    parser = argparse.ArgumentParser()
    sub = parser.add_subparsers(dest="command", required=True)
    fx = sub.add_parser("fixtures")
    fx.add_argument("dir")
    cp = sub.add_parser("compare")
    cp.add_argument("--render", help="the renderer; ZUVI_RENDER when not given")
    cp.add_argument("--out", required=True)
    cp.add_argument("--dpi", type=int, action="append")
    cp.add_argument("--min-share", type=float, default=BAR)
    cp.add_argument("files", nargs="+")
    ck = sub.add_parser("check")
    ck.add_argument("--render", help="the renderer; ZUVI_RENDER when not given")
    ck.add_argument("--work", required=True)
    args = parser.parse_args()
    if args.command == "fixtures":
        os.makedirs(args.dir, exist_ok=True)
        for name in all_pages():
            with open(os.path.join(args.dir, name), "wb") as f:
                f.write(fixture_bytes(name))
        return 0
    render = renderer(args.render)
    if args.command == "check":
        return check_pages("page-render-compare-vector", render, args.work, all_pages(), fixture_bytes,
                           page_resolutions, BARS, BAR, BAR_SLACK)
    args.render = render
    if not args.dpi:
        args.dpi = RESOLUTIONS
    return compare(args)


if __name__ == "__main__":
    sys.exit(main())
