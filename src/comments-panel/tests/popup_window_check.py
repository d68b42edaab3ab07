#!/usr/bin/python3
# The annotation pop-up note as a user meets it: OrloPDF on an X server of
# the check's own (Xvfb, openbox, the session bus of dbus-run-session) over
# a copy of a seven-page file with notes on pages 1, 4 and 7. A click on
# page 1's note opens it over its anchor with a title band in the note's
# colour; typed text and Return change the note, Ctrl+Z takes it back (the
# file is left as it was), Ctrl+Shift+Z brings it again; the next button
# opens page 4's note, previous comes back; a click into the page saves and
# closes the note, and Ctrl+S writes the text. The note's author, date and
# text are read through AT-SPI; the wheel and Ctrl+plus keep it over its
# icon; page 4 beside its note is compared with zuvi-render's. The saved
# file is read with qpdf, pdftotext, pikepdf and zuvi-dump.
#
#   popup_window_check.py --app OrloPDF --file notes.pdf --work DIR
#
# Exits 0 when every step held, otherwise prints what failed and exits 1.
import datetime
import glob
import json
import os
import sys
import time

import gi
import numpy
import pikepdf
import pyatspi

gi.require_version("Atspi", "2.0")
from gi.repository import GLib  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "app", "tests"))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "find-panel", "tests"))
import tool_window_checks  # noqa: E402
import search_window_check  # noqa: E402
from orlo_atspi import walk  # noqa: E402

Failed = tool_window_checks.Failed
run = tool_window_checks.run
wait = tool_window_checks.wait
Session = search_window_check.Session

# The notes' rectangles in page space and their title colours.
NOTE_TOP_LEFT = (300, 420)
YELLOW, BLUE = (255, 255, 0), (0, 0, 255)
ICON_PIXELS = tool_window_checks.ICON_PIXELS
# The note's geometry below its title band's top, in points: the text
# area's first line, and the buttons' middles (the triangle under the note).
NOTE_W, NOTE_H = 270, 166
TEXT_AT = (200, 45)
NEXT_AT, PREVIOUS_AT = (255, 140), (234, 140)
REPLY_AT, DELETE_AT = (17, 140), (33, 140)
# Inside the note's rectangle but beside its triangle, which points down
# at the icon: nothing of the note is drawn there.
CLEAR_CORNER = (20, NOTE_H - 4)
GREEN = (0, 255, 0)
# View ▸ Show Bookmarks: a panel of the left side bar.
LEFT_BAR_KEY = "ctrl+super+1"
# Half the side of the notes' rectangles, in points.
NOTE_HALF_POINTS = 10
# A point of page 1 far from its note.
EMPTY_PAGE_POINT = (100, 100)
# The icon as the note's appearance draws it, whatever the note's colour.
ICON_ORANGE = (255, 174, 0)
LEAST_ICON_PIXELS = 10
# The wheel's buttons under X, and how far the note may be off the page's
# move per notch (the scroll position is whole points).
WHEEL_DOWN, WHEEL_UP = "5", "4"
MOVE_SLACK = 1
ZOOM_STEPS = 2
WHEEL_DOWN_FIRST = 3
# The page beside the note against zuvi-render's, where either draws ink:
# the same page differs by about 7 per channel there (smoothed edges at a
# zoom between whole pixels, the focused note's frame), the page of
# another note by 30 or more.
INK_BELOW = 250
LEAST_INK = 200
SAME_INK = 16
POINTS_PER_INCH = 72
# The page's bare left margin, in pixels from its edge; how far the page
# may stand off where its icon puts it; the border left out around the
# note; the least rows of the page that must show.
MARGIN_COLUMNS = (3, 30)
PLACE_SLACK = 2
NOTE_MARGIN = 3
LEAST_ROWS = 300


def annots(s, target):
    """Page index -> the saved notes' contents, pop-ups left out."""
    tool_window_checks.qpdf_check(target)
    got = run(os.path.join(os.path.dirname(s.program), "zuvi-dump"), "annots", target)
    if got.returncode != 0:
        raise Failed("zuvi-dump annots: " + got.stderr)
    return {p["page"]: [a.get("contents") for a in p["annots"] if a.get("subtype") == "Text"]
            for p in json.loads(got.stdout)["pages"] if any(a.get("subtype") == "Text" for a in p["annots"])}


def content(target):
    """Page count, text and annotation count: what undo must give back."""
    text = run("pdftotext", "-layout", target, "-").stdout
    with pikepdf.open(target) as pdf:
        return len(pdf.pages), text, [len(p.obj.get("/Annots", [])) for p in pdf.pages]


def band(s, colour):
    """The top-left corner of a title band of COLOUR on the screen, or None."""
    image = s.grab()
    hit = numpy.all(image == numpy.array(colour, dtype=image.dtype), axis=2)
    rows = numpy.flatnonzero(hit.sum(axis=1) > NOTE_W // 2)
    if rows.size == 0:
        return None
    cols = numpy.flatnonzero(hit[rows[0]])
    return int(cols[0]), int(rows[0])


class Showings:
    """The note's showings as AT-SPI reports them: each time its overlay
    frame inside the document window becomes visible. A note closed and
    opened again at once shows on the screen as if it had stayed, so its
    showings are counted from the events, not from the picture."""

    # Time for the program's events to arrive after a step has settled.
    SETTLE = 2.0
    LOG = "showings.log"

    def __init__(self, s):
        self.s = s
        self.seen = []
        self.log = open(os.path.join(s.work, self.LOG), "w")
        pyatspi.Registry.registerEventListener(self._event, "object:state-changed:showing")

    def _event(self, event):
        try:
            role, name = event.source.getRoleName(), event.source.name
        except Exception:
            role, name = "?", "?"
        self.log.write("%.3f %s %d %s %r\n" % (time.monotonic(), event.type, event.detail1, role, name))
        self.log.flush()
        if event.detail1 == 1 and role == "frame" and name != self.s.title:
            self.seen.append(time.monotonic())

    def pump(self, seconds=0.0):
        context = GLib.MainContext.default()
        end = time.monotonic() + seconds
        while True:
            while context.pending():
                context.iteration(False)
            if time.monotonic() >= end:
                return
            time.sleep(0.05)

    def mark(self):
        self.pump()
        return len(self.seen)

    def since(self, mark):
        """The showings since MARK, once the step has settled."""
        self.pump(self.SETTLE)
        return len(self.seen) - mark


def note_fields(s):
    """The open note's labels and the text of its text view, as AT-SPI
    reads them from the overlay inside the document window."""
    for frame in s.nodes():
        try:
            # The note's overlay is a frame of its own inside the window's.
            if frame.getRoleName() != "frame" or frame.name == s.title:
                continue
            labels, texts = [], []
            for n in walk(frame):
                role = n.getRoleName()
                if role == "label":
                    labels.append(n.name)
                elif role == "text":
                    texts.append(n.queryText().getText(0, -1))
            return labels, texts
        except Exception:
            continue
    return None


def shown_date(pdf_date):
    """A PDF date of UTC ("D:20150307090541Z") as the note shows it, in
    the time zone the program runs in."""
    when = datetime.datetime.strptime(pdf_date[2:16], "%Y%m%d%H%M%S").replace(tzinfo=datetime.timezone.utc)
    return when.astimezone().strftime("%m/%d/%Y, %H:%M")


def expected_fields(s, target, page):
    got = run(os.path.join(os.path.dirname(s.program), "zuvi-dump"), "annots", target)
    note = next(a for p in json.loads(got.stdout)["pages"] if p["page"] == page for a in p["annots"]
                if a.get("subtype") == "Text")
    return [note["t"], shown_date(note["creationDate"])], [note["contents"]]


def icon(s):
    """The top-left corner of the note icon on the screen, or None."""
    image = s.grab()
    ys, xs = numpy.nonzero(numpy.all(image == numpy.array(ICON_ORANGE, dtype=image.dtype), axis=2))
    if len(xs) < LEAST_ICON_PIXELS:
        return None
    return int(xs.min()), int(ys.min())


def offset(note, at):
    """Where the note at NOTE stands from the icon at AT."""
    return note[0] - at[0], note[1] - at[1]


def near(a, b):
    return abs(a[0] - b[0]) <= MOVE_SLACK and abs(a[1] - b[1]) <= MOVE_SLACK


def rendered_page(s, target, page, dpi):
    prefix = os.path.join(s.work, "page")
    for old in glob.glob(prefix + "-*.ppm"):
        os.remove(old)
    drawn = run(os.path.join(os.path.dirname(s.program), "zuvi-render"), "--dpi", "%.3f" % dpi, "--page",
                str(page + 1), "--format", "ppm", "-o", prefix, target)
    files = glob.glob(prefix + "-*.ppm")
    if drawn.returncode != 0 or len(files) != 1:
        raise Failed("zuvi-render: %s %r" % (drawn.stderr, files))
    return tool_window_checks.read_ppm(files[0]).astype(int)


def check_fields(s, target, page, failures, what):
    want = expected_fields(s, target, page)
    try:
        wait(lambda: note_fields(s) == want or None, "AT-SPI reading the author, date and text of " + what)
    except Failed:
        failures.append("AT-SPI reads %s as %r, zuvi-dump lists %r" % (what, note_fields(s), want))


def check_zoom_and_wheel(s, note, shows, failures):
    """Ctrl+plus zooms and opens the note again over its icon, once for
    each press; the wheel then moves the open note with the page, after the
    first notch, which only records where the view stood."""
    before = icon(s)
    beside = offset(note, before)
    # Two steps, so that the icon moves well away from where it was.
    for step in range(ZOOM_STEPS):
        mark = shows.mark()
        s.key("ctrl+plus")
        got = shows.since(mark)
        if got != 1:
            failures.append("Ctrl+plus %d with the note open showed it %d times, not once" % (step + 1, got))
    try:
        at = wait(lambda: (lambda i: i if i and not near(i, before) else None)(icon(s)),
                  "the page zooming on Ctrl+plus")
        note = wait(lambda: (lambda b: b if b and near(offset(b, at), beside) else None)(band(s, YELLOW)),
                    "the note beside its icon as before Ctrl+plus")
    except Failed as e:
        s.keep_grab("zoomed")
        failures.append("%s: the note at %r, the icon at %r, before at %r and %r"
                        % (e, band(s, YELLOW), icon(s), note, before))
        return
    # The first notch leaves the note where it was while the page moves:
    # the note is opened a few notches down, so that its icon moves away
    # from under it on the way back up. A click on bare page beside the
    # note closes it first.
    bare = (note[0] + NOTE_W + 2 * ICON_PIXELS, at[1] + 4 * ICON_PIXELS)
    s.click(*bare)
    wait(lambda: band(s, YELLOW) is None, "the note closing on a click beside it")

    def notch(button):
        before = icon(s)
        s.xdo("click", button)
        wait(lambda: (lambda i: i if i and i != before else None)(icon(s)), "the page moving on the wheel")
        time.sleep(tool_window_checks.SETTLE_SECONDS)

    try:
        for _ in range(WHEEL_DOWN_FIRST):
            notch(WHEEL_DOWN)
        at = icon(s)
        s.click(at[0] + ICON_PIXELS // 2, at[1] + ICON_PIXELS // 2)
        note = wait(lambda: band(s, YELLOW), "the note opening on its icon after the wheel")
        s.xdo("mousemove", "--sync", *map(str, bare))
        places = [(note, icon(s))]
        for button in (WHEEL_UP, WHEEL_UP, WHEEL_DOWN):
            notch(button)
            places.append((band(s, YELLOW), icon(s)))
    except Failed as e:
        s.keep_grab("wheel")
        failures.append(str(e))
        return
    (n0, _), (n1, _) = places[0], places[1]
    if n1 != n0:
        failures.append("the first wheel notch moved the note from %r to %r" % (n0, n1))
    for (na, ia), (nb, ib) in zip(places[1:], places[2:]):
        if nb is None:
            failures.append("a wheel notch closed the note")
            return
        moved, page = (nb[0] - na[0], nb[1] - na[1]), (ib[0] - ia[0], ib[1] - ia[1])
        if abs(moved[0] - page[0]) > MOVE_SLACK or abs(moved[1] - page[1]) > MOVE_SLACK:
            failures.append("on a wheel notch the page moved by %r, the note by %r" % (page, moved))
    # Back to the top of the document, the note closed, as the rest expects.
    s.click(*bare)
    wait(lambda: band(s, YELLOW) is None, "the note closing on a click beside it")
    for _ in range(WHEEL_DOWN_FIRST - 1):
        notch(WHEEL_UP)


def reopened(beside, scale):
    """Where a note opened again stands from its icon, given where the click
    on the icon's middle put it: the note opened again anchors at the middle
    of the note's rectangle, which is smaller than the icon at this zoom."""
    shift = ICON_PIXELS // 2 - NOTE_HALF_POINTS * scale
    return beside[0] - shift, beside[1] - shift


def check_left_bar(s, note, scale, shows, failures):
    """The left side bar takes width from the document area, which moves
    the page: showing and hiding it opens the open note again once, beside
    its icon where a note opened again stands. Gives the note's place
    afterwards."""
    beside = reopened(offset(note, icon(s)), scale)

    def placed(b, i):
        return b if b and i and all(abs(o - w) <= PLACE_SLACK for o, w in zip(offset(b, i), beside)) else None

    for what in ("showing", "hiding"):
        mark = shows.mark()
        s.key(LEFT_BAR_KEY)
        got = shows.since(mark)
        if got != 1:
            failures.append("%s the left side bar with the note open showed it %d times, not once" % (what, got))
        try:
            note = wait(lambda: placed(band(s, YELLOW), icon(s)),
                        "the note beside its icon after %s the left side bar" % what)
        except Failed as e:
            s.keep_grab("left-bar")
            failures.append("%s: the note at %r, the icon at %r" % (e, band(s, YELLOW), icon(s)))
            return band(s, YELLOW)
    return note


def check_beside(s, target, blue, page, failures):
    """Page 4 around its open note as zuvi-render draws it at the window's
    zoom: its title, its paper and the icon under the note. The page stands
    where its icon puts it; the rows shown are those where its bare left
    margin is white, the note's rectangle is left out."""
    left, _, scale = page
    drawn = rendered_page(s, target, 3, POINTS_PER_INCH * scale)
    grab = s.grab().astype(int)
    at = icon(s)
    top = int(round(at[1] - (tool_window_checks.PAGE_HEIGHT - NOTE_TOP_LEFT[1]) * scale))
    margin = numpy.all(grab[:, left + MARGIN_COLUMNS[0]:left + MARGIN_COLUMNS[1]] == 255, axis=(1, 2))
    first = last = at[1] - 1
    while first > 0 and margin[first - 1]:
        first -= 1
    while last + 1 < len(margin) and margin[last + 1]:
        last += 1
    first, last = max(first, top), min(last + 1, top + drawn.shape[0])
    best = None
    for dy in range(-PLACE_SLACK, PLACE_SLACK + 1):
        for dx in range(-PLACE_SLACK, PLACE_SLACK + 1):
            x0, y0 = left + dx, top + dy
            rows = range(max(first, y0), min(last, y0 + drawn.shape[0]))
            cols = min(drawn.shape[1], grab.shape[1] - x0)
            shown = grab[rows.start:rows.stop, x0:x0 + cols]
            page_part = drawn[rows.start - y0:rows.stop - y0, :cols]
            keep = numpy.ones(shown.shape[:2], dtype=bool)
            keep[max(0, blue[1] - NOTE_MARGIN - rows.start):max(0, blue[1] + NOTE_H + NOTE_MARGIN - rows.start),
                 max(0, blue[0] - NOTE_MARGIN - x0):max(0, blue[0] + NOTE_W + NOTE_MARGIN - x0)] = False
            # Bare paper matches any page: the pixels that count are those
            # with ink in the window's picture or in zuvi-render's.
            ink = keep & ((shown.min(axis=2) < INK_BELOW) | (page_part.min(axis=2) < INK_BELOW))
            if ink.sum() < LEAST_INK:
                continue
            d = float(numpy.abs(shown - page_part)[ink].mean())
            best = d if best is None else min(best, d)
    if last - first < LEAST_ROWS or best is None or best > SAME_INK:
        s.keep_grab("beside")
        failures.append("page 4 beside its note (rows %d to %d) differs from zuvi-render's by %s per channel"
                        " where either has ink" % (first, last, "?" if best is None else "%.2f" % best))


def check(s, target, failures):
    original = content(target)
    saved = annots(s, target)
    page = s.fit_page()

    def open_note():
        x, y = s.screen(page, *NOTE_TOP_LEFT)
        x, y = x + ICON_PIXELS // 2, y + ICON_PIXELS // 2
        # The pointer comes onto the icon first, as a hand does.
        s.xdo("mousemove", "--sync", str(x - 30), str(y - 30))
        time.sleep(0.2)
        s.xdo("mousemove", "--sync", str(x), str(y))
        time.sleep(0.3)
        s.click(x, y)
        return wait(lambda: band(s, YELLOW), "page 1's note with its yellow title band"), (x, y)

    (left, top), icon = open_note()
    # Over its anchor: the note's middle above the icon, its bottom near it.
    if abs(left + NOTE_W // 2 - icon[0]) > ICON_PIXELS or not (0 < icon[1] - (top + NOTE_H) < 3 * ICON_PIXELS):
        s.keep_grab("placed")
        failures.append("the note at %r does not stand over its icon at %r" % ((left, top), icon))
    # The first note has no previous one: its previous button does nothing.
    s.click(left + PREVIOUS_AT[0], top + PREVIOUS_AT[1])
    if band(s, YELLOW) != (left, top):
        failures.append("the previous button of the first note moved or closed it")
    check_fields(s, target, 0, failures, "page 1's note")
    shows = Showings(s)
    check_zoom_and_wheel(s, (left, top), shows, failures)
    page = s.fit_page()
    (left, top), icon = open_note()
    opened = check_left_bar(s, (left, top), page[2], shows, failures)
    if opened is None:
        (left, top), icon = open_note()
    else:
        left, top = opened

    # Typed text and Return save through the note. A save empties the
    # history, so undo and redo come before it: Ctrl+Z takes the text back
    # (the file then has nothing to save and stays as it was), Ctrl+Shift+Z
    # brings it again.
    s.click(left + TEXT_AT[0], top + TEXT_AT[1])
    s.xdo("type", "--delay", "60", " edited")
    s.key("Return")
    if band(s, YELLOW) is None:
        failures.append("Return closed the note")
    s.key("ctrl+z")
    before = os.path.getmtime(target)
    s.key("ctrl+s")
    time.sleep(3)
    if os.path.getmtime(target) != before or annots(s, target) != saved or content(target) != original:
        failures.append("after Ctrl+Z and Ctrl+S the file is not the original: %r" % annots(s, target))
    s.key("ctrl+shift+z")

    # Next opens page 4's blue note; previous comes back to page 1's.
    s.click(left + NEXT_AT[0], top + NEXT_AT[1])
    try:
        wait(lambda: band(s, BLUE), "page 4's note after the next button")
    except Failed as e:
        s.keep_grab("next")
        failures.append(str(e))
    else:
        # On to page 7's green note, the last: its next button does
        # nothing; previous steps back through page 4 to page 1.
        blue = band(s, BLUE)
        check_fields(s, target, 3, failures, "page 4's note")
        check_beside(s, target, blue, page, failures)
        s.click(blue[0] + NEXT_AT[0], blue[1] + NEXT_AT[1])
        try:
            green = wait(lambda: band(s, GREEN), "page 7's note after the next button")
            s.click(green[0] + NEXT_AT[0], green[1] + NEXT_AT[1])
            if band(s, GREEN) != green:
                failures.append("the next button of the last note moved or closed it")
            s.click(green[0] + PREVIOUS_AT[0], green[1] + PREVIOUS_AT[1])
            blue = wait(lambda: band(s, BLUE), "page 4's note after the previous button")
        except Failed as e:
            s.keep_grab("last")
            failures.append(str(e))
        s.click(blue[0] + PREVIOUS_AT[0], blue[1] + PREVIOUS_AT[1])
        try:
            left, top = wait(lambda: band(s, YELLOW), "page 1's note after the previous button")
        except Failed as e:
            s.keep_grab("previous")
            failures.append(str(e))
            (left, top), _ = open_note()

    # A click into the page saves and closes an open note; Ctrl+S writes
    # the redone and the new text.
    s.click(left + TEXT_AT[0], top + TEXT_AT[1])
    s.xdo("type", "--delay", "60", " again")
    page = s.page()
    s.click(*s.screen(page, *EMPTY_PAGE_POINT))
    try:
        wait(lambda: band(s, YELLOW) is None, "the note closing on a click into the page")
    except Failed as e:
        failures.append(str(e))
    s.save(target)
    got = annots(s, target)
    if got != {0: ["Note 1 edited again"], 3: ["Note 2"], 6: ["Note 3"]}:
        failures.append("after the click into the page and Ctrl+S the notes read %r" % got)
    if content(target)[:2] != original[:2]:
        failures.append("the new text changed the page count or the page text")

    # Ctrl+S with the note open writes what Return saved; the note is
    # still editable afterwards (open again if the save closed it).
    page = s.fit_page()
    (left, top), _ = open_note()
    s.click(left + TEXT_AT[0], top + TEXT_AT[1])
    s.xdo("type", "--delay", "60", " more")
    s.key("Return")
    s.save(target)
    if annots(s, target).get(0) != ["Note 1 edited again more"]:
        failures.append("Ctrl+S with the note open wrote %r" % annots(s, target))
    shown = band(s, YELLOW)
    if shown is None:
        shown, _ = open_note()
    left, top = shown
    s.click(left + TEXT_AT[0], top + TEXT_AT[1])
    s.xdo("type", "--delay", "60", " later")
    # The clear corner beside the triangle is the page's: the click there
    # saves and closes the note.
    s.click(left + CLEAR_CORNER[0], top + CLEAR_CORNER[1])
    try:
        wait(lambda: band(s, YELLOW) is None, "the note closing on a click beside its triangle")
    except Failed as e:
        s.keep_grab("corner")
        failures.append(str(e))
    s.save(target)
    if annots(s, target).get(0) != ["Note 1 edited again more later"]:
        failures.append("after a save, typing into the note and a click beside it the note reads %r"
                        % annots(s, target).get(0))

    # The reply button adds a note replying to this one.
    (left, top), _ = open_note()
    s.click(left + REPLY_AT[0], top + REPLY_AT[1])
    time.sleep(1)
    s.click(*s.screen(s.page(), *EMPTY_PAGE_POINT))
    s.save(target)
    edited = "Note 1 edited again more later"
    replies = tool_window_checks.irt_of_replies(target, (edited,))
    if annots(s, target).get(0, [None])[0] != edited or replies != [("", edited)]:
        failures.append("after the reply button page 1's notes answer %r" % replies)

    # The bin deletes the note: Ctrl+Z brings it back (its note opens
    # again on its icon), Ctrl+Shift+Z deletes it again, and the saved file
    # no longer has it. A save empties the history, so it comes last.
    (left, top), _ = open_note()
    s.click(left + DELETE_AT[0], top + DELETE_AT[1])
    try:
        wait(lambda: band(s, YELLOW) is None, "the note closing after the bin")
    except Failed as e:
        s.keep_grab("deleted")
        failures.append(str(e))
    s.key("ctrl+z")
    try:
        open_note()
    except Failed as e:
        failures.append("after the bin and Ctrl+Z: " + str(e))
    s.click(*s.screen(s.page(), *EMPTY_PAGE_POINT))
    s.key("ctrl+shift+z")
    s.save(target)
    # The reply stays, answering nothing.
    if annots(s, target).get(0) != [""] or tool_window_checks.irt_of_replies(target, ()) != [("", None)]:
        failures.append("after the bin, Ctrl+Z, Ctrl+Shift+Z and Ctrl+S page 1 has %r" % annots(s, target).get(0))
    if content(target)[:2] != original[:2]:
        failures.append("the delete, undo and reply changed the page count or the page text")


if __name__ == "__main__":
    sys.exit(tool_window_checks.run_on_copy(check, "pop-up note", Session))
