#!/usr/bin/python3
# Editing a line as a user meets it: OrloPDF on an X server of the check's
# own over a one-page file with one line, Edit > Edit Objects, a click that
# selects the line, its end point dragged with xdotool and two arrow presses.
#
#   line_window_checks.py CHECK --app OrloPDF --file review.pdf --work DIR
#
# CHECK is edit (the edits undone and redone with the keys, saved, the file
# read with qpdf, pikepdf and zuvi-dump and drawn with mutool and
# zuvi-render, then forward delete and its undo) or save-as (the edits
# undone and the unmodified document saved to another name).
# Exits 0 when every step held, otherwise prints what failed and exits 1.
import os
import shutil
import sys
import time

import numpy
import pikepdf

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tool_window_checks import (qpdf_check, page_text, read_ppm, run_checks,  # noqa: E402
                                press_until_off, click_blank, SETTLE_SECONDS, PAGE_HEIGHT, FRAME_RGB,
                                FRAME_COVER, FRAME_COVER_SPREAD)
from drawing_window_checks import dumped, expect_drawn, save_as, DPI, INK_BELOW_WHITE  # noqa: E402

# A line from START to END on page 1, its rectangle MARGIN wider all round,
# so that a handle is never mistaken for the frame.
LINE_START, LINE_END = (150.0, 300.0), (400.0, 450.0)
LINE_MARGIN = 20
# The drag of the end point and two arrow presses.
LINE_EDIT_STEPS = 3
# An arrow moves the line by this many view pixels.
LINE_ARROW_PIXELS = 10
# The end-point handle's outline is drawn at this radius in screen pixels;
# its ring is looked for this far either side.
HANDLE_RADIUS = 4
HANDLE_BAND = 1


def add_line(target):
    with pikepdf.open(target, allow_overwriting_input=True) as pdf:
        page = pdf.pages[0]
        (x1, y1), (x2, y2) = LINE_START, LINE_END
        page.obj.Annots = pikepdf.Array([pdf.make_indirect(pikepdf.Dictionary(
            Type=pikepdf.Name.Annot, Subtype=pikepdf.Name.Line,
            Rect=pikepdf.Array([x1 - LINE_MARGIN, y1 - LINE_MARGIN, x2 + LINE_MARGIN, y2 + LINE_MARGIN]),
            L=pikepdf.Array([x1, y1, x2, y2]), NM=pikepdf.String("line"), C=pikepdf.Array([1, 0, 0]), F=4,
            P=page.obj, BS=pikepdf.Dictionary(W=2)))])
        pdf.save(target)


def saved_line(target):
    """The /L of page 1's line, or None when it has none."""
    with pikepdf.open(target) as pdf:
        for a in pdf.pages[0].get("/Annots", []):
            if a.Subtype == pikepdf.Name.Line:
                return [float(v) for v in a.L]
    return None


def tinted(pixels, colour):
    """Which of the RGB PIXELS show COLOUR laid over the white page at part
    coverage, the same part in every channel."""
    cover = (255.0 - pixels.astype(float)) / (255.0 - numpy.array(colour, dtype=float))
    return (cover.min(axis=-1) >= FRAME_COVER) & (cover.max(axis=-1) - cover.min(axis=-1) <= FRAME_COVER_SPREAD)


def handle_shown(s, page, point):
    """Whether a round handle's outline in the frame colour stands around
    POINT: left, right, above and below it at the handle's radius."""
    image = s.grab()
    x, y = s.screen(page, *point)
    lo, hi = HANDLE_RADIUS - HANDLE_BAND, HANDLE_RADIUS + HANDLE_BAND + 1
    sides = [image[y - 1:y + 2, x - hi + 1:x - lo + 1], image[y - 1:y + 2, x + lo:x + hi],
             image[y - hi + 1:y - lo + 1, x - 1:x + 2], image[y + lo:y + hi, x - 1:x + 2]]
    return all(tinted(side, FRAME_RGB).any() for side in sides)


def page_point(page, x, y):
    left, top, scale = page
    return (x - left) / scale, PAGE_HEIGHT - (y - top) / scale


def edit_line(s, failures):
    """Selects the line with a click, drags its end point and presses Right
    twice; the page on the screen and the page point under the release."""
    s.choose("Edit", "Edit Objects")
    page = s.fit_page()
    middle = ((LINE_START[0] + LINE_END[0]) / 2, (LINE_START[1] + LINE_END[1]) / 2)
    s.click(*s.screen(page, *middle))
    time.sleep(SETTLE_SECONDS)
    if not (handle_shown(s, page, LINE_START) and handle_shown(s, page, LINE_END)):
        s.keep_grab("no-handles")
        failures.append("a click on the line shows no handles at its ends")
    ex, ey = s.screen(page, *LINE_END)
    dx, dy = 40, 30
    s.xdo("mousemove", "--sync", str(ex), str(ey))
    s.xdo("mousedown", "1")
    for step in range(1, 6):
        s.xdo("mousemove", "--sync", str(ex + dx * step // 5), str(ey + dy * step // 5))
        time.sleep(0.1)
    s.xdo("mouseup", "1")
    time.sleep(SETTLE_SECONDS)
    s.key("Right")
    s.key("Right")
    time.sleep(SETTLE_SECONDS)
    return page, page_point(page, ex + dx, ey + dy)


def ink_near(image, point, radius=3):
    """Whether IMAGE, drawn at DPI, has ink within RADIUS pixels of the page
    POINT."""
    scale = DPI / 72.0
    x, y = int(point[0] * scale), int((PAGE_HEIGHT - point[1]) * scale)
    return bool(numpy.any(image[y - radius:y + radius + 1, x - radius:x + radius + 1].min(axis=2)
                          < 255 - INK_BELOW_WHITE))


def check_edit(s, target, failures):
    page, released = edit_line(s, failures)
    scale = page[2]
    if not press_until_off(s, "Undo", "ctrl+z", LINE_EDIT_STEPS):
        failures.append("Undo is still on after %d Ctrl+Z" % LINE_EDIT_STEPS)
    if not press_until_off(s, "Redo", "ctrl+shift+z", LINE_EDIT_STEPS):
        failures.append("Redo is still on after %d Ctrl+Shift+Z" % LINE_EDIT_STEPS)
    s.save(target)
    qpdf_check(target)
    step = 2 * LINE_ARROW_PIXELS / scale
    wanted = [LINE_START[0] + step, LINE_START[1], released[0] + step, released[1]]
    got = saved_line(target)
    # The dragged end lands on the pixel under the release.
    if got is None or any(abs(a - b) > 1.5 / scale for a, b in zip(got, wanted)):
        failures.append("saved /L %r, wanted %r" % (got, wanted))
        return
    lines = [a for a in dumped(s, target) if a.get("subtype") == "Line"]
    if len(lines) != 1 or any(abs(a - b) > 0.01 for a, b in zip(lines[0].get("l", []), got)) \
            or len(lines[0].get("l", [])) != 4:
        failures.append("zuvi-dump reads the line as %r, pikepdf's /L is %r" % (lines, got))
    with pikepdf.open(target) as pdf:
        rect = [float(v) for a in pdf.pages[0].Annots if a.Subtype == pikepdf.Name.Line for v in a.Rect]
    expect_drawn(s, target, [rect], failures)
    mutool = read_ppm(os.path.join(s.work, "drawn-mutool.ppm"))
    ours = read_ppm(os.path.join(s.work, "drawn-1.ppm"))
    for name, image in (("mutool", mutool), ("zuvi-render", ours)):
        if not ink_near(image, got[2:]):
            failures.append("%s draws no ink at the new end %r" % (name, got[2:]))
        if ink_near(image, LINE_END):
            failures.append("%s still draws ink at the old end %r" % (name, LINE_END))

    # Forward delete takes the line away and Ctrl+Z brings it back: a click
    # on its middle then selects it again.
    moved_middle = ((got[0] + got[2]) / 2, (got[1] + got[3]) / 2)
    s.click(*s.screen(page, *moved_middle))
    time.sleep(SETTLE_SECONDS)
    s.key("Delete")
    time.sleep(SETTLE_SECONDS)
    s.click(*s.screen(page, *moved_middle))
    time.sleep(SETTLE_SECONDS)
    if handle_shown(s, page, got[:2]):
        s.keep_grab("not-deleted")
        failures.append("after Delete a click on the line still selects it")
    click_blank(s, page)
    s.key("ctrl+z")
    time.sleep(SETTLE_SECONDS)
    s.click(*s.screen(page, *moved_middle))
    time.sleep(SETTLE_SECONDS)
    if not handle_shown(s, page, got[:2]):
        s.keep_grab("not-restored")
        failures.append("after Delete and Ctrl+Z a click on the line does not select it")


def line_and_rect(path):
    with pikepdf.open(path) as pdf:
        return [([float(v) for v in a.L], [float(v) for v in a.Rect]) for a in pdf.pages[0].Annots
                if a.Subtype == pikepdf.Name.Line], len(pdf.pages)


# The edits undone, the document is as it opened: Save As writes it to the
# new name, and the copy holds what the original held.
def check_save_as(s, target, failures):
    original = os.path.join(s.work, "original.pdf")
    shutil.copy(target, original)
    edit_line(s, failures)
    for _ in range(LINE_EDIT_STEPS):
        s.key("ctrl+z")
    time.sleep(SETTLE_SECONDS)
    copy = save_as(s, target, "undone")
    qpdf_check(copy)
    if line_and_rect(copy) != line_and_rect(original):
        failures.append("the copy's line and pages %r, the original's %r" % (line_and_rect(copy),
                                                                           line_and_rect(original)))
    if page_text(copy) != page_text(original):
        failures.append("the copy's text reads %r" % page_text(copy))


CHECKS = {"edit": check_edit, "save-as": check_save_as}
PREPARE = {"edit": add_line, "save-as": add_line}

if __name__ == "__main__":
    sys.exit(run_checks(CHECKS, PREPARE))
