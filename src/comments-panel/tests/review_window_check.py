#!/usr/bin/python3
# The review panel as a user meets it: OrloPDF on an X server of the check's
# own (Xvfb, openbox, the session bus of dbus-run-session for AT-SPI) over a
# copy of a one-line text page. Ctrl+Super+4 shows the panel; its markup
# segments add nothing before a drag selects words; the highlight segment
# then marks exactly the dragged words in the control's colour and the
# user's name, undone and redone with the keys; each new markup opens its
# pop-up note with a title band in its colour, and a click into the page
# closes it; a palette colour, then
# underline and strike-out, give markups of that colour and kind; a click
# beside the open palette closes it. The segments show their images, and
# undo saved gives back the file as it was. The toolbar's Show/Hide Comments
# button, added through the customisation sheet, hides every annotation (the
# page as zuvi-render draws it without them) and shows them again; so do the
# View menu's Comments items.
# Then, over that page followed by many pages of text (made by the check),
# presses of the segments while a search of the whole file runs add
# nothing: the selection stays, the search is seen running before and after
# them, and once it is over the same press marks the words.
# The saved files are read with qpdf, pdftotext, pikepdf and zuvi-dump.
#
#   review_window_check.py --app OrloPDF --file review.pdf --work DIR [--part markup|search]
#
# Exits 0 when every step held, otherwise prints what failed and exits 1.
import argparse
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
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "toolstrip", "tests"))
import tool_window_checks  # noqa: E402
import search_window_check  # noqa: E402
from toolbar_window_checks import Bar, arranged, click_node, palette_entry, sheet_node  # noqa: E402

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
# The pop-up note's width, and a point of the page (page space) far below
# the line of text and below any note standing under it.
NOTE_W = 270
EMPTY_PAGE_POINT = (306, 100)
BAND_TOLERANCE = 2
# The markup segments' images: the highlight's yellow band, the underline's
# blue rule, the strike-out's red one; a segment shows at least this many
# pixels within IMAGE_TOLERANCE of its colour.
SEGMENT_COLOURS = [(0xF5, 0xD3, 0x27), (0x2F, 0x7F, 0xD6), (0xD6, 0x2F, 0x3A)]
IMAGE_TOLERANCE, IMAGE_PIXELS = 40, 8
# The mean difference per channel between the page with its annotations
# hidden and zuvi-render's page without them.
SAME_PIXELS = 0.2
# The comments button's name (its label), and the arranged item it is put
# behind: the first, which the narrowest window still shows.
COMMENTS_BUTTON = "Show/Hide Comments"
BUTTON_BEHIND = "Pages"
# The search file: the one-line page, then pages of this many lines of
# words that hold no word of the search.
SEARCH_PAGES = 1000
SEARCH_LINES = 60
FILLER = ("alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf", "hotel", "india", "juliet", "kilo",
          "lima", "mike", "november", "oscar", "papa", "romeo", "sierra", "tango", "uniform", "victor")
ABSENT_WORD = "quixotic"
# The search panel's button while a search runs and once none does.
STOP_TITLE, NEW_SEARCH_TITLE = "Stop", "New Search"
# After the last press the search must still run this long: a press waiting
# in the program's queue is handled well within it.
RUNNING_AFTER_PRESS = 2.0
# How long the whole search may take on a busy machine.
SEARCH_SECONDS = 600
# The page view's caret stands at the selection's end and blinks, drawn and
# wiped every half second: grabs spread over more than two of its blinks
# see the view both ways, and a settled view shows no more pictures than
# those two. A view still drawing is grabbed again, this many times.
BLINK_SPAN, BLINK_STEP = 1.3, 0.15
SETTLED_PICTURES = 2
SETTLE_TRIES = 5
# A grab of the document area shows a picture seen before when no more
# than DIFFERENT_PIXELS of its pixels differ by more than PIXEL_TOLERANCE
# in a channel from that picture's. Grabs of one picture agree to the pixel,
# the caret's blink changes ten and a highlight of the words some 750 (an
# underline changes at least a row of them, 50-odd): the bound keeps the
# caret's two states two pictures and stands well below any markup.
PIXEL_TOLERANCE, DIFFERENT_PIXELS = 2, 4


def note_band(s, colour):
    """Whether a note's title band in COLOUR (0..255) is on the screen."""
    image = s.grab().astype(int)
    near = numpy.all(numpy.abs(image - numpy.array(colour)) <= BAND_TOLERANCE, axis=2)
    return bool(numpy.any(near.sum(axis=1) > NOTE_W * 3 // 4))


def words(target):
    """pdftotext's word boxes on the first page in page space (origin bottom
    left)."""
    out = run("pdftotext", "-f", "1", "-l", "1", "-bbox", target, "-").stdout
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


def markups_by_page(s, target):
    """The markups of each page of the saved file, their pop-up notes left
    out."""
    tool_window_checks.qpdf_check(target)
    got = run(os.path.join(os.path.dirname(s.program), "zuvi-dump"), "annots", target)
    if got.returncode != 0:
        raise Failed("zuvi-dump annots: " + got.stderr)
    return [[a for a in page["annots"] if a.get("list") != "popup" and "popupOf" not in a]
            for page in json.loads(got.stdout)["pages"]]


def markups(s, target):
    return markups_by_page(s, target)[0]


def segment_images(s, style, failures):
    image = s.grab().astype(int)
    x, y, w, h = extents(style)
    for segment, colour in enumerate(SEGMENT_COLOURS):
        cut = image[y:y + h, x + w * segment // 3:x + w * (segment + 1) // 3]
        near = numpy.all(numpy.abs(cut - numpy.array(colour)) <= IMAGE_TOLERANCE, axis=2).sum()
        if near < IMAGE_PIXELS:
            s.keep_grab("segments")
            failures.append("markup segment %d shows %d pixels of its image's colour %r" % (segment, near, colour))


def without_annotations(s, page, target, bar):
    """The mean difference per channel between the page on the screen and
    zuvi-render's page at the same scale, without and with its annotations."""
    left, top, scale = page
    render = os.path.join(os.path.dirname(s.program), "zuvi-render")
    shown = s.grab().astype(int)
    found = []
    for extra in (["--no-annots"], []):
        prefix = os.path.join(s.work, "drawn")
        for old in os.listdir(s.work):
            if old.startswith("drawn-"):
                os.remove(os.path.join(s.work, old))
        got = run(render, "--dpi", "%.3f" % (72 * scale), "--format", "ppm", "-o", prefix, *extra, target)
        if got.returncode != 0:
            raise Failed("zuvi-render: " + got.stderr)
        drawn = tool_window_checks.read_ppm(
            os.path.join(s.work, next(f for f in os.listdir(s.work) if f.startswith("drawn-")))).astype(int)
        h = min(drawn.shape[0], shown.shape[0] - top)
        w = min(drawn.shape[1], bar - left)
        found.append(float(numpy.abs(shown[top:top + h, left:left + w] - drawn[:h, :w]).mean()))
    return found


def review_controls(s, bar):
    """The review panel's markup style and colour controls, right of BAR."""
    found = [n for n in s.nodes() if n.getRoleName() == "page tab list" and extents(n)[0] >= bar
             and n.getState().contains(pyatspi.STATE_SHOWING)]
    found.sort(key=lambda n: extents(n)[0])
    if len(found) != 2:
        raise Failed("the review panel shows %d segmented controls" % len(found))
    return found


def press_segment(s, style, segment):
    x, y, w, h = extents(style)
    s.click(x + w * (2 * segment + 1) // 6, y + h // 2)


def drag_words(s, page, line):
    """A drag across the first page's line of words LINE, from inside the
    first to inside the last."""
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
    # View ▸ Show Review Sidebar's key shows the panel.
    wait(lambda: s.node("push button", "Review", showing=True), "the toolbar's Review button")
    s.key("ctrl+super+4")
    header = wait(lambda: s.node("label", "Review", showing=True), "the side bar headed Review")
    page = s.fit_page()
    bar = extents(header)[0]

    style, colour = review_controls(s, bar)

    def press(segment):
        press_segment(s, style, segment)

    def drag():
        drag_words(s, page, line)

    def close_new_note(colour, what):
        # A markup just made opens its note; a click into the page saves
        # and closes it, and takes the focus from the markup.
        wanted = [round(c) for c in colour]
        try:
            wait(lambda: note_band(s, wanted), "the note of the new " + what)
        except Failed:
            s.keep_grab("no-note")
            raise
        s.click(*s.screen(page, *EMPTY_PAGE_POINT))
        wait(lambda: not note_band(s, wanted), "the note of the new %s closing on a click into the page" % what)

    opened = s.grab()
    top = page[1]
    # Before a drag the segments are disabled: a press adds nothing.
    press(0)
    if numpy.any(s.grab()[top:] != opened[top:]):
        failures.append("a press before any selection changed the page")
    drag()
    segment_images(s, style, failures)
    press(0)
    close_new_note(START_COLOUR, "highlight")
    marked = s.grab()
    if numpy.array_equal(marked[top:], opened[top:]):
        failures.append("the highlight segment changed nothing on the page")
    boxes = [b for _, b in line]

    def saved_highlight(when):
        s.save(target)
        got = markups(s, target)
        if len(got) != 1:
            failures.append("%s the page has %d annotations" % (when, len(got)))
        else:
            check_markup(got[0], "Highlight", [c / 255 for c in START_COLOUR], boxes, failures)
        if content(target)[:2] != original[:2]:
            failures.append("%s the page count or the text changed" % when)

    # Undone, the page is drawn as it opened, and Ctrl+S leaves the file as
    # it was (a save also clears the history, so the undo comes first);
    # redone, marked again (the markup comes back as new, with its note)
    # and saved with it.
    s.key("ctrl+z")
    wait(lambda: numpy.array_equal(s.grab()[top:], opened[top:]), "the page as it opened after Ctrl+Z")
    time.sleep(tool_window_checks.SETTLE_SECONDS)
    s.key("ctrl+s")
    time.sleep(2)
    if content(target) != original:
        failures.append("undone and saved, the file holds %r pages and annotations, not %r as it opened"
                        % (content(target)[::2], original[::2]))
    s.key("ctrl+shift+z")
    close_new_note(START_COLOUR, "highlight after Ctrl+Shift+Z")
    wait(lambda: numpy.array_equal(s.grab()[top:], marked[top:]), "the highlight again after Ctrl+Shift+Z")
    saved_highlight("after Ctrl+Shift+Z")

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
    def palette_red():
        return all(abs(int(v) - round(c * 255)) <= 2 for v, c in zip(s.grab()[by, bx], PALETTE_RED))

    if not palette_red():
        s.keep_grab("palette")
        failures.append("the palette shows %r where its red button should be" % (tuple(s.grab()[by, bx]),))
    # A click into the page closes it. The control still counts it open:
    # its next press only records it closed, the one after opens it.
    s.click(*s.screen(page, *EMPTY_PAGE_POINT))
    try:
        wait(lambda: not palette_red(), "the palette closing on a click into the page")
    except Failed as e:
        failures.append(str(e))
    for _ in range(2):
        s.click(x + SEGMENT0_WIDTH // 2, y + h // 2)
    wait(palette_red, "the palette opening again")
    s.click(bx, by)
    red = [round(c * 255) for c in PALETTE_RED]
    drag()
    press(1)
    wait(lambda: note_band(s, red), "the note of the new underline")
    # With that note open, the next drag over the words (its start beside
    # the note's pointer) closes the note and selects them.
    drag()
    if note_band(s, red):
        s.keep_grab("note-after-drag")
        failures.append("a drag over the words left the underline's note open")
    press(2)
    close_new_note(red, "strike-out")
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

    # The toolbar's comments button hides every annotation and shows them
    # again.
    add_comments_button(s)
    click_node(s, comments_button(s))
    away = s.screen(page, *EMPTY_PAGE_POINT)
    s.xdo("mousemove", "--sync", str(away[0]), str(away[1]))
    try:
        wait(lambda: numpy.array_equal(s.grab()[top:, :bar], opened[top:, :bar]),
             "the page without its annotations after the comments button")
    except Failed:
        s.keep_grab("button-hid")
        raise
    # As zuvi-render draws the saved file without them, not with them.
    bare, annotated = without_annotations(s, page, target, bar)
    if bare > SAME_PIXELS or bare >= annotated:
        s.keep_grab("hidden")
        failures.append("with its comments hidden the page differs from zuvi-render --no-annots by %.2f per channel"
                        " (%.2f from the page with them)" % (bare, annotated))
    # The View menu follows the button: it offers to show them.
    offered = comments_item(s)
    if offered != "Show Comments":
        failures.append("with the comments hidden by the button View > Comments offers %r" % offered)
    click_node(s, comments_button(s))
    s.xdo("mousemove", "--sync", str(away[0]), str(away[1]))
    # Hiding took the focus from the last markup: its outline is gone, the
    # markups inside it are drawn as before.
    left, bottom = min(b[0] for b in boxes), min(b[1] for b in boxes)
    right, upper = max(b[2] for b in boxes), max(b[3] for b in boxes)
    x1, y1 = s.screen(page, left, upper)
    x2, y2 = s.screen(page, right, bottom)
    inner = (slice(y1 + FOCUS_MARGIN, y2 - FOCUS_MARGIN), slice(x1 + FOCUS_MARGIN, x2 - FOCUS_MARGIN))
    try:
        wait(lambda: numpy.array_equal(s.grab()[inner], with_all[inner]), "the annotations shown again by the button")
    except Failed:
        s.keep_grab("shown-again")
        raise
    time.sleep(tool_window_checks.SETTLE_SECONDS)
    shown = s.grab()

    # View > Comments does the same.
    s.choose("View", "Comments", "Hide Comments")
    wait(lambda: numpy.array_equal(s.grab()[top:, :bar], opened[top:, :bar]),
         "the page without its annotations after View > Comments > Hide Comments")
    s.choose("View", "Comments", "Show Comments")
    try:
        wait(lambda: numpy.array_equal(s.grab()[top:, :bar], shown[top:, :bar]),
             "the annotations shown again by View > Comments > Show Comments")
    except Failed:
        s.keep_grab("menu-shown-again")
        raise


def add_comments_button(s):
    """The comments button put through the customisation sheet behind the
    bar's first item."""
    s.choose("View", "Customize Toolbar\u2026")
    click_node(s, wait(lambda: arranged(s, BUTTON_BEHIND), "the sheet's arranged " + BUTTON_BEHIND))
    click_node(s, wait(lambda: palette_entry(s, COMMENTS_BUTTON), "the sheet's " + COMMENTS_BUTTON))
    click_node(s, wait(lambda: sheet_node(s, "push button", "Done"), "the sheet's Done"))
    wait(lambda: sheet_node(s, "push button", "Done") is None, "the sheet closing")


def comments_button(s):
    return wait(lambda: next((n for n in Bar(s).items() if n.name == COMMENTS_BUTTON), None),
                "the toolbar's " + COMMENTS_BUTTON + " button")


def comments_item(s):
    """The title View > Comments gives its show/hide item; the menus close
    again."""
    opener = extents(s.open_menu("View", "Comments"))
    s.click(opener[0] + opener[2] // 2, opener[1] + opener[3] // 2)
    item = wait(lambda: s.showing_item("Show Comments", besides=tuple(opener))
                or s.showing_item("Hide Comments", besides=tuple(opener)), "the Comments submenu")
    title = tool_window_checks.item_name(item)
    s.key("Escape")
    s.key("Escape")
    wait(lambda: s.showing_item(title) is None, "the menus closing")
    return title


def write_search_file(source, path):
    """SOURCE's one-line page followed by pages of lines of words, none of
    them the search's; the streams compressed, so the file stays small."""
    with pikepdf.open(source) as pdf:
        font = pdf.make_indirect(pikepdf.Dictionary(Type=pikepdf.Name.Font, Subtype=pikepdf.Name.Type1,
                                                    BaseFont=pikepdf.Name.Helvetica))
        for n in range(SEARCH_PAGES):
            lines = []
            for i in range(SEARCH_LINES):
                words = [FILLER[(n + i * 7 + k * 3) % len(FILLER)] for k in range(12)]
                lines.append("(%s) '" % " ".join(words))
            text = "BT /F1 9 Tf 11 TL 40 760 Td %s ET" % " ".join(lines)
            page = pikepdf.Dictionary(Type=pikepdf.Name.Page, MediaBox=[0, 0, 612, 792],
                                      Resources=pikepdf.Dictionary(Font=pikepdf.Dictionary(F1=font)),
                                      Contents=pdf.make_stream(text.encode()))
            pdf.pages.append(pikepdf.Page(pdf.make_indirect(page)))
        pdf.save(path, compress_streams=True, object_stream_mode=pikepdf.ObjectStreamMode.generate)


def search_state(s):
    """What the search panel's button says: the search runs, is over, or
    neither shows."""
    if s.node("push button", STOP_TITLE, showing=True) is not None:
        return STOP_TITLE
    if s.node("push button", NEW_SEARCH_TITLE, showing=True) is not None:
        return NEW_SEARCH_TITLE
    return None


def search_field(s, header):
    """The search panel's field: the text field below its header, inside
    the left side bar (the go-to-page field stands in the toolbar)."""
    x, y, w, h = extents(header)
    for n in s.nodes():
        try:
            if (n.getRoleName() == "text" and n.getState().contains(pyatspi.STATE_SHOWING)
                    and extents(n)[1] > y and extents(n)[0] < x + w):
                return n
        except Exception:
            continue
    return None


def different_pixels(a, b):
    return int((numpy.abs(a.astype(int) - b.astype(int)).max(axis=2) > PIXEL_TOLERANCE).sum())


def pictures(s, area):
    """Grabs of the screen across two blinks of the caret, and the pictures
    of AREA among them (each one once)."""
    grabs, seen = [], []
    end = time.monotonic() + BLINK_SPAN
    while time.monotonic() < end:
        grabs.append(s.grab())
        if not any(different_pixels(grabs[-1][area], p) <= DIFFERENT_PIXELS for p in seen):
            seen.append(grabs[-1][area])
        time.sleep(BLINK_STEP)
    return grabs, seen


def check_search_press(s, target, failures):
    """Presses of the markup segments while a search runs add nothing."""
    line = words(target)
    if len(line) < 2:
        raise Failed("the search file has no line of words on its first page")
    s.key("ctrl+super+4")
    header = wait(lambda: s.node("label", "Review", showing=True), "the side bar headed Review")
    page = s.fit_page()
    bar = extents(header)[0]
    style, _ = review_controls(s, bar)
    drag_words(s, page, line)
    # The search panel moves the page: the selection is found again beside
    # it (the panel's header spans the panel).
    s.key("ctrl+f")
    search_header = wait(lambda: s.node("label", "Search", showing=True), "the side bar headed Search")
    time.sleep(tool_window_checks.SETTLE_SECONDS)
    panel_right = extents(search_header)[0] + extents(search_header)[2]
    selected = s.tinted(panel_right + 10)
    if selected is None:
        s.keep_grab("no-selection")
        raise Failed("the drag selected nothing to mark up")
    # The document area between the two panels, from their headers down:
    # where a markup or its note would be drawn, and nothing of the search
    # panel's progress and button.
    frame = extents(s.node("frame", s.title) or next(s.nodes()))
    area = (slice(extents(search_header)[1], frame[1] + frame[3]), slice(panel_right, bar))
    for _ in range(SETTLE_TRIES):
        grabs, before = pictures(s, area)
        if len(before) <= SETTLED_PICTURES:
            break
    else:
        raise Failed("the document area showed %d pictures within %.1f s %d times over"
                     % (len(before), BLINK_SPAN, SETTLE_TRIES))
    selections = {s.tinted(panel_right + 10, g) for g in grabs}

    field = wait(lambda: search_field(s, search_header), "the search field")
    s.click_node(field)
    s.xdo("type", "--delay", "40", ABSENT_WORD)
    s.key("Return")
    wait(lambda: search_state(s) == STOP_TITLE, "the search running (its button reading %s)" % STOP_TITLE)
    for segment in range(3):
        press_segment(s, style, segment)
    pressed = time.monotonic()
    # The presses were handled while it ran: it still runs well after them.
    time.sleep(RUNNING_AFTER_PRESS)
    if search_state(s) != STOP_TITLE:
        raise Failed("the search was over within %.1f s of the presses: the file is searched too fast to tell"
                     % RUNNING_AFTER_PRESS)
    # A grab that the caret's blink tore shows no picture of the view: some
    # grab must show one seen before, the selection as it was.
    grabs, during = pictures(s, area)
    if not any(s.tinted(panel_right + 10, g) in selections for g in grabs):
        s.keep_grab("selection-during-search")
        failures.append("the words' selection changed while the search ran")
    changed = min(different_pixels(d, b) for b in before for d in during)
    if changed > DIFFERENT_PIXELS or note_band(s, START_COLOUR):
        s.keep_grab("pressed-during-search")
        failures.append("presses while the search ran marked the words or opened a note (%d pixels of the "
                        "document area changed)" % changed)
    deadline = time.monotonic() + SEARCH_SECONDS
    while search_state(s) != NEW_SEARCH_TITLE:
        if time.monotonic() > deadline:
            raise Failed("the search did not end within %d s" % SEARCH_SECONDS)
        time.sleep(0.5)
    print("the search ended %.1f s after the presses" % (time.monotonic() - pressed))

    # Once it is over the same press marks the words, and the saved file
    # holds that one markup and nothing the presses before left.
    s.key("ctrl+f")
    wait(lambda: s.node("label", "Search", showing=True) is None, "Ctrl+F hiding the search panel")
    time.sleep(tool_window_checks.SETTLE_SECONDS)
    page = s.page()
    drag_words(s, page, line)
    press_segment(s, style, 0)
    wait(lambda: note_band(s, START_COLOUR), "the note of the highlight made after the search")
    s.click(*s.screen(page, *EMPTY_PAGE_POINT))
    s.save(target)
    got = markups_by_page(s, target)
    counts = [len(p) for p in got]
    if counts[0] != 1 or sum(counts) != 1:
        failures.append("after the search and one press the file holds markups %r (page: count)"
                        % {i + 1: c for i, c in enumerate(counts) if c})
    else:
        check_markup(got[0][0], "Highlight", [c / 255 for c in START_COLOUR], [b for _, b in line], failures)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--app", required=True)
    parser.add_argument("--file", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--part", choices=("markup", "search"), default="markup")
    args = parser.parse_args()
    target = tool_window_checks.fresh_copy(args.file, args.work)
    # The accessibility bus before the program, so that it registers.
    pyatspi.Registry.getDesktop(0)
    status = 0
    if args.part == "markup":
        status |= tool_window_checks.run_session(lambda: Session(args.app, target, args.work),
                                                 lambda s, failures: check(s, target, failures), args.work,
                                                 "review panel")
    if args.part == "search":
        work = os.path.join(args.work, "search")
        os.makedirs(work)
        searched = os.path.join(work, "many-pages.pdf")
        write_search_file(args.file, searched)
        status |= tool_window_checks.run_session(lambda: Session(args.app, searched, work),
                                                 lambda s, failures: check_search_press(s, searched, failures),
                                                 work, "presses during a search")
    return status


if __name__ == "__main__":
    sys.exit(main())
