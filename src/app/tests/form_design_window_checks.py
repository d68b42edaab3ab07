#!/usr/bin/python3
# Form design as a user meets it: OrloPDF on an X server of the check's own
# over a one-page file without a form. Each of the nine kinds of form field
# is picked from Insert > Form Field and placed, five by a click and four by
# a drag, and two more radio buttons are clicked; everything is undone and
# redone with the keys and saved (place), or undone and saved to another
# name (save-as). The file is read with qpdf, pikepdf and zuvi-dump and
# drawn with mutool and zuvi-render. The edit checks place a text field and
# a check box and save, then edit them with Edit > Edit Objects: the text
# field moved, resized by a middle handle and by a corner, moved by the
# arrows, copied into a second file's window; the check box deleted; all
# undone and redone and both files saved (edit), or undone and saved to
# another name (edit-save-as).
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
import tool_window_checks  # noqa: E402
from tool_window_checks import (actual_size, outline_shown, enabled, laid_over_white, FRAME_RGB,  # noqa: E402
                                BLANK_AT_ACTUAL_SIZE)
from tool_window_checks import drag as drag_pixels  # noqa: E402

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
    # saved file. A redone combo box or text field takes the focus and its
    # control keeps Undo and Redo to itself: Escape leaves it, unchanged.
    for _ in range(EDITS):
        s.key("ctrl+shift+z")
        s.key("Escape")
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


# ---------------------------------------------------------------- editing

# The text field's drag and the check box's click, page space; the second
# file's own text field, which takes the name the copy had.
EDIT_TEXT = [(100, 650), (250, 675)]
EDIT_CHECK = (330, 675)
B_FIELD = [400, 560, 500, 580]
# Screen pixels: the body's Ctrl-drag, the right middle handle's drag (its
# vertical part is ignored), the top-left corner's Ctrl-drag.
BODY_MOVE = (40, 20)
MIDDLE_PULL = (30, 9)
CORNER_PULL = (-20, -10)
ARROW_PRESSES, ARROW_PIXELS = 2, 10
# Moves, resizes, arrows and the deletion: one undo step each.
EDIT_STEPS = 6
EDIT_SLACK = 1.5


def add_b_field(target, app):
    """The second file: the first's page with a text field named as the
    first file's new one will be."""
    b = os.path.join(os.path.dirname(target), "second.pdf")
    shutil.copy(target, b)
    with pikepdf.open(b, allow_overwriting_input=True) as pdf:
        page = pdf.pages[0]
        field = pdf.make_indirect(pikepdf.Dictionary(
            Type=pikepdf.Name.Annot, Subtype=pikepdf.Name.Widget, FT=pikepdf.Name.Tx, T=pikepdf.String("Text1"),
            Rect=pikepdf.Array(B_FIELD), F=4, P=page.obj, DA=pikepdf.String("0 g /Helv 10 Tf")))
        page.obj.Annots = pikepdf.Array([field])
        pdf.Root.AcroForm = pikepdf.Dictionary(Fields=pikepdf.Array([field]))
        pdf.save(b)
    return [b]


def page_rect(rect):
    x1, y1, x2, y2 = rect
    return [min(x1, x2), min(y1, y2), max(x1, x2), max(y1, y2)]


def widgets(target):
    """Each /Fields entry with its widgets: name, type, the keys copied, and
    each widget's rectangle and page."""
    with pikepdf.open(target) as pdf:
        annots = {}
        for number, p in enumerate(pdf.pages):
            for a in p.obj.get("/Annots", []):
                annots[a.objgen] = number
        out = []
        for f in pdf.Root.get("/AcroForm", {}).get("/Fields", []):
            kids = f.get("/Kids")
            ws = list(kids) if kids is not None else [f]
            da = str(f.get("/DA", ws[0].get("/DA", "")))
            out.append({"name": str(f.get("/T", "")), "type": str(f.get("/FT", "")), "flags": int(f.get("/Ff", 0)),
                        "q": int(f.get("/Q", 0)), # The document model reads no /MaxLen as 0, as the creation
                        # tool writes it.
                        "maxlen": int(f.get("/MaxLen", ws[0].get("/MaxLen", 0))),
                        "mk": {k: [round(float(c), 3) for c in v] for k, v in ws[0].get("/MK", {}).items()
                               if k in ("/BG", "/BC")},
                        "da": da.replace("Tf", " Tf ").replace("rg", " rg ").split(),
                        "rects": [page_rect([float(v) for v in w.Rect]) for w in ws],
                        "pages": [annots.get(w.objgen, -1) for w in ws]})
        return out


def da_size_and_colour(words):
    """The font size before Tf and the colour operands, the font name left out."""
    size = [w for i, w in enumerate(words[1:]) if words[i + 2:i + 3] == ["Tf"]]
    colour = []
    for i, w in enumerate(words):
        if w in ("rg", "g"):
            colour = words[i - (3 if w == "rg" else 1):i]
    return size, [round(float(c), 3) for c in colour]


def edit_fields(s, failures, b):
    """Places the two fields, saves, and edits them; the text field's
    expected rectangle after the edits."""
    # The second window may have come up over the first.
    s.activate(s.first)
    s.keep_front()
    page = actual_size(s)
    scale = page[2]
    s.choose("Insert", "Form Field", "Text Field")
    time.sleep(SETTLE_SECONDS)
    (ax, ay), (bx, by) = EDIT_TEXT
    drag(s, page, [(ax, ay), ((ax + bx) / 2, (ay + by) / 2), (bx, by)])
    s.choose("Insert", "Form Field", "Check Box")
    time.sleep(SETTLE_SECONDS)
    x, y = s.screen(page, *EDIT_CHECK)
    s.xdo("mousemove", "--sync", str(x - 20), str(y - 20))
    time.sleep(0.2)
    s.click(x, y)
    time.sleep(SETTLE_SECONDS)
    s.key("Escape")
    # On a busy machine the program may bring the second window forward.
    s.activate(s.first)
    s.save(s.first)
    placed = {f["type"]: f for f in widgets(s.first)}
    if set(placed) != {"/Tx", "/Btn"}:
        raise Failed("the placed fields are %r" % widgets(s.first))
    rect = placed["/Tx"]["rects"][0]
    check = placed["/Btn"]["rects"][0]
    s.choose("Edit", "Edit Objects")
    time.sleep(SETTLE_SECONDS)
    cx, cy = s.screen(page, (rect[0] + rect[2]) / 2, (rect[1] + rect[3]) / 2)
    s.xdo("mousemove", "--sync", *map(str, s.screen(page, *BLANK_AT_ACTUAL_SIZE)))
    s.click(cx, cy)
    s.xdo("mousemove", "--sync", str(cx + 1), str(cy))
    top = [rect[0], rect[3], rect[2], rect[1]]
    if not poll_shown(lambda: outline_shown(s, page, top)):
        s.keep_grab("no-frame")
        failures.append("a click on the text field draws no %r frame" % (FRAME_RGB,))
    # The body with Ctrl held: no snapping, the drag's length.
    s.xdo("keydown", "ctrl")
    drag_pixels(s, (cx, cy), (cx + BODY_MOVE[0], cy + BODY_MOVE[1]))
    s.xdo("keyup", "ctrl")
    r = [rect[0] + BODY_MOVE[0] / scale, rect[1] - BODY_MOVE[1] / scale, rect[2] + BODY_MOVE[0] / scale,
         rect[3] - BODY_MOVE[1] / scale]
    # The right middle handle: only the right edge follows.
    mx, my = s.screen(page, r[2], (r[1] + r[3]) / 2)
    drag_pixels(s, (mx, my), (mx + MIDDLE_PULL[0], my + MIDDLE_PULL[1]))
    r = [r[0], r[1], r[2] + MIDDLE_PULL[0] / scale, r[3]]
    # The top-left corner with Ctrl held: one factor about the bottom-right
    # corner, the smaller of the two edge ratios.
    tx, ty = s.screen(page, r[0], r[3])
    s.xdo("keydown", "ctrl")
    drag_pixels(s, (tx, ty), (tx + CORNER_PULL[0], ty + CORNER_PULL[1]))
    s.xdo("keyup", "ctrl")
    w, h = r[2] - r[0], r[3] - r[1]
    factor = min((h - CORNER_PULL[1] / scale) / h, 1 - CORNER_PULL[0] / scale / w)
    r = [r[2] - factor * w, r[1], r[2], r[1] + factor * h]
    for _ in range(ARROW_PRESSES):
        s.key("Up")
    r = [r[0], r[1] + ARROW_PRESSES * ARROW_PIXELS / scale, r[2], r[3] + ARROW_PRESSES * ARROW_PIXELS / scale]
    s.key("ctrl+c")
    targets = run("xclip", "-o", "-selection", "clipboard", "-t", "TARGETS", env=s.env).stdout.split()
    if not any("EditCoreAnnotData" in t for t in targets):
        failures.append("after Ctrl+C the clipboard offers %r" % targets)
    s.activate(b)
    s.choose("Edit", "Edit Objects")
    second = actual_size(s)
    # A click on the file's own field gives the view its focus page.
    s.click(*s.screen(second, (B_FIELD[0] + B_FIELD[2]) / 2, (B_FIELD[1] + B_FIELD[3]) / 2))
    time.sleep(SETTLE_SECONDS)
    s.key("ctrl+v")
    time.sleep(SETTLE_SECONDS)
    s.activate(s.first)
    s.click(*s.screen(page, (check[0] + check[2]) / 2, (check[1] + check[3]) / 2))
    time.sleep(SETTLE_SECONDS)
    s.key("Delete")
    time.sleep(SETTLE_SECONDS)
    return page, r, check


def poll_shown(test, seconds=5):
    deadline = time.monotonic() + seconds
    while not test():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.2)
    return True


def near(a, b, slack=EDIT_SLACK):
    return len(a) == len(b) and all(abs(u - v) <= slack for u, v in zip(a, b))


def expect_edited(s, a, b, final, failures):
    for name in (a, b):
        qpdf_check(name)
    mine = widgets(a)
    texts = [f for f in mine if f["type"] == "/Tx"]
    if len(texts) != 1 or texts[0]["pages"] != [0] or not near(texts[0]["rects"][0], final):
        failures.append("the first file's text field %r, wanted one on page 1 at %r" % (texts, final))
        return
    for f in mine:
        if f["type"] == "/Btn" and 0 in f["pages"]:
            failures.append("the deleted check box is still on the page: %r" % f)
    with pikepdf.open(a) as pdf:
        if any(a_.get("/Subtype") == "/Widget" and a_.get("/FT", a_.get("/Parent", {}).get("/FT")) == "/Btn"
               for a_ in pdf.pages[0].get("/Annots", [])):
            failures.append("the first file's page still lists the check box")
    source = texts[0]
    theirs = widgets(b)
    pasted = [f for f in theirs if f["name"] != "Text1"]
    if len(theirs) != 2 or len(pasted) != 1:
        failures.append("the second file's fields %r, wanted Text1 and one pasted" % theirs)
        return
    p = pasted[0]
    for key in ("type", "flags", "q", "maxlen", "mk"):
        if p[key] != source[key]:
            failures.append("the pasted field's %s is %r, the copied %r" % (key, p[key], source[key]))
    if da_size_and_colour(p["da"]) != da_size_and_colour(source["da"]):
        failures.append("the pasted field's /DA %r, the copied %r" % (p["da"], source["da"]))
    if p["pages"] != [0] or not near(p["rects"][0], final):
        failures.append("the pasted field lies at %r on %r, wanted %r on page 1" % (p["rects"], p["pages"], final))
    dump = os.path.join(os.path.dirname(s.program), "zuvi-dump")
    for name, fields in ((a, mine), (b, theirs)):
        got = run(dump, "fields", name)
        if got.returncode != 0:
            failures.append("zuvi-dump fields %s: %s" % (os.path.basename(name), got.stderr))
            continue
        listed = json.dumps(json.loads(got.stdout))
        for f in fields:
            if '"%s"' % f["name"] not in listed:
                failures.append("zuvi-dump fields does not list %s of %s" % (f["name"], os.path.basename(name)))
        expect_alike(s, name, failures)


def expect_alike(s, target, failures):
    prefix = os.path.join(s.work, os.path.splitext(os.path.basename(target))[0] + "-drawn")
    got = run("mutool", "draw", "-q", "-r", str(DPI), "-o", prefix + "-mutool.ppm", target, "1")
    if got.returncode != 0:
        raise Failed("mutool draw: " + got.stderr)
    got = run(os.path.join(os.path.dirname(s.program), "zuvi-render"), "--dpi", str(DPI), "--format", "ppm",
              "-o", prefix, target)
    if got.returncode != 0:
        raise Failed("zuvi-render: " + got.stderr)
    theirs, ours = read_ppm(prefix + "-mutool.ppm"), read_ppm(prefix + "-1.ppm")
    if theirs.shape != ours.shape:
        failures.append("mutool draws %r, zuvi-render %r" % (theirs.shape, ours.shape))
        return
    same = numpy.all(numpy.abs(theirs.astype(int) - ours.astype(int)) <= CHANNEL_SLACK, axis=2).mean()
    if same < AGREEMENT:
        failures.append("mutool and zuvi-render agree on %.4f of %s's pixels" % (same, os.path.basename(target)))


def undo_all(s, failures):
    for _ in range(EDIT_STEPS):
        s.key("ctrl+z")
    if enabled(s, "Edit", "Undo"):
        failures.append("Undo is still on after %d Ctrl+Z" % EDIT_STEPS)


def check_edit(s, target, failures, b):
    s.first = target
    page, final, _ = edit_fields(s, failures, b)
    undo_all(s, failures)
    for _ in range(EDIT_STEPS):
        s.key("ctrl+shift+z")
    if enabled(s, "Edit", "Redo"):
        failures.append("Redo is still on after %d Ctrl+Shift+Z" % EDIT_STEPS)
    s.save(target)
    s.activate(b)
    s.save(b)
    expect_edited(s, target, b, final, failures)


def check_edit_save_as(s, target, failures, b):
    s.first = target
    edit_fields(s, failures, b)
    saved = os.path.join(s.work, "placed.pdf")
    shutil.copy(target, saved)
    undo_all(s, failures)
    copy = save_as(s, target, "undone")
    qpdf_check(copy)
    with pikepdf.open(copy) as x, pikepdf.open(saved) as y:
        if len(x.pages) != len(y.pages):
            failures.append("the copy has %d pages, the placed file %d" % (len(x.pages), len(y.pages)))
    if page_text(copy) != page_text(saved):
        failures.append("the copy's text reads %r" % page_text(copy))
    if widgets(copy) != widgets(saved):
        failures.append("the copy's fields %r, the placed file's %r" % (widgets(copy), widgets(saved)))


# ---------------------------------------------------------------- frames and guides

# The creation tools' frame ("Widget creation frame color") as the settings
# give it by default; the snap lines are green ("Snap lines color").
CREATE_RGB = (77, 130, 184)
# The snap lines are dashed hairlines: their red and blue at least this much
# below their green.
GREEN_DIP = 40
TEXT_SIZE = (151, 20)
# All on the part of the page that actual size shows.
HOVER_AT = (450, 600)
BAND = [(150, 560), (300, 520)]
# A second field below the first: the first moved by a few pixels to the
# right comes back onto the second's left edge.
SECOND = [(150, 480), (300, 455)]
NUDGE = (4, 30)


def edge_shown(image, s, page, rect, rgb, reach, edge="top"):
    """Whether an edge of RECT (page space) shows a line of RGB along most of
    its length, within REACH screen pixels of where the page puts it."""
    x0, top = s.screen(page, rect[0], rect[3])
    x1, bottom = s.screen(page, rect[2], rect[1])
    for d in range(-reach, reach + 1):
        if edge in ("top", "bottom"):
            y = (top if edge == "top" else bottom) + d
            band = image[y - 1:y + 2, x0 + reach + 4:x1 - reach - 4]
            lit = laid_over_white(band, rgb).any(axis=0) if band.size else None
        else:
            x = (x0 if edge == "left" else x1) + d
            band = image[top + reach + 4:bottom - reach - 4, x - 1:x + 2]
            lit = laid_over_white(band, rgb).any(axis=1) if band.size else None
        if lit is not None and lit.mean() >= 0.8:
            return True
    return False


def green_in(image, box):
    """How many pixels of the screen box (x0, y0, x1, y1) show the snap
    lines' green over white: green full, red and blue lowered alike."""
    x0, y0, x1, y1 = box
    part = image[y0:y1, x0:x1].astype(int)
    r, g, b = part[..., 0], part[..., 1], part[..., 2]
    return int(((g >= 200) & (r <= g - GREEN_DIP) & (abs(r - b) <= GREEN_DIP // 2)).sum())


def check_frame_and_guides(s, target, failures):
    """A creation tool's frame at the pointer before a press and the rubber
    band while the user drags; a placed field moved by its body next to
    another shows the snap line while the drag lasts and lands on it."""
    page = actual_size(s)
    scale = page[2]
    reach = int(SNAP_PIXELS) + 2
    s.choose("Insert", "Form Field", "Text Field")
    time.sleep(SETTLE_SECONDS)
    x, y = s.screen(page, *HOVER_AT)
    s.xdo("mousemove", "--sync", str(x - 10), str(y - 10))
    s.xdo("mousemove", "--sync", str(x), str(y))
    time.sleep(SETTLE_SECONDS)
    hover = [HOVER_AT[0] - TEXT_SIZE[0], HOVER_AT[1], HOVER_AT[0], HOVER_AT[1] + TEXT_SIZE[1]]
    image = s.grab()
    if not edge_shown(image, s, page, hover, CREATE_RGB, reach):
        s.keep_grab("no-hover-frame")
        failures.append("no %r frame of %gx%g under the pointer" % ((CREATE_RGB,) + TEXT_SIZE))
    during, _ = drag(s, page, [BAND[0], ((BAND[0][0] + BAND[1][0]) / 2, (BAND[0][1] + BAND[1][1]) / 2), BAND[1]])
    band = [BAND[0][0], BAND[1][1], BAND[1][0], BAND[0][1]]
    for edge in ("top", "bottom", "left", "right"):
        if not edge_shown(during, s, page, band, CREATE_RGB, 1, edge):
            failures.append("the dragged band %r shows no %s edge" % (band, edge))
    drag(s, page, [SECOND[0], ((SECOND[0][0] + SECOND[1][0]) / 2, (SECOND[0][1] + SECOND[1][1]) / 2), SECOND[1]])
    s.key("Escape")
    s.xdo("mousemove", "--sync", *map(str, s.screen(page, *BLANK_AT_ACTUAL_SIZE)))
    time.sleep(SETTLE_SECONDS)
    s.choose("Edit", "Edit Objects")
    time.sleep(SETTLE_SECONDS)
    cx, cy = s.screen(page, (band[0] + band[2]) / 2, (band[1] + band[3]) / 2)
    s.click(cx, cy)
    time.sleep(SETTLE_SECONDS)
    s.xdo("mousemove", "--sync", str(cx), str(cy))
    s.xdo("mousedown", "1")
    for step in range(1, 6):
        s.xdo("mousemove", "--sync", str(cx + NUDGE[0] * step // 5), str(cy + NUDGE[1] * step // 5))
        time.sleep(0.1)
    time.sleep(SETTLE_SECONDS)
    moving = s.grab()
    s.xdo("mouseup", "1")
    time.sleep(SETTLE_SECONDS)
    # From the moved field's top to the other's foot.
    gx, top = s.screen(page, band[0], band[3] - NUDGE[1] / scale)
    _, bottom = s.screen(page, SECOND[1][0], SECOND[1][1])
    guide = green_in(moving, (gx - 2, top, gx + 3, bottom))
    # Dashed and a hairline: a quarter of the length shows it.
    if guide < (bottom - top) // 4:
        s.keep_grab("no-guide")
        failures.append("the drag shows %d snap-line pixels along the left edges, wanted a line" % guide)
    s.save(target)
    rects = sorted(f["rects"][0] for f in widgets(target) if f["type"] == "/Tx")
    moved = [r for r in rects if r[1] > SECOND[0][1] + 10]
    if len(rects) != 2 or len(moved) != 1:
        failures.append("the saved text fields %r" % rects)
    elif abs(moved[0][0] - band[0]) > 0.5 or abs(moved[0][3] - (band[3] - NUDGE[1] / scale)) > EDIT_SLACK:
        failures.append("the moved field lies at %r, wanted its left edge on %g and its top near %g" %
                        (moved[0], band[0], band[3] - NUDGE[1] / scale))


CHECKS = {"frame-snap": check_frame_and_guides, "place": check_place, "save-as": check_save_as, "edit": check_edit, "edit-save-as": check_edit_save_as}
tool_window_checks.MORE_FILES.update({"edit": add_b_field, "edit-save-as": add_b_field})


if __name__ == "__main__":
    sys.exit(run_checks(CHECKS))
