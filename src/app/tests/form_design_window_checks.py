#!/usr/bin/python3
# Form design as a user meets it: OrloPDF on an X server of the check's own
# over a one-page file without a form. Each of the nine kinds of form field
# is picked from Insert > Form Field and placed, five by a click and four by
# a drag, and two more radio buttons are clicked; everything is undone and
# redone with the keys and saved (place), or undone and saved to another
# name (save-as). The file is read with qpdf, pikepdf and zuvi-dump and
# drawn with mutool and zuvi-render.
#
#   form_design_window_checks.py CHECK --app OrloPDF --file review.pdf --work DIR
#
# Exits 0 when every step held, otherwise prints what failed and exits 1.
import json
import os
import shutil
import sys
import time

import numpy
import pikepdf

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tool_window_checks import (Failed, run, qpdf_check, page_text, annotations,  # noqa: E402
                                run_checks, SETTLE_SECONDS, SLACK)
from drawing_window_checks import (drag, expect_page, save_as, box, read_ppm, DPI, CHANNEL_SLACK,  # noqa: E402
                                   AGREEMENT)

# Menu item, field name the document model gives, type, flags, and the
# placement in page space: one point for a click (the field's lower-right
# corner), two for a drag (its corners).
PUSH, RADIO, COMBO = 0x10000, 0x8000, 0x20000
PLACED = [
    ("Check Box", "Button1", "/Btn", 0, [(100, 700)]),
    ("Combo Box", "Choice1", "/Ch", COMBO, [(150, 700), (260, 725)]),
    ("List Box", "Choice2", "/Ch", 0, [(300, 725), (420, 640)]),
    ("E-mail Button", "Button2", "/Btn", PUSH, [(173, 560)]),
    ("Print Button", "Button3", "/Btn", PUSH, [(300, 560)]),
    ("Push Button", "Button4", "/Btn", PUSH, [(427, 560)]),
    ("Radio Button", "Button5", "/Btn", RADIO, [(100, 480)]),
    ("Submit Button", "Button6", "/Btn", PUSH, [(200, 380), (300, 410)]),
    ("Text Field", "Text1", "/Tx", 0, [(330, 380), (520, 405)]),
]
MORE_RADIOS = [(140, 480), (180, 480)]
EDITS = len(PLACED) + len(MORE_RADIOS)
# Default sizes of a click, page units.
SIZES = {"Check Box": (15, 15), "Radio Button": (15, 15), "E-mail Button": (73, 20), "Print Button": (73, 20),
         "Push Button": (73, 20)}
# A click's frame may move onto a neighbour's guide by the snapping distance
# (the setting's default, screen pixels), in page units at the view's scale.
SNAP_PIXELS = 10.0
BORDERS = {"/Btn": None, "/Ch": (171, 173, 179), "/Tx": (171, 173, 179)}
GREY_BORDER, BUTTON_BORDER = (171, 173, 179), (123, 176, 230)
COLOUR_SLACK = 40


def place_everything(s):
    page = s.fit_page()
    opened = s.grab()
    for item, _, _, _, points in PLACED:
        s.choose("Insert", "Form Field", item)
        time.sleep(SETTLE_SECONDS)
        if len(points) == 1:
            x, y = s.screen(page, *points[0])
            s.xdo("mousemove", "--sync", str(x - 20), str(y - 20))
            time.sleep(0.2)
            s.click(x, y)
        else:
            drag(s, page, [points[0], ((points[0][0] + points[1][0]) / 2, (points[0][1] + points[1][1]) / 2),
                           points[1]])
        time.sleep(SETTLE_SECONDS)
        if item == "Radio Button":
            for p in MORE_RADIOS:
                s.click(*s.screen(page, *p))
                time.sleep(SETTLE_SECONDS)
    s.key("Escape")
    # The frame under the pointer is not part of what was placed.
    s.xdo("mousemove", "--sync", "5", "5")
    time.sleep(SETTLE_SECONDS)
    return page, opened, s.grab()


def plugins_up(s, failures):
    tool = os.path.join(os.path.dirname(s.program), "orlo-plugin-check")
    got = run(tool, env=dict(os.environ, HOME=s.env["HOME"]))
    try:
        found = json.loads(got.stdout)
    except ValueError:
        failures.append("orlo-plugin-check printed no JSON: %r %r" % (got.stdout, got.stderr))
        return
    ids = {p.get("id"): p for p in found.get("plugins", [])}
    fields = ids.get("fields-plugin")
    if fields is None or not fields.get("loaded") or fields.get("error", {}).get("code") != 0:
        failures.append("fields-plugin is not up: %r" % fields)


def read_form(target):
    with pikepdf.open(target) as pdf:
        if "/AcroForm" not in pdf.Root:
            return None
        out = []
        for f in pdf.Root.AcroForm.get("/Fields", []):
            kids = f.get("/Kids")
            widgets = list(kids) if kids is not None else [f]
            out.append({"name": str(f.get("/T", "")), "type": str(f.get("/FT", "")), "flags": int(f.get("/Ff", 0)),
                        "rects": [box([float(v) for v in w.Rect]) for w in widgets],
                        "bc": [[round(float(c) * 255) for c in w.MK.BC] if "/MK" in w and "/BC" in w.MK else None
                               for w in widgets],
                        "js": [str(w.A.JS) if "/A" in w and "/JS" in w.A else None for w in widgets]})
        return out


def expect_saved(s, target, failures, scale):
    reach = SNAP_PIXELS / scale
    qpdf_check(target)
    form = read_form(target)
    if form is None:
        failures.append("the saved file has no /AcroForm")
        return
    names = [f["name"] for f in form]
    wanted = [p[1] for p in PLACED]
    if sorted(names) != sorted(wanted):
        failures.append("saved fields %r, wanted %r" % (names, wanted))
        return
    by_name = {f["name"]: f for f in form}
    for item, name, kind, flags, points in PLACED:
        f = by_name[name]
        if f["type"] != kind or f["flags"] != flags:
            failures.append("%s: %s flags %#x, wanted %s %#x" % (item, f["type"], f["flags"], kind, flags))
        count = 1 + (len(MORE_RADIOS) if item == "Radio Button" else 0)
        if len(f["rects"]) != count:
            failures.append("%s has %d widgets, wanted %d" % (item, len(f["rects"]), count))
            continue
        x1, y1, x2, y2 = f["rects"][0]
        if len(points) == 2:
            (ax, ay), (bx, by) = points
            want = (min(ax, bx), min(ay, by), max(ax, bx), max(ay, by))
            if any(abs(u - v) > SLACK for u, v in zip((x1, y1, x2, y2), want)):
                failures.append("%s rectangle %r, wanted about %r" % (item, f["rects"][0], want))
        else:
            w, h = SIZES[item]
            px, py = points[0]
            if abs((x2 - x1) - w) > 0.01 or abs((y2 - y1) - h) > 0.01 or abs(x2 - px) > reach or \
                    abs(y1 - py) > reach:
                failures.append("%s rectangle %r, wanted %gx%g at about %r" % (item, f["rects"][0], w, h, points[0]))
        border = BUTTON_BORDER if flags == PUSH else GREY_BORDER
        if any(bc != list(border) for bc in f["bc"]):
            failures.append("%s border %r, wanted %r" % (item, f["bc"], border))
    scripts = {"E-mail Button": 'this.mailDoc(true, "", "", "", "", "");', "Print Button": "this.print(true);",
               "Submit Button": 'this.submitForm("#FDF");'}
    for item, name, _, _, _ in PLACED:
        if by_name[name]["js"][0] != scripts.get(item):
            failures.append("%s script %r, wanted %r" % (item, by_name[name]["js"][0], scripts.get(item)))
    got = run(os.path.join(os.path.dirname(s.program), "zuvi-dump"), "fields", target)
    if got.returncode != 0:
        failures.append("zuvi-dump fields: " + got.stderr)
    else:
        listed = json.dumps(json.loads(got.stdout))
        for name in wanted:
            if '"%s"' % name not in listed:
                failures.append("zuvi-dump fields does not list %s" % name)
    expect_drawn(s, target, form, failures)


def expect_drawn(s, target, form, failures):
    """mutool and zuvi-render draw the page alike, each widget's border in
    its colour along its rectangle."""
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
    height = theirs.shape[0] / scale
    for f in form:
        for rect, bc in zip(f["rects"], f["bc"]):
            x1, y1, x2, y2 = rect
            # The middle of the left border line.
            x, y = int(round((x1 + 0.5) * scale)), int(round((height - (y1 + y2) / 2) * scale))
            for name, image in (("mutool", theirs), ("zuvi-render", ours)):
                near = image[y - 1:y + 2, max(0, x - 2):x + 3].reshape(-1, 3).astype(int)
                if not any(numpy.abs(p - bc).max() <= COLOUR_SLACK for p in near):
                    failures.append("%s draws no border %r of %s at %r" % (name, bc, f["name"], rect))


def check_place(s, target, failures):
    plugins_up(s, failures)
    page, opened, _ = place_everything(s)
    for _ in range(EDITS):
        s.key("ctrl+z")
    time.sleep(SETTLE_SECONDS)
    expect_page(s, page, opened, "after %d Ctrl+Z" % EDITS, failures)
    # Redone, the window focuses the last widget with its dashed frame where
    # the tool had kept the focus: what the redo restored is read from the
    # saved file.
    for _ in range(EDITS):
        s.key("ctrl+shift+z")
    s.save(target)
    expect_saved(s, target, failures, page[2])


def check_save_as(s, target, failures):
    original = os.path.join(s.work, "original.pdf")
    shutil.copy(target, original)
    place_everything(s)
    for _ in range(EDITS):
        s.key("ctrl+z")
    copy = save_as(s, target, "undone")
    qpdf_check(copy)
    with pikepdf.open(copy) as a, pikepdf.open(original) as b:
        if len(a.pages) != len(b.pages):
            failures.append("the copy has %d pages, the original %d" % (len(a.pages), len(b.pages)))
    if page_text(copy) != page_text(original):
        failures.append("the copy's text reads %r" % page_text(copy))
    if annotations(copy) != annotations(original):
        failures.append("the copy's annotations %r, the original's %r" % (annotations(copy), annotations(original)))


CHECKS = {"place": check_place, "save-as": check_save_as}


if __name__ == "__main__":
    sys.exit(run_checks(CHECKS))
