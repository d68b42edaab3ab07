#!/usr/bin/python3
# The page-flip layout as a user meets it: OrloPDF on an X server of the
# check's own over the eight-colour book, the layout chosen from View >
# Document View (the submenu's fifth item, found by AT-SPI) or from its
# toolbar button; the cover's corner dragged over the spine, a turn by Page
# Down, Home, and back to Continuous.
#
#   flip_window_check.py {menu,button} --app OrloPDF --book book8.pdf --work DIR
#
# Exits 0 when every step held, otherwise prints what failed and exits 1.
import argparse
import json
import math
import os
import shutil
import sys
import time

import numpy
import pyatspi

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "app", "tests"))
from tool_window_checks import Failed, Session, wait, walk, extents, MAX_DEPTH  # noqa: E402

# The fill colours of the book's first pages.
COLOURS = [(0xFF, 0x00, 0x00), (0x00, 0x99, 0x00), (0x00, 0x00, 0xFF), (0xFF, 0xCC, 0x00), (0x99, 0x00, 0xCC)]
TOLERANCE = 2
# A page slot of the book is twice as wide as high (300 x 150 points).
PAGE_ASPECT = 2.0
ASPECT_SLACK = 0.05
SPINE_SHADE = 0.2
LEAST_PAGE_PIXELS = 2000
# Grabs taken this far apart until two agree; closer while a leaf turns,
# to catch it on its way.
GRAB_PAUSE = 0.5
TURN_GRAB_PAUSE = 0.1
GRAB_TRIES = 40
PROGRAM_END_SECONDS = 30
FLIP_ITEM = "Page Flip"
CONTINUOUS_ITEM = "Continuous"
# Where the pointer rests while a grab is taken: below the book and away
# from the toolbar, where it makes nothing show.
REST_POINT = (1200, 980)

# The book in its own frame, in units of a pixel at zoom 1: origin in the
# middle of the spine, y downward, every page 300 x 150 points at 96 dpi.
BOOK_W, BOOK_H = 400.0, 200.0
HALF_H = BOOK_H / 2
# The curl line lies this far from the fold toward the pulled corner.
CURL_OFFSET = 75.0
# How far from the spine, the fold and the curl the shades and highlights
# reach.
SHADE = 50.0
# Sample points keep this far from every edge the lines draw.
MARGIN = 6.0
# Each page's number stands in its bottom-left corner: by the spine on the
# cover, by the leaf's outer edge on its back.
NUMBER_CORNER = 60.0
SAMPLE_STEP = 5.0
# Where the pulled corner goes, in order: the first four leave part of the
# cover flat and clear of the curl's shadow, the last two take the corner to
# the spine and past it.
DRAG = [(195, 75), (170, 65), (145, 55), (120, 45), (20, 35), (-80, 25)]
# Far enough inside the book's bottom-right corner to hit it.
CORNER_INSET = 2.0
PARALLEL = 1e-4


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


class Book:
    """Where the book's frame lies on the screen, read from the cover: page
    0 fills the right slot, whose outer edge, top and bottom the grab
    shows clear of the spine's shade."""

    def __init__(self, cover_box):
        left, top, right, bottom = cover_box
        self.zoom = (bottom - top) / BOOK_H
        self.spine = right - BOOK_W * self.zoom
        self.middle = (top + bottom) / 2.0

    def screen(self, q):
        return int(round(self.spine + q[0] * self.zoom)), int(round(self.middle + q[1] * self.zoom))

    def book(self, x, y):
        return (x - self.spine) / self.zoom, (y - self.middle) / self.zoom


def intersect(l1, l2):
    a1, b1, c1 = l1
    a2, b2, c2 = l2
    det = a1 * b2 - b1 * a2
    if abs(det) <= PARALLEL:
        return 0.0, 0.0
    return (b1 * c2 - b2 * c1) / det, (a2 * c1 - a1 * c2) / det


class Turn:
    """The lines of a turn of the right leaf picked at PICK and pulled to
    TARGET, in the book frame: the fold (the perpendicular bisector of the
    two) and the curl line through the curl's ends on the top and bottom
    edges, each clamped so that it never crosses the spine and never lies
    farther from the fold than the lifted part is wide."""

    def __init__(self, pick, target):
        self.pick, self.target = pick, target
        dx, dy = pick[0] - target[0], pick[1] - target[1]
        self.length = math.hypot(dx, dy)
        self.normal = (dx / self.length, dy / self.length)
        mid = ((pick[0] + target[0]) / 2, (pick[1] + target[1]) / 2)
        fold = (dx, dy, -(dx * mid[0] + dy * mid[1]))
        self.fold = fold
        curl_at = (mid[0] - CURL_OFFSET * self.normal[0], mid[1] - CURL_OFFSET * self.normal[1])
        curl = (dx, dy, -(dx * curl_at[0] + dy * curl_at[1]))
        ends = []
        for y in (HALF_H, -HALF_H):
            edge = (0.0, 1.0, -y)
            fx, _ = intersect(fold, edge)
            if not -BOOK_W < fx < BOOK_W:
                raise Failed("the fold of %r misses an edge: the drag plan needs the leaf's two corners lifted"
                             % (target,))
            cx, _ = intersect(curl, edge)
            if cx < 0:
                cx = 0.0
            if BOOK_W - fx > 0 and fx - cx > BOOK_W - fx:
                cx = fx - (BOOK_W - fx)
            ends.append((cx, y))
        (bx, by), (tx, ty) = ends
        self.curl = (ty - by, bx - tx, by * tx - bx * ty)
        if self.side(self.curl, pick) < 0:
            self.curl = tuple(-v for v in self.curl)

    @staticmethod
    def side(line, q):
        """Signed distance of Q from LINE."""
        return (line[0] * q[0] + line[1] * q[1] + line[2]) / math.hypot(line[0], line[1])

    def mirrored(self, q):
        d = self.side(self.fold, q)
        return q[0] - 2 * d * self.normal[0], q[1] - 2 * d * self.normal[1]

    def expected(self, q):
        """The page the grab shows at book point Q clear of every shade,
        highlight and outline: 0 the flat part of the cover, 1 the flap (the
        leaf's back), 2 the page beneath; None where no clean colour is
        due."""
        fold, curl = self.side(self.fold, q), self.side(self.curl, q)
        back = self.mirrored(q)
        in_slot = MARGIN <= q[0] <= BOOK_W - MARGIN and abs(q[1]) <= HALF_H - MARGIN
        if in_slot and fold > SHADE + MARGIN:
            return 2
        on_leaf = MARGIN <= back[0] <= BOOK_W - MARGIN and abs(back[1]) <= HALF_H - MARGIN
        near_leaf = -MARGIN <= back[0] <= BOOK_W + MARGIN and abs(back[1]) <= HALF_H + MARGIN
        # The back's number sits by its outer edge, the right edge of the
        # leaf, at the bottom.
        by_number = back[0] > BOOK_W - NUMBER_CORNER and back[1] > HALF_H - NUMBER_CORNER
        if curl < -MARGIN and fold < -(SHADE + MARGIN) and on_leaf and not by_number:
            return 1
        # The curl's shadow reaches from the fold as far as the pulled
        # corner lies from it.
        if in_slot and q[0] >= SHADE + MARGIN and curl < -MARGIN and fold < -(self.length / 2 + MARGIN) \
                and not near_leaf:
            return 0
        return None


def turn_faults(grab, book, turn, pages):
    """What the grab shows against the turn's lines: a list of faults, and
    how many sample points each page had."""
    faults, counts = [], [0, 0, 0]
    steps = int(BOOK_W / SAMPLE_STEP)
    for i in range(-steps, steps + 1):
        for j in range(-int(HALF_H / SAMPLE_STEP), int(HALF_H / SAMPLE_STEP) + 1):
            q = (i * SAMPLE_STEP, j * SAMPLE_STEP)
            role = turn.expected(q)
            if role is None:
                continue
            counts[role] += 1
            x, y = book.screen(q)
            got = grab[y, x]
            if not matches(got[None, None, :], COLOURS[pages[role]])[0, 0]:
                faults.append("page %d due at book point %r (screen %d, %d) but %r shows"
                              % (pages[role], q, x, y, tuple(int(v) for v in got)))
    return faults, counts


def drag_over_spine(s, book, failures):
    """A press on the cover's bottom-right corner and moves toward the left
    edge, a grab after each; the release past the spine turns the leaf."""
    pick = (BOOK_W, HALF_H)
    s.xdo("mousemove", "--sync", *map(str, book.screen((BOOK_W - CORNER_INSET, HALF_H - CORNER_INSET))))
    s.xdo("mousedown", "1")
    try:
        for at, point in enumerate(DRAG):
            x, y = book.screen(point)
            s.xdo("mousemove", "--sync", str(x), str(y))
            grab = settled(s)
            turn = Turn(pick, book.book(x, y))
            faults, counts = turn_faults(grab, book, turn, (0, 1, 2))
            # The flap and the page beneath show at every step, the flat
            # part of the cover until the corner nears the spine.
            needed = [0, 1, 2] if point[0] > SHADE + MARGIN else [1, 2]
            missing = [p for p in needed if counts[p] == 0]
            if missing:
                failures.append("move %d to %r: the plan leaves no sample point of pages %r" % (at, point, missing))
            if faults:
                s.keep_grab("drag-%d" % at)
                failures.append("move %d to %r: %d of %d samples wrong, e.g. %s"
                                % (at, point, len(faults), sum(counts), "; ".join(faults[:3])))
    finally:
        s.xdo("mouseup", "1")


def spread_shown(grab, left_page, right_page):
    left, right = box_of(grab, COLOURS[left_page]), box_of(grab, COLOURS[right_page])
    return is_slot(left) and is_slot(right) and left[2] <= right[0] + TOLERANCE


def turn_to_next(s, failures):
    """Page Down turns the next leaf: grabs until two agree, the flap's edge
    (the colour of the leaf's back) moving left from each to the next."""
    s.xdo("key", "--clearmodifiers", "Next")
    last, edges = None, []
    for _ in range(GRAB_TRIES):
        now = s.grab()
        if last is not None and numpy.array_equal(now, last):
            break
        back = box_of(now, COLOURS[3])
        if back is not None:
            if edges and back[0] > edges[-1]:
                s.keep_grab("turn-%d" % len(edges))
                failures.append("the flap's edge moved right: %d after %r" % (back[0], edges))
            edges.append(back[0])
        last = now
        time.sleep(TURN_GRAB_PAUSE)
    else:
        raise Failed("the window never stopped changing after Page Down")
    if not spread_shown(last, 3, 4):
        s.keep_grab("spread-3-4")
        failures.append("Page Down does not end on pages 3 and 4")


def layout_checks(s):
    """Whether the page-flip and the continuous items of View > Document View
    show their check marks; the menus close again."""
    node = s.open_menu("View", "Document View")
    x, y, w, h = extents(node)
    s.click(x + w // 2, y + h // 2)
    flip = wait(lambda: s.showing_item(FLIP_ITEM), "item " + FLIP_ITEM)
    continuous = wait(lambda: s.showing_item(CONTINUOUS_ITEM), "item " + CONTINUOUS_ITEM)
    marks = tuple(n.getState().contains(pyatspi.STATE_CHECKED) for n in (flip, continuous))
    s.key("Escape")
    s.key("Escape")
    wait(lambda: s.showing_item(FLIP_ITEM) is None, "the menus closing")
    return marks


def resting_grab(s):
    s.xdo("mousemove", "--sync", str(REST_POINT[0]), str(REST_POINT[1]))
    return settled(s)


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
        before = resting_grab(s)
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
        cover = resting_grab(s)
        right = box_of(cover, COLOURS[0])
        if not is_slot(right):
            s.keep_grab("cover")
            raise Failed("page 0 does not fill a page slot: %r" % (right,))
        w = right[2] - right[0]
        middle = (right[1] + right[3]) // 2
        left_centre = cover[middle, right[0] - w // 2]
        below = cover[min(right[3] + 20, cover.shape[0] - 1), right[0] - w // 2]
        if any(matches(left_centre[None, None, :], c)[0, 0] for c in COLOURS) or \
                not numpy.array_equal(left_centre, below):
            failures.append("the left slot is not background: %r against %r" % (left_centre, below))
        marks = layout_checks(s)
        if marks != (True, False):
            failures.append("with the book shown the page-flip and continuous items are checked %r" % (marks,))
        # The corner dragged over the spine turns the cover: pages 1 and 2
        # open side by side.
        drag_over_spine(s, Book(right), failures)
        spread = resting_grab(s)
        if not spread_shown(spread, 1, 2):
            s.keep_grab("spread")
            failures.append("the release past the spine does not leave pages 1 and 2: %r %r"
                            % (box_of(spread, COLOURS[1]), box_of(spread, COLOURS[2])))
        turn_to_next(s, failures)
        # Home goes back to the cover.
        s.key("Home")
        again = resting_grab(s)
        if box_of(again, COLOURS[0]) != right or box_of(again, COLOURS[1]) is not None:
            s.keep_grab("home")
            failures.append("Home does not bring back page 0 alone")
        # Back to Continuous. The book's whole-page zoom is the window's
        # now, as after any layout that fits the page: the user asks for
        # the width again, and the top of the document.
        s.choose("View", "Document View", CONTINUOUS_ITEM)
        marks = layout_checks(s)
        if marks != (False, True):
            failures.append("after Continuous the page-flip and continuous items are checked %r" % (marks,))
        s.choose("View", "Zoom", "Fit Width")
        s.key("Home")
        back = resting_grab(s)
        if not numpy.array_equal(back, before):
            s.keep_grab("continuous")
            rows = numpy.nonzero(numpy.any(back != before, axis=(1, 2)))[0]
            failures.append("Continuous at the width does not show what it showed before the book "
                            "(rows %d to %d differ)" % (rows.min(), rows.max()))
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
