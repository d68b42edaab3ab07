#!/usr/bin/python3
# The page-flip layout as a user meets it: OrloPDF on an X server of the
# check's own over the eight-colour book, the layout chosen from View >
# Document View (the submenu's fifth item, found by AT-SPI) or from its
# toolbar button, a turn by Page Down, and back to Continuous.
#
#   flip_window_check.py {menu,button} --app OrloPDF --book book8.pdf --work DIR
#
# Exits 0 when every step held, otherwise prints what failed and exits 1.
import argparse
import json
import os
import shutil
import sys
import time

import numpy
import pyatspi

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "app", "tests"))
from tool_window_checks import Failed, Session, wait, walk, extents, MAX_DEPTH  # noqa: E402

# The fill colours of the book's first pages.
COLOURS = [(0xFF, 0x00, 0x00), (0x00, 0x99, 0x00), (0x00, 0x00, 0xFF)]
TOLERANCE = 2
# A page slot of the book is twice as wide as high (300 x 150 points).
PAGE_ASPECT = 2.0
ASPECT_SLACK = 0.05
SPINE_SHADE = 0.2
LEAST_PAGE_PIXELS = 2000
# Grabs taken this far apart until two agree.
GRAB_PAUSE = 0.5
GRAB_TRIES = 40
PROGRAM_END_SECONDS = 30
FLIP_ITEM = "Page Flip"
CONTINUOUS_ITEM = "Continuous"


def write_settings(home):
    """No default-application prompt, and the cover's corner kept still."""
    folder = os.path.join(home, ".orlopdf")
    os.makedirs(folder, exist_ok=True)
    general = {"name": "General", "sections": [],
               "values": [{"key": "Show window allow Orlo as default to open PDF", "type": 1, "value": 0}]}
    graphics = {"name": "Graphics", "sections": [],
                "values": [{"key": "Animate page corner in 3D View Mode", "type": 1, "value": 0}]}
    tree = {"format": "OrloPDF settings", "version": 1, "values": [], "sections": [
        {"name": "Orlo PDF", "values": [], "sections": [
            {"name": "Options", "values": [], "sections": [general, graphics]}]}]}
    with open(os.path.join(folder, "settings-user.json"), "w") as f:
        json.dump(tree, f)


def matches(image, colour):
    return numpy.all(numpy.abs(image.astype(int) - numpy.array(colour)) <= TOLERANCE, axis=2)


def box_of(image, colour):
    """The bounding box (left, top, right, bottom) of COLOUR, or None."""
    ys, xs = numpy.nonzero(matches(image, colour))
    if len(xs) < LEAST_PAGE_PIXELS:
        return None
    return int(xs.min()), int(ys.min()), int(xs.max()) + 1, int(ys.max()) + 1


def is_slot(box):
    """Whether BOX is a page's slot; the shade along the spine, which is not
    the page's colour, takes up to SPINE_SHADE of its width."""
    if box is None:
        return False
    w, h = box[2] - box[0], box[3] - box[1]
    return h > 0 and (1 - SPINE_SHADE) * PAGE_ASPECT * h <= w <= (1 + ASPECT_SLACK) * PAGE_ASPECT * h


def settled(s):
    """A grab once two taken one after the other agree."""
    last = s.grab()
    for _ in range(GRAB_TRIES):
        time.sleep(GRAB_PAUSE)
        now = s.grab()
        if numpy.array_equal(now, last):
            return now
        last = now
    raise Failed("the window never stopped changing")


def toolbar_button(s, name):
    """The showing toolbar control NAME (not a menu's item)."""
    for frame in s.frames():
        for node in walk(frame, MAX_DEPTH):
            try:
                if node.getRoleName() not in ("menu item", "check menu item", "menu") and node.name == name:
                    e = extents(node)
                    if e[2] > 0 and e[3] > 0:
                        return node
            except Exception:
                continue
    return None


def check(mode, args):
    failures = []
    work = os.path.join(args.work, mode)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(os.path.join(work, "home"))
    write_settings(os.path.join(work, "home"))
    book = os.path.join(work, "BOOK.pdf")
    shutil.copy(args.book, book)
    s = Session(args.app, book, work)
    try:
        settled(s)
        if mode == "menu":
            node = s.open_menu("View", "Document View")
            x, y, w, h = extents(node)
            s.click(x + w // 2, y + h // 2)
            item = wait(lambda: s.showing_item(FLIP_ITEM), "item " + FLIP_ITEM)
            parent = item.parent
            names = [parent.getChildAtIndex(i).name for i in range(parent.childCount)]
            if names[4:5] != [FLIP_ITEM]:
                failures.append("the page-flip item is not the submenu's fifth: %r" % names)
            x, y, w, h = extents(item)
            s.click(x + w // 2, y + h // 2)
        else:
            # The toolbar's document-view group opens its buttons as a list.
            group = wait(lambda: toolbar_button(s, "Document View"), "the Document View group")
            x, y, w, h = extents(group)
            s.click(x + w // 2, y + h // 2)
            button = wait(lambda: s.showing_item(FLIP_ITEM), "the page-flip button")
            parent = button.parent
            names = [parent.getChildAtIndex(i).name for i in range(parent.childCount)]
            if names[4:5] != [FLIP_ITEM] or names[3:4] != ["Facing Continuous"]:
                failures.append("the page-flip button does not follow facing continuous: %r" % names)
            x, y, w, h = extents(button)
            s.click(x + w // 2, y + h // 2)
        cover = settled(s)
        right = box_of(cover, COLOURS[0])
        if not is_slot(right):
            s.keep_grab("cover")
            failures.append("page 0 does not fill a page slot: %r" % (right,))
        else:
            w = right[2] - right[0]
            middle = (right[1] + right[3]) // 2
            left_centre = cover[middle, right[0] - w // 2]
            below = cover[min(right[3] + 20, cover.shape[0] - 1), right[0] - w // 2]
            if any(matches(left_centre[None, None, :], c)[0, 0] for c in COLOURS) or \
                    not numpy.array_equal(left_centre, below):
                failures.append("the left slot is not background: %r against %r" % (left_centre, below))
        # Page Down turns the cover: pages 1 and 2 open side by side.
        s.key("Next")
        spread = settled(s)
        left, right = box_of(spread, COLOURS[1]), box_of(spread, COLOURS[2])
        if not (is_slot(left) and is_slot(right) and left[2] <= right[0] + TOLERANCE):
            s.keep_grab("spread")
            failures.append("the turn does not end on pages 1 and 2: %r %r" % (left, right))
        # Home goes back to the cover.
        s.key("Home")
        again = settled(s)
        if box_of(again, COLOURS[0]) != box_of(cover, COLOURS[0]) or box_of(again, COLOURS[1]) is not None:
            s.keep_grab("home")
            failures.append("Home does not bring back page 0 alone")
        # Back to Continuous: the pages one below the other again, page 0 on
        # top. (The zoom the book fitted stays the window's: the page is not
        # drawn at the width it had before the switch.)
        s.choose("View", "Document View", CONTINUOUS_ITEM)
        back = settled(s)
        top, below = box_of(back, COLOURS[0]), box_of(back, COLOURS[1])
        if top is None or top == box_of(cover, COLOURS[0]) or (below is not None and below[1] < top[3]):
            s.keep_grab("continuous")
            failures.append("Continuous is not shown again: %r %r" % (top, below))
        s.key("ctrl+q")
        try:
            code = s.app.wait(PROGRAM_END_SECONDS)
            if code != 0:
                failures.append("the program ended with %d" % code)
        except Exception:
            failures.append("the program did not end")
    finally:
        s.close()
    return failures


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("mode", choices=("menu", "button"))
    parser.add_argument("--app", required=True)
    parser.add_argument("--book", required=True)
    parser.add_argument("--work", required=True)
    args = parser.parse_args()
    try:
        failures = check(args.mode, args)
    except Failed as e:
        failures = [str(e)]
    for f in failures:
        print("FAILED:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
