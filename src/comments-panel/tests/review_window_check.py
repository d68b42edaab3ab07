#!/usr/bin/python3
# The review panel as a user meets it: OrloPDF on an X server of the check's
# own (Xvfb, openbox, the session bus of dbus-run-session for AT-SPI) over a
# copy of a one-line text page. Ctrl+Super+4 shows the panel; its markup
# segments add nothing before a drag selects words; the highlight segment
# then marks exactly the dragged words in the control's colour and the
# user's name, undone and redone with the keys; a palette colour, then
# underline and strike-out, give markups of that colour and kind; the
# View menu's Comments items hide every annotation and show them again.
# The saved file is read with qpdf, pdftotext, pikepdf and zuvi-dump.
#
#   review_window_check.py --app OrloPDF --file review.pdf --work DIR
#
# Exits 0 when every step held, otherwise prints what failed and exits 1.
import json
import os
import pwd
import re
import sys
import time

import numpy
import pikepdf
import pyatspi

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "tests", "support"))
from orlo_atspi import extents  # noqa: E402
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "app", "tests"))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "find-panel", "tests"))
import tool_window_checks  # noqa: E402
import search_window_check  # noqa: E402

Failed = tool_window_checks.Failed
run = tool_window_checks.run
wait = tool_window_checks.wait
Session = search_window_check.Session

PAGE_HEIGHT = tool_window_checks.PAGE_HEIGHT
# The control's first colour and palette entry 23 (a red), as packed bytes.
START_COLOUR = (0x5F, 0xBD, 0xFF)
PALETTE_RED = (0.9882, 0.0745, 0.1373)
RED_BUTTON = (4, 3)  # column, row
# The palette's geometry, in points: the grid from the bottom-left, the
# pointer's height above it.
PALETTE_W, PALETTE_H, EDGE_INSET = 222, 126, 10
CELL_X, CELL_Y, MARGIN, BUTTON_W, BUTTON_H = 35, 21, 6, 34, 20
SEGMENT0_WIDTH = 40
# A quad may stand this far outside the words' boxes (the font's ascent and
# descent against pdftotext's).
QUAD_SLACK = 4.0
# The focused annotation's outline lies this close around its words.
FOCUS_MARGIN = 4


def words(target):
    """pdftotext's word boxes in page space (origin bottom left)."""
    out = run("pdftotext", "-bbox", target, "-").stdout
    found = []
    for m in re.finditer(r'xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)<', out):
        x1, y1, x2, y2 = (float(v) for v in m.groups()[:4])
        found.append((m.group(5), (x1, PAGE_HEIGHT - y2, x2, PAGE_HEIGHT - y1)))
    return found


def content(target):
    """Page count, text and annotation count: what undo must give back."""
    text = run("pdftotext", "-layout", target, "-").stdout
    with pikepdf.open(target) as pdf:
        return len(pdf.pages), text, [len(p.obj.get("/Annots", [])) for p in pdf.pages]


def markups(s, target):
    tool_window_checks.qpdf_check(target)
    got = run(os.path.join(os.path.dirname(s.program), "zuvi-dump"), "annots", target)
    if got.returncode != 0:
        raise Failed("zuvi-dump annots: " + got.stderr)
    return [a for a in json.loads(got.stdout)["pages"][0]["annots"] if a.get("list") != "popup"
            and "popupOf" not in a]


def user_name():
    entry = pwd.getpwuid(os.getuid())
    full = entry.pw_gecos.split(",")[0]
    return full or entry.pw_name


def check_markup(annot, kind, colour, boxes, failures):
    name = "the %s" % kind
    if annot.get("subtype") != kind:
        failures.append("%s is a %r" % (name, annot.get("subtype")))
        return
    if any(abs(c - w) > 1.0 / 255 + 1e-6 for c, w in zip(annot.get("c", []), colour)) or len(annot.get("c", [])) != 3:
        failures.append("%s colour %r, wanted %r" % (name, annot.get("c"), colour))
    if annot.get("t") != user_name():
        failures.append("%s author %r, wanted %r" % (name, annot.get("t"), user_name()))
    quads = annot.get("quadPoints", [])
    if len(quads) != 1:
        failures.append("%s has %d quads for one line" % (name, len(quads)))
        return
    xs, ys = quads[0][0::2], quads[0][1::2]
    left, bottom = min(b[0] for b in boxes), min(b[1] for b in boxes)
    right, top = max(b[2] for b in boxes), max(b[3] for b in boxes)
    if (abs(min(xs) - left) > QUAD_SLACK or abs(max(xs) - right) > QUAD_SLACK or abs(min(ys) - bottom) > QUAD_SLACK
            or abs(max(ys) - top) > QUAD_SLACK):
        failures.append("%s quad %r does not cover the words %r" % (name, quads[0], (left, bottom, right, top)))


def check(s, target, failures):
    original = content(target)
    line = words(target)
    if len(line) < 2:
        raise Failed("the fixture has no line of words")
    # The toolbar's Review button shows the panel (the View menu's item
    # follows the recent documents item, which needs the page previews).
    review = wait(lambda: s.node("push button", "Review", showing=True), "the toolbar's Review button")
    s.click_node(review)
    header = wait(lambda: s.node("label", "Review", showing=True), "the side bar headed Review")
    page = s.fit_page()
    bar = extents(header)[0]

    def controls():
        found = [n for n in s.nodes() if n.getRoleName() == "page tab list" and extents(n)[0] >= bar
                 and n.getState().contains(pyatspi.STATE_SHOWING)]
        found.sort(key=lambda n: extents(n)[0])
        if len(found) != 2:
            raise Failed("the review panel shows %d segmented controls" % len(found))
        return found

    style, colour = controls()

    def press(segment):
        x, y, w, h = extents(style)
        s.click(x + w * (2 * segment + 1) // 6, y + h // 2)

    def drag():
        first, last = line[0][1], line[-1][1]
        mid = (first[1] + first[3]) / 2
        x, y = s.screen(page, first[0] + 1, mid)
        s.xdo("mousemove", "--sync", str(x), str(y))
        s.xdo("mousedown", "1")
        x, y = s.screen(page, last[2] - 1, mid)
        s.xdo("mousemove", "--sync", str(x - 20), str(y))
        time.sleep(0.2)
        s.xdo("mousemove", "--sync", str(x), str(y))
        time.sleep(0.2)
        s.xdo("mouseup", "1")
        time.sleep(tool_window_checks.SETTLE_SECONDS)

    opened = s.grab()
    top = page[1]
    # Before a drag the segments are disabled: a press adds nothing.
    press(0)
    if numpy.any(s.grab()[top:] != opened[top:]):
        failures.append("a press before any selection changed the page")
    drag()
    selected = s.grab()
    press(0)
    marked = s.grab()
    if numpy.array_equal(marked[top:], selected[top:]):
        failures.append("the highlight segment changed nothing on the page")
    # Undone, the page is drawn as it opened; redone, marked again.
    s.key("ctrl+z")
    wait(lambda: numpy.array_equal(s.grab()[top:], opened[top:]), "the page as it opened after Ctrl+Z")
    s.key("ctrl+shift+z")
    wait(lambda: numpy.array_equal(s.grab()[top:], marked[top:]), "the highlight again after Ctrl+Shift+Z")
    s.save(target)
    got = markups(s, target)
    boxes = [b for _, b in line]
    if len(got) != 1:
        failures.append("after the highlight the page has %d annotations" % len(got))
    else:
        check_markup(got[0], "Highlight", [c / 255 for c in START_COLOUR], boxes, failures)
    if content(target)[:2] != original[:2]:
        failures.append("the highlight changed the page count or the text")

    # A palette colour: the palette opens under the colour control, inside
    # the window.
    x, y, w, h = extents(colour)
    s.click(x + SEGMENT0_WIDTH // 2, y + h // 2)
    geometry = s.xdo("getwindowgeometry", "--shell", s.window)
    values = dict(l.split("=") for l in geometry.splitlines() if "=" in l)
    window_right = int(values["X"]) + int(values["WIDTH"])
    left = min(x - PALETTE_W // 2 + SEGMENT0_WIDTH // 2, window_right - EDGE_INSET - PALETTE_W)
    column, row = RED_BUTTON
    bx = left + MARGIN + CELL_X * column + BUTTON_W // 2
    by = y + h + PALETTE_H - (MARGIN + CELL_Y * row + BUTTON_H // 2)
    shown = s.grab()[by, bx]
    if any(abs(int(v) - round(c * 255)) > 2 for v, c in zip(shown, PALETTE_RED)):
        s.keep_grab("palette")
        failures.append("the palette shows %r where its red button should be" % (tuple(shown),))
    s.click(bx, by)
    for segment in (1, 2):
        drag()
        press(segment)
    s.save(target)
    got = markups(s, target)
    kinds = [a.get("subtype") for a in got]
    if kinds != ["Highlight", "Underline", "StrikeOut"]:
        failures.append("the saved markups are %r" % kinds)
    else:
        for annot in got[1:]:
            check_markup(annot, annot["subtype"], PALETTE_RED, boxes, failures)
    time.sleep(1)
    with_all = s.grab()

    # View > Comments hides every annotation and shows them again.
    s.choose("View", "Comments", "Hide Comments")
    wait(lambda: numpy.array_equal(s.grab()[top:, :bar], opened[top:, :bar]), "the page without its annotations")
    s.choose("View", "Comments", "Show Comments")
    # Hiding took the focus from the last markup: its outline is gone, the
    # markups inside it are drawn as before.
    left, bottom = min(b[0] for b in boxes), min(b[1] for b in boxes)
    right, upper = max(b[2] for b in boxes), max(b[3] for b in boxes)
    x1, y1 = s.screen(page, left, upper)
    x2, y2 = s.screen(page, right, bottom)
    inner = (slice(y1 + FOCUS_MARGIN, y2 - FOCUS_MARGIN), slice(x1 + FOCUS_MARGIN, x2 - FOCUS_MARGIN))
    try:
        wait(lambda: numpy.array_equal(s.grab()[inner], with_all[inner]), "the annotations shown again")
    except Failed:
        s.keep_grab("shown-again")
        raise


if __name__ == "__main__":
    sys.exit(tool_window_checks.run_on_copy(check, "review panel", Session))
