#!/usr/bin/python3
# The inserting plug-in as a user meets it today: OrloPDF on an X server of
# the check's own over a one-page file with a picture, the plug-in loaded
# and started as orlo-plugin-check finds it with the session's home, a click
# on the picture with Edit > Edit Objects, and Ctrl+Q ending the program
# with 0 and nothing reported by the sanitizers; the file is read with
# qpdf, pdfimages and pikepdf afterwards.
#
#   inserting_window_checks.py CHECK --app OrloPDF --file review.pdf --work DIR
#
# CHECK is start-up, transform, handles, locked-modify or locked-extract.
# Exits 0 when every step held, otherwise prints what failed and exits 1.
import json
import math
import os
import subprocess
import sys
import time
import zlib

import numpy
import pikepdf
import pyatspi

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tool_window_checks import (Failed, extents, qpdf_check, quit_cleanly, read_ppm, run, run_checks, wait,  # noqa: E402
                                walk, MAX_DEPTH, PAGE_HEIGHT, PAGE_WIDTH, SETTLE_SECONDS)

# The picture: 200 x 100 pixels of red, drawn 200 x 100 points large with
# its lower-left corner at PICTURE_AT on page 1.
PICTURE_SIZE = (200, 100)
PICTURE_AT = (200.0, 400.0)
PICTURE_NAME = "/InsPicture"


def add_picture(target):
    with pikepdf.open(target, allow_overwriting_input=True) as pdf:
        width, height = PICTURE_SIZE
        image = pikepdf.Stream(pdf, zlib.compress(b"\xff\x00\x00" * width * height))
        image.Type, image.Subtype = pikepdf.Name.XObject, pikepdf.Name.Image
        image.Width, image.Height = width, height
        image.ColorSpace, image.BitsPerComponent = pikepdf.Name.DeviceRGB, 8
        image.Filter = pikepdf.Name.FlateDecode
        page = pdf.pages[0]
        if "/Resources" not in page.obj:
            page.obj.Resources = pikepdf.Dictionary()
        if "/XObject" not in page.obj.Resources:
            page.obj.Resources.XObject = pikepdf.Dictionary()
        page.obj.Resources.XObject[PICTURE_NAME] = pdf.make_indirect(image)
        x, y = PICTURE_AT
        page.contents_add(pikepdf.Stream(pdf, ("q %d 0 0 %d %g %g cm %s Do Q" % (
            width, height, x, y, PICTURE_NAME)).encode()), prepend=False)
        pdf.save(target)


def pictures(target):
    """(width, height) of each image pdfimages lists, smasks included."""
    got = run("pdfimages", "-list", target)
    if got.returncode != 0:
        raise Failed("pdfimages: " + got.stderr)
    return [(int(line.split()[3]), int(line.split()[4])) for line in got.stdout.splitlines()[2:] if line.strip()]


def placement(target):
    """The matrix in force where page 1 draws the picture, as pikepdf reads it."""
    with pikepdf.open(target) as pdf:
        stack, ctm = [], [1, 0, 0, 1, 0, 0]
        for operands, operator in pikepdf.parse_content_stream(pdf.pages[0]):
            op = str(operator)
            if op == "q":
                stack.append(list(ctm))
            elif op == "Q":
                ctm = stack.pop()
            elif op == "cm":
                a, b, c, d, e, f = [float(v) for v in operands]
                m = ctm
                ctm = [a * m[0] + b * m[2], a * m[1] + b * m[3], c * m[0] + d * m[2], c * m[1] + d * m[3],
                       e * m[0] + f * m[2] + m[4], e * m[1] + f * m[3] + m[5]]
            elif op == "Do" and str(operands[0]) == PICTURE_NAME:
                return ctm
    return None


def inserting_up(s, failures):
    """The inserting plug-in is listed loaded and started, not corrupted."""
    tool = os.path.join(os.path.dirname(s.program), "orlo-plugin-check")
    got = run(tool, env=dict(os.environ, HOME=s.env["HOME"]))
    try:
        found = json.loads(got.stdout)
    except ValueError:
        failures.append("orlo-plugin-check printed no JSON: %r %r" % (got.stdout, got.stderr))
        return
    ids = {p.get("id"): p for p in found.get("plugins", [])}
    inserting = ids.get("inserting-plugin")
    if (inserting is None or not inserting.get("loaded") or inserting.get("error", {}).get("code") != 0
            or inserting.get("name") != "Inserting Plugin"):
        failures.append("inserting-plugin is not up: %r" % inserting)
    if any("inserting-plugin" in json.dumps(c) for c in found.get("corrupted", [])):
        failures.append("inserting-plugin is listed as corrupted")


def alerts_showing():
    """Names of the alerts and dialogs the program shows."""
    shown = []
    for app in pyatspi.Registry.getDesktop(0):
        if app is None:
            continue
        for node in walk(app, MAX_DEPTH):
            try:
                if (node.getRoleName() in ("alert", "dialog")
                        and node.getState().contains(pyatspi.STATE_SHOWING)):
                    shown.append(node.name)
            except Exception:
                continue
    return shown


# The plug-in up in the running program; a click on the picture with Edit
# Objects on is taken without an alert and without moving or losing it (the
# object's own tool comes later); Ctrl+Q ends the program with 0, the file
# untouched.
def check_start_up(s, target, failures):
    with open(target, "rb") as f:
        before = f.read()
    inserting_up(s, failures)
    s.choose("Edit", "Edit Objects")
    if not s.checked("Edit", "Edit Objects"):
        failures.append("Edit Objects is not checked after it was chosen")
    page = s.fit_page()
    x, y = PICTURE_AT
    s.click(*s.screen(page, x + PICTURE_SIZE[0] / 2, y + PICTURE_SIZE[1] / 2))
    time.sleep(SETTLE_SECONDS)
    if s.app.poll() is not None:
        failures.append("the program ended on the click, status %r" % s.app.returncode)
        return
    shown = alerts_showing()
    if shown:
        s.grab()
        s.keep_grab("alert")
        failures.append("the click brought up %r" % shown)
    if not quit_cleanly(s, failures):
        return
    with open(target, "rb") as f:
        if f.read() != before:
            failures.append("the file changed without a save")
    qpdf_check(target)
    if pictures(target) != [PICTURE_SIZE]:
        failures.append("pdfimages lists %r, wanted the picture %r" % (pictures(target), PICTURE_SIZE))
    wanted = [PICTURE_SIZE[0], 0, 0, PICTURE_SIZE[1], PICTURE_AT[0], PICTURE_AT[1]]
    got = placement(target)
    if got is None or any(abs(a - b) > 1e-3 for a, b in zip(got, wanted)):
        failures.append("the picture is placed by %r, wanted %r" % (got, wanted))


def drag(s, start, end, keys=None, steps=10):
    """A press at START, moves to END and a release, with KEYS held."""
    if keys:
        s.xdo("keydown", keys)
    s.xdo("mousemove", "--sync", str(start[0]), str(start[1]))
    s.xdo("mousedown", "1")
    for k in range(1, steps + 1):
        s.xdo("mousemove", "--sync", str(start[0] + (end[0] - start[0]) * k // steps),
              str(start[1] + (end[1] - start[1]) * k // steps))
        time.sleep(0.05)
    s.xdo("mouseup", "1")
    if keys:
        s.xdo("keyup", keys)
    time.sleep(SETTLE_SECONDS)


def image_placement(target):
    """The matrix in force where page 1 draws its one image XObject: a save
    names the XObjects anew."""
    with pikepdf.open(target) as pdf:
        page = pdf.pages[0]
        xobjects = page.obj.get("/Resources", {}).get("/XObject", {})
        stack, ctm = [], [1, 0, 0, 1, 0, 0]
        for operands, operator in pikepdf.parse_content_stream(page):
            op = str(operator)
            if op == "q":
                stack.append(list(ctm))
            elif op == "Q":
                ctm = stack.pop()
            elif op == "cm":
                a, b, c, d, e, f = [float(v) for v in operands]
                m = ctm
                ctm = [a * m[0] + b * m[2], a * m[1] + b * m[3], c * m[0] + d * m[2], c * m[1] + d * m[3],
                       e * m[0] + f * m[2] + m[4], e * m[1] + f * m[3] + m[5]]
            elif op == "Do" and str(operands[0]) in xobjects and \
                    xobjects[str(operands[0])].get("/Subtype") == pikepdf.Name.Image:
                return ctm
    return None


def near(got, wanted, tolerance):
    return got is not None and all(abs(a - b) <= tolerance for a, b in zip(got, wanted))


def picture_order(target):
    """Where page 1 draws the picture (its one XObject) among its painting
    operators: 'first', 'last' or 'between'."""
    with pikepdf.open(target) as pdf:
        painted = []
        for operands, operator in pikepdf.parse_content_stream(pdf.pages[0]):
            op = str(operator)
            if op == "Do":
                painted.append(True)
            elif op in ("Tj", "TJ", "'", '"', "f", "F", "f*", "S", "s", "B", "B*", "b", "b*", "sh", "EI"):
                painted.append(False)
    if painted and painted[0]:
        return "first"
    if painted and painted[-1]:
        return "last"
    return "between"


def media_box(target):
    """The first page's media box as pdfinfo -box gives it."""
    got = run("pdfinfo", "-box", target)
    for line in got.stdout.splitlines():
        if line.startswith("MediaBox:"):
            return [float(v) for v in line.split()[1:5]]
    return None


def png_pixels(s, path):
    """A PNG's pixels as RGB rows, or None when it cannot be read."""
    ppm = path + ".ppm"
    if not os.path.exists(path) or run("convert", path, "-depth", "8", ppm).returncode != 0:
        return None
    return read_ppm(ppm)


def object_count(target):
    with pikepdf.open(target) as pdf:
        return len(pdf.objects)


def menu_item(s, name):
    """Chooses the showing context-menu item NAME by its accessible name."""
    node = wait(lambda: s.showing_item(name), "the context item " + name)
    x, y, w, h = extents(node)
    s.click(x + w // 2, y + h // 2)


# The picture under the edit tool: a click picks it, a drag with Ctrl (no
# snapping) by (50, 30) pixels and two presses of Right move it, each an
# undoable step the saved file shows; Ctrl+Z three times gives the picture
# back its place, Ctrl+Shift+Z the drag again. Send to Back and Bring to
# Front from its context menu put it first and last in the page's content;
# Ctrl+C offers the copy as the private PDF type and as a PNG.
def check_transform(s, target, failures):
    s.choose("Edit", "Edit Objects")
    page = s.fit_page()
    scale = page[2]
    x, y = PICTURE_AT
    w, h = PICTURE_SIZE
    centre = s.screen(page, x + w / 2, y + h / 2)
    s.click(*centre)
    drag(s, centre, (centre[0] + 50, centre[1] + 30), keys="ctrl")
    s.key("Right")
    s.key("Right")
    # A save ends the history: the undos and the redo come first.
    for _ in range(3):
        s.key("ctrl+z")
    s.key("ctrl+shift+z")
    s.save(target)
    qpdf_check(target)
    # A pixel of the screen is 1/scale of a unit; the page's place on the
    # screen is measured to a pixel.
    tolerance = 1.5 / scale
    dragged = [w, 0, 0, h, x + 50 / scale, y - 30 / scale]
    got = image_placement(target)
    if not near(got, dragged, tolerance):
        failures.append("after the drag, two steps, three undos and a redo the picture is at %r, wanted %r"
                        % (got, dragged))
    if pictures(target) != [PICTURE_SIZE]:
        failures.append("pdfimages lists %r after the move" % (pictures(target),))
    # The undos ended the selection: a click picks the picture again.
    s.click(*s.screen(page, dragged[4] + w / 2, dragged[5] + h / 2))
    s.key("Right")
    s.key("Right")
    s.save(target)
    stepped = [w, 0, 0, h, dragged[4] + 20 / scale, dragged[5]]
    got = image_placement(target)
    if not near(got, stepped, tolerance):
        failures.append("two steps right put the picture at %r, wanted %r" % (got, stepped))
    dragged = stepped

    at = s.screen(page, dragged[4] + w / 2, dragged[5] + h / 2)
    s.click(*at)
    for item, wanted in (("Send to Back", "first"), ("Bring to Front", "last")):
        s.click(at[0], at[1], button="3")
        try:
            menu_item(s, item)
        except Failed as e:
            s.grab()
            s.keep_grab("menu")
            failures.append(str(e))
            return
        s.save(target)
        order = picture_order(target)
        if order != wanted:
            failures.append("after %s the picture is drawn %s, wanted %s" % (item, order, wanted))
        qpdf_check(target)

    s.click(*at)
    s.key("ctrl+c")
    got = run("xclip", "-selection", "clipboard", "-t", "TARGETS", "-o", env=s.env)
    offered = got.stdout.split()
    for kind in ("EditCorePDFData", "image/png"):
        if kind not in offered:
            failures.append("the clipboard offers %r, not %s" % (offered, kind))
    copied = os.path.join(s.work, "copied.pdf")
    with open(copied, "wb") as f:
        f.write(subprocess.run(["xclip", "-selection", "clipboard", "-t", "EditCorePDFData", "-o"],
                               capture_output=True, env=s.env, check=False).stdout)
    qpdf_check(copied)
    if pictures(copied) != [PICTURE_SIZE]:
        failures.append("the copied document lists %r" % (pictures(copied),))
    box = media_box(copied)
    wanted = [dragged[4], dragged[5], dragged[4] + w, dragged[5] + h]
    if box is None or not near(box, wanted, 0.05):
        failures.append("the copied document's media box is %r, wanted the picture's box %r" % (box, wanted))
    png = os.path.join(s.work, "copied.png")
    with open(png, "wb") as f:
        f.write(subprocess.run(["xclip", "-selection", "clipboard", "-t", "image/png", "-o"],
                               capture_output=True, env=s.env, check=False).stdout)
    extracted = os.path.join(s.work, "extracted")
    run("pdfimages", "-png", target, extracted)
    ours, theirs = png_pixels(s, png), png_pixels(s, extracted + "-000.png")
    if ours is None or theirs is None or not numpy.array_equal(ours, theirs):
        failures.append("the clipboard's PNG is not the picture pdfimages finds")
    # The copy left nothing behind in the document: a step and a save
    # write as many objects as the save before.
    objects = object_count(target)
    s.key("Right")
    s.save(target)
    qpdf_check(target)
    if object_count(target) != objects:
        failures.append("after the copy a save writes %d objects, before it %d" % (object_count(target), objects))


# The window and a drawing of the page agree when at most this share of the
# page's pixels differs by more than CHANNEL_SLACK in a channel.
CHANNEL_SLACK = 2
AGREEMENT = 0.99
# The page's edge pixels are left out: its place on the screen is rounded.
PAGE_INSET = 2
# A Ctrl drag of the bottom-right corner by this many pixels grows the
# picture by the same factor both ways (its sides are 2 : 1).
CORNER_PIXELS = (40, 20)
# The rotate zone of a corner reaches 20 pixels out, its scale handle 6.
ROTATE_OFFSET = 12
RED_LEAST = 200
OTHER_MOST = 60


def page_area(s, page, image):
    left, top, scale = page
    width, height = int(round(PAGE_WIDTH * scale)), int(round(PAGE_HEIGHT * scale))
    return image[top + PAGE_INSET:top + height - PAGE_INSET, left + PAGE_INSET:left + width - PAGE_INSET]


def agreement(ours, theirs):
    rows, cols = min(ours.shape[0], theirs.shape[0]), min(ours.shape[1], theirs.shape[1])
    if rows == 0 or cols == 0:
        return 0.0
    diff = numpy.abs(ours[:rows, :cols].astype(int) - theirs[:rows, :cols].astype(int))
    return float(numpy.all(diff <= CHANNEL_SLACK, axis=2).mean())


def rendered_page(s, target, scale):
    """zuvi-render's drawing of page 1 at the window's zoom, cut as page_area
    cuts a grab."""
    prefix = os.path.join(s.work, "rendered")
    got = run(os.path.join(os.path.dirname(s.program), "zuvi-render"), "--dpi", "%g" % (72.0 * scale), "--format",
              "ppm", "-o", prefix, target)
    if got.returncode != 0:
        raise Failed("zuvi-render: " + got.stderr)
    image = read_ppm(prefix + "-1.ppm")
    return image[PAGE_INSET:image.shape[0] - PAGE_INSET, PAGE_INSET:image.shape[1] - PAGE_INSET]


def red_at(s, point):
    """Whether the screen shows the picture's red at POINT."""
    r, g, b = (int(v) for v in s.grab()[point[1], point[0]])
    return r >= RED_LEAST and g <= OTHER_MOST and b <= OTHER_MOST


def off_the_page(s):
    s.xdo("mousemove", "--sync", "5", "1000")
    time.sleep(SETTLE_SECONDS)


def item_enabled(s, name):
    node = wait(lambda: s.showing_item(name), "the context item " + name)
    return node.getState().contains(pyatspi.STATE_ENABLED)


def context_menu(s, at):
    s.click(at[0], at[1], button="3")
    wait(lambda: s.showing_item("Send to Back"), "the picture's context menu")


def rotated_drag(s, centre, start, angle, steps=6):
    """A Ctrl drag from START round CENTRE by ANGLE (radians, counter-clockwise
    as the page goes up)."""
    radius = math.hypot(start[0] - centre[0], start[1] - centre[1])
    a0 = math.atan2(start[1] - centre[1], start[0] - centre[0])
    s.xdo("keydown", "ctrl")
    s.xdo("mousemove", "--sync", str(start[0]), str(start[1]))
    s.xdo("mousedown", "1")
    for k in range(1, steps + 1):
        # The screen's y grows downwards: counter-clockwise on the page.
        a = a0 - angle * k / steps
        s.xdo("mousemove", "--sync", str(int(round(centre[0] + radius * math.cos(a)))),
              str(int(round(centre[1] + radius * math.sin(a)))))
        time.sleep(0.1)
    s.xdo("mouseup", "1")
    s.xdo("keyup", "ctrl")
    time.sleep(SETTLE_SECONDS)


# The picture's handles: a Ctrl drag of a corner grows it keeping its sides'
# ratio, a Ctrl drag in a corner's rotate zone turns it an eighth of a turn
# about its centre; with a move and two steps right that is five undoable
# steps, undone and redone with the keys as the window shows. The window
# draws the saved page as zuvi-render does. The context menu offers Send to
# Back and Bring to Front only where the picture can go; Delete removes it
# and Ctrl+Z brings it back.
def check_handles(s, target, failures):
    s.choose("Edit", "Edit Objects")
    page = s.fit_page()
    scale = page[2]
    off_the_page(s)
    opened = page_area(s, page, s.grab())
    x, y = PICTURE_AT
    w, h = PICTURE_SIZE
    centre = s.screen(page, x + w / 2, y + h / 2)
    s.click(*centre)
    drag(s, centre, (centre[0] + 50, centre[1] + 30), keys="ctrl")
    x, y = x + 50 / scale, y - 30 / scale
    corner = s.screen(page, x + w, y)
    drag(s, corner, (corner[0] + CORNER_PIXELS[0], corner[1] + CORNER_PIXELS[1]), keys="ctrl")
    grown = 1 + CORNER_PIXELS[0] / (w * scale)
    # The top-left corner stays; the picture grows right and down.
    top = y + h
    w, h = w * grown, h * grown
    y = top - h
    middle = (x + w / 2, y + h / 2)
    tl = s.screen(page, x, top)
    rotated_drag(s, s.screen(page, *middle), (tl[0] - ROTATE_OFFSET, tl[1] - ROTATE_OFFSET), math.pi / 4)
    s.key("Right")
    s.key("Right")
    s.key("Escape")
    off_the_page(s)
    middle = (middle[0] + 20 / scale, middle[1])
    edited = page_area(s, page, s.grab())
    s.keep_grab("handles-edited")

    for keys, wanted, what in (("ctrl+z", opened, "as it opened"), ("ctrl+shift+z", edited, "as edited")):
        for _ in range(5):
            s.key(keys)
        off_the_page(s)
        got = agreement(page_area(s, page, s.grab()), wanted)
        if got < AGREEMENT:
            s.keep_grab("handles-" + keys)
            failures.append("after five %s the page agrees with the page %s on %.4f of its pixels"
                            % (keys, what, got))

    s.save(target)
    qpdf_check(target)
    got = image_placement(target)
    c = math.cos(math.pi / 4)
    wanted = [w * c, w * c, -h * c, h * c]
    if got is None or not near(got[:4], wanted, 2.5 / scale * 2) or abs(got[0] - got[1]) > 1e-3:
        failures.append("the picture is drawn by %r, wanted %r: grown %.4f and turned 45 degrees"
                        % (got, wanted, grown))
    elif not near([got[4] + (got[0] + got[2]) / 2, got[5] + (got[1] + got[3]) / 2], middle, 2.5 / scale):
        failures.append("the turned picture's centre is %r, wanted %r" % (
            (got[4] + (got[0] + got[2]) / 2, got[5] + (got[1] + got[3]) / 2), middle))
    same = agreement(edited, rendered_page(s, target, scale))
    if same < AGREEMENT:
        failures.append("the window and zuvi-render's drawing of the saved page agree on %.4f of the pixels" % same)

    at = s.screen(page, *middle)
    s.click(*at)
    for chosen, disabled, enabled in (("Send to Back", "Send to Back", "Bring to Front"),
                                      ("Bring to Front", "Bring to Front", "Send to Back")):
        context_menu(s, at)
        menu_item(s, chosen)
        time.sleep(SETTLE_SECONDS)
        context_menu(s, at)
        if item_enabled(s, disabled):
            failures.append("%s is enabled for the picture it just moved there" % disabled)
        if not item_enabled(s, enabled):
            failures.append("%s is not enabled after %s" % (enabled, chosen))
        for name in ("Copy", "Cut", "Delete"):
            if not item_enabled(s, name):
                failures.append("%s is not enabled for the picture" % name)
        s.key("Escape")
        wait(lambda: s.showing_item("Send to Back") is None, "the context menu closing")

    s.click(*at)
    s.key("Delete")
    off_the_page(s)
    if red_at(s, at):
        failures.append("the picture still shows after Delete")
    s.key("ctrl+z")
    off_the_page(s)
    if not red_at(s, at):
        failures.append("Ctrl+Z does not bring the deleted picture back")
    s.click(*at)
    s.key("Delete")
    s.save(target)
    if pictures(target):
        failures.append("pdfimages lists %r after Delete" % (pictures(target),))
    quit_cleanly(s, failures)


def locked(restriction):
    """The picture's fixture encrypted with an empty user password and
    RESTRICTION."""
    def prepare(target):
        add_picture(target)
        plain = target + ".plain"
        os.replace(target, plain)
        got = run("qpdf", "--encrypt", "", "owner", "256", restriction, "--", plain, target)
        if got.returncode not in (0, 3):
            raise Failed("qpdf --encrypt: " + got.stderr)
        os.remove(plain)
    return prepare


# A document that may not be changed: the picture stays where it is after a
# drag, and the file is as it was.
def check_locked_modify(s, target, failures):
    with open(target, "rb") as f:
        before = f.read()
    s.choose("Edit", "Edit Objects")
    page = s.fit_page()
    x, y = PICTURE_AT
    w, h = PICTURE_SIZE
    centre = s.screen(page, x + w / 2, y + h / 2)
    s.click(*centre)
    drag(s, centre, (centre[0] + 50, centre[1] + 30 + int(h * page[2])), keys="ctrl")
    s.key("Escape")
    off_the_page(s)
    if not red_at(s, centre):
        s.keep_grab("locked-moved")
        failures.append("the picture left its place in a document that may not be changed")
    below = s.screen(page, x + w / 2 + 50 / page[2], y - h / 2 - 30 / page[2])
    if red_at(s, below):
        failures.append("the picture shows where the drag ended in a document that may not be changed")
    if not quit_cleanly(s, failures):
        return
    with open(target, "rb") as f:
        if f.read() != before:
            failures.append("the locked file changed")


CLIPBOARD_BEFORE = "orlo clipboard before"


def clipboard(s, kind=None):
    argv = ["xclip", "-selection", "clipboard", "-o"] + (["-t", kind] if kind else [])
    return subprocess.run(argv, capture_output=True, env=s.env, check=False, timeout=30).stdout


# A document that may not be copied from: Ctrl+C on the picture leaves the
# clipboard as it was.
def check_locked_extract(s, target, failures):
    subprocess.run(["xclip", "-selection", "clipboard", "-i"], input=CLIPBOARD_BEFORE.encode(), env=s.env,
                   check=False, timeout=30)
    s.choose("Edit", "Edit Objects")
    page = s.fit_page()
    x, y = PICTURE_AT
    w, h = PICTURE_SIZE
    s.click(*s.screen(page, x + w / 2, y + h / 2))
    s.key("ctrl+c")
    time.sleep(SETTLE_SECONDS)
    got = clipboard(s)
    if got.decode(errors="replace") != CLIPBOARD_BEFORE:
        failures.append("the clipboard holds %r after Ctrl+C in a document that may not be copied" % got[:80])
    offered = clipboard(s, "TARGETS").decode(errors="replace").split()
    if "EditCorePDFData" in offered or "image/png" in offered:
        failures.append("the clipboard offers %r" % (offered,))
    quit_cleanly(s, failures)


CHECKS = {"start-up": check_start_up, "transform": check_transform, "handles": check_handles,
          "locked-modify": check_locked_modify, "locked-extract": check_locked_extract}
PREPARE = {"start-up": add_picture, "transform": add_picture, "handles": add_picture,
           "locked-modify": locked("--modify=none"), "locked-extract": locked("--extract=n")}

if __name__ == "__main__":
    sys.exit(run_checks(CHECKS, PREPARE))
