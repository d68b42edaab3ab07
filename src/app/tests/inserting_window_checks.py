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
# CHECK is start-up.
# Exits 0 when every step held, otherwise prints what failed and exits 1.
import json
import os
import sys
import time
import zlib

import pikepdf
import pyatspi

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tool_window_checks import (Failed, qpdf_check, quit_cleanly, run, run_checks, walk, MAX_DEPTH,  # noqa: E402
                                SETTLE_SECONDS)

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


CHECKS = {"start-up": check_start_up}
PREPARE = {"start-up": add_picture}

if __name__ == "__main__":
    sys.exit(run_checks(CHECKS, PREPARE))
