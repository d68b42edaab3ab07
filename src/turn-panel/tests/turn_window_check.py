#!/usr/bin/python3
# The rotate panel as a user meets it: OrloPDF on an X server of the check's
# own (Xvfb, openbox, the session bus of dbus-run-session for AT-SPI) over a
# copy of a ten-page file. View > Rotate Pages shows the panel in the right
# side bar; on page 3 "Current page" and the 90 degree segment turn page 3,
# in the view and in the saved file (qpdf); undo and redo, each saved, give
# back the original and the turn again; the range 2 to 4 at 180 degrees
# turns exactly those pages; 12 typed into "From" shows the message once
# and then 10. Last, at actual size, the turned page 3 looks as zuvi-render
# draws it.
#
#   turn_window_check.py --app OrloPDF --file ten-pages.pdf --work DIR
#
# Exits 0 when every step held, otherwise prints what failed and exits 1.
import argparse
import json
import os
import sys
import time

import numpy
import pikepdf
import pyatspi

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "tests", "support"))
from orlo_atspi import walk, extents  # noqa: E402
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "app", "tests"))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "find-panel", "tests"))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "command-set", "tests"))
import tool_window_checks  # noqa: E402
import search_window_check  # noqa: E402
import pages_window_check  # noqa: E402

Failed = tool_window_checks.Failed
run = tool_window_checks.run
wait = tool_window_checks.wait
Session = search_window_check.Session

PAGES = 10
# The segments from the left and the angle each sets.
SEGMENT_OF_ANGLE = {0: 0, 270: 1, 90: 2, 180: 3}
WHITE = 255
MESSAGE = "The page range is not valid."
# The window for the landscape page at actual size: the screen's width.
WIDE = (1280, 1000)


def rotations(target):
    """Each page's own /Rotate in the saved file, after qpdf's check."""
    check = run("qpdf", "--check", target)
    if check.returncode != 0:
        raise Failed("qpdf: " + check.stdout + check.stderr)
    out = run("qpdf", "--json", "--json-key=pages", "--json-key=qpdf", target)
    data = json.loads(out.stdout)
    objects = data["qpdf"][1]
    turns = []
    for page in data["pages"]:
        value = objects.get("obj:" + page["object"], {}).get("value", {})
        turns.append(int(value.get("/Rotate", 0)))
    return turns


def content(target):
    """What undo must give back beside the rotations: the page count, the
    text and the annotations of each page."""
    text = run("pdftotext", "-layout", target, "-").stdout
    with pikepdf.open(target) as pdf:
        annots = [len(p.obj.get("/Annots", [])) for p in pdf.pages]
        return len(pdf.pages), text, annots


def run_through(line, at):
    """The length of the run of True in LINE that holds AT."""
    if not line[at]:
        return 0
    start, end = at, at
    while start > 0 and line[start - 1]:
        start -= 1
    while end + 1 < len(line) and line[end + 1]:
        end += 1
    return end - start + 1


def landscape(s, right, top):
    """Whether the page at the middle of the document area (left of RIGHT,
    below TOP) is wider than tall, told by its white paper."""
    image = s.grab()
    white = numpy.all(image == WHITE, axis=2)
    bottom = image.shape[0] - 1
    while bottom > top and not white[bottom, :right].any():
        bottom -= 1
    x, y = right // 2, (top + bottom) // 2
    return run_through(white[y, :right], x) > run_through(white[top:bottom, x], y - top)


def anywhere(role, name=None, containing=None):
    """A showing node of ROLE in any window of any program (a message box
    is a window of its own)."""
    for app in pyatspi.Registry.getDesktop(0):
        if app is None:
            continue
        for node in walk(app, tool_window_checks.MAX_DEPTH):
            try:
                if node.getRoleName() != role or not node.getState().contains(pyatspi.STATE_SHOWING):
                    continue
                if name is not None and node.name != name:
                    continue
                if containing is not None and containing not in (node.name or ""):
                    continue
                return node
            except Exception:
                continue
    return None


def check(s, target, failures):
    original = content(target)
    before = rotations(target)
    s.choose("View", "Rotate Pages")
    header = wait(lambda: s.node("label", "Rotate", showing=True), "the side bar headed Rotate")
    s.choose("View", "Zoom", "Fit Page")
    time.sleep(1)
    bar = extents(header)[0]
    segments = wait(lambda: s.node("page tab list", showing=True), "the rotation segments")
    combo = wait(lambda: next((n for n in s.nodes() if n.getRoleName() == "combo box" and n.name == "All pages"
                               and extents(n)[0] >= bar), None), "the range pop-up")

    def press(angle):
        x, y, w, h = extents(segments)
        s.click(x + w * (2 * SEGMENT_OF_ANGLE[angle] + 1) // 8, y + h // 2)

    def pick(item):
        s.click_node(combo)
        s.click_node(wait(lambda: s.showing_item(item), "the range item " + item))
        if combo.name != item:
            failures.append("the range pop-up shows %r after choosing %r" % (combo.name, item))
        # The chosen item leaves the pop-up's menu holding the keys and the
        # next click; Escape lets go of it.
        s.key("Escape")

    def fields():
        found = [n for n in s.nodes() if n.getRoleName() == "text" and extents(n)[0] >= bar
                 and n.getState().contains(pyatspi.STATE_SHOWING)]
        found.sort(key=lambda n: extents(n)[0])
        if len(found) != 2:
            raise Failed("the panel shows %d range fields" % len(found))
        return found

    def save():
        before = os.path.getmtime(target)
        time.sleep(tool_window_checks.SETTLE_SECONDS)
        s.key("ctrl+s")
        wait(lambda: os.path.getmtime(target) != before, "the save")
        time.sleep(1)

    def type_into(field, text):
        s.click_node(field)
        s.key("ctrl+a")
        s.xdo("type", "--delay", "40", text)
        time.sleep(tool_window_checks.SETTLE_SECONDS)

    # Page 3 through the toolbar's Next button, then the current page at 90.
    forward = wait(lambda: next((n for n in s.nodes() if n.getRoleName() == "push button" and n.name == "Next"
                                 and extents(n)[0] < bar and extents(n)[1] < extents(header)[1]), None),
                   "the toolbar's Next button")
    s.click_node(forward)
    s.click_node(forward)
    top = extents(header)[1]
    if landscape(s, bar - 30, top):
        failures.append("page 3 shows turned before any rotation")
    pick("Current page")
    press(90)
    wait(lambda: landscape(s, bar - 30, top), "page 3 drawn turned")
    # Undone, page 3 stands upright again; redone, it is turned. A save
    # clears the history, so both come before it.
    s.key("ctrl+z")
    wait(lambda: not landscape(s, bar - 30, top), "page 3 drawn upright after Ctrl+Z")
    s.key("ctrl+shift+z")
    wait(lambda: landscape(s, bar - 30, top), "page 3 drawn turned after Ctrl+Shift+Z")
    save()
    want = list(before)
    want[2] = 90
    got = rotations(target)
    if got != want:
        failures.append("after the turn the saved rotations are %r, not %r" % (got, want))
    if content(target) != original:
        failures.append("the turn changed more than the rotation")
    # Pages 2 to 4 at 180.
    pick("Pages from")
    start, end = fields()
    type_into(start, "2")
    type_into(end, "4")
    press(180)
    save()
    want = [180 if 1 <= i <= 3 else r for i, r in enumerate(want)]
    if rotations(target) != want:
        failures.append("the range 2-4 at 180 saved %r, not %r" % (rotations(target), want))

    # 12 in From of a ten-page file: one message, then 10.
    type_into(start, "12")
    ok = wait(lambda: anywhere("push button", "OK"), "the message box")
    if anywhere("label", containing=MESSAGE) is None:
        failures.append("the message box does not say %r" % MESSAGE)
    s.click_node(ok)
    time.sleep(1)
    if anywhere("push button", "OK") is not None:
        failures.append("the message box came more than once")
    # From now stands at 10 (the field is drawn by the panel, AT-SPI reads
    # no text from it): the range 10 to 10 at 90 turns the last page alone.
    type_into(end, str(PAGES))
    press(90)
    save()
    want[PAGES - 1] = 90
    if rotations(target) != want:
        failures.append("after 12 in From the range did not start at %d: %r" % (PAGES, rotations(target)))

    # At actual size, in a window wide enough for it once the side bar is
    # gone, the turned page 3 looks as zuvi-render draws the saved file's
    # page 3, and clearly not as it draws the upright one.
    upright = os.path.join(s.work, "upright.pdf")
    with pikepdf.open(target) as pdf:
        pdf.pages[2].Rotate = 0
        pdf.save(upright)
    # While the panel shows, its item reads Hide Rotate Pages.
    s.choose("View", "Hide Rotate Pages")
    wait(lambda: s.node("label", "Rotate", showing=True) is None, "the side bar gone")
    s.xdo("windowsize", "--sync", s.window, str(WIDE[0]), str(WIDE[1]))
    s.choose("View", "Document View", "Single Page")
    s.choose("View", "Zoom", "Actual Size")
    pages_window_check.show_page(s, 3)
    pages_window_check.compare(s, argparse.Namespace(render=os.environ["ZUVI_RENDER"]), s.work, 3, target, upright,
                               "page 3 turned at actual size", failures)


if __name__ == "__main__":
    sys.exit(tool_window_checks.run_on_copy(check, "rotate", Session))
