#!/usr/bin/python3
# Edit > Pages… as a user meets it: OrloPDF on an X server of the check's own
# (Xvfb, openbox, the session bus of dbus-run-session for AT-SPI) over a copy
# of a ten-page file. Ctrl+Alt+P opens the sheet; the operation is picked in
# its pop-up, the pages and the value typed, Return runs it. The page in
# view, at actual size, is then compared with zuvi-render's image at 96 dpi
# of the file the edit should make (made with qpdf --pages, qpdf --rotate or
# pikepdf); undo and Ctrl+S save
# the original again, the edit done anew, undone and redone saves the
# expected file (page count, boxes, rotations by pdfinfo, text per page by
# pdftotext, notes by pikepdf, qpdf --check).
#
#   pages_window_check.py OPERATION --app OrloPDF --render zuvi-render
#       --file ten-pages.pdf --source source-three.pdf --work DIR
#
# OPERATION is delete, move, rotate, replace-file or page-size.
# Exits 0 when every step held, otherwise prints what failed and exits 1.
import os
import shutil
import sys
import time

import pikepdf
import pyatspi

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "tests", "support"))
from orlo_atspi import walk, extents  # noqa: E402
from orlo_check_args import parse_check  # noqa: E402
sys.path.insert(0, os.path.join(HERE, "..", "..", "app", "tests"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "find-panel", "tests"))
import tool_window_checks  # noqa: E402
import search_window_check  # noqa: E402

Failed = tool_window_checks.Failed
run = tool_window_checks.run
wait = tool_window_checks.wait
Session = search_window_check.Session
SHEET_TITLE = "Pages"
# The sheet's text fields from the top: pages, value, folder.
SHEET_FIELDS = 3
# At actual size the grab and zuvi-render's page at 96 dpi of the expected
# file agree to this much per channel, and the grab is clearly closer to it
# than to the page before the edit: pages that differ only in their number
# are near each other.
SAME_PIXELS = 1.0
CLEARLY_CLOSER = 2.0

# operation: (pop-up item, pages typed, value typed, page to look at from 1)
OPERATIONS = {
    "delete": ("Delete", "3,5", "", 3),
    "move": ("Move after page (0: first)", "1", "3", 3),
    "rotate": ("Rotate (degrees)", "1-2", "90", 2),
    "replace-file": ("Replace from file (path)", "2", None, 2),
    "page-size": ("Page size (W×H in points, A4, Letter)", "1", "A4", 1),
}


def expected_file(operation, original, source, out):
    """The file the edit should make, made by qpdf or pikepdf."""
    if operation == "delete":
        argv = ["qpdf", original, "--pages", original, "1-2,4,6-10", "--", out]
    elif operation == "move":
        argv = ["qpdf", original, "--pages", original, "2,3,1,4-10", "--", out]
    elif operation == "rotate":
        argv = ["qpdf", "--rotate=+90:1-2", original, out]
    elif operation == "replace-file":
        argv = ["qpdf", original, "--pages", original, "1", source, "1-3", original, "3-10", "--", out]
    else:
        with pikepdf.open(original) as pdf:
            pdf.pages[0].obj.MediaBox = [0, 0, 595, 842]
            pdf.pages[0].obj.CropBox = [0, 0, 595, 842]
            pdf.save(out)
        return
    made = run(*argv)
    if made.returncode not in (0, 3):
        raise Failed("qpdf: " + made.stderr)


def state(path):
    """What the saved file holds: per page its boxes, rotation, text and
    notes, after qpdf's check."""
    tool_window_checks.qpdf_check(path)
    info = run("pdfinfo", "-f", "1", "-l", "999", "-box", path).stdout
    pages = {}
    for line in info.splitlines():
        words = line.split()
        if len(words) >= 3 and words[0] == "Page" and words[2] in ("MediaBox:", "CropBox:", "rot:"):
            pages.setdefault(int(words[1]), {})[words[2]] = " ".join("%.0f" % float(w) for w in words[3:])
    texts = run("pdftotext", path, "-").stdout.split("\f")
    with pikepdf.open(path) as pdf:
        notes = [len(p.obj.get("/Annots", [])) for p in pdf.pages]
    return [(pages[k], texts[k - 1].strip(), notes[k - 1]) for k in sorted(pages)]


def reference(render, path, page, work, tag):
    prefix = os.path.join(work, "reference-" + tag)
    drawn = run(render, "--dpi", "96", "--format", "ppm", "--page", str(page), "-o", prefix, path)
    if drawn.returncode != 0:
        raise Failed("zuvi-render: " + drawn.stderr)
    made = sorted(f for f in os.listdir(work) if f.startswith("reference-" + tag) and f.endswith(".ppm"))
    if not made:
        raise Failed("zuvi-render drew nothing for " + tag)
    return tool_window_checks.read_ppm(os.path.join(work, made[-1]))


def anywhere(role, name=None):
    for app in pyatspi.Registry.getDesktop(0):
        if app is None:
            continue
        for node in walk(app, tool_window_checks.MAX_DEPTH):
            try:
                if node.getRoleName() == role and (name is None or node.name == name) \
                        and node.getState().contains(pyatspi.STATE_SHOWING):
                    return node
            except Exception:
                continue
    return None


def sheet_nodes(role):
    """The showing nodes of ROLE in the sheet's window, top first."""
    for app in pyatspi.Registry.getDesktop(0):
        if app is None:
            continue
        for i in range(app.childCount):
            try:
                frame = app.getChildAtIndex(i)
                # A closed sheet is kept for the next run, hidden.
                if frame is None or frame.name != SHEET_TITLE or not frame.getState().contains(pyatspi.STATE_SHOWING):
                    continue
                found = [n for n in walk(frame, tool_window_checks.MAX_DEPTH) if n.getRoleName() == role
                         and n.getState().contains(pyatspi.STATE_SHOWING)]
                return sorted(found, key=lambda n: extents(n)[1])
            except Exception:
                continue
    return []


def run_sheet(s, item, pages, value):
    s.key("ctrl+alt+p")
    combo = wait(lambda: next(iter(sheet_nodes("combo box")), None), "the sheet's operation pop-up")
    if combo.name != item:
        s.click_node(combo)
        s.click_node(wait(lambda: s.showing_item(item), "the operation " + item))
        # The menu keeps the next click: one on the sheet's label lets go.
        label = wait(lambda: next(iter(sheet_nodes("label")), None), "the sheet's first label")
        s.click_node(label)
        if combo.name != item:
            raise Failed("the pop-up shows %r after choosing %r" % (combo.name, item))
    fields = wait(lambda: sheet_nodes("text") if len(sheet_nodes("text")) == SHEET_FIELDS else None,
                  "the sheet's fields")
    for field, text in zip(fields, (pages, value)):
        s.click_node(field)
        s.key("ctrl+a")
        if text:
            s.xdo("type", "--delay", "40", text)
    s.key("Return")
    try:
        wait(lambda: not sheet_nodes("combo box"), "the sheet closing")
    except Failed:
        s.grab()
        s.keep_grab("sheet")
        raise
    time.sleep(1)


def show_page(s, page):
    """Page PAGE (from 1) through the toolbar's Go to Page field."""
    field = wait(lambda: s.node("text", showing=True), "the Go to Page field")
    s.click_node(field)
    s.key("ctrl+a")
    s.xdo("type", "--delay", "40", str(page))
    s.key("Return")
    time.sleep(1)


def compare(s, args, work, page, want, other, when, failures):
    grab = s.grab().astype(int)
    left, top, right, bottom = tool_window_checks.page_box(grab)
    near = [tool_window_checks.page_difference(grab, [reference(args.render, path, page, work, when + tag).astype(int)],
                                               left, top, bottom, right, within=True)
            for path, tag in ((want, "-want"), (other, "-other"))]
    right_d, wrong_d = near
    if right_d is None or right_d > SAME_PIXELS or (wrong_d is not None and right_d * CLEARLY_CLOSER >= wrong_d):
        s.keep_grab(when)
        failures.append("%s: page %d differs from the expected drawing by %s per channel (from the other by %s)"
                        % (when, page, *("?" if d is None else "%.2f" % d for d in near)))


def check(s, args, operation, target, failures):
    work = s.work
    original = os.path.join(work, "original.pdf")
    shutil.copy(target, original)
    want = os.path.join(work, "expected.pdf")
    source = os.path.join(work, "source.pdf")
    shutil.copy(args.source, source)
    expected_file(operation, original, source, want)
    item, pages, value, look = OPERATIONS[operation]
    if value is None:
        value = source
    s.choose("View", "Document View", "Single Page")
    s.choose("View", "Zoom", "Actual Size")

    run_sheet(s, item, pages, value)
    show_page(s, look)
    compare(s, args, work, look, want, original, "done", failures)
    # Undone: the original again, and nothing left to save (a save would
    # also clear the history).
    s.key("ctrl+z")
    show_page(s, look)
    compare(s, args, work, look, original, want, "undone", failures)
    s.key("ctrl+s")
    time.sleep(2)
    if state(target) != state(original):
        failures.append("undone and saved, the file differs from the original: %r" % (state(target),))
    # Done anew, undone and redone: the edit is saved.
    run_sheet(s, item, pages, value)
    s.key("ctrl+z")
    s.key("ctrl+shift+z")
    show_page(s, look)
    compare(s, args, work, look, want, original, "redone", failures)
    s.save(target)
    got, expected = state(target), state(want)
    if got != expected:
        failures.append("saved after the edit:\n  %r\nnot\n  %r" % (got, expected))

    # A list that is no list is refused with a message and changes nothing.
    run_sheet(s, "Delete", "2,,x-", "")
    ok = wait(lambda: anywhere("push button", "OK"), "the message box")
    s.click_node(ok)
    time.sleep(1)
    s.key("ctrl+s")
    time.sleep(2)
    if state(target) != expected:
        failures.append("the refused list changed the file")


def main():
    args, work = parse_check(OPERATIONS, "--app", "--render", "--file", "--source")
    target = os.path.join(work, os.path.basename(args.file))
    shutil.copy(args.file, target)
    pyatspi.Registry.getDesktop(0)
    return tool_window_checks.run_session(lambda: Session(args.app, target, work),
                                          lambda session, failures: check(session, args, args.check, target,
                                                                          failures),
                                          work, "pages " + args.check)


if __name__ == "__main__":
    sys.exit(main())
