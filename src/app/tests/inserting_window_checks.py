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
# CHECK is start-up or transform.
# Exits 0 when every step held, otherwise prints what failed and exits 1.
import json
import os
import subprocess
import sys
import time
import zlib

import pikepdf
import pyatspi

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tool_window_checks import (Failed, extents, qpdf_check, quit_cleanly, run, run_checks, wait, walk,  # noqa: E402
                                MAX_DEPTH, SETTLE_SECONDS)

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


CHECKS = {"start-up": check_start_up, "transform": check_transform}
PREPARE = {"start-up": add_picture, "transform": add_picture}

if __name__ == "__main__":
    sys.exit(run_checks(CHECKS, PREPARE))
