#!/usr/bin/python3
# The bookmarks panel as a user meets it: OrloPDF on an X server of the
# check's own (Xvfb, openbox, the session bus of dbus-run-session for
# AT-SPI) over a file with a nested outline whose four pages each have a
# colour of their own. Ctrl+Super+1 shows the panel; its rows are the
# top-level titles of zuvi-dump's listing with the children of the open
# ones; at actual size a click on a bookmark, Return on another row and the
# item with both a destination and an action each show the page they lead
# to (the action's), told by its colour as zuvi-render draws that page at 96 dpi.
#
#   outline_window_check.py --app OrloPDF --dump zuvi-dump --render zuvi-render --file outline.pdf --work DIR
#
# Exits 0 when every step held, otherwise prints what failed and exits 1.
import argparse
import json
import os
import shutil
import sys

import numpy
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

DPI = "96"
# How far a screen pixel may be off the drawn page's colour, and the share
# of the document area the colour must cover.
COLOUR_TOLERANCE = 10
LEAST_SHARE = 0.3


def listing(dump, file):
    out = run(dump, "outline", file)
    if out.returncode != 0:
        raise Failed("zuvi-dump failed: " + out.stderr)
    return json.loads(out.stdout)["items"]


def shown_rows(items):
    """What the panel shows first: every top-level item, and the children
    of the top-level items stored open."""
    rows, parent_open = [], False
    for item in items:
        if item["depth"] == 1:
            rows.append(item["title"])
            parent_open = item["open"] and item["count"] != 0
        elif item["depth"] == 2 and parent_open:
            rows.append(item["title"])
    return rows


def page_colour(render, file, page, work):
    """The colour at the middle of PAGE (from 0) as zuvi-render draws it."""
    prefix = os.path.join(work, "page")
    out = run(render, "--dpi", DPI, "--page", str(page + 1), "--format", "ppm", "-o", prefix, file)
    if out.returncode != 0:
        raise Failed("zuvi-render failed: " + out.stderr)
    with open("%s-%d.ppm" % (prefix, page + 1), "rb") as f:
        data = f.read()
    magic, width, height, depth, pixels = data.split(maxsplit=4)
    if magic != b"P6" or depth != b"255":
        raise Failed("zuvi-render wrote no 8-bit PPM")
    image = numpy.frombuffer(pixels[:int(width) * int(height) * 3], dtype=numpy.uint8).reshape(int(height), int(width), 3)
    return image[int(height) // 2, int(width) // 2].astype(int)


def showing_colour(s, left):
    """The share of the document area (right of LEFT) in each page colour."""
    image = s.grab().astype(int)
    x, y, w, h = extents(s.node("frame", s.title) or next(s.nodes()))
    top = y + h // 4
    return image[top:y + h - 10, left:x + w - 30]


def covers(area, colour):
    near = numpy.all(numpy.abs(area - colour) <= COLOUR_TOLERANCE, axis=2)
    return near.mean() >= LEAST_SHARE


def check(s, items, colours, failures):
    s.key("ctrl+super+1")
    header = wait(lambda: s.node("label", "Bookmarks", showing=True), "the side bar headed Bookmarks")
    left = extents(header)[0] + extents(header)[2] + 20
    want = shown_rows(items)
    wait(lambda: [r.name for r in s.rows()] == want, "the rows %r (shown: %r)" % (want, [r.name for r in s.rows()]))
    s.choose("View", "Zoom", "Actual Size")

    def expect_page(page, what):
        try:
            wait(lambda: covers(showing_colour(s, left), colours[page]), "%s showing page %d" % (what, page + 1))
        except Failed as e:
            s.keep_grab("page-%d" % (page + 1))
            failures.append(str(e))

    def row(title):
        return next(r for r in s.rows() if r.name == title)

    def target(title):
        item = next(i for i in items if i["title"] == title)
        if item["actions"]:
            return item["actions"][0]["dest"]["page"]
        return item["dest"]["page"]

    # A click on a bookmark with a destination; one without a target
    # leaves the view where it is.
    s.click_node(row("Chapter Two"))
    expect_page(target("Chapter Two"), "a click on Chapter Two")
    s.click_node(row("No Target"))
    expect_page(target("Chapter Two"), "a click on No Target")
    # Return on another row, chosen with the keys: the item with both a
    # destination and an action follows its action.
    both = next(i for i in items if i["dest"] and i["actions"])
    if both["dest"]["page"] == target(both["title"]):
        failures.append("the fixture's item with both leads to one page")
    titles = [r.name for r in s.rows()]
    for _ in range(titles.index("No Target") - titles.index(both["title"])):
        s.key("Up")
    s.key("Return")
    expect_page(target(both["title"]), "Return on " + both["title"])
    s.click_node(row("Section 1.1"))
    expect_page(target("Section 1.1"), "a click on Section 1.1")

    s.key("ctrl+super+1")
    wait(lambda: s.node("label", "Bookmarks", showing=True) is None, "Ctrl+Super+1 hiding the side bar")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--app", required=True)
    parser.add_argument("--dump", required=True)
    parser.add_argument("--render", required=True)
    parser.add_argument("--file", required=True)
    parser.add_argument("--work", required=True)
    args = parser.parse_args()
    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    pyatspi.Registry.getDesktop(0)
    items = listing(args.dump, args.file)
    pages = sorted({i["dest"]["page"] for i in items if i["dest"]} |
                   {a["dest"]["page"] for i in items for a in i["actions"] if "dest" in a})
    colours = {p: page_colour(args.render, args.file, p, args.work) for p in pages}
    return tool_window_checks.run_session(lambda: Session(args.app, args.file, args.work),
                                          lambda session, failures: check(session, items, colours, failures),
                                          args.work, "bookmarks")


if __name__ == "__main__":
    sys.exit(main())
