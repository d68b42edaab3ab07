#!/usr/bin/env python3
"""Compares "zuvi-dump elements" with "mutool trace" on the pages given.

The dump is flattened into painting records: containers descended, points
taken through each element's matrix; "re" becomes four lines and a close,
"v" and "y" full curves, a fill-and-stroke operator a fill and a stroke,
repeated closes one, a final close kept on strokes only. Forms are descended
under their matrix and placement. mutool's fill_path, stroke_path,
fill_image, fill_image_mask and fill_shade records, their points taken back
from device to page space, must be the same records in the same order:
points within 1e-3, line width, cap, join, miter limit and dash of strokes,
colour space and components; an image's size and where three of its corners
land; a shading's matrix. A pattern fill is a shading record, or the
records of its cell, as mutool traces one cell.

Each record also carries the clipping paths in force where it is painted,
outermost first: the clips of its element and of the containers, forms and
placements around it, a form's box, and the path a pattern fills. They must
be mutool's stack of clips at the same record: same number, same rule, same
points within 1e-3. Clips with nothing painted under them are thus not
compared, and a clip set again after Q counts once under each paint. A path
that clips and paints at once reports its painting through the interface
(its clip rule is the clip's), so it is compared as it is painted.

With --images, the placed image XObjects (masks after their image, forms
descended) and the inline images are compared instead with the rows of
"pdfimages -list": type, width, height, colour, components, bits per
component and interpolation.

A FILE not found as given is taken from under ORLO_CORPUS_DIR; a file found
nowhere is a problem.

usage: elements_check.py [--images] FILE PAGE [FILE PAGE ...]
"""
import json
import os
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..", "..",
                                "tests", "support"))
import orlo_oracle as oracle  # noqa: E402

TOLERANCE = 1e-3
FAMILIES = {0: "DeviceGray", 1: "DeviceRGB", 2: "DeviceCMYK"}


def apply(m, x, y):
    a, b, c, d, e, f = m
    return (a * x + c * y + e, b * x + d * y + f)


def normalise(path, stroke):
    """Drops repeated closes and, for fills, a final close."""
    out = []
    for seg in path:
        if seg[0] == "h" and out and out[-1][0] == "h":
            continue
        out.append(seg)
    if not stroke:
        while out and out[-1][0] == "h":
            out.pop()
    return out


IDENTITY = [1, 0, 0, 1, 0, 0]


def compose(m, n):
    """m then n."""
    a, b, c, d, e, f = m
    A, B, C, D, E, F = n
    return [a * A + b * C, a * B + b * D, c * A + d * C, c * B + d * D, e * A + f * C + E, e * B + f * D + F]


def form_space(e, outer):
    """The space a placed form's elements are in: its matrix, then the placement."""
    x = e["xobject"]
    return compose(compose(x.get("matrix") or IDENTITY, e["matrix"]), outer)


def path_points(segments, m):
    """An element's segments in page space, "re", "v" and "y" spelt out."""
    path, current = [], (0.0, 0.0)
    for s in segments:
        pts = [apply(m, p[0], p[1]) for p in s["points"]]
        op = s["op"]
        if op == "re":
            (x1, y1), (x2, y2) = s["points"]
            corners = [apply(m, x, y) for x, y in ((x1, y1), (x2, y1), (x2, y2), (x1, y2))]
            path.append(("m", corners[0]))
            path += [("l", c) for c in corners[1:]]
            path.append(("h",))
            current = corners[0]
        elif op == "m" or op == "l":
            path.append((op, pts[0]))
            current = pts[0]
        elif op == "c":
            path.append(("c", pts[0], pts[1], pts[2]))
            current = pts[2]
        elif op == "v":
            path.append(("c", current, pts[0], pts[1]))
            current = pts[1]
        elif op == "y":
            path.append(("c", pts[0], pts[1], pts[1]))
            current = pts[1]
        elif op == "h":
            path.append(("h",))
    return path


def clip_entry(rule, path):
    return {"rule": rule, "path": normalise(path, False)}


def element_clips(e, outer):
    """The clips an element's own clip list adds, in page space."""
    out = []
    for member in ((e.get("clip") or {}).get("members") or []):
        if not member or member.get("type") != 3:
            out.append({"rule": "other", "path": []})
            continue
        rule = "eofill" if member.get("paintOp", 0) & 4 else "nonzero"
        out.append(clip_entry(rule, path_points(member["segments"], compose(member["matrix"], outer))))
    return out


def box_clip(box, m):
    """A form's box as the rectangle path it clips with, from its lowest corner."""
    x1, x2 = sorted((box[0], box[2]))
    y1, y2 = sorted((box[1], box[3]))
    corners = [apply(m, x, y) for x, y in ((x1, y1), (x2, y1), (x2, y2), (x1, y2))]
    return clip_entry("nonzero", [("m", corners[0])] + [("l", c) for c in corners[1:]] + [("h",)])


def image_corners(m):
    """Where an image's top-left, top-right and bottom-left corners land."""
    return [apply(m, 0, 1), apply(m, 1, 1), apply(m, 0, 0)]


# The colour of a content that sets none: black.
BLACK = {"family": 0, "components": [0]}


def ours(elements, records, outer=IDENTITY, clips=(), inherited=(BLACK, BLACK)):
    """inherited: the fill and stroke colours in force where a form is placed,
    which its content paints with until it sets its own (the model leaves a
    form's colours unset until then)."""
    for e in elements:
        start, own = len(records), list(clips) + element_clips(e, outer)
        ours_one(e, records, outer, own, inherited)
        # What an element paints lies under the clips in force around it.
        for r in records[start:]:
            r.setdefault("clips", own)
    return records


def colours(e, inherited):
    g = e.get("gstate") or {}
    return (g.get("fillColor") or inherited[0], g.get("strokeColor") or inherited[1])


def ours_one(e, records, outer, clips, inherited):
    if e.get("type") == 1:
        ours(e.get("elements", []), records, outer, clips, inherited)
        return
    x = e.get("xobject")
    if e.get("type") == 6 and x and x.get("kind") == 0:
        space = form_space(e, outer)
        inner = clips + ([box_clip(x["bbox"], space)] if x.get("bbox") else [])
        ours(x.get("elements") or [], records, space, inner, colours(e, inherited))
        return
    if e.get("type") in (5, 6) and (e.get("type") == 5 or (x and x.get("kind") == 1)):
        a = e["image"] if e.get("type") == 5 else x["image"]
        records.append({"kind": "image mask" if a["imageMask"] else "image", "width": a["width"],
                        "height": a["height"], "corners": image_corners(compose(e["matrix"], outer))})
        return
    if e.get("type") == 7:
        records.append({"kind": "shade", "matrix": compose(e["matrix"], outer), "pattern": IDENTITY})
        return
    if e.get("type") != 3:
        return
    path = path_points(e["segments"], compose(e["matrix"], outer))
    flags = e.get("paintOp", 0)
    if e.get("gstate") is None:
        return
    g = e["gstate"]
    fill = flags in (2, 3, 4, 5)
    stroke = flags in (1, 3, 5)
    fill_colour, stroke_colour = colours(e, inherited)
    pattern = fill_colour.get("pattern")
    if fill and pattern:
        # A pattern fill paints the pattern clipped to the path: a
        # shading in the pattern's space, or one cell of the tiling (as
        # mutool traces it), in the space the pattern is used from.
        under = clips + [clip_entry("eofill" if flags & 4 else "nonzero", path)]
        if pattern.get("patternType") == 2:
            records.append({"kind": "shade", "matrix": outer, "pattern": pattern.get("matrix") or IDENTITY,
                            "clips": under})
        else:
            ours(pattern.get("elements") or [], records, compose(pattern.get("matrix") or IDENTITY, outer), under)
    elif fill:
        records.append({"kind": "fill", "path": normalise(path, False), "color": fill_colour})
    if stroke:
        records.append({"kind": "stroke", "path": normalise(path, True), "color": stroke_colour,
                        "width": g["lineWidth"], "cap": g["lineCap"], "join": g["lineJoin"],
                        "miter": g["miterLimit"], "dash": g["dash"]["lengths"], "phase": g["dash"]["phase"]})


# pdfimages' names of the colour-space families.
COLORS = {0: "gray", 1: "rgb", 2: "cmyk", 3: "gray", 4: "rgb", 5: "lab", 6: "icc", 7: "index", 9: "sep", 10: "devn"}


def image_rows(elements, rows):
    for e in elements:
        if e.get("type") == 1:
            image_rows(e.get("elements", []), rows)
        x = e.get("xobject")
        if e.get("type") == 6 and x and x.get("kind") == 0:
            image_rows(x.get("elements") or [], rows)
            continue
        if e.get("type") == 5:
            # An inline image carries its own values, as an image XObject does.
            x = e
        elif e.get("type") != 6 or not x or x.get("kind") != 1:
            continue

        def row(kind, x):
            a = x["image"]
            stencil = a["imageMask"]
            return (("stencil" if kind == "image" else kind) if stencil else kind, a["width"], a["height"],
                    "-" if stencil else COLORS.get(x.get("family"), "?"), 1 if stencil else x.get("components"),
                    a["bpc"], "yes" if x.get("interpolate") else "no")

        rows.append(row("image", x))
        if x.get("softMask"):
            rows.append(row("smask", x["softMask"]))
        elif x.get("mask"):
            rows.append(row("mask", x["mask"]))
    return rows


def pdfimages_rows(file, page):
    out = subprocess.run(["pdfimages", "-f", str(int(page) + 1), "-l", str(int(page) + 1), "-list", file],
                         capture_output=True, text=True, check=True).stdout.splitlines()[2:]
    rows = []
    for line in out:
        f = line.split()
        if len(f) < 11:
            continue
        rows.append((f[2], int(f[3]), int(f[4]), f[5], int(f[6]), int(f[7]), f[9]))
    return rows


def numbers(text):
    return [float(v) for v in text.split()] if text else []


def trace_path(node, to_page):
    path = []
    for s in node:
        if s.tag == "moveto":
            path.append(("m", to_page(float(s.get("x")), float(s.get("y")))))
        elif s.tag == "lineto":
            path.append(("l", to_page(float(s.get("x")), float(s.get("y")))))
        elif s.tag == "curveto":
            path.append(("c",) + tuple(to_page(float(s.get("x%d" % k)), float(s.get("y%d" % k))) for k in (1, 2, 3)))
        elif s.tag == "closepath":
            path.append(("h",))
    return path


# The trace's records that push a clip; pop_clip takes the last one off.
# An image drawn with a mask is traced as a clip by the mask around the
# image: that one is kept on the stack for its pop_clip, but it is no clip
# of the content and is not compared.
CLIPS = ("clip_path", "clip_stroke_path", "clip_text", "clip_stroke_text", "clip_image_mask")


def theirs(trace, page_top):
    records = []
    stack = []
    in_force = lambda: [c for c in stack if c["rule"] != "mask"]
    for node in ET.fromstring(trace).iter():
        if node.tag in CLIPS:
            if node.tag == "clip_path":
                t = numbers(node.get("transform"))
                to_page = lambda x, y, t=t: (lambda p: (p[0], page_top - p[1]))(apply(t, x, y))
                stack.append(clip_entry(node.get("winding"), trace_path(node, to_page)))
            else:
                stack.append({"rule": "mask" if node.tag == "clip_image_mask" else "other", "path": []})
            continue
        if node.tag == "pop_clip":
            if stack:
                stack.pop()
            continue
        if node.tag in ("fill_image", "fill_image_mask", "fill_shade"):
            t = numbers(node.get("transform"))
            to_page = lambda x, y: (lambda p: (p[0], page_top - p[1]))(apply(t, x, y))
            if node.tag == "fill_shade":
                # Device space back to page space: y runs down from the top.
                a, b, c, d, e, f = t
                records.append({"kind": "shade", "matrix": [a, -b, c, -d, e, page_top - f],
                                "pattern": numbers(node.get("pattern_matrix")) or IDENTITY, "clips": in_force()})
            else:
                # Image space has its origin at the top-left corner.
                records.append({"kind": "image" if node.tag == "fill_image" else "image mask",
                                "width": int(node.get("width")), "height": int(node.get("height")),
                                "corners": [to_page(0, 0), to_page(1, 0), to_page(0, 1)], "clips": in_force()})
            continue
        if node.tag not in ("fill_path", "stroke_path"):
            continue
        t = numbers(node.get("transform"))
        to_page = lambda x, y: (lambda p: (p[0], page_top - p[1]))(apply(t, x, y))
        path = trace_path(node, to_page)
        stroke = node.tag == "stroke_path"
        r = {"kind": "stroke" if stroke else "fill", "path": normalise(path, stroke),
             "colorspace": node.get("colorspace"), "components": numbers(node.get("color")), "clips": in_force()}
        if stroke:
            r.update(width=float(node.get("linewidth")), cap=int(node.get("linecap").split(",")[0]),
                     join=int(node.get("linejoin")), miter=float(node.get("miterlimit")),
                     dash=numbers(node.get("dash")), phase=float(node.get("dash_phase") or 0))
        records.append(r)
    return records


def close(a, b):
    return abs(a - b) <= TOLERANCE * max(1.0, abs(a), abs(b))


def same_path(a, b):
    if [s[0] for s in a] != [s[0] for s in b]:
        return False
    return all(close(pa[0], pb[0]) and close(pa[1], pb[1]) for sa, sb in zip(a, b) for pa, pb in zip(sa[1:], sb[1:]))


def compare_clips(a, b, at):
    def show(clips):
        return [(c["rule"], [s[0] for s in c["path"]]) for c in clips]
    if len(a) != len(b) or not all(x["rule"] == y["rule"] and same_path(x["path"], y["path"]) for x, y in zip(a, b)):
        return ["%s: clips %s, mutool %s" % (at, show(a), show(b))]
    return []


def compare(mine, other, where):
    problems = []
    if len(mine) != len(other):
        problems.append("%s: %d records, mutool %d" % (where, len(mine), len(other)))
    for k, (a, b) in enumerate(zip(mine, other)):
        at = "%s record %d" % (where, k)
        if a["kind"] != b["kind"]:
            problems.append("%s: %s, mutool %s" % (at, a["kind"], b["kind"]))
            continue
        problems += compare_clips(a.get("clips", []), b.get("clips", []), at)
        if a["kind"] == "shade":
            for key in ("matrix", "pattern"):
                if not all(close(x, y) for x, y in zip(a[key], b[key])):
                    problems.append("%s: shading %s %s, mutool %s" % (at, key, a[key], b[key]))
            continue
        if a["kind"] in ("image", "image mask"):
            if (a["width"], a["height"]) != (b["width"], b["height"]):
                problems.append("%s: image size %s, mutool %s" % (at, (a["width"], a["height"]),
                                                                  (b["width"], b["height"])))
            for pa, pb in zip(a["corners"], b["corners"]):
                if not (close(pa[0], pb[0]) and close(pa[1], pb[1])):
                    problems.append("%s: image corner %s, mutool %s" % (at, pa, pb))
            continue
        if [s[0] for s in a["path"]] != [s[0] for s in b["path"]]:
            problems.append("%s: segments %s, mutool %s" % (at, [s[0] for s in a["path"]], [s[0] for s in b["path"]]))
        else:
            for sa, sb in zip(a["path"], b["path"]):
                for pa, pb in zip(sa[1:], sb[1:]):
                    if not (close(pa[0], pb[0]) and close(pa[1], pb[1])):
                        problems.append("%s: point %s, mutool %s" % (at, pa, pb))
        color = a["color"]
        if FAMILIES.get(color["family"]) != b["colorspace"]:
            problems.append("%s: colour space %s, mutool %s" % (at, color["family"], b["colorspace"]))
        elif not all(close(x, y) for x, y in zip(color["components"], b["components"])) or \
                len(color["components"]) != len(b["components"]):
            problems.append("%s: colour %s, mutool %s" % (at, color["components"], b["components"]))
        if a["kind"] == "stroke":
            for key in ("width", "cap", "join", "miter", "phase"):
                if not close(a[key], b[key]):
                    problems.append("%s: %s %s, mutool %s" % (at, key, a[key], b[key]))
            if len(a["dash"]) != len(b["dash"]) or not all(close(x, y) for x, y in zip(a["dash"], b["dash"])):
                problems.append("%s: dash %s, mutool %s" % (at, a["dash"], b["dash"]))
    return problems


def main(argv):
    images = bool(argv) and argv[0] == "--images"
    if images:
        argv = argv[1:]
    if len(argv) < 2 or len(argv) % 2:
        print(__doc__, file=sys.stderr)
        return 2
    check = oracle.Check("elements" + ("-images" if images else ""))
    dump = check.tool("zuvi-dump")
    check.need("pdfimages" if images else "mutool")
    # The fonts the library sees are the test's own, whatever the machine has.
    with tempfile.TemporaryDirectory(prefix="elements-check-") as work:
        env = oracle.font_config(work)
        # Pages of the public files are named by their path in the corpus.
        pages = [(f if os.path.exists(f) else os.path.join(check.corpus_dir(), f), page)
                 for f, page in zip(argv[0::2], argv[1::2])]
        check.files(sorted({f for f, _ in pages}))
        for file, page in pages:
            with check.file("%s page %s" % (file, page)):
                run = oracle.run([dump, "elements", file, page], env=env, text=True)
                if not run.ok:
                    raise run.failed("zuvi-dump elements")
                j = json.loads(run.stdout)
                if images:
                    mine, theirs_rows = image_rows(j["elements"], []), pdfimages_rows(file, page)
                    if not mine:
                        raise oracle.Failed("differ", "no images read")
                    if mine != theirs_rows:
                        raise oracle.Failed("differ", "images %s, pdfimages %s" % (mine, theirs_rows))
                    continue
                trace = subprocess.run(["mutool", "trace", file, str(int(page) + 1)], capture_output=True, text=True,
                                       check=True).stdout
                top = float(ET.fromstring(trace).find("page").get("mediabox").split()[3])
                mine = ours(j["elements"], [])
                if not mine:
                    raise oracle.Failed("differ", "no painted paths read")
                problems = compare(mine, theirs(trace, top), "%s page %s" % (file, page))
                if problems:
                    raise oracle.Failed("differ", "\n  " + "\n  ".join(problems))
    return check.finish(len(pages))


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
