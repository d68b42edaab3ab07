#!/usr/bin/python3
# The page thumbnails panel as a user meets it: OrloPDF on an X server of the
# check's own (Xvfb, openbox, the session bus of dbus-run-session for AT-SPI)
# over a ten-page file of distinct pages. Ctrl+Super+2 shows the panel; every
# picture it stored matches zuvi-render of its page at the picture's size,
# and the first cell shows its picture stretched into the cell's picture
# rectangle. The cell under the pointer is framed in the pointer colour; a
# click on cell 6, scrolled into sight, takes the view to page 6, drawn as
# zuvi-render draws it at 96 dpi, and the cell is then framed as the active
# page once the pointer has left; the wheel taking the view to page 9 brings
# cell 9 into view framed as the active page. Closing the window, while a
# second one stays open, removes its panel's folder and keeps the other's.
# With QT_SCALE_FACTOR=2 the pictures are twice as large.
#
#   thumbnails_window_check.py --app OrloPDF --render zuvi-render --file ten-colours.pdf --work DIR
#
# Exits 0 when every step held, otherwise prints what failed and exits 1.
import argparse
import glob
import os
import shutil
import sys
import time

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
read_ppm = tool_window_checks.read_ppm
Session = search_window_check.Session

PAGES = 10
PAGE_WIDTH = 612.0
# The frames: the active page's, the one under the pointer's.
ACTIVE = (0x43, 0x93, 0xDF)
POINTER = (0x6C, 0xAB, 0xE7)
# The frame band inside a page view, and the picture inside the band.
BAND = 7
INSET = 8
MEAN_TOLERANCE = 2.0
# The panel lies left of this on the screen; page 9's paper colour.
PANEL_RIGHT = 320
PAGE_NINE = (153, 230, 128)
COLOUR_TOLERANCE = 3
FRAME_TOLERANCE = 2
# The page picked by a click, how small its paper colour is drawn, and the
# least size of a cell's picture shown whole (138 x 184 at one pixel a point).
CLICKED = 6
COLOUR_WIDTH = 40
WHOLE_PICTURE = (130, 176)
# Actual size draws a point as zuvi-render at 96 dpi does; darker than
# this is the page number's ink; the shift tried around its alignment.
ACTUAL_WIDTH = round(PAGE_WIDTH * 96 / 72)
INK_BELOW = 100
NUMBER_HEIGHT = 150
SLACK = 2
SCROLL_BAR = 20
# The name of the second window's file.
SECOND = "second-window"


def pictures(s, stem):
    """The stored pictures by page index of the window over the file named
    STEM, from its folder."""
    folders = glob.glob(os.path.join(s.env["HOME"], ".orlopdf", "Temporary PDF Files", "PageThumbnailFor_%s_*" % stem))
    if len(folders) != 1:
        return None, {}
    found = {}
    for path in glob.glob(os.path.join(folders[0], "*.png")):
        stem = os.path.splitext(os.path.basename(path))[0]
        if stem.isdigit():
            found[int(stem)] = path
    return folders[0], found


def image_of(path, work):
    ppm = os.path.join(work, "converted.ppm")
    if run("convert", path, "-alpha", "remove", "-depth", "8", ppm).returncode != 0:
        raise Failed("cannot read " + path)
    return read_ppm(ppm).astype(int)


def oracle(render, file, page, width, work):
    """zuvi-render of PAGE (from 1) at the resolution that makes it WIDTH
    pixels wide."""
    prefix = os.path.join(work, "oracle")
    for old in glob.glob(prefix + "-*.ppm"):
        os.remove(old)
    dpi = width * 72.0 / PAGE_WIDTH
    out = run(render, "--page", str(page), "--dpi", "%.6f" % dpi, "--format", "ppm", "-o", prefix, file)
    if out.returncode != 0:
        raise Failed("zuvi-render failed: " + out.stderr)
    made = glob.glob(prefix + "-*.ppm")
    if len(made) != 1:
        raise Failed("zuvi-render wrote %r" % made)
    return read_ppm(made[0]).astype(int)


def mean_difference(a, b):
    h, w = min(a.shape[0], b.shape[0]), min(a.shape[1], b.shape[1])
    return float(numpy.abs(a[:h, :w] - b[:h, :w]).mean())


def framed(image, colour):
    """The box (left, top, right, bottom) of the pixels in COLOUR, or None."""
    near = numpy.all(numpy.abs(image.astype(int) - colour) <= FRAME_TOLERANCE, axis=2)
    ys, xs = numpy.nonzero(near)
    if len(xs) < 4 * BAND:
        return None
    return int(xs.min()), int(ys.min()), int(xs.max()) + 1, int(ys.max()) + 1


def page_colour(render, file, page, work):
    """The paper colour of PAGE (from 1): the median of a small drawing."""
    return numpy.median(oracle(render, file, page, COLOUR_WIDTH, work).reshape(-1, 3), axis=0)


def coloured(image, colour, left=0, right=None):
    """The box of IMAGE's pixels in COLOUR between LEFT and RIGHT, or None."""
    area = image[:, left:right].astype(int)
    near = numpy.all(numpy.abs(area - colour) <= COLOUR_TOLERANCE, axis=2)
    ys, xs = numpy.nonzero(near)
    if len(xs) == 0:
        return None
    return int(xs.min()) + left, int(ys.min()), int(xs.max()) + 1 + left, int(ys.max()) + 1


def ink_corner(image):
    """The top left corner of the topmost dark shape of IMAGE (the page
    number; the mark further down the page may be out of sight)."""
    ys, xs = numpy.nonzero(image.mean(axis=2) < INK_BELOW)
    if len(xs) == 0:
        return None
    top = int(ys.min())
    return int(xs[ys < top + NUMBER_HEIGHT].min()), top


def shown_page_difference(image, box, page):
    """The least mean difference per channel between the page region BOX of
    the grab and PAGE drawn where its page number puts it; None when the
    number is not in sight."""
    left, top, right, bottom = box
    shown = image[top:bottom, left:right].astype(int)
    here, there = ink_corner(shown), ink_corner(page)
    if here is None or there is None:
        return None
    best = None
    for dy in range(-SLACK, SLACK + 1):
        for dx in range(-SLACK, SLACK + 1):
            ox, oy = there[0] - here[0] + dx, there[1] - here[1] + dy
            x0, y0 = max(0, -ox), max(0, -oy)
            x1 = min(shown.shape[1], page.shape[1] - ox)
            y1 = min(shown.shape[0], page.shape[0] - oy)
            if x1 - x0 < SLACK or y1 - y0 < SLACK:
                continue
            d = float(numpy.abs(shown[y0:y1, x0:x1] - page[y0 + oy:y1 + oy, x0 + ox:x1 + ox]).mean())
            best = d if best is None else min(best, d)
    return best


def label(s, number):
    """The page-number label of cell NUMBER while it shows."""
    for n in s.nodes():
        try:
            if (n.getRoleName() == "label" and n.name == str(number)
                    and n.getState().contains(pyatspi.STATE_SHOWING) and extents(n)[2] > 0):
                return n
        except Exception:
            continue
    return None


def check(s, args, failures, scale):
    s.key("ctrl+super+2")
    try:
        first = wait(lambda: label(s, 1), "the thumbnails panel with the label of page 1")
    except Failed:
        # A loaded machine now and then loses the key, as the quit and close
        # checks found: give it once more before failing.
        print("no panel after the key; the active window: %r" % s.xdo("getactivewindow", "getwindowname"))
        s.keep_front()
        s.key("ctrl+super+2")
        first = wait(lambda: label(s, 1), "the thumbnails panel with the label of page 1")
    stem = os.path.splitext(os.path.basename(args.file))[0]
    folder, stored = wait(lambda: (lambda f: f if len(f[1]) >= 2 else None)(pictures(s, stem)), "the stored pictures")
    time.sleep(2)
    folder, stored = pictures(s, stem)
    for index, path in sorted(stored.items()):
        got = image_of(path, args.work)
        want = oracle(args.render, args.file, index + 1, got.shape[1], args.work)
        if abs(want.shape[0] - got.shape[0]) > 1:
            failures.append("picture %d is %r, zuvi-render's %r" % (index, got.shape, want.shape))
        diff = mean_difference(got, want)
        if diff > MEAN_TOLERANCE:
            failures.append("picture %d differs from zuvi-render by %.2f on average" % (index, diff))
    if scale != "1":
        return stored

    # Cell 1 is the active page's: its frame finds its picture rectangle,
    # where the stored picture shows stretched.
    image = s.grab()
    box = framed(image, ACTIVE)
    if box is None:
        raise Failed("no cell is framed as the active page")
    left, top, right, bottom = box
    shown = image[top + INSET:bottom - INSET, left + INSET:right - INSET].astype(int)
    picture = image_of(stored[0], args.work)
    if picture.shape[1] != shown.shape[1]:
        failures.append("picture 0 is %d wide, its rectangle %d" % (picture.shape[1], shown.shape[1]))
    stretched = os.path.join(args.work, "stretched.ppm")
    run("convert", stored[0], "-alpha", "remove", "-resize", "%dx%d!" % (shown.shape[1], shown.shape[0]),
        "-depth", "8", stretched)
    diff = mean_difference(shown, read_ppm(stretched).astype(int))
    if diff > MEAN_TOLERANCE:
        failures.append("cell 1 shows its picture off by %.2f on average" % diff)
    # The other cells shown whole, found by their page's paper colour, show
    # their pictures stretched the same way.
    whole = 0
    for index in sorted(stored)[1:]:
        cell = coloured(image, page_colour(args.render, args.file, index + 1, args.work), 0, PANEL_RIGHT)
        if not cell or cell[2] - cell[0] < WHOLE_PICTURE[0] or cell[3] - cell[1] < WHOLE_PICTURE[1]:
            continue
        whole += 1
        shown = image[cell[1]:cell[3], cell[0]:cell[2]].astype(int)
        run("convert", stored[index], "-alpha", "remove", "-resize", "%dx%d!" % (shown.shape[1], shown.shape[0]),
            "-depth", "8", stretched)
        diff = mean_difference(shown, read_ppm(stretched).astype(int))
        if diff > MEAN_TOLERANCE:
            failures.append("cell %d shows its picture off by %.2f on average" % (index + 1, diff))
    if whole == 0:
        failures.append("no cell but the first shows whole at the start")

    # The pointer over cell 2 frames it in the pointer colour.
    x, y, w, h = extents(label(s, 2) or wait(lambda: label(s, 2), "the label of page 2"))
    s.xdo("mousemove", "--sync", str(x + w // 2), str(y - 60))
    time.sleep(1)
    if framed(s.grab(), POINTER) is None:
        failures.append("the cell under the pointer is not framed 0xFF6CABE7")

    # Actual size; the wheel over the panel until cell 6's picture shows
    # whole; a click on it takes the view to page 6, drawn there as
    # zuvi-render draws it at 96 dpi, and frames the cell as the active page
    # once the pointer has left.
    s.choose("View", "Zoom", "Actual Size")
    frame = extents(next(s.frames()))
    colour = page_colour(args.render, args.file, CLICKED, args.work)
    s.xdo("mousemove", "--sync", str(PANEL_RIGHT // 2), str(frame[1] + frame[3] // 2))
    for _ in range(40):
        cell = coloured(s.grab(), colour, 0, PANEL_RIGHT)
        if cell and cell[2] - cell[0] >= WHOLE_PICTURE[0] and cell[3] - cell[1] >= WHOLE_PICTURE[1]:
            break
        s.xdo("click", "--repeat", "3", "--delay", "40", "5")
        time.sleep(0.5)
    else:
        raise Failed("the wheel over the panel never showed cell %d whole" % CLICKED)
    s.click((cell[0] + cell[2]) // 2, (cell[1] + cell[3]) // 2)
    s.xdo("mousemove", "--sync", str(frame[0] + frame[2] - 100), str(frame[1] + frame[3] - 100))
    time.sleep(1.5)
    image = s.grab()
    box = framed(image[:, :PANEL_RIGHT], ACTIVE)
    if box is None or not (box[0] <= cell[0] and box[1] <= cell[1] and box[2] >= cell[2] and box[3] >= cell[3]):
        failures.append("after the click cell %d %r is not framed as the active page (%r)" % (CLICKED, cell, box))
    shown = coloured(image, colour, PANEL_RIGHT, frame[0] + frame[2] - SCROLL_BAR)
    if shown is None:
        failures.append("the click on cell %d did not bring page %d into the view" % (CLICKED, CLICKED))
    else:
        drawn = oracle(args.render, args.file, CLICKED, ACTUAL_WIDTH, args.work)
        diff = shown_page_difference(image, shown, drawn)
        if diff is None or diff > MEAN_TOLERANCE:
            s.keep_grab("page%d" % CLICKED)
            failures.append("page %d in the view differs from zuvi-render's at 96 dpi by %s per channel"
                            % (CLICKED, "?" if diff is None else "%.2f" % diff))

    # The wheel over the document taking the view to page 9 brings cell 9
    # into view, framed as the active page (told by its colour inside).
    frame = extents(next(s.frames()))
    s.xdo("mousemove", "--sync", str(PANEL_RIGHT + (frame[0] + frame[2] - PANEL_RIGHT) // 2),
          str(frame[1] + frame[3] // 2))
    for _ in range(60):
        s.xdo("click", "--repeat", "10", "--delay", "20", "5")
        time.sleep(0.5)
        image = s.grab()
        box = framed(image[:, :PANEL_RIGHT], ACTIVE)
        if box is not None and box[2] - box[0] > 2 * INSET and box[3] - box[1] > 2 * INSET:
            inside = image[box[1] + INSET:box[3] - INSET, box[0] + INSET:box[2] - INSET].reshape(-1, 3)
            if numpy.all(numpy.abs(numpy.median(inside, axis=0) - PAGE_NINE) <= COLOUR_TOLERANCE):
                break
    else:
        failures.append("the wheel never brought cell 9 into view framed as the active page")

    # Closing the window, while the second file's stays open, removes its
    # panel's pictures and leaves the other's.
    other, _ = pictures(s, SECOND)
    if other is None:
        raise Failed("the second window has no thumbnail folder")
    s.key("ctrl+w")
    wait(lambda: not os.path.exists(folder), "the thumbnail folder removed when its window closed")
    if not s.xdo("search", "--onlyvisible", "--name", "^Orlo PDF : %s$" % SECOND):
        failures.append("closing one window closed the other too")
    if not os.path.isdir(other):
        failures.append("closing one window removed the other window's thumbnail folder")
    return stored


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--app", required=True)
    parser.add_argument("--render", required=True)
    parser.add_argument("--file", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--scale", default="1")
    args = parser.parse_args()
    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    target = os.path.join(args.work, os.path.basename(args.file))
    shutil.copy(args.file, target)
    args.file = target
    pyatspi.Registry.getDesktop(0)

    # At one pixel a point a second window stays open while the first closes.
    more = []
    if args.scale == "1":
        more.append(os.path.join(args.work, SECOND + ".pdf"))
        shutil.copy(args.file, more[0])

    def start():
        s = Session.__new__(Session)
        runtime = os.path.join(args.work, "runtime")
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        tool_window_checks.Session.__init__(s, args.app, target, args.work, env={"XDG_RUNTIME_DIR": runtime},
                                            scale=args.scale, more_files=more)
        return s

    def body(s, failures):
        stored = check(s, args, failures, args.scale)
        if args.scale != "1":
            # Twice as many pixels as points: the picture of a letter page
            # is its rectangle's width at twice the scale.
            widths = {image_of(p, args.work).shape[1] for p in stored.values()}
            if widths != {2 * (154 - 2 * INSET)}:
                failures.append("at scale 2 the pictures are %r wide, not %d" % (widths, 2 * (154 - 2 * INSET)))

    return tool_window_checks.run_session(start, body, args.work, "thumbnails")


if __name__ == "__main__":
    sys.exit(main())
