#!/usr/bin/python3
# Placing and editing stamps as a user meets them: OrloPDF on an X server of
# the check's own over a two-page file whose second page qpdf turned a
# quarter, a custom stamp made beforehand with orlo-stamps add-custom in the
# session's home, Insert > Stamp > Approved and a click on page 1, Insert >
# Stamp > the custom stamp and a drag on the turned page 2, then with Edit >
# Edit Objects the custom stamp removed with forward delete, the Approved
# stamp dragged, a corner dragged with Ctrl held and a rotate zone dragged
# with Ctrl held (an eighth of a turn).
#
#   stamp_window_checks.py CHECK --app OrloPDF --file review.pdf --work DIR
#
# CHECK is edit (every step undone and redone with the keys, then saved; the
# file read with qpdf, pikepdf, zuvi-dump and pdftotext and drawn with mutool
# and zuvi-render) or save-as (every step undone and the unmodified document
# saved to another name, which then holds what the original held).
# Exits 0 when every step held, otherwise prints what failed and exits 1.
import math
import os
import re
import shutil
import subprocess
import sys
import time

import numpy
import pikepdf

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tool_window_checks  # noqa: E402
from tool_window_checks import (qpdf_check, page_text, run_checks, press_until_off, click_blank, drag,  # noqa: E402
                                page_box, wait, Failed, PAGE_HEIGHT, PAGE_WIDTH, SETTLE_SECONDS)
from drawing_window_checks import dumped, expect_drawn, save_as  # noqa: E402

CUSTOM_NAME = "Custom Seal"
# Where the Approved stamp is clicked (its lower-left corner), in page units.
APPROVED_AT = (80.0, 600.0)
# Where the custom stamp is dragged out on the turned page 2, in units of
# the page as it shows: across from its left edge, down from its top.
CUSTOM_FROM, CUSTOM_TO = (300.0, 250.0), (450.0, 310.0)
# The seal's band is green; a tenth of the way in from its left it shows
# beside the word.
SEAL_AT = 0.1
GREEN_LEAST, OTHER_MOST = 90, 70
WHEEL_NOTCHES = 80
# A page is wholly on the screen when its sides' ratio is the page's, to
# this share.
RATIO_SLACK = 0.01
# Wheel notches that take a fitted page to the document's end.
END_NOTCHES = 15
TURNED_WIDER = 1.15
# The Approved stamp's page is 205.14 × 56.
APPROVED_SIZE = (205.14, 56.0)
# The six steps: two placements, a move, a resize, a turn and a delete.
STEPS = 6
MOVE_PIXELS = (40, -30)
# A corner dragged with Ctrl keeps the aspect ratio: the smaller of its two
# factors wins, so the bottom-right corner goes this far right and down
# along the stamp's diagonal.
SCALE_PIXELS = 60
# The rotate zone lies between 6 and 20 pixels outside a corner.
ROTATE_OFFSET = 12
SLACK = 2.5


def custom_stamp_source(path):
    """A one-page file of 150 × 60 with a filled band and the word SEAL."""
    pdf = pikepdf.new()
    font = pdf.make_indirect(pikepdf.Dictionary(Type=pikepdf.Name.Font, Subtype=pikepdf.Name.Type1,
                                                BaseFont=pikepdf.Name.Helvetica))
    content = b"0 0.5 0 rg 5 5 140 50 re f 1 1 1 rg BT /F1 30 Tf 30 18 Td (SEAL) Tj ET"
    page = pikepdf.Dictionary(Type=pikepdf.Name.Page, MediaBox=pikepdf.Array([0, 0, 150, 60]),
                              Resources=pikepdf.Dictionary(Font=pikepdf.Dictionary(F1=font)),
                              Contents=pdf.make_stream(content))
    pdf.pages.append(pikepdf.Page(page))
    pdf.save(path)


def two_pages(target):
    """The file again as page 2, turned a quarter clockwise by qpdf."""
    doubled = target + ".two"
    for argv in (["qpdf", "--empty", "--pages", target, target, "--", doubled],
                 ["qpdf", "--rotate=+90:2", doubled, target]):
        got = subprocess.run(argv, capture_output=True, text=True, timeout=120)
        if got.returncode not in (0, 3):
            raise Failed(" ".join(argv[:2]) + ": " + got.stderr)
    os.remove(doubled)


def prepare(target, app):
    """The turned page 2, and the custom stamp added to the library in the
    session's home."""
    two_pages(target)
    work = os.path.dirname(target)
    home = os.path.join(work, "home")
    os.makedirs(home, exist_ok=True)
    source = os.path.join(work, "seal.pdf")
    custom_stamp_source(source)
    tool = os.path.join(os.path.dirname(app), "orlo-stamps")
    got = subprocess.run([tool, "add-custom", source, "--name", CUSTOM_NAME], env=dict(os.environ, HOME=home),
                         capture_output=True, text=True, timeout=120)
    if got.returncode != 0:
        raise Failed("orlo-stamps add-custom: " + got.stdout + got.stderr)
    return []


def stamps(path, page=0):
    """(subject, author, rect, matrix) of the page's stamps."""
    out = []
    with pikepdf.open(path) as pdf:
        for a in pdf.pages[page].get("/Annots", []):
            if a.get("/Subtype") != pikepdf.Name.Stamp:
                continue
            form = a.AP.N if "/AP" in a else None
            matrix = [float(v) for v in form.get("/Matrix", [1, 0, 0, 1, 0, 0])] if form is not None else None
            out.append((str(a.get("/Subj", "")), str(a.get("/T", "")), [float(v) for v in a.Rect], matrix))
    return out


def approved_runs(path):
    """The page boxes of the runs of pdftotext's words on page 1 that spell
    APPROVED together, or none. A turned word comes in runs of letters in no
    set order; read from left to right, as the stamp is turned less than a
    quarter, they spell it."""
    text = subprocess.run(["pdftotext", "-bbox", "-f", "1", "-l", "1", path, "-"], capture_output=True,
                          text=True).stdout
    words = [(m.group(5), [float(m.group(i)) for i in range(1, 5)]) for m in re.finditer(
        r'<word xMin="([-0-9.]+)" yMin="([-0-9.]+)" xMax="([-0-9.]+)" yMax="([-0-9.]+)">([^<]*)</word>', text)]
    pieces = sorted((w for w in words if w[0] and w[0] in "APPROVED"), key=lambda w: w[1][0])
    for first in range(len(pieces)):
        spelled, boxes = "", []
        for word, (wx1, wy1, wx2, wy2) in pieces[first:]:
            spelled += word
            # pdftotext measures from the top of the page.
            boxes.append((wx1, 792.0 - wy2, wx2, 792.0 - wy1))
            if not "APPROVED".startswith(spelled):
                break
            if spelled == "APPROVED":
                return boxes
    return []


def box(rect):
    return min(rect[0::2]), min(rect[1::2]), max(rect[0::2]), max(rect[1::2])


def scale_down():
    return int(round(SCALE_PIXELS * APPROVED_SIZE[1] / APPROVED_SIZE[0]))


def growth(scale):
    """The factor of the Ctrl-drag of the corner at SCALE."""
    w, h = APPROVED_SIZE
    return 1 + min(SCALE_PIXELS / w, scale_down() / h) / scale


def whole_page(s, landscape, narrowest=0):
    """The page on the screen as (left, top, scale), when the largest white
    area is a whole page the given way round and at least NARROWEST pixels
    wide; else None."""
    try:
        left, top, right, bottom = page_box(s.grab())
    except Failed:
        return None
    across, down = (PAGE_HEIGHT, PAGE_WIDTH) if landscape else (PAGE_WIDTH, PAGE_HEIGHT)
    if abs((right - left) / across - (bottom - top) / down) > RATIO_SLACK * (right - left) / across:
        return None
    if right - left < narrowest:
        return None
    return left, top, (right - left) / across


def scroll_to(s, landscape, button, narrowest=0):
    """Turns the wheel (BUTTON 5 down, 4 up) over the view until a whole
    page the given way round and at least NARROWEST pixels wide shows, fits
    it, and turns on to the document's end that way, where the page shows
    whole. (The part of page 1 left on the screen can look as a turned page
    does, but narrower.)"""
    w, h = s.xdo("getdisplaygeometry").split()
    s.xdo("mousemove", "--sync", str(int(w) // 2), str(int(h) // 2))
    for _ in range(WHEEL_NOTCHES):
        s.xdo("click", button)
        time.sleep(0.1)
        if whole_page(s, landscape, narrowest):
            break
    s.choose("View", "Zoom", "Fit Page")
    time.sleep(1)
    s.xdo("mousemove", "--sync", str(int(w) // 2), str(int(h) // 2))
    s.xdo("click", "--repeat", str(END_NOTCHES), "--delay", "50", button)
    time.sleep(1)
    return wait(lambda: whole_page(s, landscape, narrowest), "page %s on the screen" % ("2" if landscape else "1"))


def seal_point(turned):
    """Where the custom stamp's band shows on the turned page."""
    left, top, scale = turned
    (x0, y0), (x1, y1) = CUSTOM_FROM, CUSTOM_TO
    return int(round(left + (x0 + SEAL_AT * (x1 - x0)) * scale)), int(round(top + (y0 + y1) / 2 * scale))


def green_at(s, point):
    r, g, b = (int(v) for v in s.grab()[point[1], point[0]])
    return g >= GREEN_LEAST and r <= OTHER_MOST and b <= OTHER_MOST


def place_and_edit(s, failures):
    """The six steps; page 1 on the screen."""
    page = s.fit_page()
    scale = page[2]
    s.choose("Insert", "Stamp", "Approved")
    s.click(*s.screen(page, *APPROVED_AT))
    time.sleep(SETTLE_SECONDS)
    # The custom stamp on the turned page, dragged as the page shows.
    # The turned page is the wider: 792 units across to page 1's 612.
    turned = scroll_to(s, True, "5", PAGE_WIDTH * scale * TURNED_WIDER)
    left, top, across = turned
    s.choose("Insert", "Stamp", CUSTOM_NAME)
    drag(s, (int(round(left + CUSTOM_FROM[0] * across)), int(round(top + CUSTOM_FROM[1] * across))),
         (int(round(left + CUSTOM_TO[0] * across)), int(round(top + CUSTOM_TO[1] * across))))
    seal = seal_point(turned)
    s.xdo("mousemove", "--sync", "5", "1000")
    time.sleep(SETTLE_SECONDS)
    if not green_at(s, seal):
        s.keep_grab("no-seal")
        failures.append("the custom stamp's band does not show where it was dragged on the turned page")
    s.choose("Edit", "Edit Objects")
    # The custom stamp, selected with a click, goes with forward delete.
    s.click(*seal)
    s.key("Delete")
    s.xdo("mousemove", "--sync", "5", "1000")
    time.sleep(SETTLE_SECONDS)
    if green_at(s, seal):
        s.keep_grab("seal-kept")
        failures.append("the custom stamp still shows after forward delete")
    page = scroll_to(s, False, "4")
    if abs(page[2] - scale) > 0.01 * scale:
        failures.append("page 1 came back at the scale %.4f, not %.4f" % (page[2], scale))
    page = (page[0], page[1], scale)
    # The Approved stamp by its middle.
    w, h = APPROVED_SIZE
    middle = (APPROVED_AT[0] + w / 2, APPROVED_AT[1] + h / 2)
    mx, my = s.screen(page, *middle)
    s.click(mx, my)
    drag(s, (mx, my), (mx + MOVE_PIXELS[0], my + MOVE_PIXELS[1]))
    # Its bottom-right corner, moved with it, dragged with Ctrl.
    bx, by = s.screen(page, APPROVED_AT[0] + w, APPROVED_AT[1])
    bx, by = bx + MOVE_PIXELS[0], by + MOVE_PIXELS[1]
    s.xdo("keydown", "ctrl")
    drag(s, (bx, by), (bx + SCALE_PIXELS, by + scale_down()))
    s.xdo("keyup", "ctrl")
    # Its top-left corner's rotate zone, carried round the centre by 45°.
    grown = growth(scale)
    left, bottom = APPROVED_AT[0] + MOVE_PIXELS[0] / scale, APPROVED_AT[1] - MOVE_PIXELS[1] / scale
    right = left + w * grown
    # The aspect kept from the fixed top-left corner: the bottom goes down.
    top = bottom + h
    bottom = top - h * grown
    cx, cy = s.screen(page, (left + right) / 2, (top + bottom) / 2)
    tx, ty = s.screen(page, left, top)
    sx, sy = tx - ROTATE_OFFSET, ty - ROTATE_OFFSET
    radius = math.hypot(sx - cx, sy - cy)
    a0 = math.atan2(sy - cy, sx - cx)
    # 45° counter-clockwise on the page is 45° clockwise on the screen's
    # downward y.
    a1 = a0 - math.pi / 4
    ex, ey = int(round(cx + radius * math.cos(a1))), int(round(cy + radius * math.sin(a1)))
    s.xdo("keydown", "ctrl")
    s.xdo("mousemove", "--sync", str(sx), str(sy))
    s.xdo("mousedown", "1")
    for step in range(1, 7):
        a = a0 + (a1 - a0) * step / 6
        s.xdo("mousemove", "--sync", str(int(round(cx + radius * math.cos(a)))),
              str(int(round(cy + radius * math.sin(a)))))
        time.sleep(0.1)
    s.xdo("mousemove", "--sync", str(ex), str(ey))
    s.xdo("mouseup", "1")
    s.xdo("keyup", "ctrl")
    time.sleep(SETTLE_SECONDS)
    return page


def check_edit(s, target, failures):
    page = place_and_edit(s, failures)
    scale = page[2]
    click_blank(s, page)
    if not press_until_off(s, "Undo", "ctrl+z", STEPS):
        failures.append("Undo is still on after %d Ctrl+Z" % STEPS)
    if not press_until_off(s, "Redo", "ctrl+shift+z", STEPS):
        failures.append("Redo is still on after %d Ctrl+Shift+Z" % STEPS)
    s.save(target)
    qpdf_check(target)
    got = stamps(target)
    user = subprocess.run(["id", "-un"], capture_output=True, text=True).stdout.strip()
    if stamps(target, 1):
        failures.append("the turned page 2 holds the stamps %r after forward delete" % (stamps(target, 1),))
    if len(got) != 1:
        failures.append("page 1 holds the stamps %r, wanted the Approved one only" % (got,))
        return
    subject, author, rect, matrix = got[0]
    if subject != "Approved" or author != user:
        failures.append("the stamp's /Subj %r and /T %r, wanted 'Approved' and %r" % (subject, author, user))
    if matrix is None or abs(matrix[0] - math.cos(math.pi / 4)) > 0.01 or abs(matrix[1] - math.sin(math.pi / 4)) > 0.01:
        failures.append("the appearance's /Matrix %r is not an eighth of a turn" % (matrix,))
    # The turned stamp's box: its grown size turned by 45°.
    w, h = APPROVED_SIZE
    side = (w + h) * growth(scale) * math.cos(math.pi / 4)
    x1, y1, x2, y2 = box(rect)
    if abs((x2 - x1) - side) > SLACK * 2 or abs((y2 - y1) - side) > SLACK * 2:
        failures.append("the turned stamp's /Rect %r, wanted a square of about %.1f" % (rect, side))
    dumps = [a for a in dumped(s, target) if a.get("subtype") == "Stamp"]
    if len(dumps) != 1 or any(abs(a - b) > 0.01 for a, b in zip(box(dumps[0].get("rect", [0, 0, 0, 0])), box(rect))):
        failures.append("zuvi-dump reads the stamps as %r, pikepdf's /Rect is %r" % (dumps, rect))
    # pdftotext breaks the turned word into runs of letters along its slant:
    # the runs that spell it, one after another, each inside the /Rect.
    found = approved_runs(target)
    if not found:
        failures.append("pdftotext finds no APPROVED on page 1")
    for wx1, wy1, wx2, wy2 in found:
        if wx1 < x1 - SLACK or wx2 > x2 + SLACK or wy1 < y1 - SLACK or wy2 > y2 + SLACK:
            failures.append("APPROVED's letters at %r lie outside the /Rect %r" % ((wx1, wy1, wx2, wy2), rect))
    expect_drawn(s, target, [rect], failures)


def check_save_as(s, target, failures):
    original = os.path.join(s.work, "original.pdf")
    shutil.copy(target, original)
    page = place_and_edit(s, failures)
    click_blank(s, page)
    if not press_until_off(s, "Undo", "ctrl+z", STEPS):
        failures.append("Undo is still on after %d Ctrl+Z" % STEPS)
    copy = save_as(s, target, "undone")
    qpdf_check(copy)
    with pikepdf.open(copy) as a, pikepdf.open(original) as b:
        if len(a.pages) != len(b.pages):
            failures.append("the copy has %d pages, the original %d" % (len(a.pages), len(b.pages)))
    for page in (0, 1):
        if stamps(copy, page) != stamps(original, page):
            failures.append("the copy's stamps %r on page %d, the original's %r"
                            % (stamps(copy, page), page + 1, stamps(original, page)))
    if page_text(copy) != page_text(original):
        failures.append("the copy's text reads %r" % page_text(copy))


CHECKS = {"edit": check_edit, "save-as": check_save_as}

if __name__ == "__main__":
    # The custom stamp is made with the program's own tool before it starts.
    tool_window_checks.MORE_FILES.update({name: prepare for name in CHECKS})
    sys.exit(run_checks(CHECKS))
