#!/usr/bin/python3
# The search panel as a user meets it: OrloPDF on an X server of the check's
# own (Xvfb, openbox, the session bus of dbus-run-session for AT-SPI) over a
# ten-page file. Ctrl+F shows the left side bar headed "Search"; a word typed
# into the field and Return list exactly the pages zuvi-search reports, in
# order, with the total; a page's node opens onto its hits; choosing a hit
# highlights it in the document, where page 7 at actual size is zuvi-render's
# page 7 at 96 dpi outside the hit, and Down moves to the next one; Ctrl+F
# hides the bar again.
#
#   search_window_check.py --app OrloPDF --search zuvi-search --render zuvi-render --file ten-pages.pdf
#                          --word apple --work DIR
#
# Exits 0 when every step held, otherwise prints what failed and exits 1.
import argparse
import glob
import json
import os
import shutil
import sys
import time

import numpy
import pyatspi

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "tests", "support"))
from orlo_atspi import walk, extents  # noqa: E402
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "app", "tests"))
import tool_window_checks  # noqa: E402

TIMEOUT_SECONDS = 60
MAX_DEPTH = 14
SETTLE_SECONDS = 0.7
# The document view's selection tint on white, and how far a pixel may be
# off it.
TINT = numpy.array([0xC8, 0xE7, 0xFF])
TINT_TOLERANCE = 12
LEAST_TINTED = 20
# Actual size draws a point as this many pixels, as zuvi-render at 96 dpi.
ACTUAL_DPI = 96
PIXELS_PER_POINT = ACTUAL_DPI / 72.0
PAGE_HEIGHT = 792.0
# The compared band: this many pixels above and below the hit, and how far
# the page may sit from where the hit's box puts it.
BAND = 150
SLACK = 3
# The pixels around the highlight left out, and the mean difference per
# channel the rest may have from the reference.
HIGHLIGHT_MARGIN = 3
SAME_PIXELS = 2.0
# The band must hold this many pixels of ink, or it shows nothing to compare.
INK_BELOW = 128
LEAST_INK = 200
# The window's right edge: the scroll bar, left out.
SCROLL_BAR = 30


Failed = tool_window_checks.Failed
run = tool_window_checks.run
wait = tool_window_checks.wait


class Session(tool_window_checks.Session):
    """Xvfb, openbox and the program over one file."""

    def __init__(self, app, file, work):
        # A runtime folder of its own: the program then runs as its own
        # single instance, whatever else runs on the machine.
        runtime = os.path.join(work, "runtime")
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        super().__init__(app, file, work, env={"XDG_RUNTIME_DIR": runtime})

    def click_node(self, node):
        x, y, w, h = extents(node)
        self.xdo("mousemove", "--sync", str(x + min(w // 2, 60)), str(y + h // 2))
        self.xdo("click", "1")
        time.sleep(SETTLE_SECONDS)

    def nodes(self):
        for app in pyatspi.Registry.getDesktop(0):
            if app is None:
                continue
            try:
                for i in range(app.childCount):
                    frame = app.getChildAtIndex(i)
                    if frame is not None and frame.name == self.title:
                        yield from walk(frame, MAX_DEPTH)
            except Exception:
                continue

    def node(self, role, name=None, showing=False):
        for n in self.nodes():
            try:
                if n.getRoleName() != role or (name is not None and n.name != name):
                    continue
                if showing and (not n.getState().contains(pyatspi.STATE_SHOWING) or extents(n)[2] <= 0):
                    continue
                return n
            except Exception:
                continue
        return None

    def rows(self):
        tree = self.node("tree", showing=True)
        if tree is None:
            return []
        out = []
        for i in range(tree.childCount):
            try:
                cell = tree.getChildAtIndex(i)
                if cell.getRoleName() == "table cell":
                    out.append(cell)
            except Exception:
                continue
        return out

    def choose(self, *path):
        bar = wait(lambda: next((n for n in self.nodes() if n.getRoleName() == "menu item"
                                 and n.name == path[0]), None), "menu " + path[0])
        self.click_node(bar)
        for name in path[1:]:
            self.click_node(wait(lambda: self.showing_item(name), "item " + name))

    def tinted(self, left, image=None):
        """The box of the document area's pixels in the selection tint, on
        the screen or in IMAGE, a grab of it."""
        image = (self.grab() if image is None else image).astype(int)
        x, y, w, h = extents(self.node("frame", self.title) or next(self.nodes()))
        area = image[y:y + h, left:x + w]
        near = numpy.all(numpy.abs(area - TINT) <= TINT_TOLERANCE, axis=2)
        ys, xs = numpy.nonzero(near)
        if len(xs) < LEAST_TINTED:
            return None
        return (int(xs.min()) + left, int(ys.min()) + y, int(xs.max()) + left, int(ys.max()) + y)


def expected(search, file, word):
    out = run(search, file, word)
    if out.returncode != 0:
        raise Failed("zuvi-search failed: " + out.stderr)
    return json.loads(out.stdout)["hits"]


def reference(render, file, page, work):
    """zuvi-render's image of PAGE (from 0) at actual size."""
    prefix = os.path.join(work, "reference")
    for old in glob.glob(prefix + "-*.ppm"):
        os.remove(old)
    drawn = run(render, "--dpi", str(ACTUAL_DPI), "--page", str(page + 1), "--format", "ppm", "-o", prefix, file)
    if drawn.returncode != 0:
        raise Failed("zuvi-render: " + drawn.stderr)
    # The page number is padded to the width of the page count.
    drawn = glob.glob(prefix + "-*.ppm")
    if len(drawn) != 1:
        raise Failed("zuvi-render wrote %r" % drawn)
    return tool_window_checks.read_ppm(drawn[0]).astype(int)


def hit_box(hit):
    """The hit's box in the page's pixels at actual size, from the top left."""
    xs = [q[0] for c in hit["chars"] for q in c["quad"]]
    ys = [q[1] for c in hit["chars"] for q in c["quad"]]
    return (min(xs) * PIXELS_PER_POINT, (PAGE_HEIGHT - max(ys)) * PIXELS_PER_POINT,
            max(xs) * PIXELS_PER_POINT, (PAGE_HEIGHT - min(ys)) * PIXELS_PER_POINT)


def page_difference(grab, page, tinted, box, left, right):
    """The least mean difference per channel between the grab's band around
    the highlight and the page drawn where the hit's box puts it, the
    highlight left out; None when the band shows too little of the page."""
    best = None
    for dy in range(-SLACK, SLACK + 1):
        for dx in range(-SLACK, SLACK + 1):
            ox, oy = int(round(tinted[0] - box[0])) + dx, int(round(tinted[1] - box[1])) + dy
            x0, x1 = max(left, ox), min(right, ox + page.shape[1], grab.shape[1])
            y0 = max(tinted[1] - BAND, oy, 0)
            y1 = min(tinted[3] + BAND, oy + page.shape[0], grab.shape[0])
            if x1 - x0 < BAND or y1 - y0 < BAND:
                continue
            shown = grab[y0:y1, x0:x1]
            drawn = page[y0 - oy:y1 - oy, x0 - ox:x1 - ox]
            keep = numpy.ones(shown.shape[:2], dtype=bool)
            keep[max(0, tinted[1] - HIGHLIGHT_MARGIN - y0):max(0, tinted[3] + HIGHLIGHT_MARGIN + 1 - y0),
                 max(0, tinted[0] - HIGHLIGHT_MARGIN - x0):max(0, tinted[2] + HIGHLIGHT_MARGIN + 1 - x0)] = False
            if (drawn.mean(axis=2)[keep] < INK_BELOW).sum() < LEAST_INK:
                continue
            d = float(numpy.abs(shown - drawn)[keep].mean())
            best = d if best is None else min(best, d)
    return best


def check(s, args, all_hits, failures):
    word = args.word
    pages_of_hits = [h["page"] for h in all_hits]
    s.key("ctrl+f")
    header = wait(lambda: s.node("label", "Search", showing=True), "the side bar headed Search")
    bar_right = extents(header)[0] + extents(header)[2]
    field = wait(lambda: s.node("text", showing=True), "the search field")
    s.click_node(field)
    s.xdo("type", "--delay", "40", word)
    s.key("Return")
    pages = sorted(set(pages_of_hits))
    want = ["Page %d" % (p + 1) for p in pages]
    wait(lambda: [r.name for r in s.rows()] == want, "the page nodes %r (shown: %r)" % (want, [r.name for r in s.rows()]))
    total = "%d found" % len(pages_of_hits)
    if s.node("label", total, showing=True) is None:
        failures.append("the result label does not read %r" % total)

    # Page 7's node opened holds its hits.
    seventh = "Page 7"
    if 6 not in pages:
        failures.append("zuvi-search reports no hit on page 7")
        return
    s.choose("View", "Zoom", "Actual Size")
    node = next(r for r in s.rows() if r.name == seventh)
    s.click_node(node)
    s.key("Right")
    count = pages_of_hits.count(6)
    wait(lambda: len(s.rows()) == len(pages) + count, "page 7's %d hits under its node" % count)
    names = [r.name for r in s.rows()]
    at = names.index(seventh)
    hits = s.rows()[at + 1:at + 1 + count]
    if not all(word in h.name for h in hits):
        failures.append("the hits under page 7 do not all show %r: %r" % (word, [h.name for h in hits]))

    before = s.tinted(bar_right + 10)
    s.click_node(hits[0])
    first = wait(lambda: s.tinted(bar_right + 10), "the first hit's highlight in the document")
    if before == first:
        failures.append("choosing a hit did not move the highlight")
    # Page 7 as zuvi-render draws it, wherever one of its hits puts it.
    time.sleep(SETTLE_SECONDS)
    grab = s.grab().astype(int)
    frame = extents(s.node("frame", s.title))
    page = reference(args.render, args.file, 6, args.work)
    found = [d for d in (page_difference(grab, page, first, hit_box(h), bar_right + 10,
                                         frame[0] + frame[2] - SCROLL_BAR)
                         for h in all_hits if h["page"] == 6) if d is not None]
    if not found:
        failures.append("the grab around the highlight %r shows none of page 7" % (first,))
    elif min(found) > SAME_PIXELS:
        s.keep_grab("page7")
        failures.append("page 7 around the hit differs from zuvi-render's by %.2f per channel" % min(found))
    s.key("Down")
    second = wait(lambda: (lambda t: t if t and t != first else None)(s.tinted(bar_right + 10)),
                  "the next hit's highlight after Down")
    if second[0] <= first[0] and second[1] <= first[1]:
        failures.append("Down did not move to the next hit (from %r to %r)" % (first, second))

    s.key("ctrl+f")
    wait(lambda: s.node("label", "Search", showing=True) is None, "Ctrl+F hiding the side bar")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--app", required=True)
    parser.add_argument("--search", required=True)
    parser.add_argument("--render", required=True)
    parser.add_argument("--file", required=True)
    parser.add_argument("--word", required=True)
    parser.add_argument("--work", required=True)
    args = parser.parse_args()
    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    # The accessibility bus before the program, so that it registers.
    pyatspi.Registry.getDesktop(0)
    failures = []
    all_hits = expected(args.search, args.file, args.word)
    s = Session(args.app, args.file, args.work)
    try:
        check(s, args, all_hits, failures)
    except Failed as e:
        failures.append(str(e))
    finally:
        s.close()
    for f in failures:
        print("FAILED:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
