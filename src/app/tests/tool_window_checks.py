#!/usr/bin/python3
# The editing and review tools as a user meets them: OrloPDF on an X server
# of the check's own (Xvfb, openbox, the session bus of dbus-run-session for
# AT-SPI) over a one-page file (the text-block gesture checks set it between
# two pages of their own). Menu items are found by their accessible
# names and clicked, keys and the pointer go through xdotool, what the window
# draws is read from screen grabs and the saved file is checked with qpdf,
# pdftotext, pdffonts and pikepdf.
#
#   tool_window_checks.py CHECK --app OrloPDF --file review.pdf --work DIR
#
# CHECK is edit-objects, add-text, add-text-undo, review, review-undo, annot-commands,
# annot-save, annot-tab, annot-tab-undo, annot-edit, annot-edit-windows or
# copy-words.
# Exits 0 when every step held, otherwise prints what failed and exits 1.
import argparse
import json
import os
import shutil
import subprocess
import sys
import time

import numpy
import pikepdf
import pyatspi

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "tests", "support"))
from orlo_atspi import walk, extents  # noqa: E402
import orlo_pnm  # noqa: E402

TIMEOUT_SECONDS = 60
# How long openbox may take to come up on a busy machine.
WM_SECONDS = 60
MAX_DEPTH = 14
# A check-marked item is a "check menu item" to AT-SPI.
ITEM_ROLES = ("menu item", "check menu item")
SETTLE_SECONDS = 0.7
# Looks half a second apart that must find the window still active.
FRONT_STEADY_LOOKS = 4
PAGE_WIDTH, PAGE_HEIGHT = 612.0, 792.0
# The page's two scales, across and down, agree to this much when the white
# area found is the page.
SCALE_AGREEMENT = 0.03
WHITE = 255
# A page pixel is at most this far off in page space at the zoom the window
# opens with (the page is smaller than the screen).
SLACK = 3.0


def item_name(node):
    """A menu item's title without the key the bridge appends after a tab."""
    return node.name.split("\t")[0]


def item_key(node):
    return node.name.split("\t")[1] if "\t" in node.name else ""


def start_window_manager(env, work, procs):
    """openbox on env's display, once it takes map requests: it names its
    check window on the root before that, and a window mapped in between is
    never managed or shown. Its start-up command runs once it is ready."""
    marker = os.path.join(work, "window-manager-up")
    if os.path.exists(marker):
        os.remove(marker)
    wm = subprocess.Popen(["openbox", "--sm-disable", "--startup", "touch " + marker], env=env,
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    procs.append(wm)
    deadline = time.time() + WM_SECONDS
    while not os.path.exists(marker):
        if wm.poll() is not None or time.time() > deadline:
            raise Failed("openbox did not take the display")
        time.sleep(0.05)


class Failed(Exception):
    pass


def write_user_settings(home, settings=None):
    """The program's user settings: by default without the default-application
    prompt, which a first start shows; SETTINGS {"prompt": True} keeps it,
    {"locale": "de"} sets the interface language."""
    settings = settings or {}
    folder = os.path.join(home, ".orlopdf")
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, "settings-user.json")
    if os.path.exists(path) and not settings:
        return
    prompt = 1 if settings.get("prompt") else 0
    general = {"name": "General", "sections": [],
               "values": [{"key": "Show window allow Orlo as default to open PDF", "type": 1, "value": prompt}]}
    own = [{"key": "locale", "type": 3, "value": settings["locale"]}] if settings.get("locale") else []
    tree = {"format": "OrloPDF settings", "version": 1, "values": [], "sections": [
        {"name": "Orlo PDF", "values": own, "sections": [{"name": "Options", "values": [], "sections": [general]}]}]}
    with open(path, "w") as f:
        json.dump(tree, f)


def read_ppm(path):
    """A binary 8-bit PPM image as rows of RGB pixels."""
    try:
        width, height, pixels = orlo_pnm.read_ppm(path)
    except ValueError as e:
        raise Failed(str(e))
    return numpy.frombuffer(pixels, dtype=numpy.uint8).reshape(height, width, 3)


def run(*argv, **kw):
    return subprocess.run(list(argv), capture_output=True, text=True, check=False, **kw)


def page_box(image):
    """The page on the screen as (left, top, right, bottom): the largest white
    area, whichever way round it is."""
    white = numpy.all(image == WHITE, axis=2)
    rows = white.sum(axis=1) > image.shape[1] // 8
    best, start = (0, 0), None
    for y, on in enumerate(list(rows) + [False]):
        if on and start is None:
            start = y
        elif not on and start is not None:
            if y - start > best[1] - best[0]:
                best = (start, y)
            start = None
    top, bottom = best
    if bottom - top < 50:
        raise Failed("no page on the screen")
    cols = numpy.nonzero(white[top:bottom].mean(axis=0) > 0.5)[0]
    return int(cols[0]), top, int(cols[-1]) + 1, bottom


# Finding a page drawn by zuvi-render in a grab: the rows that must overlap,
# and how far across the page may sit from where its paper starts.
LEAST_ROWS = 100
ACROSS_SLACK = 2


def page_difference(grab, pages, left, top, bottom, right=None, within=False):
    """The least mean difference per channel between the document area's
    rows TOP to BOTTOM, from column LEFT (to RIGHT, when the page's edge is
    known), and one of the pages wherever it stands up or down; None when no
    page overlaps enough rows. WITHIN: those rows show nothing but the page,
    so only the places where it covers most of them count."""
    shown = grab[top:bottom].astype(int)
    best = None
    for page in pages:
        h, w = page.shape[:2]
        x1 = min(shown.shape[1], left + w, right if right is not None else left + w)
        if x1 - left <= 0:
            continue
        # Where it stands down, by the rows' mean grey across the page.
        across = shown[:, left:x1].mean(axis=(1, 2))
        drawn = page[:, :x1 - left].astype(int).mean(axis=(1, 2))
        candidates = []
        for oy in range(LEAST_ROWS - h, shown.shape[0] - LEAST_ROWS + 1):
            y0, y1 = max(0, oy), min(shown.shape[0], oy + h)
            candidates.append((y1 - y0, float(numpy.abs(across[y0:y1] - drawn[y0 - oy:y1 - oy]).mean()), oy))
        if within and candidates:
            # A band of bare paper matches any other: the page lies over the
            # whole of the rows, or as much of them as it can.
            most = max(c[0] for c in candidates)
            candidates = [c for c in candidates if c[0] == most]
        candidates.sort(key=lambda c: c[1])
        for _, _, oy in candidates[:3]:
            for dx in range(-ACROSS_SLACK, ACROSS_SLACK + 1):
                x0 = left + dx
                cols = min(w, (right if right is not None else shown.shape[1]) - x0)
                if x0 < 0 or cols < w - ACROSS_SLACK or x0 + cols > shown.shape[1]:
                    continue
                y0, y1 = max(0, oy), min(shown.shape[0], oy + h)
                d = float(numpy.abs(shown[y0:y1, x0:x0 + cols] - page[y0 - oy:y1 - oy, :cols]).mean())
                best = d if best is None else min(best, d)
    return best


def drag_across(s, x0, y0, x1, y1):
    """A drag from one screen point to another, in five steps along the row
    of the second."""
    s.xdo("mousemove", "--sync", str(x0), str(y0))
    s.xdo("mousedown", "1")
    for step in range(1, 6):
        s.xdo("mousemove", "--sync", str(x0 + (x1 - x0) * step // 5), str(y1))
        time.sleep(0.1)
    s.xdo("mouseup", "1")
    time.sleep(SETTLE_SECONDS)


def drag_text_line(s, page):
    """A drag across the line of text of review.pdf, in five steps; the
    screen points where it started and ended."""
    x0, y0 = s.screen(page, *TEXT_LINE[0])
    x1, y1 = s.screen(page, *TEXT_LINE[1])
    drag_across(s, x0, y0, x1, y1)
    return (x0, y0), (x1, y1)


class Session:
    """Xvfb, openbox and the program over one file, or an empty window when
    FILE is None; MORE_FILES open in windows of their own after FILE's, which
    the session activates; PREEXEC runs in the program's process before it
    starts."""

    def __init__(self, app, file, work, env=None, settings=None, wait_for_window=True, scale="1", preexec=None,
                 more_files=()):
        self.work = work
        self.program = app
        self.procs = []
        self.log = None
        try:
            self._start(app, file, work, env, settings, wait_for_window, scale, preexec, list(more_files))
        except BaseException:
            # A session that never came up leaves no server or program behind.
            self.close()
            raise

    def _start(self, app, file, work, env, settings, wait_for_window, scale, preexec, more_files):
        read, write = os.pipe()
        self.server = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x1024x24",
                                        "-nolisten", "tcp"], pass_fds=(write,),
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        self.procs.append(self.server)
        with os.fdopen(read) as f:
            number = f.readline().strip()
        if not number:
            raise Failed("Xvfb gave no display")
        self.display = ":" + number
        self.env = dict(os.environ, DISPLAY=self.display, HOME=os.path.join(work, "home"), QT_QPA_PLATFORM="xcb",
                        QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_SCALE_FACTOR=scale, ASAN_OPTIONS="detect_leaks=0",
                        LANG="C.UTF-8", LC_ALL="C.UTF-8")
        self.env.update(env or {})
        os.makedirs(self.env["HOME"], exist_ok=True)
        write_user_settings(self.env["HOME"], settings)
        start_window_manager(self.env, work, self.procs)
        self.log = open(os.path.join(work, "program.log"), "w")
        self.app = subprocess.Popen([app] + ([file] if file else []) + more_files, env=self.env, stdout=self.log,
                                    stderr=subprocess.STDOUT, preexec_fn=preexec)
        self.procs.append(self.app)
        self.title = "Orlo PDF : " + os.path.splitext(os.path.basename(file))[0] if file else "Orlo PDF"
        if not wait_for_window:
            return
        self.window = wait(lambda: self.xdo("search", "--onlyvisible", "--name", "^" + self.title + "$")
                           .split("\n")[0], "the window " + self.title)
        # The other windows first, so that none comes up over the first once
        # it is active.
        for more in more_files:
            title = "Orlo PDF : " + os.path.splitext(os.path.basename(more))[0]
            wait(lambda: self.xdo("search", "--onlyvisible", "--name", "^" + title + "$"), "the window " + title)
        self.xdo("windowactivate", "--sync", self.window)
        wait(lambda: self.bar_item("Edit"), "the menu bar")
        time.sleep(1)
        if more_files:
            self.keep_front()

    def keep_front(self):
        """Waits until the session's window stays the active one. On a busy
        machine the program brings a window it opened later to the front
        after the first was activated, and keys would reach that one."""
        steady = 0
        deadline = time.monotonic() + TIMEOUT_SECONDS
        while time.monotonic() < deadline:
            if self.xdo("getactivewindow") == self.window:
                steady += 1
                if steady >= FRONT_STEADY_LOOKS:
                    return
            else:
                steady = 0
                self.xdo("windowactivate", "--sync", self.window)
            time.sleep(0.5)
        raise Failed("the window %s does not stay at the front" % self.title)

    def activate(self, file):
        """Brings FILE's window to the front; menus and keys go to it from
        now on."""
        self.title = "Orlo PDF : " + os.path.splitext(os.path.basename(file))[0]
        window = wait(lambda: self.xdo("search", "--onlyvisible", "--name", "^" + self.title + "$").split("\n")[0],
                      "the window " + self.title)
        self.xdo("windowraise", window)
        self.xdo("windowactivate", "--sync", window)
        wait(lambda: self.bar_item("Edit"), "the menu bar of " + self.title)
        time.sleep(SETTLE_SECONDS)

    def close(self):
        for p in reversed(self.procs):
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(10)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()
        if self.log:
            self.log.close()

    def xdo(self, *args):
        return run("xdotool", *args, env=self.env).stdout.strip()

    def key(self, keys):
        self.xdo("key", "--clearmodifiers", keys)
        time.sleep(SETTLE_SECONDS)

    def click(self, x, y, button="1", repeat=1):
        self.xdo("mousemove", "--sync", str(x), str(y))
        self.xdo("click", "--repeat", str(repeat), "--delay", "80", button)
        time.sleep(SETTLE_SECONDS)

    # The accessibility tree.
    def frames(self):
        for app in pyatspi.Registry.getDesktop(0):
            if app is None:
                continue
            try:
                for i in range(app.childCount):
                    frame = app.getChildAtIndex(i)
                    if frame is not None and frame.name == self.title:
                        yield frame
            except Exception:
                continue

    def bar_item(self, menu):
        for frame in self.frames():
            for node in walk(frame, MAX_DEPTH):
                try:
                    if node.getRoleName() == "menu bar":
                        for i in range(node.childCount):
                            kid = node.getChildAtIndex(i)
                            if kid.name == menu:
                                return kid
                except Exception:
                    continue
        return None

    @staticmethod
    def showing_item(name, besides=None):
        """The showing item NAME; BESIDES, the extents of an item of the same
        name that opened a submenu, is passed over."""
        for app in pyatspi.Registry.getDesktop(0):
            if app is None:
                continue
            for node in walk(app, MAX_DEPTH):
                try:
                    if (node.getRoleName() in ITEM_ROLES and item_name(node) == name
                            and node.getState().contains(pyatspi.STATE_SHOWING)):
                        e = extents(node)
                        if e[2] > 0 and e[3] > 0 and tuple(e) != besides:
                            return node
                except Exception:
                    continue
        return None

    def open_menu(self, menu, item):
        """Opens MENU from the bar and returns ITEM's node once it shows."""
        top = wait(lambda: self.bar_item(menu), "menu " + menu)
        x, y, w, h = extents(top)
        self.click(x + w // 2, y + h // 2)
        return wait(lambda: self.showing_item(item), "item %s > %s" % (menu, item))

    def choose(self, menu, item, *deeper):
        """Chooses MENU > ITEM, or through ITEM's submenu MENU > ITEM > ..."""
        path = (item,) + deeper
        node = self.open_menu(menu, item)
        for at in range(len(path)):
            x, y, w, h = extents(node)
            self.click(x + w // 2, y + h // 2)
            if at + 1 < len(path):
                opener = (x, y, w, h)
                node = wait(lambda: self.showing_item(path[at + 1], besides=opener), "item " + path[at + 1])

    def fit_page(self):
        """The whole page in the window, and where it is."""
        self.choose("View", "Zoom", "Fit Page")
        time.sleep(1)
        return self.page()

    def checked(self, menu, item):
        """Whether ITEM of MENU shows its check mark; the menu closes again."""
        node = self.open_menu(menu, item)
        on = node.getState().contains(pyatspi.STATE_CHECKED)
        self.key("Escape")
        wait(lambda: self.showing_item(item) is None, "the menu closing")
        return on

    # What the screen shows.
    def grab(self):
        """The screen as rows of RGB pixels. Xvfb answers a root grab with
        black where a dialog, sheet or panel stands, though its screen (as
        -fbdir writes it) shows them drawn: grab those by their window."""
        xwd = os.path.join(self.work, "grab.xwd")
        ppm = os.path.join(self.work, "grab.ppm")
        run("xwd", "-display", self.display, "-root", "-silent", "-out", xwd)
        if run("convert", xwd, "-depth", "8", ppm).returncode != 0:
            raise Failed("the screen grab did not convert")
        return read_ppm(ppm)

    def page(self):
        """The page on the screen: (left, top, scale), found as the largest
        white area below the menu bar."""
        left, top, right, bottom = page_box(self.grab())
        across, down = (right - left) / PAGE_WIDTH, (bottom - top) / PAGE_HEIGHT
        if abs(across - down) > SCALE_AGREEMENT * across:
            raise Failed("the white area %r is not the page" % ((left, top, right, bottom),))
        return left, top, across

    def screen(self, page, px, py):
        left, top, scale = page
        return int(round(left + px * scale)), int(round(top + (PAGE_HEIGHT - py) * scale))

    def keep_grab(self, name):
        """The last grab kept as NAME.ppm beside the check's files."""
        shutil.copy(os.path.join(self.work, "grab.ppm"), os.path.join(self.work, name + ".ppm"))

    def save(self, target):
        before = os.path.getmtime(target)
        # Save follows the document's state through the main queue: a key
        # sent in the same instant as the edit can find it still off.
        time.sleep(SETTLE_SECONDS)
        self.key("ctrl+s")
        try:
            wait(lambda: os.path.getmtime(target) != before, "the save")
        except Failed:
            self.grab()
            self.keep_grab("unsaved")
            raise
        time.sleep(1)


# How long the program may take to end after Ctrl+Q, and what the
# sanitizers print when they find a fault.
QUIT_SECONDS = 60
SANITIZER_MARKS = ("ERROR: AddressSanitizer", "runtime error:", "ERROR: LeakSanitizer")


def quit_cleanly(s, failures):
    """Ctrl+Q ends the program with 0 and nothing reported by the
    sanitizers; whether it ended at all."""
    s.key("ctrl+q")
    deadline = time.monotonic() + QUIT_SECONDS
    while s.app.poll() is None and time.monotonic() < deadline:
        time.sleep(0.2)
    if s.app.poll() is None:
        failures.append("the program did not end after Ctrl+Q")
        return False
    if s.app.returncode != 0:
        failures.append("the program ended with %r" % s.app.returncode)
    s.log.flush()
    with open(os.path.join(s.work, "program.log"), errors="replace") as f:
        output = f.read()
    for mark in SANITIZER_MARKS:
        if mark in output:
            failures.append("the program's output reports %r" % mark)
    return True


def wait(test, what):
    deadline = time.monotonic() + TIMEOUT_SECONDS
    while time.monotonic() < deadline:
        found = test()
        if found:
            return found
        time.sleep(0.3)
    raise Failed("not found in time: " + what)


def qpdf_check(target):
    check = run("qpdf", "--check", target)
    if check.returncode != 0:
        raise Failed("qpdf: " + check.stdout + check.stderr)


def page_text(target):
    return run("pdftotext", "-layout", target, "-").stdout


# The outline of an object the band leaves unpicked, and how far its frame
# may lie from the words' own boxes (the block's frame takes in the last
# letter's full advance, and device pixels round either way).
CANDIDATE_OUTLINE = (48, 88, 166)
OUTLINE_REACH = 8
# Pixels inside the words' box by more than this are the text's, never the
# outline's.
OUTLINE_INSET = 4
# An antialiased outline pixel over white is the outline colour at some
# coverage; its three channels agree on that coverage to this much.
COVERAGE_AGREEMENT = 0.1
# Of the outline's pixels this share is drawn over white page (the rest
# crosses the glyphs' antialiased edges).
OUTLINE_OVER_WHITE = 0.9
# The share of an outline's edge that must be drawn.
OUTLINE_EDGE_DRAWN = 0.8


def over_white_coverage(pixel, colour):
    """The coverage at which COLOUR drawn over white gives PIXEL, or None
    when no single coverage does."""
    shares = [(WHITE - int(p)) / (WHITE - c) for p, c in zip(pixel, colour)]
    if max(shares) - min(shares) > COVERAGE_AGREEMENT or max(shares) <= 0:
        return None
    return sum(shares) / len(shares)


def check_candidate_outline(s, page, target, during, changed, failures):
    """The changed pixels (a mask) that form the outline of the page's line
    of words, as pdftotext boxes them; a failure when the outline is not
    drawn along all four edges or is not in the outline's colour. Returns
    the mask of the outline's pixels."""
    boxes = [box for _, box in words_of(target)]
    if not boxes:
        raise Failed("the fixture's page has no words")
    # pdftotext's boxes run from the page's top down.
    left, top = s.screen(page, min(b[0] for b in boxes), PAGE_HEIGHT - min(b[1] for b in boxes))
    right, bottom = s.screen(page, max(b[2] for b in boxes), PAGE_HEIGHT - max(b[3] for b in boxes))
    ring = numpy.zeros_like(changed)
    ring[top - OUTLINE_REACH:bottom + OUTLINE_REACH + 1, left - OUTLINE_REACH:right + OUTLINE_REACH + 1] = True
    ring[top + OUTLINE_INSET:bottom - OUTLINE_INSET + 1, left + OUTLINE_INSET:right - OUTLINE_INSET + 1] = False
    frame = changed & ring
    ys, xs = numpy.nonzero(frame)
    if ys.size == 0:
        failures.append("the text block the band leaves unpicked is not outlined")
        return frame
    fx0, fx1, fy0, fy1 = xs.min(), xs.max(), ys.min(), ys.max()
    edges = {
        "left": frame[fy0:fy1 + 1, fx0], "right": frame[fy0:fy1 + 1, fx1],
        "top": frame[fy0, fx0:fx1 + 1], "bottom": frame[fy1, fx0:fx1 + 1],
    }
    for name, edge in edges.items():
        if edge.mean() < OUTLINE_EDGE_DRAWN:
            failures.append("the text block's outline lacks its %s edge (%.0f%%)" % (name, 100 * edge.mean()))
    coloured = sum(over_white_coverage(during[y, x], CANDIDATE_OUTLINE) is not None for y, x in zip(ys, xs))
    if coloured < OUTLINE_OVER_WHITE * ys.size:
        failures.append("%d of the text outline's %d pixels are not its colour %r over white"
                        % (ys.size - coloured, ys.size, CANDIDATE_OUTLINE))
    return frame


# The selection band's outline, and its fill laid over white page, as the
# screen shows them; how far a channel may be off.
BAND_OUTLINE_RGB = (96, 120, 140)
BAND_FILL_RGB = (231, 243, 251)
BAND_SLACK = 2
# Of the band's inside that was white page before the drag, this share shows
# the fill.
BAND_FILL_SHARE = 0.95
# The thinnest line covers a pixel by at least this much; its channels agree
# on the coverage to this much.
HAIRLINE_LEAST = 0.65
HAIRLINE_SPREAD = 0.05
# Pixels inside the band's edges that the fill check leaves to the outline.
BAND_INSET = 3
# The hand's drag, in screen pixels up, and how far its scroll may be off.
HAND_DRAG = 100
HAND_SLACK = 3
# Wheel notches up that bring the page's top into view from anywhere.
WHEEL_TO_TOP = 40


def near_rgb(pixels, rgb, slack=BAND_SLACK):
    """Which of PIXELS are RGB within SLACK in every channel."""
    return numpy.all(numpy.abs(pixels.astype(int) - numpy.array(rgb)) <= slack, axis=-1)


def hairline_over(pixels, rgb, under, least=HAIRLINE_LEAST, spread=HAIRLINE_SPREAD):
    """Which of PIXELS are RGB laid over UNDER at one coverage of at least
    LEAST in every channel (the channels agree to SPREAD)."""
    rgb, under = numpy.array(rgb, dtype=float), numpy.array(under, dtype=float)
    cover = (under - pixels.astype(float)) / (under - rgb)
    return (cover.min(axis=-1) >= least) & (cover.max(axis=-1) - cover.min(axis=-1) <= spread) & (cover.max(axis=-1) <= 1.0 + spread)


def band_colour_faults(before, during, x0, y0, x1, y1):
    """The band from (X0, Y0) to (X1, Y1) drawn in its outline colour along
    each edge and filled in its colour wherever the page was white."""
    faults = []
    left, right, top, bottom = min(x0, x1), max(x0, x1), min(y0, y1), max(y0, y1)
    edges = {
        "left": during[top:bottom, left - 2:left + 3].transpose(1, 0, 2),
        "right": during[top:bottom, right - 2:right + 3].transpose(1, 0, 2),
        "top": during[top - 2:top + 3, left:right],
        "bottom": during[bottom - 2:bottom + 3, left:right],
    }
    for name, edge in edges.items():
        # Along the edge, one of the rows (columns) near it carries the
        # outline: the thinnest line, which covers its pixel by about three
        # quarters, laid over the band's fill.
        share = hairline_over(edge, BAND_OUTLINE_RGB, BAND_FILL_RGB).any(axis=0).mean() if edge.size else 0.0
        if share < 0.8:
            faults.append("the band's %s edge is not a hairline of %r on %.0f%% of its length"
                          % (name, BAND_OUTLINE_RGB, 100 * share))
    inside = (slice(top + BAND_INSET, bottom - BAND_INSET), slice(left + BAND_INSET, right - BAND_INSET))
    was_white = numpy.all(before[inside] == WHITE, axis=2)
    filled = near_rgb(during[inside], BAND_FILL_RGB) & was_white
    if not was_white.any() or filled.sum() < BAND_FILL_SHARE * was_white.sum():
        faults.append("%d of the band's %d pixels over white page are not its fill %r" %
                      (was_white.sum() - filled.sum(), was_white.sum(), BAND_FILL_RGB))
    return faults


def vertical_shift(before, after, top, bottom, left, right, most):
    """How many pixels up the rows TOP to BOTTOM (columns LEFT to RIGHT) of
    BEFORE moved in AFTER, the best match up to MOST, with the mean
    difference there."""
    shown = after[top:bottom, left:right].astype(int)
    best = None
    for d in range(0, most + 1):
        if bottom + d > before.shape[0]:
            break
        diff = numpy.abs(before[top + d:bottom + d, left:right].astype(int) - shown).mean()
        if best is None or diff < best[1]:
            best = (d, diff)
    return best


# Edit > Edit Objects: chosen from the menu it is check-marked, Ctrl+E
# turns it off and on again, a drag on the page draws the selection band in
# its outline and fill colours and outlines the text block it leaves
# unpicked, and Escape ends the drag with the tool still on. Chosen once more
# the item is off and a drag on the page scrolls it, as the hand does.
def check_edit_objects(s, target, failures):
    if s.checked("Edit", "Edit Objects"):
        failures.append("Edit Objects is checked before it was chosen")
    s.choose("Edit", "Edit Objects")
    if not s.checked("Edit", "Edit Objects"):
        failures.append("Edit Objects is not checked after it was chosen")
    s.key("ctrl+e")
    if s.checked("Edit", "Edit Objects"):
        failures.append("Ctrl+E left Edit Objects checked")
    s.key("ctrl+e")
    if not s.checked("Edit", "Edit Objects"):
        failures.append("a second Ctrl+E left Edit Objects unchecked")

    page = s.fit_page()
    # Empty page space well away from the page's text.
    x0, y0 = s.screen(page, 150, 500)
    x1, y1 = s.screen(page, 350, 300)
    before = s.grab()
    s.xdo("mousemove", "--sync", str(x0), str(y0))
    s.xdo("mousedown", "1")
    for step in range(1, 6):
        s.xdo("mousemove", "--sync", str(x0 + (x1 - x0) * step // 5), str(y0 + (y1 - y0) * step // 5))
        time.sleep(0.1)
    time.sleep(SETTLE_SECONDS)
    during = s.grab()
    s.keep_grab("band")
    changed = numpy.any(before != during, axis=2)
    # The band's outline: each of its four edges is drawn along most of its
    # length (a band pixel off by a couple of device pixels either way).
    edges = {
        "left": changed[y0:y1, x0 - 2:x0 + 3].any(axis=1),
        "right": changed[y0:y1, x1 - 2:x1 + 3].any(axis=1),
        "top": changed[y0 - 2:y0 + 3, x0:x1].any(axis=0),
        "bottom": changed[y1 - 2:y1 + 3, x0:x1].any(axis=0),
    }
    for name, edge in edges.items():
        if edge.size == 0 or edge.mean() < 0.8:
            failures.append("the selection band's %s edge is not drawn (%.0f%%)" % (name, 100 * edge.mean()))
    outside = changed.copy()
    outside[y0 - 3:y1 + 4, x0 - 3:x1 + 4] = False
    outside[:page[1], :] = False
    # While the band is dragged every object it could pick and does not is
    # outlined: here the page's one text block, the line of words. Nothing
    # else outside the band may change.
    frame = check_candidate_outline(s, page, target, during, outside, failures)
    outside[frame] = False
    if outside.sum() > 0:
        failures.append("the drag changed %d pixels outside the band and the text's outline" % outside.sum())
    s.key("Escape")
    s.xdo("mouseup", "1")
    time.sleep(SETTLE_SECONDS)
    after = s.grab()
    if numpy.any(after[y0:y1 + 1, x0:x1 + 1] != before[y0:y1 + 1, x0:x1 + 1]):
        failures.append("the selection band stays on the page after the drag")
    if not s.checked("Edit", "Edit Objects"):
        failures.append("Escape turned Edit Objects off")
    failures.extend(band_colour_faults(before, during, x0, y0, x1, y1))

    # The item chosen again: off, and the hand is back. At actual size the
    # page runs past the window's foot; wheeled up to its top, where its
    # words stand, a drag up scrolls it.
    s.choose("Edit", "Edit Objects")
    if s.checked("Edit", "Edit Objects"):
        failures.append("Edit Objects chosen again stays checked")
    actual_size(s)
    s.xdo("mousemove", "--sync", *map(str, s.screen(page, 300, 400)))
    s.xdo("click", "--repeat", str(WHEEL_TO_TOP), "--delay", "20", "4")
    time.sleep(SETTLE_SECONDS)
    left, top, right, foot = page_box(s.grab())
    page = left, top, (right - left) / PAGE_WIDTH
    start = s.screen(page, 300, 600)
    before = s.grab()
    drag(s, start, (start[0], start[1] - HAND_DRAG))
    after = s.grab()
    # Rows of the page from its top, where its words stand, to well above
    # the window's foot, compared across its width: the scrolled words land
    # where they are matched.
    shift, diff = vertical_shift(before, after, top, foot - 2 * HAND_DRAG, left, right, 2 * HAND_DRAG)
    if abs(shift - HAND_DRAG) > HAND_SLACK or diff > 1:
        s.keep_grab("not-scrolled")
        failures.append("a drag of %d px up with the item off scrolled the page %d px (difference %.2f)" %
                        (HAND_DRAG, shift, diff))


TYPED = "Orlo"
TYPED_AFTER_SAVE = "Again"
# Points below a new block's top that fall inside its first line.
INTO_LINE = 5
# Points that Bigger adds and Smaller takes away.
SIZE_STEP = 2


def fonts(target):
    return run("pdffonts", target).stdout


def word_sizes(target, word):
    """The font sizes the first page draws WORD in, from mutool's structured
    text (a span per font and size)."""
    import xml.etree.ElementTree as ET
    out = run("mutool", "draw", "-q", "-F", "stext", "-o", "-", target, "1").stdout
    return {round(float(font.get("size")), 2) for font in ET.fromstring(out).iter("font")
            if word in "".join(c.get("c", "") for c in font.iter("char"))}


def word_height(target, word):
    """The height of WORD's box on the first page as pdftotext -bbox reads
    it; None when the page lacks the word."""
    import xml.etree.ElementTree as ET
    out = run("pdftotext", "-bbox", "-f", "1", "-l", "1", target, "-").stdout
    for node in ET.fromstring(out).iter():
        if node.tag.endswith("word") and (node.text or "").strip() == word:
            return float(node.get("yMax")) - float(node.get("yMin"))
    return None


def type_and_select_word(s, page):
    """Ctrl+T and a click start a block at (200, 400) on PAGE, xdotool types
    into it and a double click selects its word."""
    s.key("ctrl+t")
    x, y = s.screen(page, 200, 400)
    s.click(x, y)
    s.xdo("type", "--delay", "60", TYPED)
    time.sleep(SETTLE_SECONDS)
    # Into the word, past its first letter and below the line's top, where
    # the block was started.
    s.click(x + int(8 * page[2]), y + int(INTO_LINE * page[2]), repeat=2)


# Edit > Add Text: Ctrl+T and a click start a block, xdotool types into it,
# a double click selects the word and Ctrl+B makes it bold; Ctrl+Z takes the
# bold off, Ctrl+Shift+Z puts it back and Ctrl+Z takes it off again, Ctrl+S
# saves; a new block typed, saved, its word double-clicked, made regular
# with Ctrl+B and bigger with Ctrl+], copied with Ctrl+C and saved again.
def check_add_text(s, target, failures):
    page = s.fit_page()
    type_and_select_word(s, page)
    s.key("ctrl+b")
    s.key("ctrl+z")
    s.key("ctrl+shift+z")
    s.key("ctrl+z")
    undone = os.path.join(s.work, "undone.pdf")
    s.save(target)
    shutil.copy(target, undone)
    # An undo restores the text, not the style chosen for typing, which
    # stays bold; the save cleared the history. A new block is typed bold,
    # then made regular again, each saved.
    s.key("ctrl+t")
    x2, y2 = s.screen(page, 200, 300)
    s.click(x2, y2)
    s.xdo("type", "--delay", "60", TYPED_AFTER_SAVE)
    time.sleep(SETTLE_SECONDS)
    typed = os.path.join(s.work, "typed-after-save.pdf")
    s.save(target)
    shutil.copy(target, typed)
    s.click(x2 + int(8 * page[2]), y2 + int(INTO_LINE * page[2]), repeat=2)
    s.key("ctrl+b")
    # Two steps bigger and one smaller: one step up in all.
    s.key("ctrl+bracketright")
    s.key("ctrl+bracketright")
    s.key("ctrl+bracketleft")
    s.key("ctrl+c")
    copied = run("xclip", "-o", "-selection", "clipboard", env=s.env).stdout
    if copied.strip() != TYPED_AFTER_SAVE:
        failures.append("Ctrl+C over the selected word put %r on the clipboard" % copied)
    s.save(target)
    for name in (undone, typed, target):
        qpdf_check(name)
        text = page_text(name)
        if TYPED not in text or "Review page" not in text:
            failures.append("%s reads %r" % (os.path.basename(name), text.strip()))
    for name in (typed, target):
        if TYPED_AFTER_SAVE not in page_text(name):
            failures.append("%s lacks the word typed after the save: %r" % (os.path.basename(name), page_text(name).strip()))
    if "Bold" in fonts(undone):
        failures.append("after Ctrl+Z the word is still bold:\n" + fonts(undone))
    if "Bold" not in fonts(typed):
        failures.append("the word typed after the save is not in the bold chosen before:\n" + fonts(typed))
    if "Bold" in fonts(target):
        failures.append("Ctrl+B on the bold word typed after the save left it bold:\n" + fonts(target))
    # Both words were typed in one size; Ctrl+] grew the second alone.
    before, grown, kept = word_height(typed, TYPED_AFTER_SAVE), word_height(target, TYPED_AFTER_SAVE), \
        word_height(target, TYPED)
    if None in (before, grown, kept) or not grown > before or abs(kept - before) > 0.01:
        failures.append("heights after Ctrl+]: %r (was %r), the other word %r" % (grown, before, kept))
    sizes = (word_sizes(typed, TYPED_AFTER_SAVE), word_sizes(target, TYPED_AFTER_SAVE))
    if len(sizes[0]) != 1 or sizes[1] != {round(min(sizes[0]) + SIZE_STEP, 2)}:
        failures.append("Ctrl+] twice and Ctrl+[ once took the size from %r to %r" % sizes)

def word_box(target, word, page=1):
    """WORD's box on PAGE (from 1) as pdftotext -bbox reads it (points from
    the top left); None when the page lacks the word."""
    import xml.etree.ElementTree as ET
    out = run("pdftotext", "-bbox", "-f", str(page), "-l", str(page), target, "-").stdout
    for node in ET.fromstring(out).iter():
        if node.tag.endswith("word") and (node.text or "").strip() == word:
            return tuple(float(node.get(k)) for k in ("xMin", "yMin", "xMax", "yMax"))
    return None


# The edited block's frame and its handles' outline.
FRAME_BLUE = numpy.array([0, 114, 198])
# Hairlines are smoothed: a pixel this near the colour in every channel.
FRAME_TOLERANCE = 48
# How far from the block's start the frame is looked for, in pixels.
FRAME_REACH = 150
# Pixels a handle's ring reaches around its corner.
HANDLE_RADIUS = 4
# Points between a text block's text and its frame, across and down, and
# the pixels a frame's side may lie off where they put it.
FRAME_MARGIN_X, FRAME_MARGIN_Y = 5.0, 2.0
FRAME_SLACK = 1.0
# A smoothed pixel of the frame's hairline has this much more blue than red.
HAIRLINE_BLUISH = 60
# A channel below this in all three is the word's ink.
INK_LEVEL = 128
# Pixels the Ctrl-drag takes the frame's top edge: right, then up.
DRAG_RIGHT, DRAG_UP = 60, 40


def frame_box(image, near):
    """The box (left, top, right, bottom) of the frame-blue pixels within
    FRAME_REACH of NEAR on the screen; None when there are none."""
    x, y = near
    y0, x0 = max(0, y - FRAME_REACH), max(0, x - FRAME_REACH)
    part = image[y0:y + FRAME_REACH, x0:x + FRAME_REACH].astype(int)
    blue = numpy.all(numpy.abs(part - FRAME_BLUE) <= FRAME_TOLERANCE, axis=2)
    rows, cols = numpy.nonzero(blue)
    if len(rows) == 0:
        return None
    return x0 + cols.min(), y0 + rows.min(), x0 + cols.max(), y0 + rows.max()


def frame_sides(image, box):
    """The frame's left side, top and bottom near BOX (from frame_box): the
    left from the corner handles' rings, whose middles lie on it (the short
    sides are mostly under handles), the top and bottom as the first and
    last rows bluish over most of the frame, smoothed hairlines included."""
    x0, y0, x1, y1 = (v + d for v, d in zip(box, (-HANDLE_RADIUS, -HANDLE_RADIUS, HANDLE_RADIUS, HANDLE_RADIUS)))
    x0, y0 = max(0, x0), max(0, y0)
    part = image[y0:y1 + 1, x0:x1 + 1].astype(int)
    blue = (part[:, :, 2] - part[:, :, 0] > HAIRLINE_BLUISH) & (part[:, :, 2] > part[:, :, 1])
    rows = numpy.nonzero(blue.sum(axis=1) > (x1 - x0) // 2)[0]
    if len(rows) == 0:
        return None, None, None
    return box[0] + HANDLE_RADIUS, y0 + rows.min(), y0 + rows.max()


def moved_by(before, after, dx, dy, slack):
    return before is not None and after is not None and \
        abs((after[0] - before[0]) - dx) <= slack and abs((after[1] - before[1]) - dy) <= slack


# A typed block's frame dragged by its top edge with Ctrl held (no
# snapping): the frame and its handles show in the frame colour, the word
# moves with the drag, Ctrl+Z puts it back and Ctrl+Shift+Z moves it again,
# and the saved word lies the drag's length away in points.
def check_text_block_move(s, target, failures):
    page = actual_size(s)
    s.key("ctrl+t")
    start = s.screen(page, 200, 700)
    s.click(*start)
    s.xdo("type", "--delay", "60", TYPED)
    time.sleep(SETTLE_SECONDS)
    placed = os.path.join(s.work, "placed.pdf")
    s.save(target)
    shutil.copy(target, placed)
    shown = s.grab()
    box = frame_box(shown, start)
    if box is None:
        s.keep_grab("no-frame")
        raise Failed("no frame in (0, 114, 198) around the typed block")
    s.keep_grab("frame")
    # The box reaches a handle's radius beyond the frame's corners.
    left, top, right, bottom = (v + d for v, d in zip(box, (HANDLE_RADIUS, HANDLE_RADIUS, -HANDLE_RADIUS,
                                                            -HANDLE_RADIUS)))
    if right - left < 30 or bottom - top < 10:
        failures.append("the frame around the typed block is %r" % (box,))
    # The frame stands FRAME_MARGIN_X left of the block's text and
    # FRAME_MARGIN_Y above and below it; a block of one typed word spans its
    # box (its right side also takes the space after the word).
    was = word_box(placed, TYPED)
    if was:
        scale = page[2]
        want = (page[0] + (was[0] - FRAME_MARGIN_X) * scale, page[1] + (was[1] - FRAME_MARGIN_Y) * scale,
                page[1] + (was[3] + FRAME_MARGIN_Y) * scale)
        sides = frame_sides(shown, box)
        if None in sides or any(abs(got - at) > FRAME_SLACK for got, at in zip(sides, want)):
            failures.append("the frame's left, top and bottom are at %r, not %r: margins of %.1f and %.1f points"
                            % (sides, tuple(round(w, 1) for w in want), FRAME_MARGIN_X, FRAME_MARGIN_Y))
    # A handle's middle is white inside its blue ring.
    if not numpy.all(shown[top, left] >= 250):
        failures.append("no white handle at the frame's corner (%d, %d): %r" % (left, top, shown[top, left]))
    # On the top edge a quarter across: off every handle, on the frame.
    grip = (left + (right - left) // 4, top)
    s.xdo("mousemove", "--sync", str(grip[0]), str(grip[1]))
    s.xdo("keydown", "ctrl")
    s.xdo("mousedown", "1")
    for k in (1, 2, 3):
        s.xdo("mousemove", "--sync", str(grip[0] + DRAG_RIGHT * k // 3), str(grip[1] - DRAG_UP * k // 3))
        time.sleep(0.2)
    mid = s.grab()
    s.xdo("mouseup", "1")
    s.xdo("keyup", "ctrl")
    time.sleep(SETTLE_SECONDS)
    if frame_box(mid, (grip[0] + DRAG_RIGHT, grip[1] - DRAG_UP)) is None:
        failures.append("no frame follows the drag")
    moved_grab = s.grab()
    # Ctrl+Z puts the word's ink back where it was typed; Ctrl+Shift+Z
    # takes it away again.
    scale = page[2]
    ink_box = (int(page[0] + was[0] * scale), int(page[1] + was[1] * scale),
               int(page[0] + was[2] * scale), int(page[1] + was[3] * scale)) if was else None
    s.key("ctrl+z")
    undone_grab = s.grab()
    s.key("ctrl+shift+z")
    redone_grab = s.grab()
    if ink_box:
        x0, y0, x1, y1 = ink_box
        inks = [int(numpy.sum(numpy.all(g[y0:y1 + 1, x0:x1 + 1] < INK_LEVEL, axis=2)))
                for g in (shown, moved_grab, undone_grab, redone_grab)]
        # A few smoothed pixels of the frame may fall there.
        stray = inks[0] // 10
        if not (inks[0] > 0 and inks[2] >= inks[0] // 2 and inks[1] <= stray and inks[3] <= stray):
            failures.append("dark pixels where the word was typed, as placed, moved, undone and redone: %r" % inks)
    moved = os.path.join(s.work, "moved.pdf")
    s.save(target)
    shutil.copy(target, moved)
    slack = 1.5 / scale
    dx, dy = DRAG_RIGHT / scale, -DRAG_UP / scale
    now = word_box(moved, TYPED)
    if not moved_by(was, now, dx, dy, slack):
        failures.append("the drag took %s from %r to %r, not by (%.1f, %.1f)" % (TYPED, was, now, dx, dy))
    for name in (placed, moved):
        qpdf_check(name)
        if "Review page" not in page_text(name):
            failures.append("%s lost the page's own text: %r" % (os.path.basename(name), page_text(name)))
    words = [sorted(run("pdftotext", "-raw", name, "-").stdout.split()) for name in (placed, moved)]
    if words[0] != words[1]:
        failures.append("the move changed the words from %r to %r" % tuple(words))
    if pdf_facts(moved)[0] != pdf_facts(placed)[0]:
        failures.append("the move changed the pages: %r" % (pdf_facts(moved)[0],))


# Where the gesture checks type their blocks (points on the page, the click
# at each block's start) and the words they type.
# The moved block ends the snapped amount short of the second note's left
# edge: a page object's edge it snaps onto.
SNAP_AT, SNAP_WORD = (253.5, 440), "Snapped"
SNAP_TO = "Second"
WRAP_AT, WRAP_TEXT = (100, 620), "Wrap these words"
SCALE_AT, SCALE_WORD = (100, 400), "Scaled"
TURN_AT, TURN_WORD = (420, 600), "Turned"
KEEP_AT = (420, 420)
# What is typed into the moved block: a stray letter deleted, a word added.
KEEP_TYPED, KEEP_ADDED, KEEP_TEXT = "Keepx", " going", "Keep going"
# The snap guide's colour.
GUIDE_GREEN = numpy.array([0, 255, 0])
# Screen pixels either side of the note's left edge where the guide is
# looked for, and how many of its pixels must show there.
GUIDE_REACH, GUIDE_PIXELS = 3, 5
# Points between the snapped block's text and the note's left edge.
SNAP_SLACK = 0.3
# Along the old frame's top edge, a dashed line covers this share of it; a
# pixel of it has this much more blue than red.
BLUISH = 100
DASH_SHARE = (0.2, 0.85)
# Pixels around a block where its ink is compared before and after a step.
INK_AROUND = 70
# Dark pixels that may differ between two drawings of the same page: the
# blinking caret and the smoothing of a frame drawn over a letter.
INK_DIFFER_SHARE = 0.2
# A step changes at least this share of its block's dark pixels.
INK_CHANGED_SHARE = 0.5
# Pixels the Shift-drag and the corner drag take a corner.
SCALE_BY = 40
RESIZE_DOWN = 40
# The Ctrl-turn in degrees, and how near a multiple of 45 its result lies.
TURN_DEGREES = 40
TURN_SLACK = 0.5
EIGHTH = 45.0


def typed_block(s, page, at, text):
    """Ctrl+T, a click at AT (page points) and TEXT typed: the frame around
    the new block on the screen (left, top, right, bottom) without the
    handles' rings."""
    s.key("ctrl+t")
    start = s.screen(page, *at)
    s.click(*start)
    s.xdo("type", "--delay", "60", text)
    time.sleep(SETTLE_SECONDS)
    box = frame_box(s.grab(), start)
    if box is None:
        s.keep_grab("no-frame-" + text.split()[0])
        raise Failed("no frame in (0, 114, 198) around the block typed as %r" % text)
    return (box[0] + HANDLE_RADIUS, box[1] + HANDLE_RADIUS, box[2] - HANDLE_RADIUS, box[3] - HANDLE_RADIUS)


def frame_drag(s, start, path, keys=()):
    """A press at START with KEYS held, moves through PATH and the release
    at its end; the screen as it was just before the release."""
    s.xdo("mousemove", "--sync", str(start[0]), str(start[1]))
    for k in keys:
        s.xdo("keydown", k)
    s.xdo("mousedown", "1")
    for x, y in path:
        s.xdo("mousemove", "--sync", str(int(x)), str(int(y)))
        time.sleep(0.2)
    time.sleep(0.3)
    mid = s.grab()
    s.xdo("mouseup", "1")
    for k in reversed(keys):
        s.xdo("keyup", k)
    time.sleep(SETTLE_SECONDS)
    return mid


def dark(image, around):
    x0, y0, x1, y1 = around
    return numpy.all(image[max(0, y0):y1, max(0, x0):x1] < INK_LEVEL, axis=2)


def ink_differs(a, b, around):
    """The share of the dark pixels in AROUND that only one of A and B has."""
    da, db = dark(a, around), dark(b, around)
    return float(numpy.sum(da != db)) / max(1, int(numpy.sum(da | db)))


def undo_redo_step(s, name, before, around, failures):
    """Ctrl+Z, then Ctrl+Shift+Z after a step: the undo shows the page's ink
    as BEFORE the step, the redo as after it."""
    after = s.grab()
    s.key("ctrl+z")
    undone = s.grab()
    s.key("ctrl+shift+z")
    redone = s.grab()
    changed = ink_differs(before, after, around)
    back, again = ink_differs(before, undone, around), ink_differs(after, redone, around)
    if changed < INK_CHANGED_SHARE or back > INK_DIFFER_SHARE or again > INK_DIFFER_SHARE:
        failures.append("%s: the ink changed by %.2f, after Ctrl+Z it differs from before by %.2f, after "
                        "Ctrl+Shift+Z from after by %.2f" % (name, changed, back, again))


def words_of(target, page=1):
    """The words of PAGE (from 1) as pdftotext -bbox reads them: (text, box)
    in order."""
    import xml.etree.ElementTree as ET
    out = run("pdftotext", "-bbox", "-f", str(page), "-l", str(page), target, "-").stdout
    return [((n.text or "").strip(), tuple(float(n.get(k)) for k in ("xMin", "yMin", "xMax", "yMax")))
            for n in ET.fromstring(out).iter() if n.tag.endswith("word")]


def line_direction(target, text, page=1):
    """The direction in degrees of the stext line of PAGE (from 1) that
    mutool reads as holding TEXT; None when none does."""
    import math
    import xml.etree.ElementTree as ET
    out = run("mutool", "draw", "-q", "-F", "stext", "-o", "-", target, str(page)).stdout
    for line in ET.fromstring(out).iter("line"):
        if text in "".join(c.get("c", "") for c in line.iter("char")):
            dx, dy = (float(v) for v in line.get("dir").split())
            return math.degrees(math.atan2(dy, dx))
    return None


def around(box, reach=INK_AROUND):
    return box[0] - reach, box[1] - reach, box[2] + reach, box[3] + reach


# The gesture checks edit the review page as the second of three; the pages
# around it read these lines (points from the bottom left).
GESTURE_PAGE = 2
OTHER_PAGES = {1: (72, 700, "First page"), 3: (72, 700, "Third page")}


def notes_among_pages(target):
    """The review page with its notes, set between two pages of its size
    that each hold a line of text."""
    add_notes(target)
    with pikepdf.open(target, allow_overwriting_input=True) as pdf:
        font = pdf.make_indirect(pikepdf.Dictionary(Type=pikepdf.Name.Font, Subtype=pikepdf.Name.Type1,
                                                    BaseFont=pikepdf.Name.Helvetica))
        for number, (x, y, text) in sorted(OTHER_PAGES.items()):
            page = pikepdf.Page(pikepdf.Dictionary(
                Type=pikepdf.Name.Page, MediaBox=[0, 0, PAGE_WIDTH, PAGE_HEIGHT],
                Resources=pikepdf.Dictionary(Font=pikepdf.Dictionary(F1=font)),
                Contents=pdf.make_stream(b"BT /F1 24 Tf %g %g Td (%s) Tj ET\n" % (x, y, text.encode()))))
            pdf.pages.insert(number - 1, page)
        pdf.save(target)


def toolbar_button(name):
    """The showing toolbar button NAME, or None."""
    for app in pyatspi.Registry.getDesktop(0):
        if app is None:
            continue
        for node in walk(app, MAX_DEPTH):
            try:
                if node.getRoleName() == "push button" and node.name == name and \
                        node.getState().contains(pyatspi.STATE_SHOWING):
                    return node
            except Exception:
                continue
    return None


def gesture_page(s):
    """Actual size, then the toolbar's Next: the second page's top at the
    window's top; where it is, as actual_size tells."""
    actual_size(s)
    x, y, w, h = extents(wait(lambda: toolbar_button("Next"), "the toolbar's Next"))
    s.click(x + w // 2, y + h // 2)
    time.sleep(1)
    left, top, right, _ = page_box(s.grab())
    return left, top, (right - left) / PAGE_WIDTH


def other_pages_faults(target, original):
    """The pages the gestures leave alone, as pdftotext reads them before and
    after."""
    faults = []
    for number in OTHER_PAGES:
        now, was = (run("pdftotext", "-f", str(number), "-l", str(number), name, "-").stdout
                    for name in (target, original))
        if now != was or OTHER_PAGES[number][2] not in now:
            faults.append("page %d reads %r, it read %r" % (number, now, was))
    return faults


# Blocks typed at zoom 1 on the second of three pages, each moved, resized,
# scaled or turned by its frame, each step undone and redone and then saved:
# a drag of the frame's edge brings the block's text onto a note's left
# edge, showing
# mid-drag the old frame dashed and the green guide, and the saved block
# lies there; a corner drag makes a block narrower and its words wrap; a
# Shift drag on a corner scales a word's box by one factor; a Ctrl drag in a
# corner's rotation zone turns a block onto an eighth round. Then a moved
# block is typed into, a letter deleted, its new word selected and made bold.
# Each save leaves the first and third pages reading as they did.
def check_text_block_gestures(s, target, failures):
    original = os.path.join(s.work, "original.pdf")
    shutil.copy(target, original)
    page = gesture_page(s)
    scale = page[2]
    edge = NOTES[SNAP_TO][0]
    guide = s.screen(page, edge, 0)

    # The move, snapped: the drag alone would end the snapped amount short.
    frame = typed_block(s, page, SNAP_AT, SNAP_WORD)
    s.save(target)
    was = word_box(target, SNAP_WORD, page=GESTURE_PAGE)
    before = s.grab()
    grip = (frame[0] + (frame[2] - frame[0]) // 4, frame[1])
    mid = frame_drag(s, grip, [(grip[0] + DRAG_RIGHT * k // 3, grip[1] - DRAG_UP * k // 3) for k in (1, 2, 3)])
    column = mid[:, guide[0] - GUIDE_REACH:guide[0] + GUIDE_REACH + 1].astype(int)
    green = int(numpy.sum(numpy.all(numpy.abs(column - GUIDE_GREEN) <= FRAME_TOLERANCE, axis=2)))
    # The old frame's top edge: its bluest row near where it was drawn
    # (lighter than the frame: drawn see-through).
    top = mid[frame[1] - HANDLE_RADIUS:frame[1] + HANDLE_RADIUS + 1, frame[0]:frame[2] + 1].astype(int)
    blue = (top[:, :, 2] - top[:, :, 0] > BLUISH) & (top[:, :, 2] > top[:, :, 1])
    dashed = float(blue.mean(axis=1).max())
    if green < GUIDE_PIXELS or not DASH_SHARE[0] <= dashed <= DASH_SHARE[1]:
        s.keep_grab("mid-snap")
        failures.append("mid-drag: %d green pixels at the note's left edge, the old frame's top %.2f "
                        "drawn" % (green, dashed))
    undo_redo_step(s, "the snapped move", before, around(frame), failures)
    snapped = os.path.join(s.work, "snapped.pdf")
    s.save(target)
    shutil.copy(target, snapped)
    now = word_box(snapped, SNAP_WORD, page=GESTURE_PAGE)
    # Snapped across (onto the note's left), as dragged up.
    if None in (was, now) or abs(now[0] - edge) > SNAP_SLACK or abs((now[1] - was[1]) + DRAG_UP / scale) > SLACK:
        failures.append("the snapped move took %s from %r to %r; the note's left edge is at %r"
                        % (SNAP_WORD, was, now, edge))

    # A corner drag narrows the block: its words wrap, none lost.
    frame = typed_block(s, page, WRAP_AT, WRAP_TEXT)
    before = s.grab()
    corner = (frame[2], frame[3])
    to = (frame[0] + (frame[2] - frame[0]) // 3, frame[3] + RESIZE_DOWN)
    frame_drag(s, corner, [((corner[0] + to[0]) // 2, (corner[1] + to[1]) // 2), to])
    undo_redo_step(s, "the corner resize", before, around(frame), failures)
    wrapped = os.path.join(s.work, "wrapped.pdf")
    s.save(target)
    shutil.copy(target, wrapped)
    words = [(w, b) for w, b in words_of(wrapped, GESTURE_PAGE) if w in WRAP_TEXT.split()]
    lines = sorted({round(b[1]) for _, b in words})
    if sorted(w for w, _ in words) != sorted(WRAP_TEXT.split()) or len(lines) < 2:
        failures.append("after the corner drag the block's words are %r" % words)
    # The block's words as the content gives them: in the order typed.
    raw = run("pdftotext", "-raw", "-f", str(GESTURE_PAGE), "-l", str(GESTURE_PAGE), wrapped, "-").stdout.split()
    if [w for w in raw if w in WRAP_TEXT.split()] != WRAP_TEXT.split():
        failures.append("pdftotext -raw reads the wrapped block as %r" % raw)

    # Shift on a corner: the word's box grows by one factor both ways.
    frame = typed_block(s, page, SCALE_AT, SCALE_WORD)
    s.save(target)
    unscaled = word_box(target, SCALE_WORD, page=GESTURE_PAGE)
    before = s.grab()
    corner = (frame[2], frame[3])
    frame_drag(s, corner, [(corner[0] + SCALE_BY // 2, corner[1] + SCALE_BY // 2),
                     (corner[0] + SCALE_BY, corner[1] + SCALE_BY)], keys=("shift",))
    undo_redo_step(s, "the Shift scale", before, around(frame), failures)
    s.save(target)
    grown = word_box(target, SCALE_WORD, page=GESTURE_PAGE)
    if unscaled and grown:
        across = (grown[2] - grown[0]) / (unscaled[2] - unscaled[0])
        down = (grown[3] - grown[1]) / (unscaled[3] - unscaled[1])
        if across < 1.1 or abs(across - down) > 0.05 * across:
            failures.append("the Shift drag scaled %s by %.3f across and %.3f down" % (SCALE_WORD, across, down))
    else:
        failures.append("%s read %r before the Shift drag, %r after" % (SCALE_WORD, unscaled, grown))

    # Ctrl in the top-right corner's rotation zone: an eighth round.
    import math
    frame = typed_block(s, page, TURN_AT, TURN_WORD)
    before = s.grab()
    centre = ((frame[0] + frame[2]) / 2, (frame[1] + frame[3]) / 2)
    press = (frame[2] + 10, frame[1] - 10)
    path = []
    for k in (1, 2, 3):
        a = -math.radians(TURN_DEGREES * k / 3)
        vx, vy = press[0] - centre[0], press[1] - centre[1]
        path.append((centre[0] + vx * math.cos(a) - vy * math.sin(a), centre[1] + vx * math.sin(a) + vy * math.cos(a)))
    frame_drag(s, press, path, keys=("ctrl",))
    undo_redo_step(s, "the Ctrl turn", before, around(frame), failures)
    s.save(target)
    turned = line_direction(target, TURN_WORD, GESTURE_PAGE)
    if turned is None or abs(turned) < EIGHTH / 2 or \
            abs(turned / EIGHTH - round(turned / EIGHTH)) * EIGHTH > TURN_SLACK:
        failures.append("the Ctrl turn left %s's line at %r degrees" % (TURN_WORD, turned))

    # A moved block typed into: a letter deleted, a word added, made bold.
    frame = typed_block(s, page, KEEP_AT, KEEP_TYPED)
    grip = (frame[0] + (frame[2] - frame[0]) // 4, frame[1])
    frame_drag(s, grip, [(grip[0] + DRAG_RIGHT, grip[1] - DRAG_UP)], keys=("ctrl",))
    s.key("BackSpace")
    s.xdo("type", "--delay", "60", KEEP_ADDED)
    time.sleep(SETTLE_SECONDS)
    s.save(target)
    added = word_box(target, KEEP_ADDED.strip(), page=GESTURE_PAGE)
    if added is None:
        failures.append("the moved block reads %r after typing" % page_text(target))
    else:
        s.click(int(page[0] + (added[0] + added[2]) / 2 * scale), int(page[1] + (added[1] + added[3]) / 2 * scale),
                repeat=2)
        s.key("ctrl+b")
        s.save(target)
        if "Bold" not in fonts(target):
            failures.append("Ctrl+B on the word typed into the moved block left no bold font:\n" + fonts(target))
    for name in (snapped, wrapped, target):
        qpdf_check(name)
    text = page_text(target)
    # The turned word is read in pieces.
    for want in ("Review page", SNAP_WORD, SCALE_WORD, KEEP_TEXT):
        if want not in " ".join(text.split()):
            failures.append("the saved file lacks %r: %r" % (want, text))
    if pdf_facts(target)[2] != pdf_facts(original)[2]:
        failures.append("the gestures changed the notes: %r" % (pdf_facts(target)[2],))
    if pdf_facts(target)[0] != pdf_facts(original)[0]:
        failures.append("the gestures changed the pages: %r" % (pdf_facts(target)[0],))
    for name in (snapped, wrapped, target):
        failures.extend("%s: %s" % (os.path.basename(name), f) for f in other_pages_faults(name, original))


# Added after an undo and a redo without a click in between.
TYPED_ON = "Q"


# Edit > Add Text, a word typed, Ctrl+Z and Ctrl+Shift+Z: the text editing
# goes on through both, so a letter typed next, without a click, lands at
# the caret after the word; Ctrl+S saves it there.
def check_add_text_undo_in_place(s, target, failures):
    original = os.path.join(s.work, "original.pdf")
    shutil.copy(target, original)
    page = s.fit_page()
    s.key("ctrl+t")
    s.click(*s.screen(page, 200, 400))
    s.xdo("type", "--delay", "60", TYPED)
    time.sleep(SETTLE_SECONDS)
    s.key("ctrl+z")
    time.sleep(SETTLE_SECONDS)
    s.key("ctrl+shift+z")
    time.sleep(SETTLE_SECONDS)
    s.xdo("type", "--delay", "60", TYPED_ON)
    time.sleep(SETTLE_SECONDS)
    s.save(target)
    qpdf_check(target)
    words = run("pdftotext", "-raw", target, "-").stdout.split()
    if TYPED + TYPED_ON not in words:
        failures.append("after Ctrl+Z, Ctrl+Shift+Z and %r the page reads %r" % (TYPED_ON, words))
    if pdf_facts(target)[0] != pdf_facts(original)[0]:
        failures.append("the pages changed: %r" % (pdf_facts(target)[0],))


# More Ctrl+Z than the block, its letters, the bold and the size take.
MAX_UNDO = 12


def pdf_facts(name):
    """What an undone edit must leave as it was: the page count, the text
    and the annotations of every page."""
    pages = [l for l in run("pdfinfo", name).stdout.splitlines() if l.startswith("Pages:")]
    with pikepdf.open(name) as pdf:
        annots = [sorted(str(a.get("/Subtype")) for a in page.obj.get("/Annots", [])) for page in pdf.pages]
    return pages, page_text(name), annots


# Edit > Add Text with every step undone: a block typed, its word made bold
# and bigger, then Ctrl+Z until Undo is off and Ctrl+S: the file has the
# pages, text and annotations it opened with.
def check_add_text_undo(s, target, failures):
    original = os.path.join(s.work, "original.pdf")
    shutil.copy(target, original)
    page = s.fit_page()
    type_and_select_word(s, page)
    s.key("ctrl+b")
    s.key("ctrl+bracketright")
    # Ctrl+Z past the history's start does nothing.
    for _ in range(MAX_UNDO):
        s.key("ctrl+z")
    if enabled(s, "Edit", "Undo"):
        failures.append("Undo still enabled after %d Ctrl+Z" % MAX_UNDO)
    s.key("ctrl+s")
    # Nothing left to save may leave Save off: the file is then untouched.
    time.sleep(2)
    qpdf_check(target)
    if pdf_facts(target) != pdf_facts(original):
        failures.append("after every step undone and Ctrl+S the file has %r, it opened with %r"
                        % (pdf_facts(target), pdf_facts(original)))


# A typed block on the second of three pages moved, resized from a corner,
# scaled with Shift and turned with Ctrl, then Ctrl+Z until Undo is off and
# Ctrl+S: the file has the pages, text and annotations it opened with.
def check_text_block_undo(s, target, failures):
    import math
    original = os.path.join(s.work, "original.pdf")
    shutil.copy(target, original)
    page = gesture_page(s)
    # A short word: its letters and the four gestures take fewer than
    # MAX_UNDO steps.
    frame = typed_block(s, page, SNAP_AT, TYPED)
    grip = (frame[0] + (frame[2] - frame[0]) // 4, frame[1])
    frame_drag(s, grip, [(grip[0] + DRAG_RIGHT, grip[1] - DRAG_UP)], keys=("ctrl",))
    steps = [("the move", (grip[0] + DRAG_RIGHT, grip[1] - DRAG_UP))]
    for name in ("the corner resize", "the Shift scale", "the Ctrl turn"):
        box = frame_box(s.grab(), steps[-1][1])
        if box is None:
            s.keep_grab("lost-frame")
            raise Failed("no frame after %s" % steps[-1][0])
        left, top, right, bottom = (box[0] + HANDLE_RADIUS, box[1] + HANDLE_RADIUS, box[2] - HANDLE_RADIUS,
                                    box[3] - HANDLE_RADIUS)
        if name == "the corner resize":
            frame_drag(s, (right, bottom), [(left + (right - left) // 2, bottom + RESIZE_DOWN)])
        elif name == "the Shift scale":
            frame_drag(s, (right, bottom), [(right + SCALE_BY, bottom + SCALE_BY)], keys=("shift",))
        else:
            centre = ((left + right) / 2, (top + bottom) / 2)
            press = (right + 10, top - 10)
            a = -math.radians(TURN_DEGREES)
            vx, vy = press[0] - centre[0], press[1] - centre[1]
            frame_drag(s, press, [(centre[0] + vx * math.cos(a) - vy * math.sin(a),
                             centre[1] + vx * math.sin(a) + vy * math.cos(a))], keys=("ctrl",))
        steps.append((name, (left + 4, top + 4)))
    edited = s.grab()
    for _ in range(MAX_UNDO):
        s.key("ctrl+z")
    if enabled(s, "Edit", "Undo"):
        failures.append("Undo still enabled after %d Ctrl+Z" % MAX_UNDO)
    if ink_differs(edited, s.grab(), around(frame)) < INK_CHANGED_SHARE:
        failures.append("the undos left the block's ink as the gestures made it")
    s.key("ctrl+s")
    # Nothing left to save may leave Save off: the file is then untouched.
    time.sleep(2)
    qpdf_check(target)
    if pdf_facts(target) != pdf_facts(original):
        failures.append("after every gesture undone and Ctrl+S the file has %r, it opened with %r"
                        % (pdf_facts(target), pdf_facts(original)))


INK_MARGIN = 12.0
NOTE_SIDE = 18.0


# Insert > Pencil and Insert > Note: a stroke drawn and a note placed, both
# undone and redone, then saved: one Ink and one Text by the user, each
# where it was made and inside the page.
def check_review(s, target, failures, save=True):
    page = s.fit_page()
    opened = s.grab()
    stroke = [(150, 600), (200, 620), (260, 580), (300, 650)]
    s.choose("Insert", "Pencil")
    x, y = s.screen(page, *stroke[0])
    s.xdo("mousemove", "--sync", str(x), str(y))
    s.xdo("mousedown", "1")
    for p in stroke[1:]:
        x, y = s.screen(page, *p)
        s.xdo("mousemove", "--sync", str(x), str(y))
        time.sleep(0.2)
    s.xdo("mouseup", "1")
    time.sleep(SETTLE_SECONDS)
    note = (400, 300)
    s.choose("Insert", "Note")
    s.click(*s.screen(page, *note))
    s.key("Escape")
    made = s.grab()
    # Both undone, the page is drawn as it opened; the first redo brings
    # back the stroke alone.
    s.key("ctrl+z")
    s.key("ctrl+z")
    if numpy.any(s.grab()[page[1]:] != opened[page[1]:]):
        s.keep_grab("undone")
        failures.append("after two Ctrl+Z the page does not look as it opened")
    s.key("ctrl+shift+z")
    if not save:
        # The desktop's redo key does what the menu's does.
        s.key("ctrl+y")
        if numpy.any(s.grab()[page[1]:] != made[page[1]:]):
            failures.append("after Ctrl+Shift+Z and Ctrl+Y the page does not look as it did with both made")
        return
    undone = os.path.join(s.work, "stroke-only.pdf")
    s.save(target)
    shutil.copy(target, undone)
    # A save clears the history: the note is placed once more.
    expect_undo_redo(s, False, False, "after the save", failures)
    s.choose("Insert", "Note")
    s.click(*s.screen(page, *note))
    s.key("Escape")
    s.save(target)

    qpdf_check(undone)
    with pikepdf.open(undone) as pdf:
        left = sorted(str(a.get("/Subtype")) for a in pdf.pages[0].obj.get("/Annots", [])
                      if str(a.get("/Subtype")) != "/Popup")
        if left != ["/Ink"]:
            failures.append("after one Ctrl+Shift+Z the saved page has %r, wanted the Ink alone" % left)
    qpdf_check(target)
    user = run("id", "-un").stdout.strip()
    found = {}
    with pikepdf.open(target) as pdf:
        for annot in pdf.pages[0].obj.get("/Annots", []):
            subtype = str(annot.get("/Subtype"))
            if subtype != "/Popup":
                found.setdefault(subtype, []).append(annot)
        if sorted(found) != ["/Ink", "/Text"] or any(len(v) != 1 for v in found.values()):
            failures.append("annotations: %r" % {k: len(v) for k, v in found.items()})
            return
        for subtype, (annot,) in found.items():
            if str(annot.get("/T")) != user:
                failures.append("%s author %r, wanted %r" % (subtype, str(annot.get("/T")), user))
            r = [float(v) for v in annot.Rect]
            if not (0 <= min(r[0], r[2]) and max(r[0], r[2]) <= PAGE_WIDTH
                    and 0 <= min(r[1], r[3]) and max(r[1], r[3]) <= PAGE_HEIGHT):
                failures.append("%s rectangle %r leaves the page" % (subtype, r))
        rect = [float(v) for v in found["/Ink"][0].Rect]
        ink = sorted(rect[0::2]) + sorted(rect[1::2])
        xs, ys = [p[0] for p in stroke], [p[1] for p in stroke]
        want = [min(xs) - INK_MARGIN, max(xs) + INK_MARGIN, min(ys) - INK_MARGIN, max(ys) + INK_MARGIN]
        if any(abs(a - b) > SLACK for a, b in zip(ink, want)):
            failures.append("ink rectangle %r, wanted about %r" % (ink, want))
        text = [float(v) for v in found["/Text"][0].Rect]
        wanted = [note[0], note[1], note[0] + NOTE_SIDE, note[1] + NOTE_SIDE]
        if any(abs(a - b) > SLACK for a, b in zip(text, wanted)):
            failures.append("note rectangle %r, wanted about %r" % (text, wanted))


# The annotation commands and the clipboard as a user meets them, on the
# review page with two notes added: "First" on the left, "Second" on the
# right.
NOTES = {"First": [100, 500, 124, 524], "Second": [300, 500, 324, 524]}
# The page's one line of text, "Review page", in page space: from inside its
# first letter to inside its last.
TEXT_LINE = ((74, 706), (209, 706))


def add_notes(target):
    with pikepdf.open(target, allow_overwriting_input=True) as pdf:
        page = pdf.pages[0]
        annots = pikepdf.Array()
        for contents, rect in NOTES.items():
            annots.append(pdf.make_indirect(pikepdf.Dictionary(
                Type=pikepdf.Name.Annot, Subtype=pikepdf.Name.Text, Rect=pikepdf.Array(rect),
                Contents=pikepdf.String(contents), T=pikepdf.String("fixture"), F=4,
                C=pikepdf.Array([1, 0, 0]), P=page.obj)))
        page.obj.Annots = annots
        pdf.save(target)


def annotations(target):
    """(subtype, rectangle, contents, contents of the IRT) of page 1, pop-ups left out."""
    found = []
    with pikepdf.open(target) as pdf:
        for a in pdf.pages[0].obj.get("/Annots", []):
            subtype = str(a.get("/Subtype"))
            if subtype == "/Popup":
                continue
            irt = a.get("/IRT")
            found.append((subtype, [round(float(v), 2) for v in a.Rect], str(a.get("/Contents", "")),
                          str(irt.get("/Contents", "")) if irt is not None else None))
    return sorted(found)


def enabled(s, menu, item):
    """Whether ITEM of MENU is enabled, as AT-SPI reports it; the menu closes again."""
    node = s.open_menu(menu, item)
    on = node.getState().contains(pyatspi.STATE_SENSITIVE)
    s.key("Escape")
    wait(lambda: s.showing_item(item) is None, "the menu closing")
    return on


def expect_undo_redo(s, undo, redo, when, failures):
    got = (enabled(s, "Edit", "Undo"), enabled(s, "Edit", "Redo"))
    if got != (undo, redo):
        failures.append("%s: Undo and Redo enabled %r, wanted %r" % (when, got, (undo, redo)))


def region(image, box):
    left, top, right, bottom = box
    return image[top:bottom, left:right]


# Notes keep their size at every zoom, their top-left corner where the
# rectangle's is: the icon's box on the screen.
ICON_PIXELS = 18


def note_box(s, page, name, margin=0):
    x1, _, _, y2 = NOTES[name]
    left, top = s.screen(page, x1, y2)
    return left - margin, top - margin, left + ICON_PIXELS + margin, top + ICON_PIXELS + margin


def focus_note(s, page, name, failures):
    """A click on the note: its focus frame shows around its icon."""
    before = s.grab()
    box = note_box(s, page, name)
    # The pointer comes onto the icon first, as a hand does, then presses.
    x, y = (box[0] + box[2]) // 2, (box[1] + box[3]) // 2
    s.xdo("mousemove", "--sync", str(x - 30), str(y - 30))
    time.sleep(0.2)
    s.xdo("mousemove", "--sync", str(x), str(y))
    time.sleep(0.3)
    s.click(x, y)
    after = s.grab()
    s.keep_grab("focused")
    ring = numpy.any(region(before, note_box(s, page, name, 4)) != region(after, note_box(s, page, name, 4)), axis=2)
    ring[4:-4, 4:-4] = False
    if ring.sum() < 8:
        s.keep_grab("unfocused")
        failures.append("a click on %s shows no focus frame (%d pixels changed around it)" % (name, ring.sum()))


def icon_shown(s, page, name):
    """Whether the note's icon is drawn: its box is not plain page."""
    return bool(numpy.any(region(s.grab(), note_box(s, page, name)) != WHITE))


# Edit > Comments > Delete on a clicked note, Ctrl+Z, Ctrl+Shift+Z, Ctrl+Z,
# with the Undo and Redo items enabled as the history says; then a drag over
# the line of text and Ctrl+C put its words on the clipboard.
def check_annot_commands(s, target, failures):
    page = s.fit_page()
    expect_undo_redo(s, False, False, "opened", failures)
    if not icon_shown(s, page, "First"):
        failures.append("the note First is not drawn")
    focus_note(s, page, "First", failures)
    s.choose("Edit", "Comments", "Delete")
    if icon_shown(s, page, "First"):
        s.keep_grab("not-deleted")
        failures.append("after Edit > Comments > Delete the note First is still drawn")
    expect_undo_redo(s, True, False, "after the delete", failures)
    s.key("ctrl+z")
    if not icon_shown(s, page, "First"):
        failures.append("after Ctrl+Z the note First is not back")
    expect_undo_redo(s, False, True, "after Ctrl+Z", failures)
    s.key("ctrl+shift+z")
    if icon_shown(s, page, "First"):
        failures.append("after Ctrl+Shift+Z the note First is back")
    s.key("ctrl+z")
    if not icon_shown(s, page, "First") or not icon_shown(s, page, "Second"):
        failures.append("after the second Ctrl+Z the notes are not both drawn")

    # The click on the note opened its pop-up, over the line of text.
    click_blank(s, page)
    drag_text_line(s, page)
    if not enabled(s, "Edit", "Copy"):
        failures.append("with text selected, Copy is not enabled")
    s.key("ctrl+c")
    copied = run("xclip", "-o", "-selection", "clipboard", env=s.env).stdout
    if " ".join(copied.split()) != "Review page":
        failures.append("Ctrl+C over the line put %r on the clipboard" % copied)



# A place of the page with nothing on it, below the notes, the line of text
# and the shapes.
BLANK_POINT = (300, 100)


def click_blank(s, page, point=BLANK_POINT):
    """A click where the page is empty: an open pop-up note saves and closes."""
    s.click(*s.screen(page, *point))


def same_annotations(got, wanted):
    """Equal lists of annotations, rectangles within 0.01."""
    if len(got) != len(wanted):
        return False
    for a, b in zip(got, wanted):
        if a[0] != b[0] or a[2:] != b[2:] or any(abs(x - y) > 0.01 for x, y in zip(a[1], b[1])):
            return False
    return True


# The same steps saved with Ctrl+S: after Delete, Ctrl+Z, Ctrl+Shift+Z and
# Ctrl+Z the file's annotations, pages and text are the original's, and the
# save clears the history; Delete then Ctrl+S leaves the other note alone;
# Reply then Ctrl+S adds a note that answers "First" at its top-left corner.
def check_annot_save(s, target, failures):
    original = annotations(target)
    text = page_text(target)
    page = s.fit_page()
    focus_note(s, page, "First", failures)
    s.choose("Edit", "Comments", "Delete")
    for keys in ("ctrl+z", "ctrl+shift+z", "ctrl+z"):
        s.key(keys)
    # Undone to the state of the file: there is nothing to save, and the
    # file is as it was.
    time.sleep(SETTLE_SECONDS)
    if enabled(s, "File", "Save"):
        failures.append("undone to the file's state, Save is still on")
    s.key("ctrl+s")
    time.sleep(SETTLE_SECONDS)
    qpdf_check(target)
    if not same_annotations(annotations(target), original):
        failures.append("undone and saved: %r, wanted %r" % (annotations(target), original))
    if page_text(target) != text:
        failures.append("undone and saved, the text reads %r" % page_text(target))
    with pikepdf.open(target) as pdf:
        if len(pdf.pages) != 1:
            failures.append("saved with %d pages" % len(pdf.pages))

    focus_note(s, page, "Second", failures)
    s.choose("Edit", "Comments", "Delete")
    s.save(target)
    expect_undo_redo(s, False, False, "after the save", failures)
    qpdf_check(target)
    left = [a for a in original if a[2] != "Second"]
    if not same_annotations(annotations(target), left):
        failures.append("Second deleted and saved: %r, wanted %r" % (annotations(target), left))

    focus_note(s, page, "First", failures)
    s.choose("Edit", "Comments", "Reply")
    s.save(target)
    qpdf_check(target)
    saved = annotations(target)
    replies = [a for a in saved if a[0] == "/Text" and a[3] == "First"]
    notes = [a for a in saved if a[0] == "/Text" and a[2] == "First"]
    if len(replies) != 1 or len(notes) != 1:
        failures.append("after Reply and Ctrl+S the replies to First are %r, the notes %r" % (replies, notes))
        return
    # The reply stands on First's top left corner as the document has it: a
    # note given a reply is written with its icon's own rectangle.
    left, top = min(notes[0][1][0::2]), max(notes[0][1][1::2])
    if abs(min(replies[0][1][0::2]) - left) > 0.01 or abs(min(replies[0][1][1::2]) - top) > 0.01:
        failures.append("the reply's rectangle %r does not stand on First's top left %r" % (replies[0][1], (left, top)))


# How many Tab presses may pass before a note takes the focus.
MOST_TABS = 4


def focus_frame(before, after, s, page, name):
    """Pixels that changed in the ring around the note's icon."""
    ring = numpy.any(region(before, note_box(s, page, name, 4)) != region(after, note_box(s, page, name, 4)), axis=2)
    ring[4:-4, 4:-4] = False
    return int(ring.sum())


def tab_to(s, page, name):
    """Tab until the note's focus frame shows around its icon."""
    plain = s.grab()
    for _ in range(MOST_TABS):
        s.key("Tab")
        time.sleep(SETTLE_SECONDS)
        if focus_frame(plain, s.grab(), s, page, name) >= 8:
            return
    s.keep_grab("tab-" + name)
    raise Failed("%d Tab presses did not focus %s" % (MOST_TABS, name))


def irt_of_replies(target, contents):
    """For each /Text answering nothing or a note: (its contents, the /Contents of its /IRT or None), the
    notes of CONTENTS left out."""
    out = []
    with pikepdf.open(target) as pdf:
        for a in pdf.pages[0].obj.get("/Annots", []):
            if str(a.get("/Subtype")) != "/Text" or str(a.get("/Contents", "")) in contents:
                continue
            irt = a.get("/IRT")
            out.append((str(a.get("/Contents", "")), str(irt.get("/Contents", "")) if irt is not None else None))
    return out


def reply_and_delete_by_tab(s):
    """Tab to First and Reply, Tab to Second and Delete; the page's place."""
    page = s.fit_page()
    tab_to(s, page, "First")
    s.choose("Edit", "Comments", "Reply")
    tab_to(s, page, "Second")
    s.choose("Edit", "Comments", "Delete")
    return page


# The save task as Tab meets it: Tab focuses First, Reply answers it, Tab
# to Second and Delete; Ctrl+S writes a file with the reply to First and
# without Second. Deleting the replied note and saving leaves the reply
# answering nothing.
def check_annot_tab(s, target, failures):
    page = reply_and_delete_by_tab(s)
    s.save(target)
    qpdf_check(target)
    saved = annotations(target)
    if any(a[2] == "Second" for a in saved):
        failures.append("Second was deleted but saved: %r" % saved)
    replies = irt_of_replies(target, ("First", "Second"))
    if [r[1] for r in replies] != ["First"]:
        failures.append("after Reply and Ctrl+S the new notes answer %r, wanted one answering First" % replies)
    tab_to(s, page, "First")
    s.choose("Edit", "Comments", "Delete")
    s.save(target)
    qpdf_check(target)
    if any(a[2] == "First" for a in annotations(target)):
        failures.append("First was deleted but saved")
    replies = irt_of_replies(target, ("First", "Second"))
    if [r[1] for r in replies] != [None]:
        failures.append("with First deleted the reply answers %r" % replies)


# The same steps undone until Undo turns off: Ctrl+S saves the original's
# annotations, pages and text.
def check_annot_tab_undo(s, target, failures):
    original = annotations(target)
    text = page_text(target)
    reply_and_delete_by_tab(s)
    for _ in range(MOST_TABS):
        if not enabled(s, "Edit", "Undo"):
            break
        s.key("ctrl+z")
        time.sleep(SETTLE_SECONDS)
    if enabled(s, "Edit", "Undo"):
        failures.append("Undo is still on after %d Ctrl+Z" % MOST_TABS)
    s.key("ctrl+s")
    time.sleep(SETTLE_SECONDS)
    qpdf_check(target)
    if not same_annotations(annotations(target), original):
        failures.append("all undone and saved: %r, wanted %r" % (annotations(target), original))
    if page_text(target) != text:
        failures.append("all undone and saved, the text reads %r" % page_text(target))
    with pikepdf.open(target) as pdf:
        if len(pdf.pages) != 1:
            failures.append("saved with %d pages" % len(pdf.pages))


# Two shapes for the object edit tool: a square and a circle with rectangles
# of their own, each with a name to find it by.
SHAPES = {"square": ("Square", [100, 500, 200, 600]), "circle": ("Circle", [300, 500, 400, 600])}
SHAPE_OPACITY = 0.9
FRAME_RGB = (155, 74, 217)
FRAME_COVER = 0.5
FRAME_COVER_SPREAD = 0.15


def add_shapes(target):
    with pikepdf.open(target, allow_overwriting_input=True) as pdf:
        page = pdf.pages[0]
        annots = pikepdf.Array()
        for name, (subtype, rect) in SHAPES.items():
            annots.append(pdf.make_indirect(pikepdf.Dictionary(
                Type=pikepdf.Name.Annot, Subtype=pikepdf.Name("/" + subtype), Rect=pikepdf.Array(rect),
                NM=pikepdf.String(name), C=pikepdf.Array([1, 0, 0]), F=4, P=page.obj, CA=SHAPE_OPACITY,
                T=pikepdf.String("fixture"), BS=pikepdf.Dictionary(W=2))))
        page.obj.Annots = annots
        pdf.save(target)


def shapes(target):
    """(subtype, rectangle) of page 1's annotations, pop-ups left out, in
    file order."""
    with pikepdf.open(target) as pdf:
        return [(str(a.Subtype), [float(v) for v in a.Rect]) for a in pdf.pages[0].get("/Annots", [])
                if a.Subtype != pikepdf.Name.Popup]


def laid_over_white(pixels, rgb, least=FRAME_COVER, most=None):
    """Which PIXELS are RGB laid over the white page at a coverage from LEAST
    to MOST: the same part in every channel. The view's hairlines are 0.75
    device pixels wide, so even one on the pixel grid covers its row in part."""
    cover = (255.0 - pixels.astype(float)) / (255.0 - numpy.array(rgb, dtype=float))
    low, high = cover.min(axis=-1), cover.max(axis=-1)
    return (low >= least) & (high - low <= FRAME_COVER_SPREAD) & (high <= (most if most is not None else numpy.inf))


def outline_shown(s, page, rect, rgb=FRAME_RGB, least=FRAME_COVER, most=None):
    """Whether the top edge of RECT shows a line of RGB (by default the
    selection frame's) along most of its length."""
    image = s.grab()
    x0, y = s.screen(page, rect[0], rect[3])
    x1, _ = s.screen(page, rect[2], rect[3])
    band = image[y - 2:y + 3, x0 + 6:x1 - 6]
    return bool(band.size) and laid_over_white(band, rgb, least, most).any(axis=0).mean() >= 0.8


def frame_shown(s, page, rect):
    return outline_shown(s, page, rect)


def edit_square(s, failures):
    """Edit > Edit Objects and the square's edits, its copy pasted and the
    circle deleted: where the page is and where the square ends."""
    s.choose("Edit", "Edit Objects")
    page = actual_size(s)
    scale = page[2]
    square = SHAPES["square"][1]
    cx, cy = s.screen(page, (square[0] + square[2]) / 2, (square[1] + square[3]) / 2)
    # Onto the body from bare page, as a hand comes, without a press.
    s.xdo("mousemove", "--sync", *map(str, s.screen(page, *BLANK_AT_ACTUAL_SIZE)))
    time.sleep(0.2)
    s.xdo("mousemove", "--sync", str(cx), str(cy))
    if not poll(lambda: outline_shown(s, page, square, HOVER_RGB, *HAIRLINE_COVER)):
        s.keep_grab("no-hover")
        failures.append("the pointer on the square draws no %r outline" % (HOVER_RGB,))
    s.click(cx, cy)
    # The hover outline goes with the pointer's next move over the selection.
    s.xdo("mousemove", "--sync", str(cx + 1), str(cy))
    if not poll(lambda: frame_shown(s, page, square)):
        s.keep_grab("no-frame")
        failures.append("a click on the square draws no selection frame")
    failures.extend(handle_faults(s.grab(), s, page, square))
    dx, dy = 40, 20
    s.xdo("keydown", "ctrl")
    drag(s, (cx, cy), (cx + dx, cy + dy))
    s.xdo("keyup", "ctrl")
    moved = shifted(square, dx / scale, -dy / scale)
    if not red_edge_shown(s, page, moved):
        s.keep_grab("not-moved")
        failures.append("the Ctrl-dragged square is not drawn at %r" % moved)
    # The handle's centre is where the rectangle's corner falls on the screen.
    corner = s.screen(page, moved[2], moved[1])
    drag(s, corner, (corner[0] + GROW, corner[1] + GROW))
    resized = [moved[0], moved[1] - GROW / scale, moved[2] + GROW / scale, moved[3]]
    if not red_edge_shown(s, page, resized, edge="bottom"):
        s.keep_grab("not-resized")
        failures.append("the handle drag does not draw the square's bottom at %r" % resized)
    for _ in range(ARROW_PRESSES):
        s.key("Right")
    final = shifted(resized, ARROW_PRESSES * ARROW_PIXELS / scale, 0)
    s.key("ctrl+c")
    targets = run("xclip", "-o", "-selection", "clipboard", "-t", "TARGETS", env=s.env).stdout.split()
    if not any("EditCoreAnnotData" in t for t in targets) or [t for t in targets if is_text_or_image(t)]:
        failures.append("after Ctrl+C the clipboard offers %r" % targets)
    s.key("ctrl+v")
    # The pasted comment's pop-up note opens over the page: a click beside
    # everything closes it.
    click_blank(s, page, BLANK_AT_ACTUAL_SIZE)
    circle = SHAPES["circle"][1]
    s.click(*s.screen(page, (circle[0] + circle[2]) / 2, (circle[1] + circle[3]) / 2))
    s.key("Delete")
    return page, final


# Edit > Edit Objects over a square and a circle. The pointer resting on
# the square outlines it in the hover grey; a click draws its frame with
# white corner handles; a Ctrl-drag of its body moves it unsnapped, a drag of
# its bottom-right handle makes it larger and Right twice moves it on; Ctrl+C
# puts the annotation format alone on the clipboard, Ctrl+V pastes a copy in
# the same place, a click on the circle and Delete remove it. The edits undo
# one by one until Undo is off, when the square is drawn where it was, and
# redo until Redo is off, when it is back; Ctrl+S then writes them. (A save
# clears the history, so the undone state is shown, not saved.)
def check_annot_edit(s, target, failures):
    page, final = edit_square(s, failures)
    if not red_edge_shown(s, page, final):
        s.keep_grab("not-moved")
        failures.append("the moved square is not drawn at %r" % final)
    square = SHAPES["square"][1]
    if not press_until_off(s, "Undo", "ctrl+z", ANNOT_EDIT_STEPS):
        failures.append("Undo is still on after %d Ctrl+Z" % ANNOT_EDIT_STEPS)
    if red_edge_shown(s, page, final) or not red_edge_shown(s, page, square):
        s.keep_grab("undone")
        failures.append("all undone, the square is not drawn where it was alone")
    if not press_until_off(s, "Redo", "ctrl+shift+z", ANNOT_EDIT_STEPS):
        failures.append("Redo is still on after %d Ctrl+Shift+Z" % ANNOT_EDIT_STEPS)
    if not red_edge_shown(s, page, final):
        s.keep_grab("redone")
        failures.append("all redone, the moved square is not drawn")
    s.save(target)
    qpdf_check(target)
    got = shapes(target)
    squares = [r for t, r in got if t == "/Square"]
    if len(squares) != 2 or any(max(abs(a - b) for a, b in zip(r, final)) > SLACK for r in squares):
        failures.append("saved squares %r, wanted two at %r" % (squares, final))
    if any(t == "/Circle" for t, _ in got):
        failures.append("the circle is still in the saved file")
    failures.extend(copy_faults(target))


# At actual size the window shows the page's upper part: bare page below
# the shapes.
BLANK_AT_ACTUAL_SIZE = (300, 420)


def actual_size(s):
    """View > Zoom > Actual Size with its key: where the page is, its scale
    read from its width, as its foot may lie below the window."""
    s.key("ctrl+0")
    time.sleep(1)
    left, top, right, _ = page_box(s.grab())
    return left, top, (right - left) / PAGE_WIDTH


def poll(test, seconds=5):
    """Whether TEST holds within SECONDS, tried again and again."""
    deadline = time.monotonic() + seconds
    while True:
        if test():
            return True
        if time.monotonic() > deadline:
            return False
        time.sleep(0.2)


def drag(s, start, end, steps=5):
    """A left-button drag from START to END in STEPS moves."""
    s.xdo("mousemove", "--sync", str(start[0]), str(start[1]))
    s.xdo("mousedown", "1")
    for step in range(1, steps + 1):
        s.xdo("mousemove", "--sync", str(start[0] + (end[0] - start[0]) * step // steps),
              str(start[1] + (end[1] - start[1]) * step // steps))
        time.sleep(0.1)
    s.xdo("mouseup", "1")
    time.sleep(SETTLE_SECONDS)


def shifted(rect, dx, dy):
    return [rect[0] + dx, rect[1] + dy, rect[2] + dx, rect[3] + dy]


# The hover outline is black at a quarter's opacity, (192, 192, 192) over
# white, drawn as a hairline: a row it falls on is covered this much.
HOVER_RGB = (192, 192, 192)
HAIRLINE_COVER = (0.65, 0.85)
# The handle drag, in screen pixels each way; the arrow key's step.
GROW = 20
ARROW_PRESSES = 2
ARROW_PIXELS = 10
HANDLE_RADIUS = 4


def handle_faults(image, s, page, rect):
    """A white handle ringed in the frame's colour at each corner of RECT."""
    faults = []
    for px, py in ((rect[0], rect[3]), (rect[2], rect[3]), (rect[2], rect[1]), (rect[0], rect[1])):
        x, y = s.screen(page, px, py)
        inner = image[y - 1:y + 2, x - 1:x + 2].astype(int)
        ring = image[y - HANDLE_RADIUS - 1:y + HANDLE_RADIUS + 2, x - HANDLE_RADIUS - 1:x + HANDLE_RADIUS + 2]
        framed = int(laid_over_white(ring, FRAME_RGB).sum())
        if (inner < WHITE - 8).any() or framed < 8:
            faults.append("no white handle at (%d, %d): centre %r, %d frame pixels" %
                          (x, y, inner[1, 1].tolist(), framed))
    return faults


def is_text_or_image(target):
    return target.startswith(("text/", "image/")) or target in ("UTF8_STRING", "STRING", "TEXT", "COMPOUND_TEXT")


def copy_faults(target):
    """The pasted square carries the colour, border and opacity of the one it
    was copied from, and the user as its author."""
    user = run("id", "-un").stdout.strip()
    with pikepdf.open(target) as pdf:
        squares = [a for a in pdf.pages[0].get("/Annots", []) if a.Subtype == pikepdf.Name.Square]
        if len(squares) != 2:
            return ["saved %d squares" % len(squares)]
        # The copy is the one the fixture did not write.
        first, pasted = sorted(squares, key=lambda a: str(a.get("/T", "")) != "fixture")
        faults = []
        for key in ("/C", "/CA"):
            if repr(pasted.get(key)) != repr(first.get(key)):
                faults.append("the pasted square's %s is %r, the copied one's %r" %
                              (key, pasted.get(key), first.get(key)))
        if float(pasted.get("/BS", {}).get("/W", -1)) != float(first.BS.W):
            faults.append("the pasted square's /BS is %r, the copied one's %r" % (pasted.get("/BS"), first.BS))
        if str(pasted.get("/T", "")) != user:
            faults.append("the pasted square's author is %r, wanted %r" % (str(pasted.get("/T", "")), user))
        return faults


# The move, the resize, the two arrow presses, the paste and the delete.
ANNOT_EDIT_STEPS = 6
RED_SLACK = 60


def red_edge_shown(s, page, rect, edge="top"):
    """Whether the top (or bottom) edge of RECT shows the square's red stroke
    along most of its length."""
    image = s.grab()
    x0, y = s.screen(page, rect[0], rect[3] if edge == "top" else rect[1])
    x1, _ = s.screen(page, rect[2], rect[3])
    near = 0
    for x in range(x0 + 6, x1 - 6):
        # The stroke lies inside the rectangle: below its top edge, above its
        # bottom edge.
        column = image[y - 3:y + 4, x].astype(int)
        if (numpy.abs(column - numpy.array((255, 0, 0))).max(axis=1) <= RED_SLACK).any():
            near += 1
    return near >= 0.8 * max(1, x1 - x0 - 12)


def press_until_off(s, item, keys, times):
    """Presses KEYS TIMES times; whether Edit > ITEM is then off."""
    for _ in range(times):
        s.key(keys)
    return not enabled(s, "Edit", item)


# The business stamp of a second file's window, cut there and pasted into
# the first file's window: Edit > Edit Objects in both, a click on the stamp
# and Ctrl+X in the second, a click on the square and Ctrl+V in the first,
# Ctrl+Z and Ctrl+Shift+Z in each, Ctrl+S in each. The first file then holds a stamp where the business stamp
# stood, drawn as it was drawn in the second file, and alike by mutool and
# zuvi-render; the second has lost it and kept the rest. (The clipboard's
# stamp record carries the rectangle and the appearance, not the icon name:
# the pasted stamp shows Approved under the default name.)
def check_annot_edit_windows(s, target, failures, stamps):
    before = stamp_names(stamps)
    approved = [r for name, r in before if name == "/Approved"]
    if len(approved) != 1:
        raise Failed("the stamps file holds %r" % before)
    stamp = approved[0]
    original = os.path.join(s.work, "stamps-original.pdf")
    shutil.copy(stamps, original)
    # The second window may have come up over the first.
    s.activate(target)
    s.choose("Edit", "Edit Objects")
    first = s.fit_page()
    s.activate(stamps)
    s.choose("Edit", "Edit Objects")
    second = s.fit_page()
    s.click(*s.screen(second, (stamp[0] + stamp[2]) / 2, (stamp[1] + stamp[3]) / 2))
    s.key("ctrl+x")
    targets = run("xclip", "-o", "-selection", "clipboard", "-t", "TARGETS", env=s.env).stdout.split()
    if not any("EditCoreAnnotData" in t for t in targets):
        failures.append("after Ctrl+X the clipboard offers %r" % targets)
    s.activate(target)
    square = SHAPES["square"][1]
    s.click(*s.screen(first, (square[0] + square[2]) / 2, (square[1] + square[3]) / 2))
    s.key("ctrl+v")
    click_blank(s, first)
    # Each window keeps its own history: one step in each, undone there
    # (the saved files show the redo).
    for name in (target, stamps):
        s.activate(name)
        s.key("ctrl+z")
        if enabled(s, "Edit", "Undo"):
            failures.append("after one Ctrl+Z in %s, Undo is still on" % os.path.basename(name))
        s.key("ctrl+shift+z")
    s.activate(target)
    s.save(target)
    s.activate(stamps)
    s.save(stamps)
    for name in (target, stamps):
        qpdf_check(name)
    pasted = [r for _, r in stamp_names(target)]
    if len(pasted) != 1 or max(abs(a - b) for a, b in zip(pasted[0], stamp)) > SLACK:
        failures.append("the first file's stamps %r, wanted one at %r" % (stamp_names(target), stamp))
    else:
        # The two renderers smooth the stamp's letters apart: they are held
        # to agree over the page.
        page = [0, 0, PAGE_WIDTH, PAGE_HEIGHT]
        same = agreement(drawn(s, target, "zuvi-render", page), drawn(s, target, "mutool", page))
        if same < DRAW_AGREEMENT:
            failures.append("mutool and zuvi-render agree on %.4f of the first file's pixels" % same)
        ours = drawn(s, target, "zuvi-render", stamp)
        same = agreement(ours, drawn(s, original, "zuvi-render", stamp))
        if same < DRAW_AGREEMENT:
            failures.append("the pasted stamp agrees with the cut one as it was drawn on %.4f of its pixels" % same)
        if not (ours.min(axis=2) < WHITE - INK_BELOW_WHITE).any():
            failures.append("zuvi-render draws no ink where the stamp was pasted")
    left = [b for b in before if b[0] != "/Approved"]
    if stamp_names(stamps) != left:
        failures.append("the second file's stamps %r, wanted %r" % (stamp_names(stamps), left))
    if [t for t, _ in shapes(target) if t != "/Stamp"] != ["/Square", "/Circle"]:
        failures.append("the first file's other annotations are %r" % shapes(target))


# The edits of both windows undone: in the first the square's edits, the
# copy pasted, the circle deleted and the stamp pasted from the second; in
# the second the stamp cut. Ctrl+Z in each until Undo is off, then Save As
# in each (a save clears the history, so the undone state goes to a copy):
# each copy holds the annotations, pages and words its original held.
def check_annot_edit_undone(s, target, failures, stamps):
    originals = {}
    for name in (target, stamps):
        originals[name] = os.path.join(s.work, "original-" + os.path.basename(name))
        shutil.copy(name, originals[name])
    stamp = [r for icon, r in stamp_names(stamps) if icon == "/Approved"]
    if len(stamp) != 1:
        raise Failed("the stamps file holds %r" % stamp_names(stamps))
    s.activate(target)
    page, final = edit_square(s, failures)
    s.activate(stamps)
    s.choose("Edit", "Edit Objects")
    second = s.fit_page()
    s.click(*s.screen(second, (stamp[0][0] + stamp[0][2]) / 2, (stamp[0][1] + stamp[0][3]) / 2))
    s.key("ctrl+x")
    s.activate(target)
    # Paste is offered while a comment is selected: the moved square.
    s.click(*s.screen(page, (final[0] + final[2]) / 2, (final[1] + final[3]) / 2))
    s.key("ctrl+v")
    click_blank(s, page, BLANK_AT_ACTUAL_SIZE)
    steps = {target: ANNOT_EDIT_STEPS + 1, stamps: 1}
    copies = {}
    for name in (target, stamps):
        s.activate(name)
        if not press_until_off(s, "Undo", "ctrl+z", steps[name]):
            failures.append("in %s Undo is still on after %d Ctrl+Z" % (os.path.basename(name), steps[name]))
        copies[name] = save_as(s, name, "undone-" + os.path.splitext(os.path.basename(name))[0])
    for name in (target, stamps):
        copy, original = copies[name], originals[name]
        qpdf_check(copy)
        with pikepdf.open(copy) as a, pikepdf.open(original) as b:
            if len(a.pages) != len(b.pages):
                failures.append("%s: %d pages, the original %d" % (os.path.basename(copy), len(a.pages), len(b.pages)))
        if page_text(copy) != page_text(original):
            failures.append("%s: the text reads %r" % (os.path.basename(copy), page_text(copy)))
        if annotations(copy) != annotations(original):
            failures.append("%s: annotations %r, the original's %r" %
                            (os.path.basename(copy), annotations(copy), annotations(original)))


def save_as(s, target, name):
    # Shared with the drawing checks, which import this module.
    from drawing_window_checks import save_as as drawing_save_as
    return drawing_save_as(s, target, name)


def stamp_names(target):
    """(icon name, rectangle) of page 1's stamps, in file order."""
    with pikepdf.open(target) as pdf:
        return [(str(a.get("/Name")), [round(float(v), 2) for v in a.Rect]) for a in pdf.pages[0].get("/Annots", [])
                if a.Subtype == pikepdf.Name.Stamp]


# Two drawings of a place agree when this share of its pixels agree within
# this much in every channel; some of it is ink.
DRAW_DPI = 96
DRAW_AGREEMENT = 0.99
DRAW_CHANNEL_SLACK = 8
INK_BELOW_WHITE = 40


def drawn(s, target, tool, rect):
    """RECT of page 1 of TARGET as TOOL (mutool or zuvi-render) draws it."""
    out = os.path.join(s.work, "drawn-%s" % tool)
    if tool == "mutool":
        got = run("mutool", "draw", "-q", "-r", str(DRAW_DPI), "-o", out + ".ppm", target, "1")
    else:
        got = run(os.path.join(os.path.dirname(s.program), "zuvi-render"), "--dpi", str(DRAW_DPI), "--format",
                  "ppm", "-o", out, target)
        out += "-1"
    if got.returncode != 0:
        raise Failed("%s: %s" % (tool, got.stderr))
    scale = DRAW_DPI / 72.0
    return read_ppm(out + ".ppm")[int((PAGE_HEIGHT - rect[3]) * scale):int((PAGE_HEIGHT - rect[1]) * scale) + 1,
                                  int(rect[0] * scale):int(rect[2] * scale) + 1]


def agreement(a, b):
    if a.shape != b.shape or not a.size:
        return 0.0
    return float(numpy.all(numpy.abs(a.astype(int) - b.astype(int)) <= DRAW_CHANNEL_SLACK, axis=2).mean())


def add_stamps(target, app):
    """A copy of TARGET with zuvi-dump's notes and stamps, beside it."""
    stamps = os.path.join(os.path.dirname(target), "stamps.pdf")
    got = run(os.path.join(os.path.dirname(app), "zuvi-dump"), "annots", "--add-stamps", target, stamps,
              env=dict(os.environ, ASAN_OPTIONS="detect_leaks=0"))
    if got.returncode != 0:
        raise Failed("zuvi-dump annots --add-stamps: " + got.stderr)
    return [stamps]


# The page's two words set apart, each a text block of its own, and a band
# around both (page points, where the drag starts and ends).
WORDS = ("Review", "page")
SPLIT_WORDS = b"BT /F1 24 Tf 72 700 Td (Review) Tj ET BT /F1 24 Tf 72 600 Td (page) Tj ET"
WORDS_BAND = ((60, 730), (225, 590))


def split_words(target):
    with pikepdf.open(target, allow_overwriting_input=True) as pdf:
        pdf.pages[0].Contents = pdf.make_stream(SPLIT_WORDS)
        pdf.save(target)


def word_count(target, word):
    """How often page 1's content shows WORD. A pasted copy lies over its
    original, which pdftotext would read as one."""
    with pikepdf.open(target) as pdf:
        count = 0
        for operands, operator in pikepdf.parse_content_stream(pdf.pages[0]):
            if str(operator) == "Tj":
                count += bytes(operands[0]).split().count(word.encode())
            elif str(operator) == "TJ":
                count += b"".join(bytes(o) for o in operands[0] if isinstance(o, pikepdf.String)).split().count(
                    word.encode())
        return count


# Edit > Edit Objects, a band dragged over the page's two words, Ctrl+C and
# Ctrl+V: the words are on the page once more, not twice more; one Ctrl+Z
# takes the copy away, the page drawn as before it; Ctrl+Shift+Z brings it
# back and Ctrl+S writes it.
def check_copy_words(s, target, failures):
    s.choose("Edit", "Edit Objects")
    page = s.fit_page()
    before = s.grab()
    start, end = (s.screen(page, *p) for p in WORDS_BAND)
    drag(s, start, end)
    s.key("ctrl+c")
    targets = run("xclip", "-o", "-selection", "clipboard", "-t", "TARGETS", env=s.env).stdout.split()
    if not any("EditCorePDFData" in t for t in targets):
        failures.append("after the band and Ctrl+C the clipboard offers %r" % targets)
    s.key("ctrl+v")
    # A click on bare page leaves the selection, whose frame would differ.
    click_blank(s, page, (300, 300))
    s.key("ctrl+z")
    click_blank(s, page, (300, 300))
    undone = s.grab()
    if numpy.any(undone != before):
        s.keep_grab("undone")
        failures.append("one Ctrl+Z after the paste leaves %d pixels changed" % numpy.any(undone != before, axis=2).sum())
    if enabled(s, "Edit", "Undo"):
        failures.append("after one Ctrl+Z Undo is still on: the paste took more than one step")
    s.key("ctrl+shift+z")
    s.save(target)
    qpdf_check(target)
    for word in WORDS:
        if word_count(target, word) != 2:
            failures.append("saved after the paste, %r is on the page %d times, wanted 2"
                            % (word, word_count(target, word)))


CHECKS = {"edit-objects": check_edit_objects, "add-text": check_add_text, "add-text-undo": check_add_text_undo,
          "add-text-undo-in-place": check_add_text_undo_in_place,
          "text-block-move": check_text_block_move, "text-block-gestures": check_text_block_gestures,
          "text-block-undo": check_text_block_undo,
          "review": check_review,
          "annot-commands": check_annot_commands, "annot-save": check_annot_save, "annot-tab": check_annot_tab,
          "annot-tab-undo": check_annot_tab_undo, "annot-edit": check_annot_edit,
          "annot-edit-windows": check_annot_edit_windows, "annot-edit-undone": check_annot_edit_undone,
          "copy-words": check_copy_words,
          # The review steps up to the first save: made, undone and redone.
          "review-undo": lambda s, target, failures: check_review(s, target, failures, save=False)}
# What a check adds to its copy of the file before the program opens it.
PREPARE = {"text-block-gestures": notes_among_pages, "text-block-undo": notes_among_pages, "copy-words": split_words, "annot-edit": add_shapes, "annot-edit-windows": add_shapes,
           "annot-edit-undone": add_shapes, "annot-commands": add_notes,
           "annot-save": add_notes, "annot-tab": add_notes, "annot-tab-undo": add_notes}

# Files a check opens in windows of their own after its copy, made from it.
MORE_FILES = {"annot-edit-windows": add_stamps, "annot-edit-undone": add_stamps}


def run_session(start, check, work, name):
    """Starts a session, runs CHECK(session, failures) and closes it; prints
    the failures with the program's output, or "ok: NAME"; the exit status."""
    failures = []
    session = None
    try:
        session = start()
        check(session, failures)
    except Failed as e:
        failures.append(str(e))
    finally:
        if session is not None:
            session.close()
    if failures:
        print("\n".join(failures))
        with open(os.path.join(work, "program.log")) as f:
            print("program output:\n" + f.read()[-4000:])
        return 1
    print("ok:", name)
    return 0


def fresh_copy(file, work):
    """FILE copied into WORK, emptied first: what a check's program opens."""
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    target = os.path.join(work, os.path.basename(file))
    shutil.copy(file, target)
    return target


def run_on_copy(check, name, session=None):
    """The command line of a one-check script: --app --file --work. CHECK
    (session, target, failures) runs on a copy of the file."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--app", required=True)
    parser.add_argument("--file", required=True)
    parser.add_argument("--work", required=True)
    args = parser.parse_args()
    target = fresh_copy(args.file, args.work)
    # The accessibility bus before the program, so that it registers.
    pyatspi.Registry.getDesktop(0)
    make = session or Session
    return run_session(lambda: make(args.app, target, args.work),
                       lambda s, failures: check(s, target, failures), args.work, name)


def run_checks(checks, prepare=None):
    """The command line of a check script: CHECK --app --file --work. The
    check runs on a copy of the file in a work folder of its own."""
    parser = argparse.ArgumentParser()
    parser.add_argument("check", choices=sorted(checks))
    parser.add_argument("--app", required=True)
    parser.add_argument("--file", required=True)
    parser.add_argument("--work", required=True)
    args = parser.parse_args()
    work = os.path.join(args.work, args.check)
    target = fresh_copy(args.file, work)
    # Made from the copy before the check's own additions.
    more = MORE_FILES[args.check](target, args.app) if args.check in MORE_FILES else []
    if prepare and args.check in prepare:
        prepare[args.check](target)
    return run_session(lambda: Session(args.app, target, work, more_files=more),
                       lambda session, failures: checks[args.check](session, target, failures, *more), work,
                       args.check)


if __name__ == "__main__":
    # The checks this module borrows import it by name: one module, one
    # Failed.
    sys.modules.setdefault("tool_window_checks", sys.modules["__main__"])
    sys.exit(run_checks(CHECKS, PREPARE))
