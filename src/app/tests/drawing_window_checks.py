#!/usr/bin/python3
# The drawing tools of the Insert menu as a user meets them: OrloPDF on an X
# server of the check's own over a one-page file. A stroke with the pencil, a
# note and each shape and line kind dragged out, all undone and redone with
# the keys, then saved; the file is read with qpdf, pikepdf and zuvi-dump and
# drawn with mutool and zuvi-render.
#
#   drawing_window_checks.py CHECK --app OrloPDF --file review.pdf --work DIR
#
# CHECK is draw (made, undone, redone and saved with Ctrl+S) or save-as (made,
# undone and saved to another name with Save As). Exits 0 when every step
# held, otherwise prints what failed and exits 1.
import json
import os
import shutil
import sys
import time

import numpy
import pikepdf

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tool_window_checks import (Failed, wait, run, qpdf_check, page_text, annotations,  # noqa: E402
                                read_ppm, run_checks, SETTLE_SECONDS, SLACK, PAGE_HEIGHT)

PANEL_SECONDS = 2.0
DPI = 150
# Two renderers agree on a pixel when no channel differs by more than this,
# and on the page when this share of its pixels agree.
CHANNEL_SLACK = 8
AGREEMENT = 0.99
# A pixel is ink when one of its channels is this far below white.
INK_BELOW_WHITE = 40
NOTE_SIDE = 18.0

STROKE = [(100, 700), (150, 740), (210, 690), (280, 750)]
NOTE = (450, 700)
# Menu path under Insert, subtype, line endings (None: not a line), the drag's
# two corners in page space. The shapes fill a grid below the stroke.
COLUMNS, ROWS = (60, 240, 420), (600, 460, 320, 180)
WIDTH, HEIGHT = 120, 100


def cell(k):
    x, y = COLUMNS[k % len(COLUMNS)], ROWS[k // len(COLUMNS)]
    return (x, y), (x + WIDTH, y - HEIGHT)


SHAPES = [(("Shape", "Square"), "/Square", None), (("Shape", "Circle"), "/Circle", None),
          (("Shape", "Isosceles Triangle"), "/PolyLine", None), (("Shape", "Block Arrow"), "/PolyLine", None),
          (("Shape", "Brace"), "/PolyLine", None), (("Shape", "Multiply"), "/PolyLine", None),
          (("Shape", "Explosion"), "/PolyLine", None), (("Shape", "Star"), "/PolyLine", None),
          (("Line", "Line"), "/Line", ["/None", "/None"]), (("Line", "Arrow"), "/Line", ["/None", "/OpenArrow"]),
          (("Line", "DoubleArrow"), "/Line", ["/OpenArrow", "/OpenArrow"])]
EDITS = 2 + len(SHAPES)


def near(image, x, y, radius=3):
    return image[max(0, y - radius):y + radius + 1, max(0, x - radius):x + radius + 1]


def drag(s, page, points):
    """A press at the first point, moves through the rest and a release at
    the last; the screen grabbed before the release, and the screen points."""
    at = [s.screen(page, *p) for p in points]
    s.xdo("mousemove", "--sync", str(at[0][0]), str(at[0][1]))
    s.xdo("mousedown", "1")
    for x, y in at[1:]:
        s.xdo("mousemove", "--sync", str(x), str(y))
        time.sleep(0.2)
    time.sleep(SETTLE_SECONDS)
    during = s.grab()
    s.xdo("mouseup", "1")
    time.sleep(SETTLE_SECONDS)
    return during, at


def draw_everything(s, failures):
    """The stroke, the note and every shape; the page's place and two grabs:
    as the file opened and with everything made. Each drag shows its
    preview before the release: the stroke near every point the pointer
    went through, a shape inside the box the drag spans."""
    page = s.fit_page()
    opened = s.grab()
    s.choose("Insert", "Pencil")
    during, at = drag(s, page, STROKE)
    if any(not numpy.any(near(during, x, y) != near(opened, x, y)) for x, y in at[1:]):
        s.keep_grab("pencil-preview")
        failures.append("the pencil's stroke does not show along the path during the drag")
    s.choose("Insert", "Note")
    s.click(*s.screen(page, *NOTE))
    s.key("Escape")
    for k, (path, _, _) in enumerate(SHAPES):
        s.choose("Insert", *path)
        a, b = cell(k)
        before = s.grab()
        during, at = drag(s, page, [a, ((a[0] + b[0]) / 2, (a[1] + b[1]) / 2), b])
        (left, top), (right, bottom) = at[0], at[-1]
        inside = (slice(top, bottom + 1), slice(left, right + 1))
        if not numpy.any(during[inside] != before[inside]):
            s.keep_grab("shape-preview")
            failures.append("%s: no preview during the drag" % " > ".join(path))
    s.key("Escape")
    return page, opened, s.grab()


def expect_page(s, page, wanted, when, failures):
    if numpy.any(s.grab()[page[1]:] != wanted[page[1]:]):
        s.keep_grab(when.replace(" ", "-"))
        failures.append("%s the page does not look as it should" % when)


def plugins_up(s, failures):
    """The comment plug-in loads and starts, as orlo-plugin-check finds it
    with the session's home."""
    tool = os.path.join(os.path.dirname(s.program), "orlo-plugin-check")
    got = run(tool, env=dict(os.environ, HOME=s.env["HOME"]))
    try:
        found = json.loads(got.stdout)
    except ValueError:
        failures.append("orlo-plugin-check printed no JSON: %r %r" % (got.stdout, got.stderr))
        return
    ids = {p.get("id"): p for p in found.get("plugins", [])}
    comment = ids.get("comment-plugin")
    if comment is None or not comment.get("loaded") or comment.get("error", {}).get("code") != 0:
        failures.append("comment-plugin is not up: %r" % comment)
    if any("comment-plugin" in json.dumps(c) for c in found.get("corrupted", [])):
        failures.append("comment-plugin is listed as corrupted")


def listed(target):
    """(subtype, rectangle, author, line endings) of page 1 in file order, pop-ups left out."""
    found = []
    with pikepdf.open(target) as pdf:
        for a in pdf.pages[0].obj.get("/Annots", []):
            subtype = str(a.get("/Subtype"))
            if subtype == "/Popup":
                continue
            ends = a.get("/LE")
            found.append((subtype, [float(v) for v in a.Rect], str(a.get("/T", "")),
                          [str(e) for e in ends] if ends is not None else None))
    return found


def dumped(s, target):
    tool = os.path.join(os.path.dirname(s.program), "zuvi-dump")
    got = run(tool, "annots", target)
    if got.returncode != 0:
        raise Failed("zuvi-dump annots: " + got.stderr)
    return [a for a in json.loads(got.stdout)["pages"][0]["annots"] if a.get("list") != "popup"
            and "popupOf" not in a]


def box(rect):
    return min(rect[0::2]), min(rect[1::2]), max(rect[0::2]), max(rect[1::2])


def expect_saved(s, target, failures):
    qpdf_check(target)
    user = run("id", "-un").stdout.strip()
    got = listed(target)
    wanted = [("/Ink", None), ("/Text", None)] + [(subtype, ends) for _, subtype, ends in SHAPES]
    if [(g[0], g[3]) for g in got] != wanted:
        failures.append("saved annotations %r, wanted %r" % ([(g[0], g[3]) for g in got], wanted))
        return
    for subtype, rect, author, _ in got:
        if author != user:
            failures.append("%s author %r, wanted %r" % (subtype, author, user))
    # Where each was made, within what the screen's pixels allow.
    x1, y1, x2, y2 = box(got[1][1])
    if any(abs(a - b) > SLACK for a, b in zip((x1, y1, x2, y2), (NOTE[0], NOTE[1], NOTE[0] + NOTE_SIDE,
                                                                NOTE[1] + NOTE_SIDE))):
        failures.append("note rectangle %r" % (got[1][1],))
    xs, ys = [p[0] for p in STROKE], [p[1] for p in STROKE]
    x1, y1, x2, y2 = box(got[0][1])
    if not (x1 < min(xs) and y1 < min(ys) and x2 > max(xs) and y2 > max(ys)):
        failures.append("ink rectangle %r does not hold the stroke" % (got[0][1],))
    for k, (path, subtype, ends) in enumerate(SHAPES):
        a, b = cell(k)
        x1, y1, x2, y2 = box(got[2 + k][1])
        want = (min(a[0], b[0]), min(a[1], b[1]), max(a[0], b[0]), max(a[1], b[1]))
        if ends is None:
            off = any(abs(u - v) > SLACK for u, v in zip((x1, y1, x2, y2), want))
        else:
            off = not (x1 - SLACK <= want[0] and y1 - SLACK <= want[1] and x2 + SLACK >= want[2]
                       and y2 + SLACK >= want[3])
        if off:
            failures.append("%s rectangle %r, wanted about %r" % (" > ".join(path), got[2 + k][1], want))
    # The document model reads the same file the same way.
    dump = dumped(s, target)
    if [d.get("subtype") for d in dump] != [g[0][1:] for g in got]:
        failures.append("zuvi-dump lists %r" % [d.get("subtype") for d in dump])
    else:
        for d, g in zip(dump, got):
            if any(abs(u - v) > 0.01 for u, v in zip(box(d["rect"]), box(g[1]))) or d.get("t") != g[2]:
                failures.append("zuvi-dump reads %s as %r by %r, pikepdf as %r by %r" %
                                (g[0], d["rect"], d.get("t"), g[1], g[2]))
    expect_drawn(s, target, [g[1] for g in got], failures)


def expect_drawn(s, target, rects, failures):
    """mutool and zuvi-render draw the page alike, both with ink in each
    annotation's rectangle."""
    prefix = os.path.join(s.work, "drawn")
    mutool = prefix + "-mutool.ppm"
    got = run("mutool", "draw", "-q", "-r", str(DPI), "-o", mutool, target, "1")
    if got.returncode != 0:
        raise Failed("mutool draw: " + got.stderr)
    got = run(os.path.join(os.path.dirname(s.program), "zuvi-render"), "--dpi", str(DPI), "--format", "ppm",
              "-o", prefix, target)
    if got.returncode != 0:
        raise Failed("zuvi-render: " + got.stderr)
    theirs, ours = read_ppm(mutool), read_ppm(prefix + "-1.ppm")
    if theirs.shape != ours.shape:
        failures.append("mutool draws %r, zuvi-render %r" % (theirs.shape, ours.shape))
        return
    same = numpy.all(numpy.abs(theirs.astype(int) - ours.astype(int)) <= CHANNEL_SLACK, axis=2).mean()
    if same < AGREEMENT:
        failures.append("mutool and zuvi-render agree on %.4f of the pixels" % same)
    scale = DPI / 72.0
    for rect in rects:
        x1, y1, x2, y2 = box(rect)
        left, right = int(x1 * scale), int(x2 * scale) + 1
        top, bottom = int((PAGE_HEIGHT - y2) * scale), int((PAGE_HEIGHT - y1) * scale) + 1
        for name, image in (("mutool", theirs), ("zuvi-render", ours)):
            inside = image[max(0, top):bottom, max(0, left):right]
            if not numpy.any(inside.min(axis=2) < 255 - INK_BELOW_WHITE):
                failures.append("%s draws no ink in %r" % (name, rect))


def undo_all(s):
    for _ in range(EDITS):
        s.key("ctrl+z")


def check_draw(s, target, failures):
    plugins_up(s, failures)
    page, opened, made = draw_everything(s, failures)
    undo_all(s)
    expect_page(s, page, opened, "after %d Ctrl+Z" % EDITS, failures)
    for _ in range(EDITS):
        s.key("ctrl+shift+z")
    expect_page(s, page, made, "after %d Ctrl+Shift+Z" % EDITS, failures)
    s.save(target)
    expect_saved(s, target, failures)


# Everything undone, the document is as it opened: Save As writes it to the
# new name, and the copy holds what the original held.
def save_as(s, target, name):
    """File > Save As through Ctrl+Shift+S under NAME beside TARGET: the
    copy's path, once it is written and the window is titled by it."""
    s.key("ctrl+shift+s")
    time.sleep(PANEL_SECONDS)
    s.key("ctrl+a")
    s.xdo("type", "--delay", "60", name)
    s.key("Return")
    copy = os.path.join(os.path.dirname(target), name + ".pdf")
    wait(lambda: os.path.exists(copy) and os.path.getsize(copy) > 0, name + ".pdf")
    wait(lambda: s.xdo("search", "--onlyvisible", "--name", "^Orlo PDF : %s$" % name), "the title Orlo PDF : " + name)
    return copy


def check_save_as(s, target, failures):
    original = os.path.join(s.work, "original.pdf")
    shutil.copy(target, original)
    draw_everything(s, failures)
    undo_all(s)
    copy = save_as(s, target, "undone")
    qpdf_check(copy)
    with pikepdf.open(copy) as a, pikepdf.open(original) as b:
        if len(a.pages) != len(b.pages):
            failures.append("the copy has %d pages, the original %d" % (len(a.pages), len(b.pages)))
    if page_text(copy) != page_text(original):
        failures.append("the copy's text reads %r" % page_text(copy))
    if annotations(copy) != annotations(original):
        failures.append("the copy's annotations %r, the original's %r" % (annotations(copy), annotations(original)))


CHECKS = {"draw": check_draw, "save-as": check_save_as}


if __name__ == "__main__":
    sys.exit(run_checks(CHECKS))
