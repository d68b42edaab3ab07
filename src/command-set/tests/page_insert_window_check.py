#!/usr/bin/python3
# Page insertion, page numbers and Insert > Link as a user meets them:
# OrloPDF on an X server of the check's own over a copy of a five-page file.
# Through Ctrl+Alt+P's sheet: the pages of a three-page file after page 2
# (the page in view against zuvi-render's drawing of the source's first
# page), two blank pages in front, a copy of page 4, "Page N of T" at the
# bottom centre of every page; saved and read with qpdf, pdfinfo, pdftotext
# and pikepdf; the numbers removed and saved. A save clears the history, so
# the five edits are made again and undone, giving the saved page count
# back, and a redo the inserted pages. Then, with the pages shown one under
# another, a link dragged on page 1 to a typed address: while the button is
# down the grab shows the rubber band, 0.5 points wide in the tool's blue,
# along the drag's rectangle and nowhere else (not on page 2 below it); once
# the address is given it is gone. Undone and saved, the file has no link;
# made again and saved, it has that one.
#
#   page_insert_window_check.py --app OrloPDF --render zuvi-render
#       --file five-pages.pdf --source source-three.pdf --work DIR
#
# Exits 0 when every step held, otherwise prints what failed and exits 1.
import argparse
import os
import shutil
import sys
import time

import numpy
import pikepdf
import pyatspi

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "tests", "support"))
from orlo_atspi import walk, extents  # noqa: E402
import pages_window_check as sheet  # noqa: E402

tool_window_checks = sheet.tool_window_checks
Failed = tool_window_checks.Failed
run = tool_window_checks.run
wait = tool_window_checks.wait

FROM_FILE = "Insert pages from file (path)"
BLANK = "Insert blank pages (count)"
DUPLICATE = "Duplicate pages"
ADD_NUMBERS = "Add page numbers (first number)"
REMOVE_NUMBERS = "Remove page numbers"
# The sheet's pop-ups from the top: operation, number form, number place.
FORM_POPUP, PLACE_POPUP = 1, 2
# The fixture's pages are 400 x 300 points; at actual size a point is
# 96/72 pixels.
PAGE_HEIGHT = 300
PIXELS_PER_POINT = 96 / 72
LINK_FROM, LINK_TO = (100, 100), (250, 200)
ADDRESS = "https://example.org/"
# How long a save after the undone link may take, if there is one.
UNDONE_SAVE_SECONDS = 5
# The link tool's rubber band over white: its colour (0xFF639AE7) laid over
# the page at part coverage, red and green telling the same part (blue is
# too near white to tell much), summed across an edge to the stroke's width
# of 0.5 points in pixels.
BAND_RGB = numpy.array([99, 154, 231], dtype=float)
BAND_LEAST_COVER = 0.15
BAND_COVER_SPREAD = 0.2
BAND_BLUE_SLACK = 12
BAND_WIDTH = 0.5 * PIXELS_PER_POINT
BAND_WIDTH_SLACK = 0.3
# How far from the drag's outline, in pixels, the band's pixels may lie,
# and what share of each edge must show it.
BAND_REACH = 3
BAND_EDGE_SHARE = 0.8
BAND_CORNER = 4
# Rows of white paper below page 1 that show page 2 is in view.
LEAST_PAGE_ROWS = 100
# The body text of each page after the three insertions.
BODIES = ["", "", "Page 1", "Page 2", "Page 2", "Source 1", "Source 2", "Source 3", "Page 3", "Page 4", "Page 5"]


def choose_in(s, popup, item):
    combo = wait(lambda: sheet.sheet_nodes("combo box")[popup] if len(sheet.sheet_nodes("combo box")) > popup
                 else None, "the sheet's pop-up %d" % popup)
    if combo.name == item:
        return
    s.click_node(combo)
    s.click_node(wait(lambda: s.showing_item(item), "the item " + item))
    # The menu keeps the next click: one on the sheet's label lets go.
    s.click_node(wait(lambda: next(iter(sheet.sheet_nodes("label")), None), "the sheet's first label"))
    if combo.name != item:
        raise Failed("the pop-up shows %r after choosing %r" % (combo.name, item))


def run_sheet(s, item, pages, value, choices=()):
    s.key("ctrl+alt+p")
    choose_in(s, 0, item)
    for popup, choice in choices:
        choose_in(s, popup, choice)
    fields = wait(lambda: sheet.sheet_nodes("text") if len(sheet.sheet_nodes("text")) == sheet.SHEET_FIELDS else None,
                  "the sheet's fields")
    for field, text in zip(fields, (pages, value)):
        s.click_node(field)
        s.key("ctrl+a")
        if text:
            s.xdo("type", "--delay", "40", text)
    s.key("Return")
    wait(lambda: not sheet.sheet_nodes("combo box"), "the sheet closing after " + item)
    time.sleep(1)


def page_texts(path):
    tool_window_checks.qpdf_check(path)
    return [t.strip() for t in run("pdftotext", path, "-").stdout.split("\f")[:-1]]


def page_count(path):
    for line in run("pdfinfo", path).stdout.splitlines():
        if line.startswith("Pages:"):
            return int(line.split()[1])
    raise Failed("pdfinfo gives no page count for " + path)


def links(path):
    with pikepdf.open(path) as pdf:
        found = []
        for k, page in enumerate(pdf.pages):
            for annot in page.obj.get("/Annots", []):
                if annot.get("/Subtype") == "/Link":
                    action = annot.get("/A", {})
                    found.append((k, [float(v) for v in annot.Rect], str(action.get("/S", "")),
                                  str(action.get("/URI", ""))))
        return found


def dialog_field(s):
    """The showing text field of a window that is neither the main window
    nor the sheet."""
    for app in pyatspi.Registry.getDesktop(0):
        if app is None:
            continue
        for i in range(app.childCount):
            try:
                frame = app.getChildAtIndex(i)
                if frame is None or frame.name in (sheet.SHEET_TITLE, s.title) or not frame.getState().contains(
                        pyatspi.STATE_SHOWING):
                    continue
                fields = [n for n in walk(frame, tool_window_checks.MAX_DEPTH) if n.getRoleName() == "text"
                          and n.getState().contains(pyatspi.STATE_SHOWING)]
                if len(fields) == 1 and sheet.anywhere("push button", "Cancel"):
                    return fields[0]
            except Exception:
                continue
    return None


def check_pages(s, args, target, original, failures):
    source = os.path.join(s.work, "source.pdf")
    shutil.copy(args.source, source)
    s.choose("View", "Document View", "Single Page")
    s.choose("View", "Zoom", "Actual Size")

    run_sheet(s, FROM_FILE, "2", source)
    sheet.show_page(s, 3)
    grab = s.grab().astype(int)
    left, top, right, bottom = tool_window_checks.page_box(grab)
    near = [tool_window_checks.page_difference(grab, [sheet.reference(args.render, path, page, s.work, tag)
                                                      .astype(int)], left, top, bottom, right, within=True)
            for path, page, tag in ((source, 1, "source"), (original, 3, "original"))]
    if near[0] is None or near[0] > sheet.SAME_PIXELS or (near[1] is not None and near[0] * sheet.CLEARLY_CLOSER
                                                          >= near[1]):
        s.keep_grab("inserted")
        failures.append("page 3 differs from the source's first page by %s per channel (from the old page 3 by %s)"
                        % tuple("?" if d is None else "%.2f" % d for d in near))
    run_sheet(s, BLANK, "0", "2")
    run_sheet(s, DUPLICATE, "4", "")
    run_sheet(s, ADD_NUMBERS, "1-11", "", ((FORM_POPUP, "Page 1 of n"), (PLACE_POPUP, "Bottom centre")))
    s.save(target)
    if page_count(target) != len(BODIES):
        failures.append("saved with %d pages, not %d" % (page_count(target), len(BODIES)))
    texts = page_texts(target)
    for k, (body, text) in enumerate(zip(BODIES, texts)):
        lines = [line for line in text.splitlines() if line.strip()]
        number = "Page %d of %d" % (k + 1, len(BODIES))
        if lines.count(number) != 1 or (body and body not in lines):
            failures.append("page %d reads %r, not %r and %r" % (k + 1, text, body, number))

    run_sheet(s, REMOVE_NUMBERS, "1-11", "")
    s.save(target)
    texts = page_texts(target)
    if texts != BODIES:
        failures.append("with the numbers removed the pages read %r" % (texts,))

    # A save clears the history: the five edits again, on the saved file,
    # undone all and the first one redone.
    run_sheet(s, FROM_FILE, "2", source)
    run_sheet(s, BLANK, "0", "2")
    run_sheet(s, DUPLICATE, "4", "")
    run_sheet(s, ADD_NUMBERS, "1-17", "", ((FORM_POPUP, "Page 1 of n"), (PLACE_POPUP, "Bottom centre")))
    run_sheet(s, REMOVE_NUMBERS, "1-17", "")
    wait(lambda: s.node("label", "of 17", showing=True), "17 pages in the toolbar")
    for _ in range(5):
        s.key("ctrl+z")
        time.sleep(tool_window_checks.SETTLE_SECONDS)
    # Back at the saved state the document has nothing to save.
    wait(lambda: s.node("label", "of 11", showing=True), "11 pages in the toolbar after five undos")
    s.key("ctrl+shift+z")
    s.save(target)
    texts = page_texts(target)
    if texts != BODIES[:2] + ["Source 1", "Source 2", "Source 3"] + BODIES[2:]:
        failures.append("redone the pages read %r" % (texts,))


def band_cover(image):
    """Per pixel, the part of the band's colour it shows over white; 0 where
    it shows some other colour."""
    pixels = image.astype(float)
    cover = (255.0 - pixels) / (255.0 - BAND_RGB)
    red, green = cover[..., 0], cover[..., 1]
    like = (numpy.minimum(red, green) >= BAND_LEAST_COVER) & (numpy.abs(red - green) <= BAND_COVER_SPREAD) \
        & (pixels[..., 2] >= 255.0 - (255.0 - BAND_RGB[2]) * red - BAND_BLUE_SLACK)
    return numpy.where(like, (red + green) / 2, 0.0)


def near_outline(shape, box, reach):
    """The pixels within REACH of the outline of BOX (left, top, right,
    bottom)."""
    x0, y0, x1, y1 = box
    ys, xs = numpy.mgrid[0:shape[0], 0:shape[1]]
    across = (xs >= x0 - reach) & (xs <= x1 + reach)
    down = (ys >= y0 - reach) & (ys <= y1 + reach)
    return (across & ((abs(ys - y0) <= reach) | (abs(ys - y1) <= reach))) \
        | (down & ((abs(xs - x0) <= reach) | (abs(xs - x1) <= reach)))


def band_problems(before, during, box):
    """What is wrong with the rubber band in DURING, the grab while the
    drag's button is down, against BEFORE, the grab before it went down."""
    problems = []
    cover = band_cover(during)
    # Band-coloured pixels that were there before belong to the window.
    cover[band_cover(before) > 0] = 0
    x0, y0, x1, y1 = box
    along_x = range(x0 + BAND_CORNER, x1 - BAND_CORNER)
    along_y = range(y0 + BAND_CORNER, y1 - BAND_CORNER)

    def across(at):
        return slice(at - BAND_REACH, at + BAND_REACH + 1)

    # Per edge, the band's cover summed across it at each step along it.
    edges = {"top": [cover[across(y0), x].sum() for x in along_x],
             "bottom": [cover[across(y1), x].sum() for x in along_x],
             "left": [cover[y, across(x0)].sum() for y in along_y],
             "right": [cover[y, across(x1)].sum() for y in along_y]}
    for edge, sums in edges.items():
        shown = sum(1 for v in sums if v >= BAND_LEAST_COVER) / max(1, len(sums))
        width = float(numpy.median(sums)) if sums else 0.0
        if shown < BAND_EDGE_SHARE:
            problems.append("the band shows along %d %% of the %s edge" % (round(shown * 100), edge))
        elif abs(width - BAND_WIDTH) > BAND_WIDTH_SLACK:
            problems.append("the band's %s edge is %.2f pixels wide, not %.2f" % (edge, width, BAND_WIDTH))
    stray = (cover > 0) & ~near_outline(cover.shape, box, BAND_REACH)
    if stray.any():
        ys, xs = numpy.nonzero(stray)
        problems.append("%d band pixels away from the drag's rectangle, the first at (%d, %d)"
                        % (len(xs), xs[0], ys[0]))
    return problems


def check_link(s, target, failures):
    # Pages one under another, so that page 2 shows below the drag's page.
    s.choose("View", "Document View", "Continuous")
    sheet.show_page(s, 1)
    before_grab = s.grab()
    left, top, right, bottom = tool_window_checks.page_box(before_grab)
    below = numpy.all(before_grab[bottom + BAND_REACH:, left:right] == tool_window_checks.WHITE, axis=2)
    if (below.mean(axis=1) > 0.5).sum() < LEAST_PAGE_ROWS:
        s.keep_grab("no-second-page")
        failures.append("page 2 is not in view below page 1")

    def screen(p):
        return int(round(left + p[0] * PIXELS_PER_POINT)), int(round(top + (PAGE_HEIGHT - p[1]) * PIXELS_PER_POINT))

    before = len(links(target))

    def make_link(watch_band):
        s.choose("Insert", "Link")
        x, y = screen(LINK_FROM)
        s.xdo("mousemove", "--sync", str(x), str(y))
        s.xdo("mousedown", "1")
        for step in (0.5, 1.0):
            p = tuple(a + (b - a) * step for a, b in zip(LINK_FROM, LINK_TO))
            s.xdo("mousemove", "--sync", *map(str, screen(p)))
            time.sleep(0.2)
        time.sleep(tool_window_checks.SETTLE_SECONDS)
        (ax, ay), (bx, by) = screen(LINK_FROM), screen(LINK_TO)
        box = (min(ax, bx), min(ay, by), max(ax, bx), max(ay, by))
        if watch_band:
            problems = band_problems(before_grab, s.grab(), box)
            if problems:
                s.keep_grab("link-band")
                failures.extend("while dragging: " + p for p in problems)
        s.xdo("mouseup", "1")
        field = wait(lambda: dialog_field(s), "the link's address field")
        s.click_node(field)
        s.xdo("type", "--delay", "40", ADDRESS)
        s.key("Return")
        time.sleep(1)
        # The keys go to the main window again once the address box is gone.
        s.xdo("windowactivate", "--sync", s.window)
        if watch_band:
            # The tool has finished: the band is not drawn any more.
            time.sleep(tool_window_checks.SETTLE_SECONDS)
            after = band_cover(s.grab())
            after[band_cover(before_grab) > 0] = 0
            if (after[near_outline(after.shape, box, BAND_REACH)] > 0).sum() > 0:
                s.keep_grab("link-band-left")
                failures.append("the rubber band is still drawn after the link was made")

    # Made and undone, then Ctrl+S: no link in the file. An undo back to the
    # saved state may leave nothing to save, so the save is not waited for.
    make_link(True)
    s.key("ctrl+z")
    time.sleep(tool_window_checks.SETTLE_SECONDS)
    saved = os.path.getmtime(target)
    s.key("ctrl+s")
    deadline = time.monotonic() + UNDONE_SAVE_SECONDS
    while os.path.getmtime(target) == saved and time.monotonic() < deadline:
        time.sleep(0.3)
    if links(target):
        failures.append("after the link was undone the saved file still has %r" % links(target))
    # Made again and saved: one link over the drag to the address.
    make_link(False)
    s.save(target)
    made = links(target)
    want = [min(LINK_FROM[0], LINK_TO[0]), min(LINK_FROM[1], LINK_TO[1]), max(LINK_FROM[0], LINK_TO[0]),
            max(LINK_FROM[1], LINK_TO[1])]
    if before != 0 or len(made) != 1 or made[0][0] != 0 or made[0][2:] != ("/URI", ADDRESS) \
            or any(abs(a - b) > 1 for a, b in zip(made[0][1], want)):
        failures.append("after the drag the links are %r, not one on page 1 over %r to %s" % (made, want, ADDRESS))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--app", required=True)
    parser.add_argument("--render", required=True)
    parser.add_argument("--file", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--work", required=True)
    args = parser.parse_args()
    work = os.path.join(args.work, "insert")
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    target = os.path.join(work, os.path.basename(args.file))
    shutil.copy(args.file, target)
    original = os.path.join(work, "original.pdf")
    shutil.copy(args.file, original)
    pyatspi.Registry.getDesktop(0)

    def check(s, failures):
        check_pages(s, args, target, original, failures)
        check_link(s, target, failures)

    return tool_window_checks.run_session(lambda: sheet.Session(args.app, target, work), check, work,
                                          "page insertion")


if __name__ == "__main__":
    sys.exit(main())
