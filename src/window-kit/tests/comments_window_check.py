#!/usr/bin/python3
# The comments list as a user reaches it in OrloPDF: on an X server of the
# check's own (Xvfb, openbox, the session bus of dbus-run-session for
# AT-SPI), Ctrl+Super+7 shows the left side bar's comments page, whose rows
# are one per page that has markup annotations, as zuvi-dump annot-table
# lists them; a page's triangle shows its comment, the comment's the reply
# under it. A click on a comment row brings the view to its note and draws
# the note's focus frame; the Next and Previous buttons step through the
# comments; after the click and after Next every row, selected or not,
# still shows its title, and the comments' titles are drawn to their ends;
# a right-click on a comment offers Reply and Delete in the language's
# words. The same keys hide the bar again.
#
#   comments_window_check.py --app OrloPDF --dump zuvi-dump --file comments.pdf --work DIR
#
# Exits 0 when every step held, otherwise prints what failed and exits 1.
import argparse
import json
import os
import shutil
import sys
import time
import xml.etree.ElementTree as ElementTree

import numpy
import pyatspi

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "tests", "support"))
from orlo_atspi import extents  # noqa: E402
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "app", "tests"))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "find-panel", "tests"))
import tool_window_checks  # noqa: E402
import context_menu_checks  # noqa: E402
import search_window_check  # noqa: E402

Failed = tool_window_checks.Failed
run = tool_window_checks.run
wait = tool_window_checks.wait
Session = search_window_check.Session
SETTLE_SECONDS = tool_window_checks.SETTLE_SECONDS

LOCALIZATION = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "ui-locale",
                            "LocalizationData.xml")
# Every note of the fixture stands here on its page; its icon keeps its
# size at every zoom, its top-left corner where the rectangle's is.
NOTE_RECT = (60, 600, 80, 620)
ICON_PIXELS = tool_window_checks.ICON_PIXELS
# The focus frame is drawn this far around the icon, and covers at least
# this many of the ring's pixels.
RING = 4
LEAST_RING_PIXELS = 8
# A disclosure triangle stands this far into its row, one indentation on
# per level.
TRIANGLE_X = 6
INDENT = 18
# Where a click on a row hits its title rather than its triangle.
TITLE_X = 60
# The buttons below the list: Reply, Delete, Previous, Next, each as wide
# as its title, close enough to an even share that a click at the middle of
# a segment's share lands in it.
SEGMENTS = 4
REPLY_SEGMENT, DELETE_SEGMENT, PREVIOUS, NEXT = 0, 1, 2, 3
# A row's title, drawn, differs this much from the row's background in
# some channel in at least this many pixels.
INK_CONTRAST = 48
LEAST_ROW_INK = 20
ROW_EDGE = 2
# "Third page note" ends at least this far right of "First comment", and
# this far inside its row's end.
LONGER_TITLE_REACH = 3
ROW_END_MARGIN = 8
COMMENT = "Note\u2028First comment"
REPLY = "Reply\u2028A reply"
THIRD = "Note\u2028Third page note"


def english(key):
    for element in ElementTree.parse(LOCALIZATION).getroot():
        if element.get("key") == key:
            return element.get("English")
    raise Failed("no text for " + key)


def names(s):
    return [r.name for r in s.rows()]


def selected(s):
    return [r.name for r in s.rows() if r.getState().contains(pyatspi.STATE_SELECTED)]


def row(s, name):
    return wait(lambda: next((r for r in s.rows() if r.name == name), None), "the row " + repr(name))


def click_row(s, name, x=TITLE_X, button="1"):
    rx, ry, _, rh = extents(row(s, name))
    s.click(rx + x, ry + rh // 2, button=button)


def document_page(s, image):
    """(left, top, scale) of the page shown right of the side bar."""
    bar = s.node("label", "Comments", showing=True)
    cut = extents(bar)[0] + extents(bar)[2]
    left, top, right, bottom = tool_window_checks.page_box(image[:, cut:])
    across, down = (right - left) / tool_window_checks.PAGE_WIDTH, (bottom - top) / tool_window_checks.PAGE_HEIGHT
    if abs(across - down) > tool_window_checks.SCALE_AGREEMENT * across:
        raise Failed("the white area %r is not the page" % ((left + cut, top, right + cut, bottom),))
    return left + cut, top, across


def note_box(page, margin=0):
    left, top, scale = page
    x = int(round(left + NOTE_RECT[0] * scale))
    y = int(round(top + (tool_window_checks.PAGE_HEIGHT - NOTE_RECT[3]) * scale))
    return x - margin, y - margin, x + ICON_PIXELS + margin, y + ICON_PIXELS + margin


def ring_pixels(before, after, page):
    """Pixels that changed in the ring just around the note's icon."""
    box = note_box(page, RING)
    ring = numpy.any(tool_window_checks.region(before, box) != tool_window_checks.region(after, box), axis=2)
    ring[RING:-RING, RING:-RING] = False
    return int(ring.sum())


def button_bar(s):
    """The lower of the two rows of buttons below the list."""
    bars = []
    for n in s.nodes():
        try:
            if n.getRoleName() == "page tab list" and n.getState().contains(pyatspi.STATE_SHOWING):
                bars.append(extents(n))
        except Exception:
            continue
    return max(bars, key=lambda e: e[1]) if bars else None


def row_ink(image, box):
    """Pixels of BOX unlike its commonest colour: what is drawn on the
    row's background. Its edges are left out: a neighbour's background may
    show there as the row's extents are rounded."""
    x, y, w, h = box[0], box[1] + ROW_EDGE, box[2], box[3] - 2 * ROW_EDGE
    area = image[y:y + h, x:x + w].astype(int)
    if area.size == 0:
        return numpy.zeros((0, 0), dtype=bool)
    colours, counts = numpy.unique(area.reshape(-1, 3), axis=0, return_counts=True)
    background = colours[counts.argmax()]
    return numpy.any(numpy.abs(area - background) > INK_CONTRAST, axis=2)


def check_rows_drawn(s, image, failures, why):
    """Every row shown, selected or not, has its title drawn in IMAGE."""
    for r in s.rows():
        drawn = int(row_ink(image, extents(r)).sum())
        if drawn < LEAST_ROW_INK:
            s.keep_grab("blank-row")
            failures.append("%s the row %r shows %d drawn pixels" % (why, r.name, drawn))
            return


def ink_right(image, box):
    """The screen column just past the rightmost drawn pixel of BOX, or None."""
    columns = numpy.nonzero(row_ink(image, box).any(axis=0))[0]
    return box[0] + int(columns[-1]) + 1 if len(columns) else None


def check_titles_whole(s, image, failures):
    """Titles are drawn to their ends: of the two comments, at one level in
    the one column, the longer title reaches further right, well inside its
    row. Both cut at the column's edge would end together."""
    longer, shorter = extents(row(s, THIRD)), extents(row(s, COMMENT))
    ends = ink_right(image, longer), ink_right(image, shorter)
    if None in ends or ends[0] < ends[1] + LONGER_TITLE_REACH or ends[0] > longer[0] + longer[2] - ROW_END_MARGIN:
        s.keep_grab("cut-title")
        failures.append("the titles %r and %r end at %r in rows ending at %d: one is cut short"
                        % (THIRD, COMMENT, ends, longer[0] + longer[2]))


def press_segment(s, segment):
    x, y, w, h = wait(lambda: button_bar(s), "the buttons below the list")
    s.click(x + w * (2 * segment + 1) // (2 * SEGMENTS), y + h // 2)


def check_comment_rows(s, failures):
    """Navigation from the rows and the buttons, the rows' context menu."""
    s.choose("View", "Zoom", "Fit Page")
    time.sleep(1)
    plain = s.grab()
    page = document_page(s, plain)
    # Page 3's comment first: the view leaves page 1 for it.
    click_row(s, "Page: 3", TRIANGLE_X)
    wait(lambda: THIRD in names(s), "page 3's comment row (shown: %r)" % names(s))
    click_row(s, THIRD)
    time.sleep(1)
    moved = s.grab()
    if not numpy.any(tool_window_checks.region(plain, note_box(page)) != tool_window_checks.region(moved, note_box(page))):
        s.keep_grab("not-scrolled")
        failures.append("a click on page 3's comment leaves the view on page 1's note")
    # Back to page 1's comment: its note in its place, with the focus frame.
    click_row(s, COMMENT)
    time.sleep(1)
    focused = s.grab()
    check_rows_drawn(s, focused, failures, "after the selection moved to the comment,")
    check_titles_whole(s, focused, failures)
    if ring_pixels(plain, focused, document_page(s, focused)) < LEAST_RING_PIXELS:
        s.keep_grab("unfocused")
        failures.append("a click on the comment row draws no focus frame around its note")
    if selected(s) != [COMMENT]:
        failures.append("after the click the selected rows are %r" % selected(s))
    press_segment(s, NEXT)
    if selected(s) != [REPLY]:
        failures.append("Next selects %r, wanted the reply" % selected(s))
    time.sleep(1)
    check_rows_drawn(s, s.grab(), failures, "after Next,")
    press_segment(s, PREVIOUS)
    if selected(s) != [COMMENT]:
        failures.append("Previous selects %r, wanted the comment" % selected(s))
    click_row(s, COMMENT, button="3")
    wanted = [english("ButtonReplyCaption"), english("ButtonDeleteCaption")]
    for name in wanted:
        try:
            wait(lambda: s.showing_item(name), "the context menu's %s" % name)
        except Failed as e:
            s.grab()
            s.keep_grab("no-menu")
            failures.append(str(e))
    s.key("Escape")
    wait(lambda: all(s.showing_item(name) is None for name in wanted), "the context menu closing")


def annots(dump, file):
    out = run(dump, "annots", file)
    if out.returncode != 0:
        raise Failed("zuvi-dump annots failed: " + out.stderr)
    return out.stdout


def check_editing(s, dump, file, failures):
    """Delete and Reply from the list, undone and redone, and the file saved
    after both are undone holding what it held."""
    original = annots(dump, file)
    shown = names(s)
    click_row(s, COMMENT)
    time.sleep(1)
    press_segment(s, DELETE_SEGMENT)
    try:
        wait(lambda: COMMENT not in names(s) or None, "Delete removing the comment's row (shown: %r)" % names(s))
        s.key("ctrl+z")
        wait(lambda: names(s) == shown or None, "Ctrl+Z bringing the row back (shown: %r)" % names(s))
        s.key("ctrl+shift+z")
        wait(lambda: COMMENT not in names(s) or None, "Ctrl+Shift+Z removing it again (shown: %r)" % names(s))
        s.key("ctrl+z")
        wait(lambda: names(s) == shown or None, "Ctrl+Z bringing it back again (shown: %r)" % names(s))
        # The same through the row's context menu.
        click_row(s, COMMENT)
        time.sleep(1)
        click_row(s, COMMENT, button="3")
        item = wait(lambda: s.showing_item(english("ButtonDeleteCaption")), "the context menu's Delete")
        x, y, w, h = extents(item)
        s.click(x + w // 2, y + h // 2)
        wait(lambda: COMMENT not in names(s) or None, "the menu's Delete removing the row (shown: %r)" % names(s))
        s.key("ctrl+z")
        wait(lambda: names(s) == shown or None, "Ctrl+Z after the menu's Delete (shown: %r)" % names(s))
        replies = sum(1 for n in shown if n.startswith("Reply"))
        click_row(s, COMMENT)
        time.sleep(1)
        press_segment(s, REPLY_SEGMENT)
        wait(lambda: sum(1 for n in names(s) if n.startswith("Reply")) == replies + 1 or None,
             "Reply adding a reply row (shown: %r)" % names(s))
        s.key("ctrl+z")
        wait(lambda: names(s) == shown or None, "Ctrl+Z taking the reply back (shown: %r)" % names(s))
    except Failed as e:
        s.grab()
        s.keep_grab("editing")
        failures.append(str(e))
        return
    before = os.path.getmtime(file)
    # File ▸ Save, as Ctrl+S's item: the list keeps the keyboard. After
    # every edit is undone the document may have nothing left to save.
    item = s.open_menu("File", "Save")
    if item.getState().contains(pyatspi.STATE_ENABLED):
        x, y, w, h = extents(item)
        s.click(x + w // 2, y + h // 2)
        try:
            wait(lambda: os.path.getmtime(file) != before or None, "File > Save writing the file")
        except Failed as e:
            failures.append(str(e))
            return
    else:
        s.key("Escape")
    if run("qpdf", "--check", file).returncode != 0:
        failures.append("qpdf finds the saved file damaged")
    if context_menu_checks.stable(annots(dump, file)) != context_menu_checks.stable(original):
        failures.append("after undoing the delete and the reply the file's annotations differ:\n%s\nfrom:\n%s"
                        % (annots(dump, file), original))


def page_rows(dump, file):
    """The list's page rows: "Page: n" for each page with a markup annotation."""
    out = run(dump, "annot-table", file)
    if out.returncode != 0:
        raise Failed("zuvi-dump failed: " + out.stderr)
    table = json.loads(out.stdout[out.stdout.index("{"):])
    return ["Page: %d" % (p["index"] + 1) for p in table["pages"]
            if any(a.get("markup") for a in (p["annots"] or []))]


def check(s, want, dump, file, failures):
    s.key("ctrl+super+7")
    wait(lambda: s.node("label", "Comments", showing=True), "the side bar headed Comments")
    try:
        wait(lambda: [r.name for r in s.rows()] == want, "the rows %r (shown: %r)" % (want, [r.name for r in s.rows()]))
    except Failed as e:
        s.keep_grab("comments")
        failures.append(str(e))
    # The first page's triangle opens it: its comment shows, captioned by
    # its kind with the contents on the next line; the comment's triangle
    # shows the reply below it.
    click_row(s, want[0], TRIANGLE_X)
    try:
        wait(lambda: names(s)[:3] == [want[0], COMMENT, want[1]], "the opened first page (shown: %r)" % names(s))
        click_row(s, COMMENT, TRIANGLE_X + INDENT)
        wait(lambda: names(s)[:3] == [want[0], COMMENT, REPLY], "the opened comment (shown: %r)" % names(s))
        check_comment_rows(s, failures)
        check_editing(s, dump, file, failures)
    except Failed as e:
        s.grab()
        s.keep_grab("comment-row")
        failures.append(str(e))
    s.key("ctrl+super+7")
    wait(lambda: s.node("label", "Comments", showing=True) is None, "Ctrl+Super+7 hiding the side bar")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--app", required=True)
    parser.add_argument("--dump", required=True)
    parser.add_argument("--file", required=True)
    parser.add_argument("--work", required=True)
    args = parser.parse_args()
    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    pyatspi.Registry.getDesktop(0)
    # Saves go to a copy: the fixture stays as committed.
    target = os.path.join(args.work, os.path.basename(args.file))
    shutil.copy(args.file, target)
    want = page_rows(args.dump, target)
    if want != ["Page: 1", "Page: 3"]:
        print("the fixture lists " + repr(want))
        return 1
    return tool_window_checks.run_session(lambda: Session(args.app, target, args.work),
                                          lambda session, failures: check(session, want, args.dump, target, failures),
                                          args.work, "comments")


if __name__ == "__main__":
    sys.exit(main())
