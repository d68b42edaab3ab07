#!/usr/bin/python3
# The toolbar as a user meets it: OrloPDF on an X server of the check's own
# (the session of the tool checks: Xvfb, openbox, AT-SPI) over a three-page
# file. The bar's items are read from the accessibility tree, its images
# found in screen grabs, the zoom control, the view group, the go-to-page
# field and the page buttons used with the pointer and keys, the
# customisation sheet edited and the arrangement read again after a restart.
# The field's text is read through the clipboard (xclip).
#
#   toolbar_window_checks.py PART --app OrloPDF --images DIR --work DIR [--scale 2]
#
# PART is items (the bar's items and images, the 2x forms with --scale 2),
# use (zoom, views, pages and the sheet) or restart (the arrangement use
# left, in the same work folder, and a narrow window) or missing (a copy of
# the stage without the toolstrip module: no toolbar, the window works and
# Ctrl+Q ends the program with status 0). DIR of --images holds
# the staged "tb-*" images. Exits 0 when every step held, otherwise prints
# what failed and exits 1.
import argparse
import glob
import os
import shutil
import subprocess
import sys
import time

import numpy
import pyatspi

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "app", "tests"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "tests", "support"))
from orlo_atspi import extents, walk  # noqa: E402
from tool_window_checks import Failed, Session, page_box, page_difference, read_ppm, run, wait  # noqa: E402

PAGE_WIDTH, PAGE_HEIGHT = 300, 400
PAGES = 3
# The default set's items from the left: their roles, and the names the
# groups take from their tooltip keys' English texts and the image buttons
# from the labels below them.
DEFAULT_ITEMS = [
    # The thumbnails panel's, which its module puts at the front.
    ("push button", "Pages"),
    ("push button", "Zoom In"),
    ("push button", "Zoom Out"),
    ("combo box", None),  # zoom
    ("push button", "Previous"),
    ("push button", "Next"),
    ("text", None),  # the go-to-page field
    ("label", None),  # its "of N"
    ("combo box", "Document View"),
    ("combo box", "Page View"),
    # The conversion plug-in's group, which it puts before the last item.
    ("combo box", "Create PDF From"),
    # The review panel's, put before the bookmarks panel's.
    ("push button", "Review"),
    # The bookmarks panel's, which its module puts where the search button
    # stood when it loaded; the attachments button comes before Find later.
    ("push button", "Bookmarks"),
    ("push button", "Attachments"),
    ("push button", "Find"),  # the search panel's, which its module adds
    ("combo box", "Help"),
]
# A window wide enough for the default items and what modules add.
WIDE_WINDOW = (1200, 700)
# Where the built-in items start, after the items modules put in front.
AT = DEFAULT_ITEMS.index(("push button", "Zoom In"))
# How many of them a screen of 640 points shows.
SHOWN_AT_2X = 9
# The arrangement the sheet leaves: help gone, rotate left at the end.
ARRANGED = DEFAULT_ITEMS[:-1] + [("push button", "Rotate Left")]
# Images the default set shows, as the staged files name them, with the
# items that show them.
SHOWN_IMAGES = [("tb-preview", "Pages"), ("tb-zoom-in", "Zoom In"), ("tb-zoom-out", "Zoom Out"),
                ("tb-next-page", "Next"), ("tb-review-main", "Review"), ("tb-bookmarks", "Bookmarks"),
                ("tb-find", "Find"), ("tb-help-main", "Help")]
# Those of the items a screen of 640 points shows.
SHOWN_IMAGES_AT_2X = SHOWN_IMAGES[:4]
# The toolbar's height with its labels, in points; the grab's rows that
# hold the menu bar and the toolbar.
BAR_HEIGHT = 60
TOP_ROWS = 120
# Share of an image's opaque pixels that must come out dark in the grab.
IMAGE_MATCH = 0.9
DARK = 140
OPAQUE = 200
WHITE = 255
# The page's width on the screen may differ by this many pixels.
WIDTH_SLACK = 3
# Comparing the zoomed page with zuvi-render's: the mean difference per
# channel allowed (the page is mostly paper, so a drawing 2 % too large
# already differs by 2).
SAME_PIXELS = 1.0
# The window's bottom edge: the scroll bar, left out.
SCROLL_BAR = 30


def pdf(path):
    """Three pages of 300 x 400 points, each with a blue band at a height of
    its own."""
    objects = ["<< /Type /Catalog /Pages 2 0 R >>", ""]
    kids = []
    for i in range(PAGES):
        number = 3 + 2 * i
        kids.append("%d 0 R" % number)
        content = "0 0 1 rg 50 %d 200 60 re f" % (60 + 110 * i)
        objects.append("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %d %d] /Contents %d 0 R >>"
                       % (PAGE_WIDTH, PAGE_HEIGHT, number + 1))
        objects.append("<< /Length %d >>\nstream\n%s\nendstream" % (len(content), content))
    objects[1] = "<< /Type /Pages /Kids [%s] /Count %d >>" % (" ".join(kids), PAGES)
    out = b"%PDF-1.4\n"
    offsets = []
    for i, body in enumerate(objects):
        offsets.append(len(out))
        out += ("%d 0 obj\n%s\nendobj\n" % (i + 1, body)).encode()
    xref = len(out)
    out += ("xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)).encode()
    for o in offsets:
        out += ("%010d 00000 n \n" % o).encode()
    out += ("trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)).encode()
    with open(path, "wb") as f:
        f.write(out)


def matches(roles, expected):
    """Whether the (role, name) pairs are the expected ones, a None name
    standing for any."""
    return len(roles) == len(expected) and all(
        role == want_role and (want_name is None or name == want_name)
        for (role, name), (want_role, want_name) in zip(roles, expected))


class Bar:
    """The toolbar of the session's window, read from the accessibility
    tree: the frame's controls between the menu bar and the document."""

    def __init__(self, session, scale=1):
        self.s = session
        self.scale = scale

    def items(self):
        found = []
        for frame in self.s.frames():
            top = None
            for i in range(frame.childCount):
                node = frame.getChildAtIndex(i)
                try:
                    if node.getRoleName() == "menu bar":
                        x, y, w, h = extents(node)
                        top = y + h
                except Exception:
                    continue
            if top is None:
                continue
            # The tree counts device pixels.
            bottom = top + BAR_HEIGHT * self.scale
            for i in range(frame.childCount):
                node = frame.getChildAtIndex(i)
                try:
                    if node.getRoleName() in ("menu bar", "scroll bar"):
                        continue
                    x, y, w, h = extents(node)
                    if y >= top and y + h <= bottom and w > 0 and node.getState().contains(pyatspi.STATE_SHOWING):
                        found.append(node)
                except Exception:
                    continue
        return sorted(found, key=lambda n: extents(n)[0])

    def roles(self):
        return [(n.getRoleName(), n.name) for n in self.items()]

    def item(self, index):
        return self.items()[index]

    def click(self, node):
        x, y, w, h = extents(node)
        self.s.click(x + w // 2, y + h // 2)


def choose(s, group, entry):
    """Opens a group's menu with a click and chooses the entry."""
    Bar(s).click(group)
    node = wait(lambda: s.showing_item(entry), "entry " + entry)
    x, y, w, h = extents(node)
    s.click(x + w // 2, y + h // 2)
    time.sleep(1)


def field_text(s, node):
    """The field's text as a user reads it: selected, copied and taken from
    the clipboard (the tree gives no field values)."""
    Bar(s).click(node)
    s.key("ctrl+a")
    s.key("ctrl+c")
    return run("xclip", "-o", "-selection", "clipboard", env=s.env).stdout.strip()


def enabled(node):
    return node.getState().contains(pyatspi.STATE_ENABLED)


def find_image(grab, image_path, region):
    """Whether the image's shape shows, dark, somewhere in the region
    (x, y, w, h) of the grab."""
    shape = subprocess.run(["convert", image_path, "-alpha", "extract", "-depth", "8", "gray:-"],
                           capture_output=True, check=True).stdout
    size = subprocess.run(["identify", "-format", "%w %h", image_path], capture_output=True, text=True,
                          check=True).stdout.split()
    w, h = int(size[0]), int(size[1])
    mask = numpy.frombuffer(shape, dtype=numpy.uint8).reshape(h, w) > OPAQUE
    x0, y0, rw, rh = region
    area = grab[max(0, y0):y0 + rh, max(0, x0):x0 + rw]
    dark = area.max(axis=2) < DARK
    if dark.shape[0] < h or dark.shape[1] < w:
        return False
    windows = numpy.lib.stride_tricks.sliding_window_view(dark, (h, w))
    hits = (windows & mask).sum(axis=(2, 3))
    return hits.max() >= IMAGE_MATCH * mask.sum()


def page_widths(grab, row):
    """The widths of the runs of paper (white, or the pages' blue) of one
    screen row wider than 50 pixels."""
    return [width for _, width in paper_runs(grab, row)]


def paper_runs(grab, row):
    """(start, width) of the runs of paper of one screen row wider than 50
    pixels."""
    line = grab[row]
    white = numpy.all(line == WHITE, axis=1) | numpy.all(line == (0, 0, WHITE), axis=1)
    runs, start = [], None
    for x, on in enumerate(list(white) + [False]):
        if on and start is None:
            start = x
        elif not on and start is not None:
            if x - start > 50:
                runs.append((start, x - start))
            start = None
    return runs


def rendered_pages(render, file, dpi, work):
    """zuvi-render's images of every page at DPI."""
    prefix = os.path.join(work, "zoomed")
    for old in glob.glob(prefix + "-*.ppm"):
        os.remove(old)
    drawn = run(render, "--dpi", "%.4f" % dpi, "--all", "--format", "ppm", "-o", prefix, file)
    if drawn.returncode != 0:
        raise Failed("zuvi-render: " + drawn.stderr)
    return [read_ppm(p).astype(int) for p in sorted(glob.glob(prefix + "-*.ppm"))]


def document_row(s):
    """A screen row through the document area, below the bar."""
    x, y, w, h = extents(next(s.frames()))
    return y + (h * 3) // 5


def check_items_and_images(s, images, scale, failures):
    bar = Bar(s, scale)
    # At two pixels per point the screen is 640 points wide: the items from
    # attachments on wait in the overflow menu.
    expected = DEFAULT_ITEMS if scale == 1 else DEFAULT_ITEMS[:SHOWN_AT_2X] + [("push button", "\u00bb")]
    shown = SHOWN_IMAGES if scale == 1 else SHOWN_IMAGES_AT_2X
    roles = wait(lambda: bar.roles() if len(bar.roles()) >= len(expected) else None, "the toolbar's items")
    if scale != 1:
        roles = sorted(roles, key=lambda r: r[1] == "\u00bb")
    if not matches(roles, expected):
        failures.append("the toolbar holds %r" % roles)
        return
    grab = s.grab()
    suffix = "@2x" if scale == 2 else ""
    items = {n.name: n for n in bar.items()}
    for name, item in shown:
        # Each image within its own item: the screen beyond the window is
        # black, and would match any shape. The item's place is in points.
        if item not in items or not find_image(grab, os.path.join(images, name + suffix + ".png"),
                                               tuple(v * scale for v in extents(items[item]))):
            failures.append("the item %s does not show %s%s" % (item, name, suffix))


def check_zoom(s, render, file, failures):
    bar = Bar(s)
    zoom = bar.item(AT + 2)
    choose(s, zoom, "100 %")
    row = document_row(s)
    actual = page_widths(s.grab(), row)
    if len(actual) != 1:
        failures.append("at 100 %% no one page shows: %r" % actual)
        return
    pixels_per_point = actual[0] / PAGE_WIDTH
    bar.click(bar.item(AT + 0))
    time.sleep(1)
    if bar.item(AT + 2).name != "130 %":
        failures.append("after 100 %% and zoom in the zoom box reads %r" % bar.item(AT + 2).name)
    x, y, w, h = extents(next(s.frames()))
    for zoom in (1.3, 2.0):
        if zoom == 2.0:
            choose(s, bar.item(AT + 2), "200 %")
            if bar.item(AT + 2).name != "200 %":
                failures.append("after 200 %% the zoom box reads %r" % bar.item(AT + 2).name)
        time.sleep(1)
        grab = s.grab()
        widths = page_widths(grab, row)
        if not any(abs(w - actual[0] * zoom) <= WIDTH_SLACK for w in widths):
            failures.append("at %d %% the page is not %d pixels wide: %r" % (zoom * 100, actual[0] * zoom, widths))
            continue
        # The page as zuvi-render draws it at that zoom, where its paper starts.
        start = next(r[0] for r in paper_runs(grab, row) if abs(r[1] - actual[0] * zoom) <= WIDTH_SLACK)
        pages = rendered_pages(render, file, 72 * pixels_per_point * zoom, s.work)
        d = page_difference(grab, pages, start, y + TOP_ROWS, y + h - SCROLL_BAR)
        if d is None or d > SAME_PIXELS:
            s.keep_grab("zoom%d" % (zoom * 100))
            failures.append("at %d %% the page differs from zuvi-render's by %s per channel"
                            % (zoom * 100, "?" if d is None else "%.2f" % d))
    choose(s, bar.item(AT + 2), "100 %")


def check_facing(s, images, failures):
    bar = Bar(s)
    group = bar.item(AT + 7)
    choose(s, group, "Facing")
    grab = s.grab()
    widths = page_widths(grab, document_row(s))
    if len(widths) < 2 or abs(widths[0] - widths[1]) > WIDTH_SLACK:
        failures.append("Facing does not show two pages side by side: %r" % widths)
    x, y, w, h = extents(bar.item(AT + 7))
    if not find_image(grab, os.path.join(images, "tb-view-facing.png"), (x - 4, y - 4, w + 8, h + 8)):
        failures.append("the document-view group does not show the facing image")
    choose(s, bar.item(AT + 7), "Single Page")


def check_pages(s, failures):
    bar = Bar(s)
    bar.click(bar.item(AT + 5))
    s.key("ctrl+a")
    s.xdo("type", "3")
    s.key("Return")
    time.sleep(1)
    shown, label = field_text(s, bar.item(AT + 5)), bar.item(AT + 6).name
    if shown != "3" or label != "of 3":
        failures.append("after 3 and Return the field reads %r %r" % (shown, label))
    if enabled(bar.item(AT + 4)) or not enabled(bar.item(AT + 3)):
        failures.append("on the last page next is %s and previous %s" % (enabled(bar.item(AT + 4)), enabled(bar.item(AT + 3))))
    bar.click(bar.item(AT + 3))
    time.sleep(0.5)
    if field_text(s, bar.item(AT + 5)) != "2":
        failures.append("previous from page 3 shows %r" % field_text(s, bar.item(AT + 5)))
    bar.click(bar.item(AT + 3))
    time.sleep(0.5)
    if field_text(s, bar.item(AT + 5)) != "1" or enabled(bar.item(AT + 3)) or not enabled(bar.item(AT + 4)):
        failures.append("on the first page: previous %s, next %s" % (enabled(bar.item(AT + 3)), enabled(bar.item(AT + 4))))
    bar.click(bar.item(AT + 4))
    time.sleep(0.5)
    if field_text(s, bar.item(AT + 5)) != "2":
        failures.append("next from page 1 shows %r" % field_text(s, bar.item(AT + 5)))


def sheet_node(s, role, name):
    for app in pyatspi.Registry.getDesktop(0):
        if app is None:
            continue
        for node in walk(app, 16):
            try:
                if node.getRoleName() == role and node.name == name and node.getState().contains(
                        pyatspi.STATE_SHOWING):
                    return node
            except Exception:
                continue
    return None


def buttons_down(s, name):
    """The showing push buttons of that name, from the top of the screen
    down."""
    found = []
    for app in pyatspi.Registry.getDesktop(0):
        if app is None:
            continue
        for node in walk(app, 16):
            try:
                if node.getRoleName() == "push button" and node.name == name and node.getState().contains(
                        pyatspi.STATE_SHOWING):
                    found.append(node)
            except Exception:
                continue
    found.sort(key=lambda n: extents(n)[1])
    return found


def arranged(s, name):
    """The sheet's arranged entry of that name: the lower of two buttons
    so named (the palette's sits above it)."""
    found = buttons_down(s, name)
    return found[-1] if len(found) >= 2 else None


def palette_entry(s, name):
    """The sheet's palette entry of an item not arranged: the lowest button
    so named, below the item's own view in its cell, which runs the item's
    command instead of adding it."""
    found = buttons_down(s, name)
    return found[-1] if found else None


def click_node(s, node):
    x, y, w, h = extents(node)
    s.click(x + w // 2, y + h // 2)


def check_sheet(s, failures):
    # Room for one more item.
    s.xdo("windowsize", s.window, str(WIDE_WINDOW[0] + 100), str(WIDE_WINDOW[1]))
    time.sleep(1)
    bar = Bar(s)
    x, y, w, h = extents(bar.item(len(DEFAULT_ITEMS) - 1))
    # The bar's free room, right of the page buttons.
    s.click(x - 120, y + h // 2, button="3")
    item = wait(lambda: s.showing_item("Customize Toolbar\u2026"), "the context menu")
    names = set()
    for app in pyatspi.Registry.getDesktop(0):
        for node in walk(app, 14):
            try:
                if node.getRoleName() in ("menu item", "check menu item") and node.getState().contains(
                        pyatspi.STATE_SHOWING):
                    names.add(node.name.split("\t")[0])
            except Exception:
                continue
    if "Use Small Size" in names or "Text Only" in names:
        failures.append("the context menu offers %r" % sorted(names))
    click_node(s, item)
    add = wait(lambda: sheet_node(s, "push button", "Rotate Left"), "the sheet's Rotate Left")
    if sheet_node(s, "check box", "Use small size"):
        failures.append("the sheet shows its small-size check box")
    click_node(s, add)
    click_node(s, wait(lambda: arranged(s, "Help"), "the arranged Help"))
    click_node(s, wait(lambda: sheet_node(s, "push button", "Remove"), "the sheet's Remove"))
    click_node(s, wait(lambda: sheet_node(s, "push button", "Done"), "the sheet's Done"))
    time.sleep(1)
    roles = bar.roles()
    if not matches(roles, ARRANGED):
        failures.append("after the sheet the bar holds %r" % roles)
    return roles


def check_narrow(s, failures):
    bar = Bar(s)
    before = len(bar.items())
    s.xdo("windowsize", s.window, "420", "500")
    time.sleep(1.5)
    after = bar.items()
    overflow = [n for n in after if n.name == "\u00bb"]
    if len(after) >= before or not overflow:
        failures.append("a narrow window shows %d of %d items, overflow %s" % (len(after), before, bool(overflow)))
        return
    click_node(s, overflow[0])
    # The trailing rotate button's menu form, titled by its label.
    wait(lambda: s.showing_item("Rotate Left"), "the overflow menu's rotate entry")
    s.key("Escape")


def stage_without_toolstrip(app, work):
    """A copy of the program's stage that lacks the toolstrip module: the
    program itself copied (it finds its modules beside its own path), every
    other part linked."""
    stage = os.path.dirname(os.path.dirname(os.path.abspath(app)))
    copy = os.path.join(work, "stage-without-toolstrip")
    shutil.rmtree(copy, ignore_errors=True)
    os.makedirs(os.path.join(copy, "bin"))
    os.makedirs(os.path.join(copy, "Frameworks"))
    for name in os.listdir(stage):
        if name not in ("bin", "Frameworks"):
            os.symlink(os.path.join(stage, name), os.path.join(copy, name))
    for name in os.listdir(os.path.join(stage, "Frameworks")):
        if name != "toolstrip.so":
            os.symlink(os.path.join(stage, "Frameworks", name), os.path.join(copy, "Frameworks", name))
    program = os.path.join(copy, "bin", os.path.basename(app))
    shutil.copy2(app, program)
    return program


def check_missing(s, failures):
    """Without the module the window has no toolbar and works on."""
    if Bar(s).items():
        failures.append("without the toolstrip module the window shows %r" % Bar(s).roles())
    page_box(s.grab())  # raises when no page shows
    s.key("ctrl+super+f")
    wait(lambda: "_NET_WM_STATE_FULLSCREEN" in run("xprop", "-display", s.display, "-id", s.window,
                                                   "_NET_WM_STATE").stdout, "full screen without a toolbar")
    s.key("ctrl+super+f")
    time.sleep(1)
    s.key("ctrl+q")
    try:
        s.app.wait(30)
    except subprocess.TimeoutExpired:
        failures.append("Ctrl+Q did not end the program")
        return
    if s.app.returncode != 0:
        failures.append("the program ended with status %d" % s.app.returncode)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("part", choices=("items", "use", "restart", "missing"))
    parser.add_argument("--app", required=True)
    parser.add_argument("--images", required=True)
    parser.add_argument("--render", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--scale", type=int, default=1)
    args = parser.parse_args()
    file = os.path.join(args.work, "three.pdf")
    app = args.app
    if args.part != "restart":
        shutil.rmtree(args.work, ignore_errors=True)
        os.makedirs(args.work)
        pdf(file)
        if args.part == "missing":
            app = stage_without_toolstrip(args.app, args.work)
    elif not os.path.exists(file):
        print("FAILED: the use part left no work folder")
        return 1
    failures = []
    s = Session(app, file, args.work, scale=str(args.scale))
    try:
        # Room for every default item at one pixel a point; at two the
        # screen is too narrow whatever the window's width.
        s.xdo("windowsize", s.window, str(WIDE_WINDOW[0]), str(WIDE_WINDOW[1]))
        time.sleep(1)
        if args.part == "items":
            check_items_and_images(s, args.images, args.scale, failures)
        elif args.part == "missing":
            check_missing(s, failures)
        elif args.part == "use":
            check_items_and_images(s, args.images, 1, failures)
            if not failures:
                check_zoom(s, args.render, file, failures)
                check_facing(s, args.images, failures)
                check_pages(s, failures)
                check_sheet(s, failures)
        else:
            # The arrangement the use part left comes back with the program.
            bar = Bar(s)
            roles = wait(lambda: bar.roles() if len(bar.roles()) >= len(ARRANGED) else None, "the items")
            if not matches(roles, ARRANGED):
                failures.append("after a restart the bar holds %r" % roles)
            check_narrow(s, failures)
    except Failed as e:
        failures.append(str(e))
    finally:
        s.close()
    for f in failures:
        print("FAILED:", f)
    print("%d passed, %d failed" % (0 if failures else 1, 1 if failures else 0))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
