#!/usr/bin/python3
# The view and window commands as a user meets them: OrloPDF on an X server
# of the check's own (see tool_window_checks.py) over a one-page file. Menu
# items are clicked at their accessible positions, keys go through xdotool;
# the turned page is compared with zuvi-render's image of a copy turned by
# qpdf, window states are read with xprop and xdotool.
#
#   view_window_checks.py CHECK --app OrloPDF --render zuvi-render --file base.pdf --work DIR
#
# CHECK is rotate, rulers, layout, full-screen, miniaturize, zoom, toolbar
# or go-to-page (over three copies of the file). Exits 0 when every step
# held, otherwise prints what failed and exits 1.
import os
import shutil
import sys
import time

import numpy
import pyatspi

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "tests", "support"))
from orlo_atspi import extents, walk  # noqa: E402
from orlo_check_args import parse_check  # noqa: E402
from tool_window_checks import (MAX_DEPTH, WHITE, Failed, Session, page_box, quit_cleanly, read_ppm, run,  # noqa: E402
                                run_session, wait)

PAGE_WIDTH, PAGE_HEIGHT = 612.0, 792.0
# Mean difference of grey cells (0-255) a grab of the page may have from the
# reference image drawn at the same size; the wrong turn differs far more.
SAME_PAGE = 20.0
# A cell greyer than this holds ink; cells are BLOCK pixels square.
INK = 250
BLOCK = 8
# How much closer the grab must be to the right turn than to the wrong one.
CLEARLY_CLOSER = 3.0
# A facing page at fit width takes about half the single page's width.
HALF_AND_SOME = 0.6
# Pixels a window's frame may move when it is given back.
FRAME_SLACK = 4


def resized(image, width, height):
    """Nearest-neighbour scaling, enough to line two drawings of a page up."""
    ys = (numpy.arange(height) * image.shape[0] / height).astype(int)
    xs = (numpy.arange(width) * image.shape[1] / width).astype(int)
    return image[ys][:, xs]


def coarse(image):
    """The image as grey cells of BLOCK pixels: two drawings of the page a
    pixel apart then agree, while a page turned the other way does not."""
    h, w = image.shape[0] // BLOCK * BLOCK, image.shape[1] // BLOCK * BLOCK
    grey = image[:h, :w].astype(float).mean(axis=2)
    return grey.reshape(h // BLOCK, BLOCK, w // BLOCK, BLOCK).mean(axis=(1, 3))


def difference(a, b):
    """The mean difference of the cells where either image has ink; the white
    paper alone would make any two drawings of the page look alike."""
    ca, cb = coarse(a), coarse(b)
    ink = (ca < INK) | (cb < INK)
    if not ink.any():
        return 0.0
    return float(numpy.abs(ca - cb)[ink].mean())


def reference(render, source, turn, work, width):
    """zuvi-render's image of SOURCE turned by qpdf, at about WIDTH pixels."""
    turned = os.path.join(work, "turned%+d.pdf" % turn)
    result = run("qpdf", "--rotate=%+d" % turn, source, turned)
    if result.returncode not in (0, 3):
        raise Failed("qpdf --rotate: " + result.stderr)
    across = PAGE_HEIGHT if turn % 180 else PAGE_WIDTH
    dpi = max(1, round(72.0 * width / across))
    prefix = os.path.join(work, "reference%+d" % turn)
    drawn = run(render, "--dpi", str(dpi), "--format", "ppm", "-o", prefix, turned)
    if drawn.returncode != 0:
        raise Failed("zuvi-render: " + drawn.stderr)
    return read_ppm(prefix + "-1.ppm")


def shown_page(s):
    image = s.grab()
    left, top, right, bottom = page_box(image)
    return image[top:bottom, left:right], (left, top, right, bottom)


def compare_turn(s, args, work, turn, wrong, failures, when):
    page, box = shown_page(s)
    height, width = page.shape[:2]
    if (width > height) != bool(turn % 180):
        failures.append("%s: the page on the screen is %dx%d" % (when, width, height))
        return
    right = difference(page, resized(reference(args.render, args.file, turn, work, width), width, height))
    other = difference(page, resized(reference(args.render, args.file, wrong, work, width), width, height))
    if right > SAME_PAGE or right * CLEARLY_CLOSER > other:
        s.keep_grab("turn%+d" % turn)
        failures.append("%s: the page differs from the turned copy by %.1f (the other way %.1f)"
                        % (when, right, other))


def item_shown(s, menu, title, other):
    """Whether MENU's show/hide item reads TITLE (rather than OTHER); the
    menu closes again."""
    top = wait(lambda: s.bar_item(menu), "menu " + menu)
    x, y, w, h = extents(top)
    s.click(x + w // 2, y + h // 2)
    try:
        wait(lambda: s.showing_item(title) or s.showing_item(other), "%s or %s in %s" % (title, other, menu))
        return s.showing_item(title) is not None
    finally:
        s.key("Escape")


def checked_in(s, menu, submenu, item):
    """Whether MENU > SUBMENU > ITEM shows its check mark."""
    node = s.open_menu(menu, submenu)
    x, y, w, h = extents(node)
    s.click(x + w // 2, y + h // 2)
    leaf = wait(lambda: s.showing_item(item), "item " + item)
    on = leaf.getState().contains(pyatspi.STATE_CHECKED)
    s.key("Escape")
    s.key("Escape")
    return on


# View > Rotate View Right shows the page as qpdf's +90 copy draws; Rotate
# View Left brings it back upright.
def check_rotate(s, args, work, failures):
    s.choose("View", "Zoom", "Fit Page")
    time.sleep(1)
    compare_turn(s, args, work, 0, 180, failures, "before turning")
    s.choose("View", "Rotate View Right")
    s.choose("View", "Zoom", "Fit Page")
    time.sleep(1)
    compare_turn(s, args, work, 90, -90, failures, "turned right")
    s.choose("View", "Rotate View Left")
    s.choose("View", "Zoom", "Fit Page")
    time.sleep(1)
    compare_turn(s, args, work, 0, 180, failures, "turned back")


# Ctrl+R shows the rulers, and the item then reads Hide Ruler; again hides
# them.
def check_rulers(s, args, work, failures):
    s.choose("View", "Zoom", "Fit Page")
    time.sleep(1)
    _, before = shown_page(s)
    if not item_shown(s, "View", "Show Ruler", "Hide Ruler"):
        failures.append("no Show Ruler before the rulers are on")
    s.key("ctrl+r")
    s.choose("View", "Zoom", "Fit Page")
    time.sleep(1)
    _, shown = shown_page(s)
    if shown == before:
        failures.append("the page did not make room for the rulers: %r" % (shown,))
    if not item_shown(s, "View", "Hide Ruler", "Show Ruler"):
        failures.append("the item does not read Hide Ruler with the rulers on")
    s.key("ctrl+r")
    s.choose("View", "Zoom", "Fit Page")
    time.sleep(1)
    _, after = shown_page(s)
    if after != before:
        failures.append("the page did not go back once the rulers went: %r, was %r" % (after, before))
    if not item_shown(s, "View", "Show Ruler", "Hide Ruler"):
        failures.append("the item does not read Show Ruler again")


# View > Zoom > Fit Width spreads the page across the window, View >
# Document View > Facing then gives it half the width beside the empty
# second place; both take their check marks.
def check_layout(s, args, work, failures):
    s.choose("View", "Zoom", "Fit Page")
    time.sleep(1)
    _, fitted = shown_page(s)
    s.choose("View", "Zoom", "Fit Width")
    time.sleep(1)
    if not checked_in(s, "View", "Zoom", "Fit Width"):
        failures.append("Fit Width has no check mark once chosen")
    if checked_in(s, "View", "Zoom", "Fit Page"):
        failures.append("Fit Page keeps its check mark beside Fit Width")
    _, wide = shown_page(s)
    if wide[2] - wide[0] <= fitted[2] - fitted[0]:
        failures.append("fit width left the page %d wide, no wider than the fitted page" % (wide[2] - wide[0]))
    s.choose("View", "Document View", "Facing")
    time.sleep(1)
    if not checked_in(s, "View", "Document View", "Facing"):
        failures.append("Facing has no check mark once chosen")
    if checked_in(s, "View", "Document View", "Single Page"):
        failures.append("Single Page keeps its check mark beside Facing")
    _, facing = shown_page(s)
    if (facing[2] - facing[0]) > HALF_AND_SOME * (wide[2] - wide[0]):
        failures.append("the facing page is %d wide, the single one %d" % (facing[2] - facing[0], wide[2] - wide[0]))


def net_state(s):
    return run("xprop", "-display", s.display, "-id", s.window, "_NET_WM_STATE").stdout


def wm_state(s):
    return run("xprop", "-display", s.display, "-id", s.window, "WM_STATE").stdout


# Ctrl+Super+F puts the window in full screen and back.
def check_full_screen(s, args, work, failures):
    s.key("ctrl+super+f")
    try:
        wait(lambda: "_NET_WM_STATE_FULLSCREEN" in net_state(s), "full screen")
    except Failed as e:
        failures.append(str(e))
        return
    time.sleep(1)
    s.key("ctrl+super+f")
    try:
        wait(lambda: "_NET_WM_STATE_FULLSCREEN" not in net_state(s), "leaving full screen")
    except Failed as e:
        failures.append(str(e))
        return
    # F11 does the same, though the document takes the other function keys.
    time.sleep(1)
    for state, what in ((True, "full screen by F11"), (False, "leaving full screen by F11")):
        s.key("F11")
        try:
            wait(lambda: ("_NET_WM_STATE_FULLSCREEN" in net_state(s)) == state, what)
        except Failed as e:
            failures.append(str(e))
            return
        time.sleep(1)


# Ctrl+M sends the window to the task bar.
def check_miniaturize(s, args, work, failures):
    s.key("ctrl+m")
    try:
        wait(lambda: "Iconic" in wm_state(s), "the window iconified")
    except Failed as e:
        failures.append(str(e) + ": " + wm_state(s))


def geometry(s):
    out = run("xdotool", "getwindowgeometry", "--shell", s.window, env=s.env).stdout
    values = dict(line.split("=", 1) for line in out.split() if "=" in line)
    return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])


def screen_size(s):
    out = run("xdotool", "getdisplaygeometry", env=s.env).stdout.split()
    return int(out[0]), int(out[1])


# Window > Zoom fills the screen's visible frame; again gives the former
# frame back.
def check_zoom(s, args, work, failures):
    before = geometry(s)
    s.choose("Window", "Zoom")
    time.sleep(1)
    zoomed = geometry(s)
    width, height = screen_size(s)
    if zoomed[2] < width - 2 * FRAME_SLACK or zoomed[3] < height * 0.9:
        failures.append("zoomed to %r on a %dx%d screen" % (zoomed, width, height))
    s.choose("Window", "Zoom")
    time.sleep(1)
    after = geometry(s)
    if any(abs(a - b) > FRAME_SLACK for a, b in zip(after, before)):
        failures.append("zoomed back to %r, was %r" % (after, before))


# Ctrl+Alt+T hides the toolbar, the document area moving up into its
# place, and shows it again; View > Customize Toolbar… opens its sheet.
def check_toolbar(s, args, work, failures):
    _, shown = shown_page(s)
    if not item_shown(s, "View", "Hide Toolbar", "Show Toolbar"):
        failures.append("the item does not read Hide Toolbar at the start")
    s.key("ctrl+alt+t")
    time.sleep(1)
    _, hidden = shown_page(s)
    if hidden[1] >= shown[1]:
        failures.append("the page did not move up with the toolbar hidden: %r, was %r" % (hidden, shown))
    if not item_shown(s, "View", "Show Toolbar", "Hide Toolbar"):
        failures.append("the item does not read Show Toolbar with the toolbar hidden")
    s.key("ctrl+alt+t")
    time.sleep(1)
    _, again = shown_page(s)
    if again[1] <= hidden[1]:
        failures.append("the page did not move down with the toolbar back: %r, hidden %r" % (again, hidden))
    windows = set(run("xdotool", "search", "--onlyvisible", "--name", ".", env=s.env).stdout.split())
    s.choose("View", "Customize Toolbar\u2026")
    try:
        wait(lambda: set(run("xdotool", "search", "--onlyvisible", "--name", ".", env=s.env).stdout.split())
             - windows, "the toolbar's customisation sheet")
    except Failed as e:
        failures.append(str(e))


# The toolbar's page box over GO_TO_PAGES copies of the file, the first
# turned so that it looks unlike the last: a page number in range goes
# there; a label, which the box does not take, and an emptied box leave the
# view and the box as they were (the typing refused), the program running on
# and the box still working after.
GO_TO_PAGES = 3


def page_box_field(s):
    """The page box: the text field just left of its "of N" label."""
    for frame in s.frames():
        nodes = list(walk(frame, MAX_DEPTH))
        labels = [n for n in nodes if n.getRoleName() == "label" and n.name.startswith("of ")]
        for label in labels:
            lx, ly, _, lh = extents(label)
            for n in nodes:
                if n.getRoleName() == "text":
                    x, y, w, h = extents(n)
                    if x + w <= lx and lx - (x + w) < h and y <= ly + lh and ly <= y + h:
                        return n
    return None


def type_in_page_box(s, box, typed):
    """Selects the box's text, types TYPED (a key name in brackets: that key)
    and ends with Return; the box and the view below the toolbar then."""
    x, y, w, h = box
    s.click(x + w // 2, y + h // 2)
    s.key("ctrl+a")
    if typed.startswith("["):
        s.key(typed[1:-1])
    else:
        s.xdo("type", "--delay", "80", typed)
    s.key("Return")
    time.sleep(1)
    return seen(s, box)


def seen(s, box):
    x, y, w, h = box
    wx, wy, ww, wh = geometry(s)
    image = s.grab()
    return image[y:y + h, x:x + w].copy(), image[y + h + BLOCK:wy + wh, wx:wx + ww].copy()


def check_go_to_page(s, args, work, failures):
    field = wait(lambda: page_box_field(s), "the page box beside its \"of %d\" label" % GO_TO_PAGES)
    box = extents(field)
    first_box, first_view = seen(s, box)
    last_box, last_view = type_in_page_box(s, box, str(GO_TO_PAGES))
    if difference(last_view, first_view) < CLEARLY_CLOSER or numpy.array_equal(last_box, first_box):
        failures.append("typing %d did not move the view and the box" % GO_TO_PAGES)
        return
    for typed, what in (("iv", "a label no page carries"), ("[BackSpace]", "an emptied box")):
        after_box, after_view = type_in_page_box(s, box, typed)
        if s.app.poll() is not None:
            failures.append("the program ended (%r) after %s" % (s.app.returncode, what))
            return
        if difference(after_view, last_view) + CLEARLY_CLOSER > difference(after_view, first_view):
            failures.append("the view left page %d after %s" % (GO_TO_PAGES, what))
        if not numpy.array_equal(after_box, last_box):
            failures.append("the box does not read %d again after %s" % (GO_TO_PAGES, what))
            s.keep_grab("after-" + typed.strip("[]").lower())
    _, back_view = type_in_page_box(s, box, "1")
    if difference(back_view, first_view) + CLEARLY_CLOSER > difference(back_view, last_view):
        failures.append("typing 1 after the refused texts did not go back to page 1")
    quit_cleanly(s, failures)


CHECKS = {"rotate": check_rotate, "rulers": check_rulers, "layout": check_layout, "full-screen": check_full_screen,
          "miniaturize": check_miniaturize, "zoom": check_zoom, "toolbar": check_toolbar,
          "go-to-page": check_go_to_page}


def main():
    args, work = parse_check(CHECKS, "--app", "--render", "--file")
    target = os.path.join(work, os.path.basename(args.file))
    if args.check == "go-to-page":
        made = run("qpdf", "--empty", "--pages", *([args.file] * GO_TO_PAGES), "--", "--rotate=+90:1", target)
        if made.returncode not in (0, 3):
            print("FAIL %s: qpdf --pages: %s" % (args.check, made.stderr))
            return 1
    else:
        shutil.copy(args.file, target)
    args.file = target
    return run_session(lambda: Session(args.app, target, work),
                       lambda session, failures: CHECKS[args.check](session, args, work, failures), work, args.check)


if __name__ == "__main__":
    sys.exit(main())
