#!/usr/bin/python3
# Editing the words a page already has, with Edit > Edit Objects, as a user
# meets it: OrloPDF on an X server of the check's own over a three-page file
# whose second page holds two text blocks. Hovering a block outlines it and
# the outline follows the pointer to the other block; a click on the right
# half of a letter puts the caret after it and typed letters go there; a
# band over the other block opens it in its frame and a drag of the frame's
# edge moves it; a double click on bare page starts a new block; each step is
# undone and redone with the keys, then the file is saved and read with
# qpdf and poppler-utils, and Ctrl+Q ends the program with 0.
#
#   page_text_window_checks.py CHECK --app OrloPDF --file review.pdf --work DIR
#
# CHECK is edit (the steps, saved), undo (the steps, all undone, saved),
# multi (both blocks picked by a band, moved, copied, deleted, saved),
# compose and compose-undo (typing with the compose input method), fallback
# (a letter only the fallback font shows, told of once a block), locked (a
# file forbidding changes), no-copy (a file forbidding copying) or snap (a
# typed block dragged by its frame onto the other blocks' left edge).
# Exits 0 when every step held, otherwise prints what failed and exits 1.
import io
import os
import shutil
import subprocess
import sys
import time
import xml.etree.ElementTree as ET

import numpy
import pikepdf
import pyatspi

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "tests", "support"))
from orlo_font_cut import cid_keyed_cff, cut_face, cut_program  # noqa: E402
from orlo_serif_font import serif_font  # noqa: E402
from tool_window_checks import (Failed, HANDLE_RADIUS, INK_CHANGED_SHARE, INK_DIFFER_SHARE, MAX_DEPTH,  # noqa: E402
                                TIMEOUT_SECONDS, WHITE, SETTLE_SECONDS, actual_size, drag, enabled, frame_box,
                                ink_differs, qpdf_check, quit_cleanly, run, run_checks, walk)

# The fixture: three pages of PAGE_SIZE points, each line of text set in
# Helvetica at FONT_SIZE with its baseline at (x, y); page 2 holds two
# blocks far apart.
PAGE_SIZE = (300, 250)
FONT_SIZE = 18
PAGES = [
    [(40, 180, "First page")],
    [(40, 180, "Alpha words"), (40, 100, "Beta text")],
    [(40, 180, "Third page")],
]
EDITED_PAGE = 1
# What is typed after the first word's last letter, and where a double click
# on bare page starts a block (points from the page's top left).
TYPED = "Xy"
NEW_BLOCK_AT = (170, 140)
NEW_BLOCK_TEXT = "Neu"
# The hover outline: 0x3F000000 as a hairline (three quarters of a device
# pixel) over white, so 255 - 0.75 * 63.
OUTLINE_GREY = 208
GREY_SLACK = 4
# How far outside a block's word boxes its outline may run (the frame takes
# in the last letter's advance and a margin), in points.
OUTLINE_REACH = 14
# The outline's pixels must draw at least this share of the block's
# perimeter.
OUTLINE_DRAWN = 0.6
EDGE_BAND = 3
# The frame drag, in screen pixels, and how near the saved block must come
# to the pixels it was dragged, in points.
DRAG_RIGHT = 40
MOVE_SLACK = 1.5
# Undo steps the edit check makes: typing counts at most one per letter.
MAX_STEPS = 8


def make_fixture(target, serif_line=None):
    """The three pages; with SERIF_LINE (x, y, text) page 2 also holds that
    line set in the serif cut of serif_font."""
    pdf = pikepdf.new()
    font = pdf.make_indirect(pikepdf.Dictionary(Type=pikepdf.Name.Font, Subtype=pikepdf.Name.Type1,
                                                BaseFont=pikepdf.Name.Helvetica,
                                                Encoding=pikepdf.Name.WinAnsiEncoding))
    for index, lines in enumerate(PAGES):
        ops = "".join("BT /F1 %d Tf %g %g Td (%s) Tj ET\n" % (FONT_SIZE, x, y, text) for x, y, text in lines)
        fonts = pikepdf.Dictionary(F1=font)
        if serif_line and index == EDITED_PAGE:
            fonts.F2, codes = serif_font(pdf, serif_line[2] + WIDE_LETTER)
            ops += "BT /F2 %d Tf %g %g Td <%s> Tj ET\n" % (FONT_SIZE, serif_line[0], serif_line[1],
                                                           "".join("%04X" % codes[c] for c in serif_line[2]))
        pdf.pages.append(pikepdf.Page(pikepdf.Dictionary(
            Type=pikepdf.Name.Page, MediaBox=[0, 0, *PAGE_SIZE],
            Resources=pikepdf.Dictionary(Font=fonts),
            Contents=pdf.make_stream(ops.encode()))))
    pdf.save(target)


# A letter beyond the 16-bit range that the fixture's serif cut has
# (mathematical bold capital A).
WIDE_LETTER = "\U0001d400"


def words(target, page):
    """Page PAGE's words (0-based) as pdftotext -bbox reads them: (text,
    (x0, top, x1, bottom)) in points from the page's top left."""
    out = run("pdftotext", "-bbox", "-f", str(page + 1), "-l", str(page + 1), target, "-").stdout
    return [((n.text or "").strip(), tuple(float(n.get(k)) for k in ("xMin", "yMin", "xMax", "yMax")))
            for n in ET.fromstring(out).iter() if n.tag.endswith("word")]


def page_text(target, page):
    return run("pdftotext", "-raw", "-f", str(page + 1), "-l", str(page + 1), target, "-").stdout.split()


def keep_original(s, target):
    """A copy of the file as the program opened it, beside the check's files."""
    original = os.path.join(s.work, "original.pdf")
    shutil.copyfile(target, original)
    return original


def page_count(target):
    with pikepdf.open(target) as pdf:
        return len(pdf.pages)


def pages_on_screen(image):
    """The white page areas down the screen, each (left, top, right,
    bottom), top to bottom."""
    white = numpy.all(image == WHITE, axis=2)
    rows = white.sum(axis=1) > image.shape[1] // 8
    found, start = [], None
    for y, on in enumerate(list(rows) + [False]):
        if on and start is None:
            start = y
        elif not on and start is not None:
            if y - start >= 50:
                cols = numpy.nonzero(white[start:y].mean(axis=0) > 0.5)[0]
                found.append((int(cols[0]), start, int(cols[-1]) + 1, y))
            start = None
    return found


class Page:
    """Where a page stands on the screen at actual size."""

    def __init__(self, s, index):
        # View > Zoom > Actual Size; the scale is read from a page's width.
        actual_size(s)
        shown = pages_on_screen(s.grab())
        if not shown:
            raise Failed("no page on the screen")
        scale = max(p[2] - p[0] for p in shown) / PAGE_SIZE[0]
        # Pages stand one under the other; the window may cut the first at
        # its top and the last at its bottom.
        tall = PAGE_SIZE[1] * scale
        candidates = [p for p in shown if abs((p[2] - p[0]) - PAGE_SIZE[0] * scale) < 3]
        if len(candidates) <= index:
            s.keep_grab("pages")
            raise Failed("page %d is not on the screen: %r" % (index + 1, shown))
        left, top, right, bottom = candidates[index]
        cut_at_top = index == 0 and bottom - top < tall - 2
        self.left, self.top, self.scale = left, bottom - tall if cut_at_top else top, scale
        # What of the page the window shows.
        self.shown = (left, top, right, bottom)

    def at(self, x, y):
        """The screen point of page point (x, y) from the page's top left."""
        return int(round(self.left + x * self.scale)), int(round(self.top + y * self.scale))

    def box(self, b, reach=0.0):
        """The screen box of B (points from the top left) and REACH points
        around it, within what the window shows of the page."""
        x0, y0 = self.at(b[0] - reach, b[1] - reach)
        x1, y1 = self.at(b[2] + reach, b[3] + reach)
        left, top, right, bottom = self.shown
        return max(x0, left), max(y0, top), min(x1, right - 1), min(y1, bottom - 1)


def block_box(items):
    return (min(b[0] for _, b in items), min(b[1] for _, b in items),
            max(b[2] for _, b in items), max(b[3] for _, b in items))


def hover(s, path):
    for x, y in path:
        s.xdo("mousemove", "--sync", str(x), str(y))
        time.sleep(0.2)
    time.sleep(SETTLE_SECONDS)
    return s.grab()


def outline_faults(name, before, after, page, block, others):
    """Where AFTER shows grey hairline pixels over BEFORE's white: around
    BLOCK's words, along most of its edges, and around none of OTHERS."""
    faults = []
    grey = numpy.all(numpy.abs(after.astype(int) - OUTLINE_GREY) <= GREY_SLACK, axis=2)
    was_white = numpy.all(before == WHITE, axis=2)
    drawn = grey & was_white
    x0, y0, x1, y1 = page.box(block, OUTLINE_REACH)
    inside = numpy.zeros_like(drawn)
    inside[y0:y1 + 1, x0:x1 + 1] = True
    ring = drawn & inside
    perimeter = 2 * ((x1 - x0) + (y1 - y0))
    if ring.sum() < OUTLINE_DRAWN * perimeter * 0.5:
        faults.append("%s: %d outline pixels around the block, wanted most of its %d-pixel frame"
                      % (name, int(ring.sum()), perimeter))
    else:
        ys, xs = numpy.nonzero(ring)
        top, bottom, left, right = ys.min(), ys.max(), xs.min(), xs.max()
        # An edge may fall between two device pixels: a band of EDGE_BAND.
        edges = {"left": ring[top:bottom + 1, left:left + EDGE_BAND].any(axis=1),
                 "right": ring[top:bottom + 1, right - EDGE_BAND + 1:right + 1].any(axis=1),
                 "top": ring[top:top + EDGE_BAND, left:right + 1].any(axis=0),
                 "bottom": ring[bottom - EDGE_BAND + 1:bottom + 1, left:right + 1].any(axis=0)}
        for edge, pixels in edges.items():
            if pixels.mean() < OUTLINE_DRAWN:
                faults.append("%s: the outline's %s edge is %.0f%% drawn" % (name, edge, 100 * pixels.mean()))
    for other in others:
        ox0, oy0, ox1, oy1 = page.box(other, OUTLINE_REACH)
        if drawn[oy0:oy1 + 1, ox0:ox1 + 1].sum() > 0:
            faults.append("%s: another block is outlined too" % name)
    return faults


def frame_top(image, near, colour_slack=60):
    """The row and columns of the frame's top edge above the point NEAR:
    the first bluish row above it (the frame's colour over white)."""
    x, y = near
    for row in range(y, max(0, y - 60), -1):
        r, g, b = (int(v) for v in image[row, x])
        if b - r > colour_slack and b > 150:
            return row
    return None


def steps(s, target, failures):
    """The edits, each undone and redone; the words the page then shows."""
    page = Page(s, EDITED_PAGE)
    original = words(target, EDITED_PAGE)
    alpha = [w for w in original if w[0] in ("Alpha", "words")]
    beta = [w for w in original if w[0] in ("Beta", "text")]
    if len(alpha) != 2 or len(beta) != 2:
        raise Failed("the fixture's page 2 reads %r" % (original,))
    alpha_box, beta_box = block_box(alpha), block_box(beta)
    s.key("ctrl+e")
    before = s.grab()
    # Toward each block's middle from its left, so that the pointer moves.
    mid_alpha = page.at((alpha_box[0] + alpha_box[2]) / 2, (alpha_box[1] + alpha_box[3]) / 2)
    mid_beta = page.at((beta_box[0] + beta_box[2]) / 2, (beta_box[1] + beta_box[3]) / 2)
    shown = hover(s, [(mid_alpha[0] - 30 + 10 * k, mid_alpha[1]) for k in range(4)])
    failures.extend(outline_faults("hovering the first block", before, shown, page, alpha_box, [beta_box]))
    shown = hover(s, [(mid_beta[0] - 30 + 10 * k, mid_beta[1]) for k in range(4)])
    failures.extend(outline_faults("hovering the second block", before, shown, page, beta_box, [alpha_box]))
    if failures:
        s.keep_grab("hover")

    # The right half of "Alpha"'s last letter: the caret goes after it.
    first = alpha[0][1]
    s.click(*page.at(first[2] - 1.5, (first[1] + first[3]) / 2))
    s.xdo("type", "--delay", "80", TYPED)
    time.sleep(SETTLE_SECONDS)
    typed = s.grab()
    # Each typed letter is a step of its own.
    for _ in TYPED:
        s.key("ctrl+z")
    undone = s.grab()
    for _ in TYPED:
        s.key("ctrl+shift+z")
    redone = s.grab()
    # The text's ink, not the frame's blue nor the blinking caret's few
    # pixels, tells the steps apart.
    area = page.box(alpha_box, 30)
    changed = ink_differs(before, typed, area)
    back, again = ink_differs(before, undone, area), ink_differs(typed, redone, area)
    if changed < INK_CHANGED_SHARE / 4 or back > INK_DIFFER_SHARE or again > INK_DIFFER_SHARE:
        failures.append("typing changed the first block's ink by %.2f; after Ctrl+Z it differs from before by "
                        "%.2f, after Ctrl+Shift+Z from the typed letters by %.2f" % (changed, back, again))

    # A band over the second block opens it in its frame; a Ctrl drag of
    # the frame's top edge, a quarter across, moves it.
    a = page.at(beta_box[0] - 15, beta_box[1] - 15)
    b = page.at(beta_box[2] + 15, beta_box[3] + 15)
    drag(s, a, b)
    s.xdo("mouseup", "1")
    time.sleep(SETTLE_SECONDS)
    framed = s.grab()
    left_x = page.at(beta_box[0] + (beta_box[2] - beta_box[0]) / 4, 0)[0]
    top_row = frame_top(framed, (left_x, page.at(0, beta_box[1])[1]))
    if top_row is None:
        s.keep_grab("no-frame")
        raise Failed("no frame above the second block after the band")
    s.xdo("mousemove", "--sync", str(left_x), str(top_row))
    s.xdo("keydown", "ctrl")
    s.xdo("mousedown", "1")
    for k in (1, 2, 3, 4):
        s.xdo("mousemove", "--sync", str(left_x + DRAG_RIGHT * k // 4), str(top_row))
        time.sleep(0.2)
    s.xdo("mouseup", "1")
    s.xdo("keyup", "ctrl")
    time.sleep(SETTLE_SECONDS)
    s.key("ctrl+z")
    s.key("ctrl+shift+z")

    # Escape leaves the block; a double click on bare page starts a new one
    # and typed letters go into it.
    s.key("Escape")
    s.click(*page.at(*NEW_BLOCK_AT), repeat=2)
    s.xdo("type", "--delay", "80", NEW_BLOCK_TEXT)
    time.sleep(SETTLE_SECONDS)
    s.key("Escape")
    return page, alpha, beta


def check_edit(s, target, failures):
    original = keep_original(s, target)
    page, alpha, beta = steps(s, target, failures)
    s.save(target)
    quit_cleanly(s, failures)
    qpdf_check(target)
    if page_count(target) != len(PAGES):
        failures.append("the saved file has %d pages" % page_count(target))
    for other in range(len(PAGES)):
        if other != EDITED_PAGE and page_text(target, other) != page_text(original, other):
            failures.append("page %d reads %r" % (other + 1, page_text(target, other)))
    got = words(target, EDITED_PAGE)
    texts = [w for w, _ in got]
    if "Alpha" + TYPED not in texts or "words" not in texts:
        failures.append("page 2 reads %r, wanted %r typed after Alpha" % (texts, TYPED))
    moved = dict((w, b) for w, b in got if w in ("Beta", "text"))
    dx = DRAG_RIGHT / page.scale
    for word, was in beta:
        now = moved.get(word)
        if now is None or abs(now[0] - was[0] - dx) > MOVE_SLACK or abs(now[1] - was[1]) > MOVE_SLACK:
            failures.append("%s moved from %r to %r, wanted %.1f points right" % (word, was, now, dx))
    new = [b for w, b in got if w == NEW_BLOCK_TEXT]
    if not new:
        failures.append("page 2 lacks the block typed after a double click: %r" % texts)
    elif abs(new[0][0] - NEW_BLOCK_AT[0]) > 6 or not new[0][1] - 6 <= NEW_BLOCK_AT[1] <= new[0][3] + 6:
        failures.append("the double-clicked block's text is at %r, not at %r" % (new[0], NEW_BLOCK_AT))


def check_undo(s, target, failures):
    original = keep_original(s, target)
    steps(s, target, failures)
    for _ in range(MAX_STEPS):
        if not enabled(s, "Edit", "Undo"):
            break
        s.key("ctrl+z")
    if enabled(s, "Edit", "Undo"):
        failures.append("Undo is still on after %d Ctrl+Z" % MAX_STEPS)
    # Undone to the start the document may count as unchanged, and then a
    # save writes nothing: the file on disk is what is compared either way.
    s.key("ctrl+s")
    time.sleep(2)
    quit_cleanly(s, failures)
    qpdf_check(target)
    if page_count(target) != len(PAGES):
        failures.append("the saved file has %d pages" % page_count(target))
    for index in range(len(PAGES)):
        if words(target, index) != words(original, index):
            failures.append("undone and saved, page %d reads %r, not %r"
                            % (index + 1, words(target, index), words(original, index)))


# The frame of a multiple selection and how near a grab's pixel must come
# to it; the share of the frame's box edges it must draw.
MULTI_FRAME = numpy.array([99, 154, 231])
MULTI_SLACK = 40
MULTI_DRAWN = 0.6
# One press of Right moves a selection this many screen pixels.
ARROW_PIXELS = 10
# How long a page may take to be drawn again after a step.
RENDER_SECONDS = 8


def multi_frame_faults(image, page, box):
    """Whether IMAGE draws a multiple selection's frame around BOX (page
    points from the top left) with a white handle at each corner."""
    near = numpy.all(numpy.abs(image.astype(int) - MULTI_FRAME) <= MULTI_SLACK, axis=2)
    x0, y0, x1, y1 = page.box(box, OUTLINE_REACH)
    inside = near[y0:y1 + 1, x0:x1 + 1]
    # The frame's sides are the columns and rows the colour runs along.
    cols = numpy.nonzero(inside.mean(axis=0) >= MULTI_DRAWN * (y1 - y0) / (y1 - y0 + 1) * 0.8)[0]
    rows = numpy.nonzero(inside.mean(axis=1) >= MULTI_DRAWN * (x1 - x0) / (x1 - x0 + 1) * 0.8)[0]
    if cols.size < 2 or rows.size < 2:
        return ["no frame in %r around both blocks (sides at columns %r, rows %r)"
                % (tuple(MULTI_FRAME), cols.tolist(), rows.tolist())]
    left, right, top, bottom = x0 + cols[0], x0 + cols[-1], y0 + rows[0], y0 + rows[-1]
    faults = []
    want = page.box(box)
    if left > want[0] + 1 or right < want[2] - 1 or top > want[1] + 1 or bottom < want[3] - 1:
        faults.append("the frame (%d, %d, %d, %d) does not hold both blocks %r" % (left, top, right, bottom, want))
    # A handle is a white disc in a ring of the frame's colour on each
    # corner.
    for cx, cy in ((left, top), (right, top), (left, bottom), (right, bottom)):
        if not numpy.all(image[cy, cx] >= WHITE - 5):
            faults.append("no white handle at the frame's corner (%d, %d): %r" % (cx, cy, image[cy, cx]))
    return faults


def press(s, keys, item):
    """KEYS, then the Edit menu read for ITEM: the item's state follows the
    document through the main queue, and a second key sent before it has
    would find the item off."""
    s.key(keys)
    return enabled(s, "Edit", item)


def shows(s, test, seconds=RENDER_SECONDS):
    """The screen once TEST holds of it, or as it is after SECONDS: a page
    whose content changed is drawn again on the renderer's threads, a
    while after the step."""
    deadline = time.monotonic() + seconds
    while True:
        image = s.grab()
        if test(image) or time.monotonic() > deadline:
            return image
        time.sleep(0.3)


def band(s, page, box):
    drag(s, page.at(box[0] - 20, box[1] - 20), page.at(box[2] + 20, box[3] + 20))
    s.xdo("mouseup", "1")
    time.sleep(SETTLE_SECONDS)
    return s.grab()


# Both blocks of page 2 picked by one band: one frame with four handles; a
# Ctrl drag of a word and one press of Right move both, each undone and
# redone; Ctrl+C puts them on the clipboard as a one-page document; Delete
# takes them away and Ctrl+Z brings them back; the saved file has both
# blocks moved.
def check_multi(s, target, failures):
    page = Page(s, EDITED_PAGE)
    original = words(target, EDITED_PAGE)
    both = block_box(original)
    s.key("ctrl+e")
    before = s.grab()
    framed = band(s, page, both)
    faults = multi_frame_faults(framed, page, both)
    if faults:
        s.keep_grab("multi-frame")
        failures.extend(faults)
    # Into the first word, then Ctrl once the button is down: no snapping.
    word = original[0][1]
    grip = page.at((word[0] + word[2]) / 2, (word[1] + word[3]) / 2)
    s.xdo("mousemove", "--sync", str(grip[0]), str(grip[1]))
    s.xdo("mousedown", "1")
    s.xdo("keydown", "ctrl")
    for k in (1, 2, 3, 4):
        s.xdo("mousemove", "--sync", str(grip[0] + DRAG_RIGHT * k // 4), str(grip[1]))
        time.sleep(0.2)
    s.xdo("mouseup", "1")
    s.xdo("keyup", "ctrl")
    time.sleep(SETTLE_SECONDS)
    s.key("Right")
    area = page.box(both, DRAG_RIGHT / page.scale + 30)
    moved = shows(s, lambda g: ink_differs(before, g, area) >= INK_CHANGED_SHARE)
    for _ in range(2):
        press(s, "ctrl+z", "Redo")
    undone = shows(s, lambda g: ink_differs(before, g, area) <= INK_DIFFER_SHARE)
    for _ in range(2):
        press(s, "ctrl+shift+z", "Undo")
    # Redone, the blocks stand moved again, no longer selected (so drawn
    # without the selection's tint); the saved file tells where.
    redone = shows(s, lambda g: ink_differs(before, g, area) >= INK_CHANGED_SHARE)
    changed = ink_differs(before, moved, area)
    back, again = ink_differs(before, undone, area), ink_differs(before, redone, area)
    if changed < INK_CHANGED_SHARE or back > INK_DIFFER_SHARE or again < INK_CHANGED_SHARE:
        failures.append("the move changed the blocks' ink by %.2f; after two Ctrl+Z it differs from before by "
                        "%.2f, after two Ctrl+Shift+Z by %.2f" % (changed, back, again))

    # The steps undone and redone leave nothing selected: a band again.
    moved_box = (both[0] + DRAG_RIGHT / page.scale, both[1], both[2] + (DRAG_RIGHT + ARROW_PIXELS) / page.scale,
                 both[3])
    band(s, page, moved_box)
    s.key("ctrl+c")
    targets = run("xclip", "-o", "-selection", "clipboard", "-t", "TARGETS", env=s.env).stdout.split()
    if "EditCorePDFData" not in targets:
        failures.append("after Ctrl+C the clipboard offers %r" % targets)
    else:
        copied = os.path.join(s.work, "copied.pdf")
        with open(copied, "wb") as out:
            out.write(subprocess.run(["xclip", "-o", "-selection", "clipboard", "-t", "EditCorePDFData"],
                                     env=s.env, capture_output=True).stdout)
        qpdf_check(copied)
        if page_count(copied) != 1 or sorted(page_text(copied, 0)) != sorted(w for w, _ in original):
            failures.append("the copied document has %d pages reading %r"
                            % (page_count(copied), page_text(copied, 0)))
    s.key("Delete")
    deleted = shows(s, lambda g: ink_differs(before, g, area) >= INK_CHANGED_SHARE)
    if ink_differs(before, deleted, area) < INK_CHANGED_SHARE:
        failures.append("Delete left the blocks' ink on the page")
    press(s, "ctrl+z", "Redo")
    restored = shows(s, lambda g: ink_differs(redone, g, area) <= INK_DIFFER_SHARE)
    if ink_differs(redone, restored, area) > INK_DIFFER_SHARE:
        failures.append("Ctrl+Z after Delete does not bring the moved blocks back")

    s.save(target)
    quit_cleanly(s, failures)
    qpdf_check(target)
    if page_count(target) != len(PAGES):
        failures.append("the saved file has %d pages" % page_count(target))
    dx = (DRAG_RIGHT + ARROW_PIXELS) / page.scale
    got = dict(words(target, EDITED_PAGE))
    for text, was in original:
        now = got.get(text)
        if now is None or abs(now[0] - was[0] - dx) > MOVE_SLACK or abs(now[1] - was[1]) > MOVE_SLACK:
            failures.append("%s moved from %r to %r, wanted %.1f points right" % (text, was, now, dx))


# Typing into page text with the compose input method: a private compose
# table for the letters the dead acute makes here, the US international
# layout for its dead keys.
COMPOSE_TABLE = {"e": "\u00e9", "j": "\u0436"}
NEW_NOTE_AT, NEW_NOTE = (180, 105), "Note"
TYPED_ASCII = "ok"
# Where in "Alpha" the click goes (a share of its width: after "Al"), and
# what the page's first line then reads: "ok", é, ß, €, ж typed, an "x"
# typed and taken back with BackSpace, the "p" after the caret deleted.
INTO_ALPHA = 0.45
EDITED_FIRST_LINE = "Alok\u00e9\u00df\u20ac\u0436ha words"
# The serif line of the compose checks' page 2 (page points from the
# bottom left), the share of its width after "Ga" where a click puts the
# caret, the key the dead acute composes the wide letter with, and the line
# after it.
SERIF_LINE = (40, 40, "Gamma")
INTO_SERIF = 0.33
WIDE_COMPOSE_KEY = "b"
EDITED_SERIF_LINE = "Ga" + WIDE_LETTER + "mma"
# A selected glyph's box over white.
SELECTED = numpy.array([160, 202, 234])
SELECTED_SLACK = 2


def prepare_compose(target, compose_table=None):
    """The fixture with the serif line and the compose table of the typing
    checks, or the plain fixture with COMPOSE_TABLE."""
    make_fixture(target, None if compose_table else SERIF_LINE)
    table = os.path.join(os.path.dirname(target), "Compose")
    with open(table, "w", encoding="utf-8") as f:
        for key, text in (compose_table or dict(COMPOSE_TABLE, **{WIDE_COMPOSE_KEY: WIDE_LETTER})).items():
            f.write('<dead_acute> <%s> : "%s"\n' % (key, text))
    # The program's session takes these from the check's environment.
    os.environ.update(XCOMPOSEFILE=table, QT_IM_MODULE="compose")


def compose_steps(s, target, failures):
    """Typing, deleting, selecting, restyling, copying and pasting on page
    2, with the steps the keys undo and redo; the original words."""
    if run("setxkbmap", "-display", s.display, "us", "-variant", "intl").returncode != 0:
        raise Failed("setxkbmap could not set the US international layout")
    page = Page(s, EDITED_PAGE)
    original = dict(words(target, EDITED_PAGE))
    middle = lambda box: page.at((box[0] + box[2]) / 2, (box[1] + box[3]) / 2)  # noqa: E731
    s.key("ctrl+t")
    s.click(*page.at(*NEW_NOTE_AT))
    s.xdo("type", "--delay", "80", NEW_NOTE)
    time.sleep(SETTLE_SECONDS)
    # A click into "words" takes the caret into its block, a double click
    # selects the word and Ctrl+C copies it (before the line's words move).
    s.click(*middle(original["words"]))
    s.click(*middle(original["words"]), repeat=2)
    s.key("ctrl+c")
    copied = run("xclip", "-o", "-selection", "clipboard", env=s.env).stdout
    if copied != "words":
        failures.append("Ctrl+C on the double-clicked word put %r on the clipboard" % copied)

    alpha = original["Alpha"]
    s.click(*page.at(alpha[0] + (alpha[2] - alpha[0]) * INTO_ALPHA, (alpha[1] + alpha[3]) / 2))
    s.xdo("type", "--delay", "80", TYPED_ASCII)
    for keys in (["dead_acute", "e"], ["ssharp"], ["EuroSign"], ["dead_acute", "j"], ["x"]):
        s.xdo("key", "--delay", "80", *keys)
        time.sleep(0.3)
    s.key("BackSpace")
    s.key("Delete")

    # Into "Beta", then a drag across it and Shift+Right select it and the
    # space after it: its glyph boxes show the selection's colour where the
    # page was white; Ctrl+B makes it bold.
    beta = original["Beta"]
    s.click(*middle(beta))
    before = s.grab()
    row = (beta[1] + beta[3]) / 2
    drag(s, page.at(beta[0] + 0.5, row), page.at(beta[2] - 0.5, row))
    s.xdo("mouseup", "1")
    s.key("shift+Right")
    selected = s.grab()
    x0, y0, x1, y1 = page.box(beta)
    was_white = numpy.all(before[y0:y1, x0:x1] == WHITE, axis=2)
    tinted = numpy.all(numpy.abs(selected[y0:y1, x0:x1].astype(int) - SELECTED) <= SELECTED_SLACK, axis=2)
    if was_white.sum() == 0 or (tinted & was_white).sum() < 0.8 * was_white.sum():
        s.keep_grab("selected")
        failures.append("%d of the %d white pixels in Beta's box show the selection's %r"
                        % (int((tinted & was_white).sum()), int(was_white.sum()), tuple(SELECTED)))
    s.key("ctrl+b")
    # "text" double-clicked and made bigger.
    s.click(*middle(original["text"]), repeat=2)
    s.key("ctrl+bracketright")
    # The copied word pasted after the new note.
    # The block's first line starts where the click was.
    s.click(*page.at(NEW_NOTE_AT[0] + 2, NEW_NOTE_AT[1] + FONT_SIZE / 3))
    s.key("End")
    s.key("ctrl+v")
    # The paste and the bigger size undone, the size redone.
    press(s, "ctrl+z", "Redo")
    press(s, "ctrl+z", "Redo")
    press(s, "ctrl+shift+z", "Undo")
    # Last, as the view scrolls to the caret down there: the wide letter,
    # one character of two UTF-16 units, into the serif word whose font
    # has it.
    gamma = original[SERIF_LINE[2]]
    s.click(*page.at(gamma[0] + (gamma[2] - gamma[0]) * INTO_SERIF, (gamma[1] + gamma[3]) / 2))
    s.xdo("key", "--delay", "80", "dead_acute", WIDE_COMPOSE_KEY)
    time.sleep(SETTLE_SECONDS)
    return original


def word_heights(target, page):
    return dict((w, b[3] - b[1]) for w, b in words(target, page))


def check_compose(s, target, failures):
    original_file = keep_original(s, target)
    compose_steps(s, target, failures)
    s.save(target)
    quit_cleanly(s, failures)
    qpdf_check(target)
    if page_count(target) != len(PAGES):
        failures.append("the saved file has %d pages" % page_count(target))
    for other in range(len(PAGES)):
        if other != EDITED_PAGE and page_text(target, other) != page_text(original_file, other):
            failures.append("page %d reads %r" % (other + 1, page_text(target, other)))
    # The bold word widens its block, whose frame keeps its width: the
    # block's second word may wrap onto a line of its own.
    got = page_text(target, EDITED_PAGE)
    wanted = EDITED_FIRST_LINE.split() + ["Beta", "text", NEW_NOTE, EDITED_SERIF_LINE]
    if sorted(got) != sorted(wanted):
        failures.append("page 2 reads %r, wanted the words %r" % (got, wanted))
    fonts = run("pdffonts", "-f", "2", "-l", "2", target).stdout
    if "Bold" not in fonts:
        failures.append("page 2 has no bold face: %s" % fonts)
    was, now = word_heights(original_file, EDITED_PAGE), word_heights(target, EDITED_PAGE)
    if not now.get("text", 0) > was["text"] + 1:
        failures.append("the word made bigger is %r points high, it was %r" % (now.get("text"), was["text"]))


def check_compose_undo(s, target, failures):
    original_file = keep_original(s, target)
    compose_steps(s, target, failures)
    # More presses than the steps made: one that comes while the item is
    # still catching up with the last is lost.
    for _ in range(3 * MAX_STEPS):
        s.key("ctrl+z")
    if enabled(s, "Edit", "Undo"):
        failures.append("Undo is still on after %d Ctrl+Z" % (3 * MAX_STEPS))
    s.key("ctrl+s")
    time.sleep(2)
    quit_cleanly(s, failures)
    qpdf_check(target)
    if page_count(target) != len(PAGES):
        failures.append("the saved file has %d pages" % page_count(target))
    for index in range(len(PAGES)):
        if page_text(target, index) != page_text(original_file, index):
            failures.append("undone and saved, page %d reads %r, not %r"
                            % (index + 1, page_text(target, index), page_text(original_file, index)))


# A letter no font of the page has, which the typing draws in its fallback
# font, the key that composes it after the dead acute, and the first words
# of the alert that tells of it.
FALLBACK_LETTER = "\u4e2d"
FALLBACK_COMPOSE_KEY = "c"
FALLBACK_ALERT = "The font is embedded in the document but not installed"
# A letter beyond the 16-bit range that no installed font has (Adlam
# capital alif), the key that composes it, and the first words of the
# alert that tells of such a letter.
NO_FONT_LETTER = "\U0001e900"
NO_FONT_COMPOSE_KEY = "d"
NO_FONT_ALERT = "All or part of the selection has no available system font"
# How long a second alert is given to show before it counts as absent.
NO_ALERT_SECONDS = 4
# A second block for the fallback check, and a letter typed after each
# alert to show the keys reach the page again.
SECOND_NOTE_AT = (180, 200)
AFTER_ALERT = "b"


def alert_label(text=FALLBACK_ALERT):
    """The label of a showing alert whose text holds TEXT."""
    for app in pyatspi.Registry.getDesktop(0):
        if app is None:
            continue
        for node in walk(app, MAX_DEPTH):
            try:
                if node.getRoleName() == "label" and text in node.name:
                    return node
            except Exception:
                continue
    return None


def alert_shows_within(seconds, text):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if alert_label(text) is not None:
            return True
        time.sleep(0.3)
    return False


def close_alert(s, failures, when, text):
    """Return closes the showing alert."""
    s.key("Return")
    deadline = time.monotonic() + NO_ALERT_SECONDS * 2
    while alert_label(text) is not None:
        if time.monotonic() > deadline:
            failures.append("Return did not close the alert " + when)
            raise Failed("an alert stays open")
        time.sleep(0.3)


def type_fallback(s, failures, when, alert_wanted, key=FALLBACK_COMPOSE_KEY, alert=FALLBACK_ALERT):
    """The letter KEY composes typed; one ALERT wanted or none."""
    s.xdo("key", "--delay", "80", "dead_acute", key)
    shown = alert_shows_within(TIMEOUT_SECONDS if alert_wanted else NO_ALERT_SECONDS, alert)
    if shown != alert_wanted:
        failures.append("%s, the letter typed %s the alert %r" % (when, "brought no" if alert_wanted else "brought",
                                                                   alert))
    if shown:
        close_alert(s, failures, when, alert)
    s.xdo("type", "--delay", "80", AFTER_ALERT)
    time.sleep(SETTLE_SECONDS)


# Typing a letter only the fallback font shows: the first time in a block
# an alert tells of it and Return closes it, the second time in that block
# none shows; a new block tells once again. A letter no installed font has
# brings an alert of its own and goes nowhere. What was typed is saved.
def check_fallback(s, target, failures):
    original = keep_original(s, target)
    if run("setxkbmap", "-display", s.display, "us", "-variant", "intl").returncode != 0:
        raise Failed("setxkbmap could not set the US international layout")
    page = Page(s, EDITED_PAGE)
    s.key("ctrl+t")
    s.click(*page.at(*NEW_NOTE_AT))
    s.xdo("type", "--delay", "80", NEW_NOTE)
    type_fallback(s, failures, "first in the block", True)
    type_fallback(s, failures, "again in the same block", False)
    type_fallback(s, failures, "a letter no installed font has", True, NO_FONT_COMPOSE_KEY, NO_FONT_ALERT)
    s.key("Escape")
    s.key("ctrl+t")
    s.click(*page.at(*SECOND_NOTE_AT))
    type_fallback(s, failures, "first in a new block", True)
    s.key("Escape")
    s.save(target)
    quit_cleanly(s, failures)
    qpdf_check(target)
    if page_count(target) != len(PAGES):
        failures.append("the saved file has %d pages" % page_count(target))
    for other in range(len(PAGES)):
        if other != EDITED_PAGE and page_text(target, other) != page_text(original, other):
            failures.append("page %d reads %r" % (other + 1, page_text(target, other)))
    # The letters in two fonts may be read as words of their own.
    got = page_text(target, EDITED_PAGE)
    joined = "".join(got)
    wanted = [NEW_NOTE + (FALLBACK_LETTER + AFTER_ALERT) * 2 + AFTER_ALERT, FALLBACK_LETTER + AFTER_ALERT]
    if not all(w in joined for w in wanted) or joined.count(FALLBACK_LETTER) != 3 or NO_FONT_LETTER in joined:
        failures.append("page 2 reads %r, wanted %r in it" % (got, wanted))


def encrypt(target, *limits):
    """The fixture encrypted with an empty user password and the LIMITS."""
    make_fixture(target)
    plain = target + ".plain"
    shutil.move(target, plain)
    got = run("qpdf", "--encrypt", "", "owner-secret", "256", *limits, "--", plain, target)
    if got.returncode not in (0, 3):
        raise Failed("qpdf --encrypt: " + got.stderr)


# A file that forbids changes: a new block, typing into a word of the page
# and Delete change neither the page's ink nor the file; Ctrl+S writes
# nothing new.
def check_locked(s, target, failures):
    with open(target, "rb") as f:
        before_bytes = f.read()
    page = Page(s, EDITED_PAGE)
    original = dict(words(target, EDITED_PAGE))
    area = page.box((0, 0) + PAGE_SIZE)
    before = s.grab()
    s.key("ctrl+t")
    s.click(*page.at(*NEW_NOTE_AT))
    s.xdo("type", "--delay", "80", NEW_NOTE)
    s.key("Escape")
    s.key("ctrl+e")
    alpha = original["Alpha"]
    s.click(*page.at((alpha[0] + alpha[2]) / 2, (alpha[1] + alpha[3]) / 2))
    s.xdo("type", "--delay", "80", TYPED)
    s.key("Delete")
    s.key("BackSpace")
    time.sleep(SETTLE_SECONDS)
    after = s.grab()
    if ink_differs(before, after, area) > INK_DIFFER_SHARE:
        s.keep_grab("locked")
        failures.append("typing into the locked file changed its page's ink by %.2f" % ink_differs(before, after,
                                                                                                   area))
    s.key("ctrl+s")
    time.sleep(2)
    quit_cleanly(s, failures)
    with open(target, "rb") as f:
        if f.read() != before_bytes:
            failures.append("the locked file was written")


# A file that forbids copying: a double-clicked word and Ctrl+C leave the
# clipboard as it was.
def check_no_copy(s, target, failures):
    page = Page(s, EDITED_PAGE)
    original = dict(words(target, EDITED_PAGE))
    subprocess.run(["xclip", "-i", "-selection", "clipboard"], input=CLIPBOARD_BEFORE, text=True, env=s.env,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
    time.sleep(SETTLE_SECONDS)
    s.key("ctrl+e")
    word = original["words"]
    s.click(*page.at((word[0] + word[2]) / 2, (word[1] + word[3]) / 2))
    s.click(*page.at((word[0] + word[2]) / 2, (word[1] + word[3]) / 2), repeat=2)
    s.key("ctrl+c")
    time.sleep(SETTLE_SECONDS)
    copied = run("xclip", "-o", "-selection", "clipboard", env=s.env).stdout
    if copied != CLIPBOARD_BEFORE:
        failures.append("Ctrl+C in a file that forbids copying put %r on the clipboard" % copied)
    quit_cleanly(s, failures)


# A block typed on page 2 and dragged by its frame's top edge until its
# text comes SNAP_SHORT points right of the page's other blocks' left edge
# (page points from the top left: where it is typed, the drag in pixels).
SNAP_BLOCK_LEFT = 40
SNAP_SHORT = 1.5
SNAP_DRAG = (-60, -40)
# Between the page's two blocks, in what the window shows of page 2.
SNAP_TYPED_Y = 110
SNAP_WORD = "Snap"
GUIDE_GREEN = numpy.array([0, 255, 0])
GUIDE_REACH, GUIDE_PIXELS, GUIDE_TOLERANCE = 3, 5, 48
# Along the old frame's top edge a dashed line covers this share of it.
DASH_SHARE = (0.2, 0.85)
OLD_FRAME_BLUISH = 100
SNAP_SLACK = 0.3


# Typed on page 2 and dragged by its frame: mid-drag the old frame shows
# dashed and a green guide runs down the other blocks' left edge; the
# release leaves the text on that edge, Ctrl+Z and Ctrl+Shift+Z take it back
# and again; saved, pages 1 and 3 read as before and the file has 3 pages.
def check_snap(s, target, failures):
    original = keep_original(s, target)
    page = Page(s, EDITED_PAGE)
    start_x = SNAP_BLOCK_LEFT + SNAP_SHORT - SNAP_DRAG[0] / page.scale
    start = page.at(start_x, SNAP_TYPED_Y)
    s.key("ctrl+t")
    s.click(*start)
    s.xdo("type", "--delay", "80", SNAP_WORD)
    time.sleep(SETTLE_SECONDS)
    box = frame_box(s.grab(), start)
    if box is None:
        s.keep_grab("no-frame")
        raise Failed("no frame around the typed block")
    left, top, right = box[0] + HANDLE_RADIUS, box[1] + HANDLE_RADIUS, box[2] - HANDLE_RADIUS
    before = s.grab()
    grip = (left + (right - left) // 4, top)
    s.xdo("mousemove", "--sync", str(grip[0]), str(grip[1]))
    s.xdo("mousedown", "1")
    for k in (1, 2, 3):
        s.xdo("mousemove", "--sync", str(grip[0] + SNAP_DRAG[0] * k // 3), str(grip[1] + SNAP_DRAG[1] * k // 3))
        time.sleep(0.2)
    time.sleep(0.3)
    mid = s.grab()
    s.xdo("mouseup", "1")
    time.sleep(SETTLE_SECONDS)
    edge_x = page.at(SNAP_BLOCK_LEFT, 0)[0]
    column = mid[:, edge_x - GUIDE_REACH:edge_x + GUIDE_REACH + 1].astype(int)
    green = int(numpy.sum(numpy.all(numpy.abs(column - GUIDE_GREEN) <= GUIDE_TOLERANCE, axis=2)))
    old_top = mid[top - HANDLE_RADIUS:top + HANDLE_RADIUS + 1, left:right + 1].astype(int)
    bluish = (old_top[:, :, 2] - old_top[:, :, 0] > OLD_FRAME_BLUISH) & (old_top[:, :, 2] > old_top[:, :, 1])
    dashed = float(bluish.mean(axis=1).max())
    if green < GUIDE_PIXELS or not DASH_SHARE[0] <= dashed <= DASH_SHARE[1]:
        s.keep_grab("mid-snap")
        failures.append("mid-drag: %d green pixels on the blocks' left edge, the old frame's top %.2f drawn"
                        % (green, dashed))
    area = page.box((0, 0) + PAGE_SIZE)
    after = s.grab()
    s.key("ctrl+z")
    undone = s.grab()
    s.key("ctrl+shift+z")
    redone = s.grab()
    changed = ink_differs(before, after, area)
    back, again = ink_differs(before, undone, area), ink_differs(after, redone, area)
    if changed < INK_CHANGED_SHARE / 4 or back > INK_DIFFER_SHARE or again > INK_DIFFER_SHARE:
        failures.append("the move changed the ink by %.2f; after Ctrl+Z it differs from before by %.2f, after "
                        "Ctrl+Shift+Z from after by %.2f" % (changed, back, again))
    s.save(target)
    quit_cleanly(s, failures)
    qpdf_check(target)
    if page_count(target) != len(PAGES):
        failures.append("the saved file has %d pages" % page_count(target))
    for other in range(len(PAGES)):
        if other != EDITED_PAGE and run("pdftotext", "-f", str(other + 1), "-l", str(other + 1), target, "-").stdout \
                != run("pdftotext", "-f", str(other + 1), "-l", str(other + 1), original, "-").stdout:
            failures.append("page %d reads otherwise after the move" % (other + 1))
    got = dict(words(target, EDITED_PAGE))
    now = got.get(SNAP_WORD)
    if now is None or abs(now[0] - SNAP_BLOCK_LEFT) > SNAP_SLACK:
        failures.append("the snapped block's word is at %r; the other blocks' left edge is at %r"
                        % (now, SNAP_BLOCK_LEFT))
    for word in ("Alpha", "words", "Beta", "text"):
        if word not in got:
            failures.append("page 2 lost %r: %r" % (word, sorted(got)))


# What the clipboard holds before the copy that must not happen.
CLIPBOARD_BEFORE = "held before"

# Text another program put on the clipboard, pasted into a block just
# started: Edit > Paste is offered and Ctrl+V puts the text in, one step.
OUTSIDE_TEXT = "from elsewhere"


def check_outside_paste(s, target, failures):
    original = keep_original(s, target)
    page = Page(s, EDITED_PAGE)
    s.key("ctrl+t")
    s.click(*page.at(*NEW_NOTE_AT))
    s.xdo("type", "--delay", "80", NEW_NOTE)
    time.sleep(SETTLE_SECONDS)
    subprocess.run(["xclip", "-i", "-selection", "clipboard"], input=OUTSIDE_TEXT, text=True, env=s.env, check=True)
    if not enabled(s, "Edit", "Paste"):
        failures.append("Edit > Paste is greyed out with a caret in the new block and text on the clipboard")
    s.key("ctrl+v")
    s.key("Escape")
    s.save(target)
    quit_cleanly(s, failures)
    qpdf_check(target)
    got = " ".join(page_text(target, EDITED_PAGE))
    if NEW_NOTE + OUTSIDE_TEXT.split()[0] not in got.replace(" ", "") or OUTSIDE_TEXT.split()[1] not in got:
        failures.append("page 2 reads %r, without the pasted %r after %r" % (got, OUTSIDE_TEXT, NEW_NOTE))
    for other in range(len(PAGES)):
        if other != EDITED_PAGE and page_text(target, other) != page_text(original, other):
            failures.append("page %d reads %r" % (other + 1, page_text(target, other)))


# A page whose words are set in a subset of an installed face cut at the
# check's start (glyphs renumbered, only the page's letters kept): letters
# typed into it are added to that subset, so the saved page has one font.
SUBSET_FACE = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf"
SUBSET_NAME = "ABCDEF+LiberationSans"
SUBSET_TYPED = "Qz"
# The same in a CID-keyed CFF subset of an installed OpenType-CFF face, its
# CIDs the face's glyph indexes, as TeX engines embed them.
CFF_SUBSET_FACE = "/usr/share/texmf/fonts/opentype/public/lm/lmroman10-regular.otf"
CFF_SUBSET_NAME = "ABCDEF+LMRoman10-Regular"


def cut_cff_face(path, letters):
    """The face at PATH cut down to LETTERS as a CID-keyed CFF program, each
    letter's CID and the CIDs' /W array."""
    from fontTools.ttLib import TTFont
    face = TTFont(path)
    face_order, per_em = face.getGlyphOrder(), face["head"].unitsPerEm
    program = cut_program(path, letters, retain_gids=False)
    cut = TTFont(io.BytesIO(program))
    order = cut.getGlyphOrder()
    cids = [0] + [face_order.index(g) for g in order[1:]]
    codes = {chr(c): cids[order.index(g)] for c, g in cut.getBestCmap().items()}
    widths = pikepdf.Array()
    for c, g in sorted((cids[k], g) for k, g in enumerate(order)):
        widths.extend([c, pikepdf.Array([round(face["hmtx"][g][0] * 1000 / per_em)])])
    return cid_keyed_cff(program, cids), codes, widths


def subset_fixture(target, cff=False):
    """The fixture with page 2's words in a subset of SUBSET_FACE (or of
    CFF_SUBSET_FACE)."""
    make_fixture(target)
    letters = "".join(text for _, _, text in PAGES[EDITED_PAGE])
    program, codes, widths = (cut_cff_face(CFF_SUBSET_FACE, letters) if cff else cut_face(SUBSET_FACE, letters))
    pdf = pikepdf.open(target, allow_overwriting_input=True)
    name = pikepdf.Name("/" + (CFF_SUBSET_NAME if cff else SUBSET_NAME))
    if cff:
        stream = pdf.make_stream(program)
        stream.Subtype = pikepdf.Name.CIDFontType0C
        outlines = dict(FontFile3=stream)
    else:
        outlines = dict(FontFile2=pdf.make_stream(program))
    descriptor = pdf.make_indirect(pikepdf.Dictionary(
        Type=pikepdf.Name.FontDescriptor, FontName=name, Flags=32, FontBBox=[-200, -300, 1200, 1000],
        ItalicAngle=0, Ascent=905, Descent=-212, CapHeight=688, StemV=80, **outlines))
    cid = pdf.make_indirect(pikepdf.Dictionary(
        Type=pikepdf.Name.Font, Subtype=pikepdf.Name.CIDFontType0 if cff else pikepdf.Name.CIDFontType2,
        BaseFont=name,
        CIDSystemInfo=pikepdf.Dictionary(Registry=pikepdf.String("Adobe"), Ordering=pikepdf.String("Identity"),
                                         Supplement=0),
        FontDescriptor=descriptor, W=widths))
    if not cff:
        cid.CIDToGIDMap = pikepdf.Name.Identity
    cmap = ("/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /U def 1 begincodespacerange "
            "<0000> <FFFF> endcodespacerange %d beginbfchar %s endbfchar endcmap CMapName currentdict /CMap "
            "defineresource pop end end" % (len(codes), " ".join("<%04X> <%04X>" % (g, ord(c))
                                                                 for c, g in sorted(codes.items()))))
    font = pdf.make_indirect(pikepdf.Dictionary(
        Type=pikepdf.Name.Font, Subtype=pikepdf.Name.Type0, BaseFont=name, Encoding=pikepdf.Name("/Identity-H"),
        DescendantFonts=[cid], ToUnicode=pdf.make_stream(cmap.encode())))
    page = pdf.pages[EDITED_PAGE]
    page.Resources.Font = pikepdf.Dictionary(F1=font)
    ops = "".join("BT /F1 %d Tf %g %g Td <%s> Tj ET\n" % (FONT_SIZE, x, y, "".join("%04X" % codes[c] for c in text))
                  for x, y, text in PAGES[EDITED_PAGE])
    page.Contents = pdf.make_stream(ops.encode())
    pdf.save(target)


def symbolic_subset_fixture(target):
    """The fixture with page 2's words in a simple symbolic subset of
    SUBSET_FACE, as office suites write them: each letter at its ASCII code,
    reached by code through the program's (3,0) cmap at 0xF000 plus the
    code, a ToUnicode map reading the codes."""
    import io
    from fontTools.ttLib import TTFont
    from fontTools.ttLib.tables._c_m_a_p import CmapSubtable
    make_fixture(target)
    letters = "".join(text for _, _, text in PAGES[EDITED_PAGE])
    face = TTFont(io.BytesIO(cut_program(SUBSET_FACE, letters)))
    best, em = face.getBestCmap(), face["head"].unitsPerEm
    table = CmapSubtable.newSubtable(4)
    table.platformID, table.platEncID, table.language = 3, 0, 0
    table.cmap = {0xF000 + ord(c): best[ord(c)] for c in set(letters)}
    face["cmap"].tables = [table]
    program = io.BytesIO()
    face.save(program)
    codes = sorted(ord(c) for c in set(letters))
    first, last = codes[0], codes[-1]
    widths = [round(face["hmtx"][best[c]][0] * 1000 / em) if c in codes else 0 for c in range(first, last + 1)]
    cmap = ("/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /U def 1 begincodespacerange "
            "<00> <FF> endcodespacerange %d beginbfchar %s endbfchar endcmap CMapName currentdict /CMap "
            "defineresource pop end end" % (len(codes), " ".join("<%02X> <%04X>" % (c, c) for c in codes)))
    pdf = pikepdf.open(target, allow_overwriting_input=True)
    name = pikepdf.Name("/" + SUBSET_NAME)
    descriptor = pdf.make_indirect(pikepdf.Dictionary(
        Type=pikepdf.Name.FontDescriptor, FontName=name, Flags=4, FontBBox=[-200, -300, 1200, 1000],
        ItalicAngle=0, Ascent=905, Descent=-212, CapHeight=688, StemV=80,
        FontFile2=pdf.make_stream(program.getvalue())))
    font = pdf.make_indirect(pikepdf.Dictionary(
        Type=pikepdf.Name.Font, Subtype=pikepdf.Name.TrueType, BaseFont=name, FirstChar=first, LastChar=last,
        Widths=widths, FontDescriptor=descriptor, ToUnicode=pdf.make_stream(cmap.encode())))
    page = pdf.pages[EDITED_PAGE]
    page.Resources.Font = pikepdf.Dictionary(F1=font)
    ops = "".join("BT /F1 %d Tf %g %g Td <%s> Tj ET\n" % (FONT_SIZE, x, y, text.encode("latin-1").hex())
                  for x, y, text in PAGES[EDITED_PAGE])
    page.Contents = pdf.make_stream(ops.encode())
    pdf.save(target)


def check_subset(s, target, failures, subset_name=SUBSET_NAME):
    original = keep_original(s, target)
    page = Page(s, EDITED_PAGE)
    alpha = [w for w in words(target, EDITED_PAGE) if w[0] == "Alpha"]
    if len(alpha) != 1:
        raise Failed("the fixture's page 2 reads %r" % (words(target, EDITED_PAGE),))
    s.key("ctrl+e")
    first = alpha[0][1]
    middle = page.at((first[0] + first[2]) / 2, (first[1] + first[3]) / 2)
    hover(s, [(middle[0] - 30 + 10 * k, middle[1]) for k in range(4)])
    s.click(*page.at(first[2] - 1.5, (first[1] + first[3]) / 2))
    s.xdo("type", "--delay", "80", SUBSET_TYPED)
    time.sleep(SETTLE_SECONDS)
    s.save(target)
    quit_cleanly(s, failures)
    qpdf_check(target)
    for other in range(len(PAGES)):
        if other != EDITED_PAGE and page_text(target, other) != page_text(original, other):
            failures.append("page %d reads %r" % (other + 1, page_text(target, other)))
    texts = [w for w, _ in words(target, EDITED_PAGE)]
    if "Alpha" + SUBSET_TYPED not in texts:
        failures.append("page 2 reads %r, wanted %r typed after Alpha" % (texts, SUBSET_TYPED))
    listed = run("pdffonts", "-f", str(EDITED_PAGE + 1), "-l", str(EDITED_PAGE + 1), target).stdout.splitlines()[2:]
    if [line.split()[0] for line in listed] != [subset_name] or any(line.split()[-5] != "yes" for line in listed):
        failures.append("pdffonts lists page 2's fonts as %r, wanted the subset alone, embedded" % listed)


def check_subset_cff(s, target, failures):
    check_subset(s, target, failures, CFF_SUBSET_NAME)


CHECKS = {"edit": check_edit, "undo": check_undo, "multi": check_multi, "compose": check_compose,
          "compose-undo": check_compose_undo, "fallback": check_fallback, "locked": check_locked,
          "no-copy": check_no_copy, "snap": check_snap, "outside-paste": check_outside_paste,
          "subset": check_subset, "subset-cff": check_subset_cff, "subset-symbolic": check_subset}
PREPARE = dict({name: make_fixture for name in CHECKS}, compose=prepare_compose,
               fallback=lambda t: prepare_compose(t, {FALLBACK_COMPOSE_KEY: FALLBACK_LETTER,
                                                      NO_FONT_COMPOSE_KEY: NO_FONT_LETTER}),
               subset=subset_fixture,
               **{"subset-cff": lambda t: subset_fixture(t, cff=True), "subset-symbolic": symbolic_subset_fixture},
               **{"compose-undo": prepare_compose, "locked": lambda t: encrypt(t, "--modify=none"),
                  "no-copy": lambda t: encrypt(t, "--extract=n")})

if __name__ == "__main__":
    sys.exit(run_checks(CHECKS, PREPARE))
