#!/usr/bin/python3
# Form filling as a user meets it: OrloPDF on an X server of the check's own
# over a one-page form (window-form.py's), at View > Actual Size. The
# pointer clicks at widget centres mapped from the page rectangles; the
# window's pixels are compared with zuvi-render's drawing of the saved file
# and the saved fields are read with pikepdf and qpdf.
#
#   form_window_checks.py CHECK --app OrloPDF --file window-form.pdf --work DIR
#
# CHECK is click (check box and radio button, undone, redone and saved with
# Ctrl+S; the read-only box and the push button's alert), save-as (the same
# clicks undone and saved to another name), reset (the reset button restores
# the defaults), no-fill (a copy that forbids filling does not change),
# banner (on signed-form.pdf: the empty signature field shows its banner,
# the signed one does not), text (on the hyperref form: the amount and the
# note typed, committed, undone and redone and saved with Ctrl+S, the total
# recalculated) or
# text-save-as (the same typing undone and saved to another name) or
# text-keys (Ctrl+Z while editing and Escape), text-caret (clicks in the
# amount put the caret's line on the character edges zuvi-dump reads),
# text-scroll (on a form of
# its own: twenty lines typed into a multi-line field bring its scroll bar,
# whose arrows and track move the text a line at a time); the text check also
# compares the window's drawing of the filled fields with zuvi-render's of the
# saved file. hyperref-reset (on hyperref-reset.pdf, made by LaTeX) fills a
# form's fields and presses its Reset button: the defaults come back.
# text-clipboard (on the scroll check's form) selects with Shift and the
# arrows, Home and End, copies, pastes what xclip put on the clipboard and
# cuts through the field's right-click menu.
# choice (on choice-form.pdf) picks a combo box's entry from its drop-down
# and a list box's row with a click and Down, saves with Ctrl+S and quits
# with Ctrl+Q. choice-keys (on choice-form.pdf) steps the closed combo box
# with Down, Up and Escape, moves to the list with Tab, scrolls the list
# with the wheel and its thumb, undoes and redoes the choices, saves a copy
# with every step undone, and saves the choices made again there. choice-edit (on
# hyperref-choice.pdf) types into an editable
# combo box, copies and pastes through the clipboard, opens its right-click
# menu, undoes and redoes its commits and saves. libreoffice (on
# libreoffice-form.pdf) types into fields whose scripts are the producer's
# and compares the formatted values shown with the saved file's drawing.
# reportlab-max-length (on a form python3-reportlab makes) types past a short
# field's and a comb's length and saves what they took.
# Exits 0 when every step held, otherwise prints what failed and exits 1.
import json
import os
import shutil
import subprocess
import sys
import time

import numpy
import pikepdf
import pyatspi

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tool_window_checks import (Failed, wait, run, qpdf_check, read_ppm, run_checks, actual_size,  # noqa: E402
                                quit_cleanly, walk, MAX_DEPTH, SETTLE_SECONDS, PAGE_HEIGHT, PAGE_WIDTH, page_box,
                                vertical_shift, drag)
from drawing_window_checks import save_as  # noqa: E402
from context_menu_checks import choose, pop_up, close_menu  # noqa: E402

# Page rectangles of the fixture's widgets.
AGREE = (100, 600, 130, 630)
RADIO_A = (100, 520, 130, 550)
RADIO_B = (160, 520, 190, 550)
ALERT = (100, 440, 200, 470)
LOCKED = (100, 360, 130, 390)
RESET = (300, 440, 400, 470)
# The empty and the signed signature field of signed-form.pdf.
SIGN = (300, 600, 400, 640)
APPROVED = (300, 520, 400, 560)
# The banner of an empty signature field: its colour, and the part of it
# right of its caption, as page offsets from the widget's top left corner.
BANNER_RGB = (0x4D, 0x82, 0xB8)
BANNER_STRIP = (22, 1, 29, 6)
# Of the strip's pixels, at least this share shows the banner's colour.
BANNER_SHARE = 0.9
# Two drawings of a widget agree when no channel of a pixel differs by more
# than this, on this share of the widget's pixels.
CHANNEL_SLACK = 2
AGREEMENT = 0.97
# Text drawn by the window and by zuvi-render agrees when at most this share
# of the pixels of ink (a channel below INK_LEVEL in either drawing) differs
# by more than TEXT_CHANNEL_SLACK in a channel: the glyphs' edges may be
# smoothed apart.
TEXT_CHANNEL_SLACK = 24
INK_LEVEL = 160
TEXT_DIFFER_SHARE = 0.1
ALERT_TEXT = "Checked"
ALERT_SECONDS = 20


def centre(rect):
    return (rect[0] + rect[2]) / 2.0, (rect[1] + rect[3]) / 2.0


def area(s, page, rect, image):
    """The pixels of the page rectangle RECT in a grab, one pixel in from its
    edges, so that the rounding of the page's place cannot decide."""
    left, top = s.screen(page, rect[0], rect[3])
    right, bottom = s.screen(page, rect[2], rect[1])
    return image[top + 1:bottom - 1, left + 1:right - 1]


def click(s, page, rect):
    s.click(*s.screen(page, *centre(rect)))
    # Off the widget again, so that its rollover look does not stay.
    s.xdo("mousemove", "--sync", "20", "1000")
    time.sleep(SETTLE_SECONDS)


def fields(target):
    """(agree's /V and /AS, choice's /V and its kids' /AS, locked's /V)."""
    with pikepdf.open(target) as pdf:
        f = {str(x.T): x for x in pdf.Root.AcroForm.Fields}
        return (str(f["agree"].get("/V")), str(f["agree"].get("/AS")), str(f["choice"].get("/V")),
                [str(k.get("/AS")) for k in f["choice"].Kids], str(f["locked"].get("/V")))


def rendered(s, target, scale):
    """zuvi-render's drawing of the first page at the window's zoom."""
    prefix = os.path.join(s.work, "rendered")
    got = run(os.path.join(os.path.dirname(s.program), "zuvi-render"), "--dpi", "%g" % (72.0 * scale), "--format",
              "ppm", "-o", prefix, target)
    if got.returncode != 0:
        raise Failed("zuvi-render: " + got.stderr)
    return read_ppm(prefix + "-1.ppm")


def poppler_rendered(s, target, scale):
    """pdftoppm's drawing of the first page at the window's zoom."""
    prefix = os.path.join(s.work, "poppler")
    got = run("pdftoppm", "-r", "%g" % (72.0 * scale), "-f", "1", "-l", "1", "-singlefile", target, prefix)
    if got.returncode != 0:
        raise Failed("pdftoppm: " + got.stderr)
    return read_ppm(prefix + ".ppm")


def same_drawing(ours, theirs):
    if ours.shape != theirs.shape or ours.size == 0:
        return False
    close = numpy.all(numpy.abs(ours.astype(int) - theirs.astype(int)) <= CHANNEL_SLACK, axis=2)
    return close.mean() >= AGREEMENT


def same_text(ours, theirs):
    """Two drawings of a text field agree when few of the pixels of either's
    ink differ: a field's text covers too little of it for same_drawing's
    share to notice a missing word."""
    if ours.shape != theirs.shape or ours.size == 0:
        return False
    differ = numpy.any(numpy.abs(ours.astype(int) - theirs.astype(int)) > TEXT_CHANNEL_SLACK, axis=2)
    ink = numpy.any(ours < INK_LEVEL, axis=2) | numpy.any(theirs < INK_LEVEL, axis=2)
    return ink.any() and differ.sum() <= TEXT_DIFFER_SHARE * ink.sum() or not ink.any() and not differ.any()


def render_area(rect, scale, image):
    left, top = int(round(rect[0] * scale)), int(round((PAGE_HEIGHT - rect[3]) * scale))
    right, bottom = int(round(rect[2] * scale)), int(round((PAGE_HEIGHT - rect[1]) * scale))
    return image[top + 1:bottom - 1, left + 1:right - 1]


def click_box_and_radio(s, failures):
    """The check box on, radio b on: each widget's pixels change, a's back
    to its off look."""
    page = actual_size(s)
    before = s.grab()
    click(s, page, AGREE)
    after_box = s.grab()
    if numpy.array_equal(area(s, page, AGREE, before), area(s, page, AGREE, after_box)):
        s.keep_grab("box-unchanged")
        failures.append("the check box looks the same after the click")
    click(s, page, RADIO_B)
    after = s.grab()
    if numpy.array_equal(area(s, page, RADIO_B, before), area(s, page, RADIO_B, after)):
        failures.append("radio button b looks the same after the click")
    if not numpy.array_equal(area(s, page, RADIO_A, after), area(s, page, RADIO_B, before)):
        s.keep_grab("radio-a-still-on")
        failures.append("radio button a does not show its off look after b was clicked")
    return page, before, after


def check_click(s, target, failures):
    original = fields(target)
    page, before, after = click_box_and_radio(s, failures)
    # The read-only box takes no click.
    click(s, page, LOCKED)
    if not numpy.array_equal(area(s, page, LOCKED, before), area(s, page, LOCKED, s.grab())):
        failures.append("the read-only check box changed")
    for _ in range(2):
        s.key("ctrl+z")
        time.sleep(SETTLE_SECONDS)
    undone = s.grab()
    for rect in (AGREE, RADIO_A, RADIO_B):
        if not numpy.array_equal(area(s, page, rect, undone), area(s, page, rect, before)):
            s.keep_grab("undone")
            failures.append("after two Ctrl+Z the widget at %r does not look as it opened" % (rect,))
    for _ in range(2):
        s.key("ctrl+shift+z")
        time.sleep(SETTLE_SECONDS)
    redone = s.grab()
    s.save(target)
    qpdf_check(target)
    got = fields(target)
    wanted = ("/Yes", "/Yes", "/b", ["/Off", "/b"], original[4])
    if got != wanted:
        failures.append("saved fields %r, wanted %r" % (got, wanted))
    # The window drew the widgets as the saved file draws them.
    theirs = rendered(s, target, page[2])
    for rect in (AGREE, RADIO_A, RADIO_B):
        if not same_drawing(area(s, page, rect, redone), render_area(rect, page[2], theirs)):
            s.keep_grab("redone")
            failures.append("the window's widget at %r differs from zuvi-render's" % (rect,))
    check_alert(s, page, failures)


def alert_label():
    for app in pyatspi.Registry.getDesktop(0):
        if app is None:
            continue
        for node in walk(app, MAX_DEPTH):
            try:
                if node.getRoleName() == "label" and ALERT_TEXT in node.name:
                    return node
            except Exception:
                continue
    return None


def check_alert(s, page, failures):
    """The push button's Mouse Up script shows its alert; Return closes it."""
    click(s, page, ALERT)
    try:
        wait(alert_label, "the alert " + ALERT_TEXT)
    except Failed as e:
        failures.append(str(e))
        return
    s.key("Return")
    deadline = time.monotonic() + ALERT_SECONDS
    while alert_label() is not None:
        if time.monotonic() > deadline:
            failures.append("Return did not close the alert")
            return
        time.sleep(0.5)


def check_save_as(s, target, failures):
    original = fields(target)
    click_box_and_radio(s, failures)
    for _ in range(2):
        s.key("ctrl+z")
        time.sleep(SETTLE_SECONDS)
    copy = save_as(s, target, "undone")
    qpdf_check(copy)
    if fields(copy) != original:
        failures.append("the copy's fields %r, the original's %r" % (fields(copy), original))


def check_reset(s, target, failures):
    page, before, _ = click_box_and_radio(s, failures)
    click(s, page, RESET)
    reset = s.grab()
    for rect in (AGREE, RADIO_A, RADIO_B):
        if not numpy.array_equal(area(s, page, rect, reset), area(s, page, rect, before)):
            s.keep_grab("reset")
            failures.append("after the reset the widget at %r does not show its default" % (rect,))


def forbid_filling(target):
    """The fixture encrypted with an empty user password, forbidding
    changes, form filling and annotations."""
    plain = target + ".plain"
    shutil.move(target, plain)
    got = run("qpdf", "--encrypt", "", "o", "256", "--modify=none", "--form=n", "--annotate=n", "--", plain, target)
    if got.returncode not in (0, 3):
        raise Failed("qpdf --encrypt: " + got.stderr)
    os.remove(plain)


def check_no_fill(s, target, failures):
    page = actual_size(s)
    before = s.grab()
    for rect in (AGREE, RADIO_B):
        click(s, page, rect)
    after = s.grab()
    for rect in (AGREE, RADIO_A, RADIO_B):
        if not numpy.array_equal(area(s, page, rect, before), area(s, page, rect, after)):
            s.keep_grab("no-fill")
            failures.append("the widget at %r changed in a document that may not be filled" % (rect,))


def banner_colour(image):
    """Which pixels of IMAGE show the banner's colour."""
    return numpy.all(numpy.abs(image.astype(int) - numpy.array(BANNER_RGB)) <= CHANNEL_SLACK, axis=2)


def check_banner(s, target, failures):
    page = actual_size(s)
    image = s.grab()
    left, top = s.screen(page, SIGN[0] + BANNER_STRIP[0], SIGN[3] - BANNER_STRIP[1])
    right, bottom = s.screen(page, SIGN[0] + BANNER_STRIP[2], SIGN[3] - BANNER_STRIP[3])
    strip = image[top:bottom, left:right]
    if strip.size == 0 or banner_colour(strip).mean() < BANNER_SHARE:
        s.keep_grab("no-banner")
        failures.append("the empty signature field shows no banner")
    if banner_colour(area(s, page, APPROVED, image)).any():
        s.keep_grab("banner-on-signed")
        failures.append("the signed signature field shows the banner")


# Page rectangles of the hyperref form's text fields: the amount, which its
# keystroke script keeps to numbers, and the note.
AMOUNT = (158.509, 654.247, 245.541, 668.194)
NOTE = (171.792, 513.939, 258.824, 527.887)
WHEEL_NOTCHES_TO_TOP = 15
# Actual Size shows a page at the screen's resolution: 100 % is this many
# pixels an inch.
SCREEN_DPI = 96.0
POINTS_PER_INCH = 72.0
PERCENT = 100


def text_values(target):
    """(the amount's, the total's and the note's /V), None where absent."""
    with pikepdf.open(target) as pdf:
        f = {str(x.T): x for x in pdf.Root.AcroForm.Fields}
        return tuple(str(f[name].V) if "/V" in f[name] else None for name in ("a", "total", "note"))


def type_text(s, text):
    # A text that starts with "-" is no option of xdotool's.
    s.xdo("type", "--delay", "60", "--", text)
    time.sleep(SETTLE_SECONDS)


def page_head(s, target=None):
    """Actual Size, then the page's head, where a LaTeX form's fields are,
    back in view: Actual Size keeps the page's middle in the window. The
    scale is read from the page's width on the screen, for a page
    PAGE_WIDTH wide unless TARGET's first page says otherwise; a page whose
    width is no whole number of pixels shows a whole number of them, so that
    such a scale is taken as the whole percentage of the screen's points it
    is nearest to."""
    scale = actual_size(s)[2]
    if target is not None:
        with pikepdf.open(target) as pdf:
            box = [float(v) for v in pdf.pages[0].mediabox]
        scale *= PAGE_WIDTH / abs(box[2] - box[0])
        scale = round(scale * POINTS_PER_INCH / SCREEN_DPI * PERCENT) / PERCENT * SCREEN_DPI / POINTS_PER_INCH
    s.xdo("mousemove", "--sync", "450", "400")
    for _ in range(WHEEL_NOTCHES_TO_TOP):
        s.xdo("click", "4")
    time.sleep(SETTLE_SECONDS)
    left, top, _, _ = page_box(s.grab())
    return (left, top, scale)


def widget_rects(target, names):
    """The page rectangle of each named field's widget, lower left corner
    first, as on a page of the session's height with the same top edge: the
    window shows a page from its top, and the session maps points of a page
    PAGE_HEIGHT high, so that a taller page's rectangles move down by the
    difference."""
    with pikepdf.open(target) as pdf:
        f = {str(x.T): x for x in pdf.Root.AcroForm.Fields}
        box = [float(v) for v in pdf.pages[0].mediabox]
        lower = max(box[1], box[3]) - PAGE_HEIGHT
        rects = []
        for name in names:
            r = [float(v) for v in f[name].Rect]
            rects.append((min(r[0], r[2]), min(r[1], r[3]) - lower, max(r[0], r[2]), max(r[1], r[3]) - lower))
        return rects


def check_shown_as_saved(s, page, target, names, shown, failures):
    """The window's drawing SHOWN of each named field equals zuvi-render's
    drawing of the saved TARGET: the values the view shows are the ones the
    file keeps."""
    theirs = rendered(s, target, page[2])
    for name, rect in zip(names, widget_rects(target, names)):
        if not same_text(area(s, page, rect, shown), render_area(rect, page[2], theirs)):
            s.keep_grab("shown-" + name)
            failures.append("the window shows field %s otherwise than zuvi-render draws the saved file" % name)


def fill_amount_and_note(s):
    """The amount typed over (a letter among the digits, which the keystroke
    script refuses), a press on the note, the note typed and Return."""
    page = page_head(s)
    s.click(*s.screen(page, AMOUNT[2] - 2, (AMOUNT[1] + AMOUNT[3]) / 2))
    s.key("ctrl+a")
    type_text(s, "1234a.5")
    s.click(*s.screen(page, NOTE[0] + 4, (NOTE[1] + NOTE[3]) / 2))
    type_text(s, "hi")
    s.key("Return")
    return page


def check_text(s, target, failures):
    other = other_addend(target)
    page = fill_amount_and_note(s)
    # Both commits undone and redone: what follows sees the redone values.
    for k in ("ctrl+z", "ctrl+z", "ctrl+shift+z", "ctrl+shift+z"):
        s.key(k)
        time.sleep(SETTLE_SECONDS)
    # Off the fields, so that no rollover look stays in the grab.
    s.xdo("mousemove", "--sync", "20", "1000")
    time.sleep(SETTLE_SECONDS)
    shown = s.grab()
    unfilled = render_area(NOTE, page[2], rendered(s, target, page[2]))
    poppler_unfilled = render_area(NOTE, page[2], poppler_rendered(s, target, page[2]))
    s.save(target)
    qpdf_check(target)
    got = text_values(target)
    # The total is the sum of the amount and the form's other addend.
    wanted = ("1234.5", "%g" % (1234.5 + other), "hi")
    if got != wanted:
        failures.append("saved text fields %r, wanted %r" % (got, wanted))
    # The saved note is drawn with its value at all, so that the window's
    # agreement with it below says something.
    if same_text(unfilled, render_area(NOTE, page[2], rendered(s, target, page[2]))):
        failures.append("zuvi-render draws the saved note as the unfilled one")
    # A reference reader finds the value in the saved note's appearance too.
    if same_text(poppler_unfilled, render_area(NOTE, page[2], poppler_rendered(s, target, page[2]))):
        failures.append("pdftoppm draws the saved note as the unfilled one")
    check_shown_as_saved(s, page, target, ("a", "total", "note"), shown, failures)


def other_addend(target):
    with pikepdf.open(target) as pdf:
        return float(str(next(x for x in pdf.Root.AcroForm.Fields if str(x.T) == "b").V))


def check_text_save_as(s, target, failures):
    amount, _, note = text_values(target)
    # The file was saved before its form was ever calculated: its total is
    # empty, while each undone value recalculates the sum of the old values.
    wanted = (amount, "%g" % (float(amount) + other_addend(target)), note)
    fill_amount_and_note(s)
    for _ in range(2):
        s.key("ctrl+z")
        time.sleep(SETTLE_SECONDS)
    copy = save_as(s, target, "undone")
    qpdf_check(copy)
    if text_values(copy) != wanted:
        failures.append("the copy's text fields %r, wanted %r" % (text_values(copy), wanted))


def check_text_keys(s, target, failures):
    """Ctrl+Z while editing takes back the last keystroke only; Escape puts
    the field's value back."""
    amount, _, note = text_values(target)
    page = fill_amount_and_note(s)
    s.click(*s.screen(page, AMOUNT[2] - 2, (AMOUNT[1] + AMOUNT[3]) / 2))
    s.key("ctrl+a")
    type_text(s, "78")
    s.key("ctrl+z")
    s.key("Return")
    s.click(*s.screen(page, NOTE[0] + 4, (NOTE[1] + NOTE[3]) / 2))
    type_text(s, "lost")
    s.key("Escape")
    s.save(target)
    qpdf_check(target)
    got = text_values(target)
    wanted = ("7", "%g" % (7 + other_addend(target)), "hi")
    if got != wanted:
        failures.append("after the keys the text fields are %r, wanted %r" % (got, wanted))


# The caret blinks every half second: grabs this far apart, this many of
# them, see it both shown and hidden. A column belongs to the caret when a
# channel of it changes by more than CARET_CHANGE between them; the caret
# line may stand at most CARET_SLACK pixels off the character's edge.
CARET_GRAB_SECONDS = 0.3
CARET_GRABS = 5
CARET_CHANGE = 64
CARET_SLACK = 1.0
# The caret's one-pixel line, drawn through a pixel's middle, lights at most
# this many neighbouring columns.
CARET_COLUMNS = 2


def char_quads(s, target, name):
    """The text laid out in field NAME's widget and its character quads, as
    zuvi-dump form-table reads them through the forms table."""
    dump = run(os.path.join(os.path.dirname(s.program), "zuvi-dump"), "form-table", target,
               env=dict(os.environ, ASAN_OPTIONS="detect_leaks=0"))
    if dump.returncode != 0:
        raise Failed("zuvi-dump form-table: " + dump.stderr[-2000:])
    field = next((f for f in json.loads(dump.stdout)["fields"] if f["fullname"] == name), None)
    if field is None or not field["widgets"] or "charquads" not in field["widgets"][0]:
        raise Failed("zuvi-dump form-table lists no text widget of %s" % name)
    widget = field["widgets"][0]
    return widget["text"], widget["charquads"]


def same_but_caret(a, b):
    """Whether two grabs of a text field show the same text: the caret blinks,
    so grabs taken apart may differ in the columns its line covers, and
    nowhere else."""
    columns = numpy.nonzero(numpy.any(a != b, axis=(0, 2)))[0]
    return len(columns) == 0 or columns[-1] - columns[0] < CARET_COLUMNS


def caret_column(s, page, rect):
    """The screen x of the blinking caret's line inside the page rectangle
    RECT: the middle of the columns whose pixels blink, weighted by how much
    they change; None when nothing blinks there."""
    s.xdo("mousemove", "--sync", "20", "1000")
    left, top = s.screen(page, rect[0], rect[3])
    right, bottom = s.screen(page, rect[2], rect[1])
    grabs = []
    for _ in range(CARET_GRABS):
        grabs.append(s.grab()[top:bottom, left:right].astype(int))
        time.sleep(CARET_GRAB_SECONDS)
    stack = numpy.stack(grabs)
    change = (stack.max(axis=0) - stack.min(axis=0)).max(axis=2)
    weight = numpy.where(change > CARET_CHANGE, change, 0).sum(axis=0)
    if not weight.any():
        return None
    # A column's pixels span [x, x + 1): its middle is half a pixel in.
    return float((weight * (numpy.arange(len(weight)) + left + 0.5)).sum() / weight.sum())


def check_caret_at(s, page, target, name, rect, index, failures):
    """A click on the edge before character INDEX of field NAME's text, as
    the saved TARGET lays it out, leaves the caret's line within
    CARET_SLACK pixels of that edge mapped to the screen."""
    text, quads = char_quads(s, target, name)
    if index >= len(quads):
        failures.append("field %s lays out %r, with no character edge %d" % (name, text, index))
        return
    edge = quads[index][0]
    middle = (quads[index][1] + quads[index][5]) / 2.0
    s.click(*s.screen(page, edge, middle))
    time.sleep(SETTLE_SECONDS)
    got = caret_column(s, page, rect)
    wanted = page[0] + edge * page[2]
    if got is None or abs(got - wanted) > CARET_SLACK:
        s.keep_grab("caret-%s-%d" % (name, index))
        failures.append("after a click before character %d of %r the caret stands at x %r, the edge at %.2f" %
                        (index, text, got, wanted))


# The amount's format script, AFNumber_Format with no decimals and no
# separators, shows 1234.5 so.
AMOUNT_SHOWN = "1235"


def drawn_text(target, name):
    """The strings the normal appearance of field NAME's widget shows, joined."""
    with pikepdf.open(target) as pdf:
        field = next(x for x in pdf.Root.AcroForm.Fields if str(x.T) == name)
        shown = []
        for operands, operator in pikepdf.parse_content_stream(field.AP.N):
            if str(operator) == "Tj":
                shown.append(bytes(operands[0]).decode("latin-1"))
            elif str(operator) == "TJ":
                shown.extend(bytes(o).decode("latin-1") for o in operands[0] if isinstance(o, pikepdf.String))
        return "".join(shown)


def check_text_caret(s, target, failures):
    """After Actual Size a click in the amount field puts the caret at the
    click: before its "1" and after it. "1234.5" typed and Return show
    AMOUNT_SHOWN and the total the new sum in the saved appearances;
    the note typed and Tab keep the note's edit. Once saved, clicks put
    the caret between the amount's "2" and "3" and after its "."."""
    page = page_head(s)
    for index in (0, 1):
        check_caret_at(s, page, target, "a", AMOUNT, index, failures)
    s.key("ctrl+a")
    type_text(s, "1234.5")
    s.key("Return")
    time.sleep(SETTLE_SECONDS)
    s.click(*s.screen(page, NOTE[0] + 4, (NOTE[1] + NOTE[3]) / 2))
    type_text(s, "tabbed")
    s.key("Tab")
    time.sleep(SETTLE_SECONDS)
    s.save(target)
    qpdf_check(target)
    if text_values(target)[2] != "tabbed":
        failures.append("after Tab the note saved %r, wanted 'tabbed'" % (text_values(target)[2],))
    # The form asks readers to draw its fields anew, which pdftotext does:
    # the text shown is read from the saved appearances themselves.
    shown = (drawn_text(target, "a"), drawn_text(target, "total"))
    wanted = (AMOUNT_SHOWN, "%g" % (1234.5 + other_addend(target)))
    if shown != wanted:
        failures.append("the saved amount and total show %r, wanted %r" % (shown, wanted))
    text, _ = char_quads(s, target, "a")
    if text != "1234.5":
        failures.append("the saved amount lays out %r, wanted '1234.5'" % text)
        return
    for index in (2, 5):
        check_caret_at(s, page, target, "a", AMOUNT, index, failures)
        s.key("Escape")
        time.sleep(SETTLE_SECONDS)


def reset_values(target):
    """(city's /V, remark's /V, news's /V and /AS) of the hyperref reset
    form, None where absent."""
    with pikepdf.open(target) as pdf:
        f = {str(x.T): x for x in pdf.Root.AcroForm.Fields}
        get = lambda name, key: str(f[name][key]) if key in f[name] else None  # noqa: E731
        return get("city", "/V"), get("remark", "/V"), get("news", "/V"), get("news", "/AS")


def check_hyperref_reset(s, target, failures):
    """On the LaTeX form: the city typed over, a remark typed and the box
    ticked, then its Reset button: each field shows and keeps its default
    again (the city's, an empty remark, the box off)."""
    names = ("city", "remark", "news", "reset")
    city, remark, news, _ = widget_rects(target, names)
    wanted = reset_values(target)
    page = page_head(s)
    before = s.grab()
    s.click(*s.screen(page, city[2] - 2, (city[1] + city[3]) / 2))
    s.key("ctrl+a")
    type_text(s, "Rome")
    s.click(*s.screen(page, remark[0] + 4, (remark[1] + remark[3]) / 2))
    type_text(s, "late")
    s.key("Return")
    time.sleep(SETTLE_SECONDS)
    click(s, page, news)
    filled = s.grab()
    for name, rect in zip(names, (city, remark, news)):
        if same_text(area(s, page, rect, before), area(s, page, rect, filled)):
            s.keep_grab("unfilled-" + name)
            failures.append("field %s looks the same after filling it" % name)
    click(s, page, widget_rects(target, names)[3])
    after = s.grab()
    for name, rect in zip(names, (city, remark, news)):
        if not same_text(area(s, page, rect, before), area(s, page, rect, after)):
            s.keep_grab("not-reset-" + name)
            failures.append("after Reset field %s does not show its default" % name)
    s.save(target)
    qpdf_check(target)
    got = reset_values(target)
    # A box that was never ticked may keep no value at all: off either way.
    off = lambda v: v in (None, "/Off")  # noqa: E731
    if got[0] != wanted[0] or (got[1] or "") != (wanted[1] or "") or not off(got[2]) or not off(got[3]):
        failures.append("after Reset the saved fields are %r, wanted %r" % (got, wanted))


# The multi-line field of the scroll check's form, its lines, and where the
# scroll bar stands in it: a strip along its right side inside the border,
# its arrows 10 long at either end.
COMMENTS = (100, 600, 300, 660)
COMMENT_LINES = ["line %d" % n for n in range(1, 21)]
BAR = (288, 602, 298, 658)
BAR_ARROW = 10
BAR_OUTLINE = 0xAA
# The track's light grey at half opacity over the field's white.
TRACK_GREYS = (0xE8, 0xF4)
# The fill of the arrows and the thumb is a shade off white: these greys and
# no whiter.
FILL_GREYS = (0xFC, 0xFE)
# The thumb's edge may fall this many pixels off where a step puts it.
STEP_SLACK = 1.5


def greys_in(pixels, bounds):
    """Which pixels are greys (all channels alike) within BOUNDS."""
    pixels = pixels.astype(int)
    alike = (pixels.max(axis=-1) - pixels.min(axis=-1)) <= 1
    return alike & (pixels.min(axis=-1) >= bounds[0]) & (pixels.max(axis=-1) <= bounds[1])


def comments_form(target):
    """A form of one empty multi-line field, bordered, on a white background."""
    pdf = pikepdf.new()
    pdf.add_blank_page(page_size=(612, 792))
    helv = pikepdf.Dictionary(Type=pikepdf.Name.Font, Subtype=pikepdf.Name.Type1,
                              BaseFont=pikepdf.Name.Helvetica)
    field = pdf.make_indirect(pikepdf.Dictionary(
        Type=pikepdf.Name.Annot, Subtype=pikepdf.Name.Widget, FT=pikepdf.Name.Tx,
        T=pikepdf.String("comments"), Ff=4096, V=pikepdf.String(""), DA=pikepdf.String("/Helv 10 Tf 0 g"),
        Rect=pikepdf.Array(COMMENTS), F=4, P=pdf.pages[0].obj,
        MK=pikepdf.Dictionary(BC=pikepdf.Array([0, 0, 0]), BG=pikepdf.Array([1, 1, 1])),
        BS=pikepdf.Dictionary(W=1, S=pikepdf.Name.S)))
    pdf.pages[0].obj.Annots = pikepdf.Array([field])
    pdf.Root.AcroForm = pikepdf.Dictionary(Fields=pikepdf.Array([field]), DA=pikepdf.String("/Helv 10 Tf 0 g"),
                                           DR=pikepdf.Dictionary(Font=pikepdf.Dictionary(Helv=helv)))
    pdf.save(target)


def bar_column(s, page, image):
    """The grey levels down the middle of the bar, from its high end (the top)
    to its low end, one per screen row."""
    x, top = s.screen(page, (BAR[0] + BAR[2]) / 2.0, BAR[3])
    _, bottom = s.screen(page, 0, BAR[1])
    return image[top:bottom, x].astype(int), top


def thumb_top(s, page, image):
    """The screen row where the thumb begins, below the track above it;
    None when the bar shows no track there."""
    column, top = bar_column(s, page, image)
    track = greys_in(column, TRACK_GREYS)
    below_arrow = int(round(BAR_ARROW * page[2])) + 2
    seen_track = False
    for row in range(below_arrow, len(column)):
        if track[row]:
            seen_track = True
        elif seen_track:
            return top + row
    return None


def check_text_scroll(s, target, failures):
    """Twenty lines typed into the multi-line field bring the scroll bar; its
    arrows and track scroll the text a line at a time; the text, copied,
    holds every line."""
    scale = actual_size(s)[2]
    s.xdo("mousemove", "--sync", "20", "400")
    for _ in range(WHEEL_NOTCHES_TO_TOP):
        s.xdo("click", "4")
    time.sleep(SETTLE_SECONDS)
    left, top, _, _ = page_box(s.grab())
    page = (left, top, scale)
    before = s.grab()
    bar_left, bar_top = s.screen(page, BAR[0], BAR[3])
    bar_right, bar_bottom = s.screen(page, BAR[2], BAR[1])
    if numpy.any(before[bar_top + 2:bar_bottom - 2, bar_left + 2:bar_right - 2] < 0xF8):
        s.keep_grab("bar-before")
        failures.append("the empty field already shows something where the bar goes")
    s.click(*s.screen(page, COMMENTS[0] + 6, COMMENTS[3] - 8))
    for n, line in enumerate(COMMENT_LINES):
        if n:
            s.key("Return")
        type_text(s, line)
    s.xdo("mousemove", "--sync", "20", "1000")
    time.sleep(SETTLE_SECONDS)
    typed = s.grab()
    # The arrows: filled with the bar's fill inside their outline, a
    # chevron in the outline's grey at their middle.
    for name, y in (("up", BAR[3] - BAR_ARROW / 2.0), ("down", BAR[1] + BAR_ARROW / 2.0)):
        x0, y0 = s.screen(page, BAR[0] + 1.5, y)
        if not greys_in(typed[y0, x0], FILL_GREYS):
            failures.append("the %s arrow shows %r, not the bar's fill" % (name, typed[y0, x0]))
        cx, cy = s.screen(page, (BAR[0] + BAR[2]) / 2.0, y)
        chevron = typed[cy - 3:cy + 4, cx - 4:cx + 5].astype(int)
        if not numpy.any(greys_in(chevron, (BAR_OUTLINE - 4, BAR_OUTLINE + 4))):
            failures.append("the %s arrow shows no chevron in the outline's grey" % name)
    # Left of the bar the field's white; the bar's outline grey on its edge.
    outside = s.screen(page, BAR[0] - 3, (BAR[1] + BAR[3]) / 2.0)
    if numpy.any(typed[outside[1], outside[0]] < 0xF8):
        failures.append("left of the bar the field shows %r" % (typed[outside[1], outside[0]],))
    edge = typed[bar_top + 2:bar_bottom - 2, bar_left - 1:bar_left + 2].astype(int)
    if not numpy.any(greys_in(edge, (BAR_OUTLINE - 0x18, BAR_OUTLINE + 0x18))):
        failures.append("the bar's left edge shows no outline")
    at_end = thumb_top(s, page, typed)
    if at_end is None:
        s.keep_grab("no-thumb")
        failures.append("the scroll bar shows no thumb after %d lines" % len(COMMENT_LINES))
        return
    # One line is this many screen rows of the thumb's travel.
    step = (BAR[3] - BAR[1] - 2 * BAR_ARROW) / float(len(COMMENT_LINES)) * scale
    field_box = (COMMENTS[0], COMMENTS[1], BAR[0] - 1, COMMENTS[3])

    def thumb_after(what, action, lines):
        action()
        s.xdo("mousemove", "--sync", "20", "1000")
        time.sleep(SETTLE_SECONDS)
        image = s.grab()
        got = thumb_top(s, page, image)
        wanted = at_end - lines * step
        if got is None or abs(got - wanted) > STEP_SLACK:
            s.keep_grab("thumb-" + what)
            failures.append("after %s the thumb begins at row %r, wanted %.1f" % (what, got, wanted))
        return image

    # The arrows and the track step one line each.
    up_arrow = s.screen(page, (BAR[0] + BAR[2]) / 2.0, BAR[3] - BAR_ARROW / 2.0)
    down_arrow = s.screen(page, (BAR[0] + BAR[2]) / 2.0, BAR[1] + BAR_ARROW / 2.0)
    track = s.screen(page, (BAR[0] + BAR[2]) / 2.0, BAR[3] - BAR_ARROW - 4)
    up = thumb_after("a click on the up arrow", lambda: s.click(*up_arrow), 1)
    if same_but_caret(area(s, page, field_box, up), area(s, page, field_box, typed)):
        failures.append("the up arrow did not scroll the field's text")
    thumb_after("a click on the track above the thumb", lambda: s.click(*track), 2)
    thumb_after("a click on the down arrow", lambda: s.click(*down_arrow), 1)
    back = thumb_after("a second click on the down arrow", lambda: s.click(*down_arrow), 0)
    if not same_but_caret(area(s, page, field_box, back), area(s, page, field_box, typed)):
        s.keep_grab("scrolled-back")
        failures.append("scrolled back to the end, the field does not show what it showed after the typing")
    # The wheel over the field scrolls its text a line a notch.
    over_text = s.screen(page, (COMMENTS[0] + BAR[0]) / 2.0, (COMMENTS[1] + COMMENTS[3]) / 2.0)
    thumb_after("a wheel notch up", lambda: wheel(s, over_text, "4", 1), 1)
    thumb_after("two more wheel notches up", lambda: wheel(s, over_text, "4", 2), 3)
    thumb_after("three wheel notches down", lambda: wheel(s, over_text, "5", 3), 0)
    # Scrolling took nothing away: the whole text, selected and copied, is
    # every line typed.
    s.key("ctrl+a")
    s.key("ctrl+c")
    copied = run("xclip", "-o", "-selection", "clipboard", env=s.env).stdout
    if copied.replace("\r\n", "\n").replace("\r", "\n").split("\n") != COMMENT_LINES:
        failures.append("the field's text, copied, is %r" % copied)


def comments_value(target):
    with pikepdf.open(target) as pdf:
        field = next(x for x in pdf.Root.AcroForm.Fields if str(x.T) == "comments")
        return str(field.V) if "/V" in field else None


def clipboard(s):
    time.sleep(SETTLE_SECONDS)
    return run("xclip", "-o", "-selection", "clipboard", env=s.env).stdout


def copied_all(s):
    """What Ctrl+A and Ctrl+C put on the clipboard, line breaks as line
    feeds."""
    s.key("ctrl+a")
    s.key("ctrl+c")
    return lines(clipboard(s))


def put_on_clipboard(s, text):
    # xclip stays to serve the selection: its output is not waited for.
    subprocess.run(["xclip", "-i", "-selection", "clipboard"], input=text, text=True, env=s.env,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)


def lines(text):
    """TEXT with its line breaks as line feeds."""
    return text.replace("\r\n", "\n").replace("\r", "\n")


def check_text_clipboard(s, target, failures):
    """In the multi-line field: Shift with the arrows, Home and End, Ctrl
    with Home and End, and Ctrl+A select what Ctrl+C then puts on the
    clipboard; text that xclip puts there is pasted with Ctrl+V; the right-click menu offers Copy, Cut and
    Paste, and its Cut takes the selection out onto the clipboard. A press
    beside the field and Ctrl+S save what is typed after it."""
    scale = actual_size(s)[2]
    s.xdo("mousemove", "--sync", "20", "400")
    for _ in range(WHEEL_NOTCHES_TO_TOP):
        s.xdo("click", "4")
    time.sleep(SETTLE_SECONDS)
    left, top, _, _ = page_box(s.grab())
    page = (left, top, scale)
    inside = s.screen(page, COMMENTS[0] + 6, COMMENTS[3] - 8)
    s.click(*inside)
    type_text(s, "alpha")
    s.key("Return")
    type_text(s, "beta")
    for keys, wanted in ((["shift+Home"], "beta"), (["End", "shift+Left"], "a"),
                         (["Home", "shift+Right", "shift+Right"], "be"), (["Up", "Home", "shift+Down"], "alpha\n"),
                         (["ctrl+End", "ctrl+shift+Home"], "alpha\nbeta"), (["ctrl+Home", "shift+End"], "alpha"),
                         (["ctrl+a"], "alpha\nbeta")):
        for k in keys:
            s.key(k)
        time.sleep(SETTLE_SECONDS)
        s.key("ctrl+c")
        got = lines(clipboard(s))
        if got != wanted:
            failures.append("after %s Ctrl+C copied %r, wanted %r" % (" ".join(keys), got, wanted))
    # Pasted at the end, the selection collapsed first.
    put_on_clipboard(s, "gamma")
    s.key("End")
    time.sleep(SETTLE_SECONDS)
    s.key("ctrl+v")
    got = copied_all(s)
    if got != "alpha\nbetagamma":
        failures.append("after the paste the field holds %r" % got)
    entries = pop_up(s, *inside)
    names = [title for title, _ in entries if title is not None]
    if names != ["Copy", "Cut", "Paste"]:
        failures.append("the field's context menu shows %r" % names)
    if "Cut" not in names:
        close_menu(s)
        return
    # Something else on the clipboard first, so that the cut shows.
    put_on_clipboard(s, "other")
    choose(s, entries, "Cut")
    got = lines(clipboard(s))
    if got != "alpha\nbetagamma":
        failures.append("Cut put %r on the clipboard" % got)
    type_text(s, "delta")
    got = copied_all(s)
    if got != "delta":
        s.keep_grab("after-cut")
        failures.append("typed after the cut, the field holds %r" % got)
    # A press beside the field ends the edit (Return would break the line).
    s.click(*s.screen(page, COMMENTS[0], COMMENTS[1] - 40))
    time.sleep(SETTLE_SECONDS)
    s.save(target)
    qpdf_check(target)
    if comments_value(target) != "delta":
        failures.append("the field saved %r, wanted 'delta'" % comments_value(target))


# choice-form.py's combo box of the letters A to E and its list of the
# twelve months, five rows shown, each row 12 units high inside a frame of
# two.
LETTER = (240, 450, 360, 470)
MONTH = (240, 300, 360, 370)
ROW = 12.0
LIST_FRAME = 2.0


def choice_values(target):
    """(the letter's and the month's /V), None where absent."""
    with pikepdf.open(target) as pdf:
        f = {str(x.T): x for x in pdf.Root.AcroForm.Fields}
        return tuple(str(f[name].V) if "/V" in f[name] else None for name in ("letter", "month"))


def row_centre(top, row):
    """The page y of the middle of row ROW (from 0) of a list whose top edge
    is TOP."""
    return top - LIST_FRAME - ROW * row - ROW / 2.0


def check_choice(s, target, failures):
    """A click on the combo box opens its drop-down, whose third row (C) is
    picked and Return commits; a click on the list's second row (February),
    Down and Return choose March, the window still the desktop's active one. Saved with Ctrl+S, qpdf finds the file sound and the
    fields hold C and March; Ctrl+Q then ends the program with 0."""
    original = choice_values(target)
    page = actual_size(s)
    s.click(*s.screen(page, *centre(LETTER)))
    s.click(*s.screen(page, centre(LETTER)[0], row_centre(LETTER[1], 2)))
    s.key("Return")
    # The list's foot lies below the window: the press scrolls the page to
    # show all of it, so nothing is clicked after it by the page's old place.
    s.click(*s.screen(page, centre(MONTH)[0], row_centre(MONTH[3], 1)))
    s.key("Down")
    if s.xdo("getactivewindow") != s.window:
        failures.append("after a click in the list and Down the window is not the active one (%r)" %
                        s.xdo("getactivewindow"))
    s.key("Return")
    s.save(target)
    qpdf_check(target)
    wanted = ("C", "March")
    got = choice_values(target)
    if got != wanted:
        failures.append("saved choices %r, wanted %r (the file had %r)" % (got, wanted, original))
    quit_cleanly(s, failures)


# hyperref-choice.tex's editable combo box.
SHADE = (177.051, 654.247, 292.429, 668.194)


def shade_value(target):
    with pikepdf.open(target) as pdf:
        field = next(x for x in pdf.Root.AcroForm.Fields if str(x.T) == "shade")
        return str(field.V) if "/V" in field else None


def check_choice_edit(s, target, failures):
    """In the LaTeX form's editable combo box: a click in its text places
    the caret, "Other" typed and Return is its value; Ctrl+C puts its text
    where xclip reads it and Ctrl+V pastes what xclip put there; a
    right-click release opens Copy, Cut and Paste (AT-SPI names). Ctrl+Z per
    commit takes each value back and Ctrl+Shift+Z brings one again; saved
    with Ctrl+S, qpdf finds the file sound and /V holds it."""
    page = page_head(s)
    inside = s.screen(page, SHADE[0] + 6, (SHADE[1] + SHADE[3]) / 2)
    s.click(*inside)
    s.key("ctrl+a")
    type_text(s, "Other")
    s.key("Return")
    time.sleep(SETTLE_SECONDS)
    s.click(*inside)
    got = copied_all(s)
    if got != "Other":
        failures.append("Ctrl+C in the combo box copied %r, wanted 'Other'" % got)
    put_on_clipboard(s, "Pasted")
    s.key("ctrl+a")
    s.key("ctrl+v")
    got = copied_all(s)
    if got != "Pasted":
        failures.append("after Ctrl+V the combo box holds %r, wanted 'Pasted'" % got)
    entries = pop_up(s, *inside)
    names = [title for title, _ in entries if title is not None]
    if names != ["Copy", "Cut", "Paste"]:
        failures.append("the combo box's context menu shows %r" % names)
    close_menu(s)
    s.key("Return")
    time.sleep(SETTLE_SECONDS)
    # Opened again, the combo box shows the value committed; Escape leaves it.
    s.click(*inside)
    got = copied_all(s)
    if got != "Pasted":
        failures.append("after Return the combo box shows %r, wanted 'Pasted'" % got)
    s.key("Escape")
    time.sleep(SETTLE_SECONDS)
    # Two undos go back past both commits, a redo brings the first again.
    for k in ("ctrl+z", "ctrl+z", "ctrl+shift+z"):
        s.key(k)
        time.sleep(SETTLE_SECONDS)
    s.save(target)
    qpdf_check(target)
    if shade_value(target) != "Other":
        failures.append("after two undos and a redo the combo box saved %r, wanted 'Other'" % shade_value(target))


# The page is wheeled this many notches down first, to bring the whole list
# into the window; a wheel notch over the list that it has no more lines
# for moves the page at least this far.
LIST_NOTCHES = 5
NOTCH_PIXELS = 20
# The list shows five of its twelve months: seven steps reach its end.
MONTH_LAST_TOP = 7
# Rows of the screen where the widgets stand after the first wheeling, and
# how far a page move is looked for there.
SHIFT_ROWS = (200, 600)
SHIFT_MOST = 160


# The combo box's text, left of its button; the part of the page below it
# where its drop-down would open; the list's rows, left of its bar; the
# middle of its bar.
LETTER_TEXT = (LETTER[0] + 3, LETTER[1] + 3, LETTER[0] + 60, LETTER[3] - 3)
BELOW_LETTER = (LETTER[0], MONTH[3] + 6, LETTER[2], LETTER[1] - 2)
MONTH_ROWS = (MONTH[0] + 3, MONTH[1] + 3, MONTH[2] - 15, MONTH[3] - 3)
MONTH_BAR_X = MONTH[2] - LIST_FRAME - 5
# The bar's arrows are 10 long; its thumb shows five of twelve rows of the
# track between them.
MONTH_TRACK = (MONTH[1] + LIST_FRAME + 10, MONTH[3] - LIST_FRAME - 10)
THUMB_HALF = (MONTH_TRACK[1] - MONTH_TRACK[0]) * 5 / 12.0 / 2


def page_moved(s, page, before, after):
    """How many pixels up the page moved between two grabs, measured on the
    columns of the widgets."""
    left = s.screen(page, LETTER[0] - 10, 0)[0]
    right = s.screen(page, LETTER[2] + 10, 0)[0]
    return vertical_shift(before, after, SHIFT_ROWS[0], SHIFT_ROWS[1], left, right, SHIFT_MOST)[0]


def wheel(s, at, button, notches):
    s.xdo("mousemove", "--sync", str(at[0]), str(at[1]))
    for _ in range(notches):
        s.xdo("click", button)
        time.sleep(0.2)
    time.sleep(SETTLE_SECONDS)


def choose_by_keys(s, keys):
    for k in keys:
        s.key(k)
        time.sleep(SETTLE_SECONDS)


def check_choice_keys(s, target, failures):
    """With the keys and the wheel on choice-form.pdf: Tab focuses the closed
    combo box, Down and Up step its letter with the drop-down shut, Escape
    brings back the letter committed before; Tab commits the letter and
    moves to the list, whose rows the wheel scrolls before the page, the
    page only once the list is at its end, and whose thumb dragged to the
    top shows its first rows again. Ctrl+Z per commit takes each choice
    back and Ctrl+Shift+Z brings it again; with every step undone, a copy
    saved under another name holds the file's values (qpdf clean), and the
    choices made again there by the keys are what Ctrl+S saves."""
    original = choice_values(target)
    page = actual_size(s)
    empty = s.screen(page, 100, 600)
    s.xdo("mousemove", "--sync", str(empty[0]), str(empty[1]))
    time.sleep(SETTLE_SECONDS)
    unscrolled = s.grab()
    wheel(s, empty, "5", LIST_NOTCHES)
    start = s.grab()
    page = (page[0], page[1] - page_moved(s, page, unscrolled, start), page[2])

    def letter(image):
        return area(s, page, LETTER_TEXT, image)

    # A closed combo box: each step shows another letter, none opens the
    # list. The letters are compared with the window's own drawings of them
    # (the file's drawing of the first sits a pixel apart).
    s.key("Tab")
    time.sleep(SETTLE_SECONDS)
    shown = letter(start)
    drawn = {}
    for k, wanted in (("Down", "B"), ("Up", "A"), ("Down", "B"), ("Down", "C")):
        choose_by_keys(s, [k])
        image = s.grab()
        if same_text(letter(image), shown):
            s.keep_grab("combo-" + k)
            failures.append("%s on the closed combo box did not change its letter" % k)
        if not numpy.array_equal(area(s, page, BELOW_LETTER, image), area(s, page, BELOW_LETTER, start)):
            s.keep_grab("combo-open-" + k)
            failures.append("%s on the closed combo box drew something below it" % k)
        shown = letter(image)
        if wanted in drawn and not same_text(shown, drawn[wanted]):
            failures.append("%s did not bring %s back" % (k, wanted))
        drawn.setdefault(wanted, shown)
    choose_by_keys(s, ["Escape"])
    if not same_text(letter(s.grab()), drawn["A"]):
        s.keep_grab("combo-escape")
        failures.append("Escape did not bring back the combo box's letter")

    # Tab again: Down, Down, Up (B); Tab commits it and focuses the list,
    # where Down chooses February.
    choose_by_keys(s, ["Tab", "Down", "Down", "Up", "Tab", "Down"])
    chosen = s.grab()
    if not same_text(letter(chosen), drawn["B"]):
        s.keep_grab("tab-letter")
        failures.append("after Tab the combo box does not show the letter Up chose")

    # The wheel over the focused list scrolls its rows, not the page.
    over = s.screen(page, (MONTH_ROWS[0] + MONTH_ROWS[2]) / 2.0, row_centre(MONTH[3], 2))
    wheel(s, over, "5", 0)
    rows_top = area(s, page, MONTH_ROWS, s.grab())
    wheel(s, over, "5", 1)
    one = s.grab()
    if same_text(area(s, page, MONTH_ROWS, one), rows_top):
        s.keep_grab("wheel-one")
        failures.append("a wheel notch over the list did not scroll its rows")
    wheel(s, over, "5", MONTH_LAST_TOP - 1)
    at_end = s.grab()
    moved = page_moved(s, page, one, at_end)
    if moved != 0:
        s.keep_grab("wheel-end")
        failures.append("wheeled to the list's end, the page moved %r pixels" % moved)
    if same_text(area(s, page, MONTH_ROWS, at_end), area(s, page, MONTH_ROWS, one)):
        failures.append("the wheel did not scroll the list on to its end")
    # Past the end the page scrolls.
    wheel(s, over, "5", 2)
    past = s.grab()
    moved = page_moved(s, page, at_end, past)
    if moved < NOTCH_PIXELS:
        s.keep_grab("wheel-past")
        failures.append("past the list's end the wheel moved the page %r pixels" % moved)
    page = (page[0], page[1] - moved, page[2])
    # The thumb, at the foot of the track, dragged past its head: the first
    # rows show again as before the wheel.
    foot = s.screen(page, MONTH_BAR_X, MONTH_TRACK[0] + THUMB_HALF)
    head = s.screen(page, MONTH_BAR_X, MONTH_TRACK[1] + THUMB_HALF)
    drag(s, foot, head)
    over = s.screen(page, (MONTH_ROWS[0] + MONTH_ROWS[2]) / 2.0, row_centre(MONTH[3], 2))
    s.xdo("mousemove", "--sync", str(over[0]), str(over[1]))
    time.sleep(SETTLE_SECONDS)
    dragged = s.grab()
    if not same_text(area(s, page, MONTH_ROWS, dragged), rows_top):
        s.keep_grab("thumb-drag")
        failures.append("the thumb dragged to the top does not show the list's first rows")
    s.key("Return")
    s.xdo("mousemove", "--sync", str(empty[0]), str(empty[1]))
    time.sleep(SETTLE_SECONDS)
    committed = s.grab()

    # Each Ctrl+Z takes one commit back, each Ctrl+Shift+Z brings it again.
    def shows(image, like):
        return all(same_text(area(s, page, r, image), area(s, page, r, like)) for r in (LETTER, MONTH))

    choose_by_keys(s, ["ctrl+z"])
    once = s.grab()
    if shows(once, committed) or not same_text(letter(once), letter(committed)):
        s.keep_grab("undo-one")
        failures.append("the first Ctrl+Z did not take back the month alone")
    choose_by_keys(s, ["ctrl+z"])
    if not same_text(letter(s.grab()), drawn["A"]):
        s.keep_grab("undo-two")
        failures.append("the second Ctrl+Z did not bring back the first letter")
    choose_by_keys(s, ["ctrl+shift+z", "ctrl+shift+z"])
    if not shows(s.grab(), committed):
        s.keep_grab("redo")
        failures.append("two Ctrl+Shift+Z do not show both choices again")
    # Every step undone, saved to another name: the fields as the file had
    # them.
    choose_by_keys(s, ["ctrl+z", "ctrl+z"])
    copy = save_as(s, target, "undone")
    qpdf_check(copy)
    if choice_values(copy) != original:
        failures.append("after every step undone the copy holds %r, the file %r" % (choice_values(copy), original))
    # The copy open, the letter and the month chosen again by the keys and
    # saved with Ctrl+S.
    choose_by_keys(s, ["Tab", "Down", "Tab", "Down", "Return"])
    s.save(copy)
    qpdf_check(copy)
    if choice_values(copy) != ("B", "February"):
        failures.append("saved choices %r, wanted ('B', 'February')" % (choice_values(copy),))


def saved_values(target, names):
    with pikepdf.open(target) as pdf:
        f = {str(x.T): x for x in pdf.Root.AcroForm.Fields}
        return tuple(str(f[name].V) if "/V" in f[name] else None for name in names)


def type_into_fields(s, page, rects, texts, select_all=False):
    """Clicks into each field's rectangle near its left edge, types its text
    (over all it held, with SELECT_ALL) and Return; then, the pointer moved
    off the page, the window's grab."""
    for (x1, y1, x2, y2), typed in zip(rects, texts):
        s.click(*s.screen(page, x1 + 6, (y1 + y2) / 2))
        if select_all:
            s.key("ctrl+a")
        type_text(s, typed)
        s.key("Return")
        time.sleep(SETTLE_SECONDS)
    s.xdo("mousemove", "--sync", "20", "1000")
    time.sleep(SETTLE_SECONDS)
    return s.grab()


def check_libreoffice(s, target, failures):
    """On the LibreOffice form, whose numeric and date fields format and
    check their keystrokes with the producer's own script calls: the values
    typed and committed with Return are saved as typed, and the window shows
    them as zuvi-render draws the saved file, formatted ("-1,234.6",
    "03/07/14"); the untouched price shows its value ("1234.5")."""
    names = ("count", "day")
    page = page_head(s, target)
    shown = type_into_fields(s, page, widget_rects(target, names), ("-1234.56", "3/7/14"), select_all=True)
    s.save(target)
    qpdf_check(target)
    got = saved_values(target, names)
    if got != ("-1234.56", "3/7/14"):
        failures.append("the LibreOffice form saved %r" % (got,))
    # The price, left as it was, has an appearance that paints nothing: the
    # window draws its value, as the form asks the reader to.
    price = widget_rects(target, ("price",))[0]
    if not numpy.any(area(s, page, price, shown) < INK_LEVEL):
        s.keep_grab("price-empty")
        failures.append("the window shows the untouched price field empty")
    check_shown_as_saved(s, page, target, ("price",) + names, shown, failures)


# The reportlab form's short field, of at most MAX_CODE characters, and its
# comb of COMB_CELLS cells; what is typed into each, longer than either.
MAX_CODE = 3
COMB_CELLS = 5
LONG_CODE = "abcdef"
LONG_DIGITS = "1234567"


def reportlab_form(target):
    """A form python3-reportlab makes, over TARGET: a bordered text field of
    at most MAX_CODE characters and a comb field of COMB_CELLS cells."""
    from reportlab.lib.colors import black, white
    from reportlab.pdfgen import canvas
    c = canvas.Canvas(target, pagesize=(PAGE_WIDTH, PAGE_HEIGHT))
    frame = dict(borderColor=black, fillColor=white, borderWidth=1, borderStyle="solid")
    c.acroForm.textfield(name="code", value="", x=100, y=700, width=120, height=24, maxlen=MAX_CODE, **frame)
    c.acroForm.textfield(name="digits", value="", x=100, y=640, width=150, height=24, maxlen=COMB_CELLS,
                         fieldFlags="comb", **frame)
    c.showPage()
    c.save()


def check_reportlab_max_length(s, target, failures):
    """On reportlab's form, text typed past a field's maximum length stops at
    it: the short field keeps MAX_CODE letters, the comb COMB_CELLS digits,
    one in each of its cells; saved with Ctrl+S, pikepdf reads those values,
    qpdf finds the file sound, and the window drew both fields as
    zuvi-render draws the saved file."""
    names = ("code", "digits")
    page = page_head(s, target)
    rects = widget_rects(target, names)
    shown = type_into_fields(s, page, rects, (LONG_CODE, LONG_DIGITS))
    s.save(target)
    qpdf_check(target)
    got = saved_values(target, names)
    wanted = (LONG_CODE[:MAX_CODE], LONG_DIGITS[:COMB_CELLS])
    if got != wanted:
        failures.append("the reportlab form saved %r, wanted %r" % (got, wanted))
    # Every cell of the comb shows its digit: ink in each fifth of it, inside
    # the border.
    x1, y1, x2, y2 = rects[1]
    cell = (x2 - x1) / COMB_CELLS
    for n in range(COMB_CELLS):
        pixels = area(s, page, (x1 + n * cell + 1, y1 + 2, x1 + (n + 1) * cell - 1, y2 - 2), shown)
        if not numpy.any(pixels < INK_LEVEL):
            s.keep_grab("comb-cell-%d" % n)
            failures.append("cell %d of the comb shows no digit" % n)
    check_shown_as_saved(s, page, target, names, shown, failures)


CHECKS = {"click": check_click, "save-as": check_save_as, "reset": check_reset, "no-fill": check_no_fill,
          "banner": check_banner, "text": check_text, "text-save-as": check_text_save_as,
          "text-keys": check_text_keys, "text-caret": check_text_caret, "hyperref-reset": check_hyperref_reset,
          "text-scroll": check_text_scroll,
          "text-clipboard": check_text_clipboard, "choice": check_choice, "choice-keys": check_choice_keys,
          "choice-edit": check_choice_edit, "libreoffice": check_libreoffice,
          "reportlab-max-length": check_reportlab_max_length}
PREPARE = {"no-fill": forbid_filling, "text-scroll": comments_form, "text-clipboard": comments_form,
           "reportlab-max-length": reportlab_form}


if __name__ == "__main__":
    sys.exit(run_checks(CHECKS, PREPARE))
