#!/usr/bin/python3
# The document view's context menu as a user meets it: OrloPDF on an X
# server of the check's own (Xvfb, openbox, AT-SPI on the session bus) over
# a one-page file with two notes. A right-click pops the menu, its items are
# found by their accessible names and clicked; the clipboard is read with
# xclip, the saved file with zuvi-dump.
#
#   context_menu_checks.py CHECK --app OrloPDF --file review.pdf --work DIR
#
# CHECK is entries, copy, copy-formula or delete.
# Exits 0 when every step held, otherwise prints what failed and exits 1.
import json
import os
import re
import shutil
import sys
import time
import xml.etree.ElementTree as ElementTree

import pikepdf
import pyatspi

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "tests", "support"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from orlo_atspi import extents, walk  # noqa: E402
from tool_window_checks import (ITEM_ROLES, MAX_DEPTH, PAGE_HEIGHT, SETTLE_SECONDS, Failed, add_notes,  # noqa: E402
                                drag_across, drag_text_line, focus_note, icon_shown, item_name, note_box, run,
                                run_checks, wait)

LOCALIZATION = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "ui-locale",
                            "LocalizationData.xml")
# The menu's items by title key, in menu order; None is a separator.
ENTRIES = ["ButtonCopyCaption", None, "ButtonTextHighlihtCaption", "ButtonTextUnderlineCaption",
           "ButtonTextStrikeOutCaption", None, "ButtonReplyCaption", "ContextMenuDeleteAnnotationCaption"]
# The menu opens with its top-left corner this close to the pointer.
POINTER_SLACK = 40
# A blank spot of the page, in page space, below the notes and the text.
BLANK = (300, 300)


def english(key):
    for element in ElementTree.parse(LOCALIZATION).getroot():
        if element.get("key") == key:
            return element.get("English")
    raise Failed("no text for " + key)


def showing_entries():
    """The showing items and separators of pop-up menus, top to bottom:
    (name, extents); a separator's name is None."""
    found = []
    for app in pyatspi.Registry.getDesktop(0):
        if app is None:
            continue
        for node in walk(app, MAX_DEPTH):
            try:
                role = node.getRoleName()
                if role not in ITEM_ROLES + ("separator",) or not node.getState().contains(pyatspi.STATE_SHOWING):
                    continue
                parent = node.parent
                if parent is None or parent.getRoleName() == "menu bar":
                    continue
                e = extents(node)
                if e[2] > 0 and e[3] > 0:
                    found.append((item_name(node) if role != "separator" else None, tuple(e)))
            except Exception:
                continue
    return sorted(found, key=lambda entry: entry[1][1])


def pop_up(s, x, y):
    """A right-click at (x, y); the menu's entries once they show."""
    s.click(x, y, button="3")
    return wait(lambda: [e for e in showing_entries() if e[0] is not None] and showing_entries(),
                "the context menu")


def choose(s, entries, name):
    for title, (x, y, w, h) in entries:
        if title == name:
            s.click(x + w // 2, y + h // 2)
            return
    raise Failed("the context menu has no %r: %r" % (name, [t for t, _ in entries]))


def close_menu(s):
    s.key("Escape")
    wait(lambda: not showing_entries(), "the context menu closing")


# A right-click on the page pops the eight entries, titled in English from
# the localisation data, at the pointer.
def check_entries(s, target, failures):
    page = s.fit_page()
    x, y = s.screen(page, *BLANK)
    entries = pop_up(s, x, y)
    wanted = [english(key) if key else None for key in ENTRIES]
    got = [title for title, _ in entries]
    if got != wanted:
        failures.append("the context menu shows %r, wanted %r" % (got, wanted))
    left, top = entries[0][1][0], entries[0][1][1]
    if abs(left - x) > POINTER_SLACK or abs(top - y) > POINTER_SLACK:
        failures.append("the menu opens at %r, the pointer is at %r" % ((left, top), (x, y)))
    close_menu(s)
    # Again elsewhere: the kept menu follows the pointer.
    x2, y2 = s.screen(page, BLANK[0] + 150, BLANK[1] - 100)
    entries = pop_up(s, x2, y2)
    if abs(entries[0][1][0] - x2) > POINTER_SLACK or abs(entries[0][1][1] - y2) > POINTER_SLACK:
        failures.append("the second menu opens at %r, the pointer is at %r" % (entries[0][1][:2], (x2, y2)))
    close_menu(s)


# After a drag across the line of text, the menu's Copy puts those words on
# the clipboard as pdftotext -raw reads them.
def check_copy(s, target, failures):
    page = s.fit_page()
    (x0, y0), (x1, _) = drag_text_line(s, page)
    entries = pop_up(s, (x0 + x1) // 2, y0)
    choose(s, entries, english("ButtonCopyCaption"))
    time.sleep(SETTLE_SECONDS)
    copied = run("xclip", "-o", "-selection", "clipboard", env=s.env).stdout
    wanted = run("pdftotext", "-raw", target, "-").stdout
    if " ".join(copied.split()) != " ".join(wanted.split()) or not copied.strip():
        failures.append("Copy put %r on the clipboard, pdftotext -raw reads %r" % (copied, wanted))


# A line of a TeX document with formulas: its math fonts have no space, and
# the spaces between words come from the gaps alone.
FORMULA_LINE = r"Sei $x \in X$ und $U \subseteq X$, so ist $f(U) = V$ mit $n \geq 2$."


def make_formula_fixture(target):
    folder = os.path.join(os.path.dirname(target), "formula")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "formula.tex"), "w") as f:
        f.write("\\documentclass{article}\\pdfpagewidth=8.5in\\pdfpageheight=11in\\pagestyle{empty}"
                "\\begin{document}\n%s\n"
                "\\end{document}\n" % FORMULA_LINE)
    made = run("pdflatex", "-interaction=batchmode", "-halt-on-error", "formula.tex", cwd=folder)
    if made.returncode != 0:
        raise Failed("pdflatex failed: " + made.stdout[-400:])
    shutil.copy(os.path.join(folder, "formula.pdf"), target)


# A drag over the formula line and the menu's Copy: the clipboard holds the
# line's letters and symbols as pdftotext reads them, and nothing between
# its words but spaces (TeX's math fonts once gave their code 0 there, a
# capital gamma or a minus sign).
def check_copy_formula(s, target, failures):
    page = s.fit_page()
    boxes = [tuple(float(v) for v in found) for found in re.findall(
        r'<word xMin="([-\d.]+)" yMin="([-\d.]+)" xMax="([-\d.]+)" yMax="([-\d.]+)"',
        run("pdftotext", "-bbox", target, "-").stdout)]
    if not boxes:
        raise Failed("pdftotext finds no words in the fixture")
    middle = PAGE_HEIGHT - (boxes[0][1] + boxes[0][3]) / 2
    x0, y0 = s.screen(page, boxes[0][0] + 1, middle)
    x1, _ = s.screen(page, boxes[-1][2] - 1, middle)
    drag_across(s, x0, y0, x1, y0)
    entries = pop_up(s, (x0 + x1) // 2, y0)
    choose(s, entries, english("ButtonCopyCaption"))
    time.sleep(SETTLE_SECONDS)
    copied = run("xclip", "-o", "-selection", "clipboard", env=s.env).stdout
    wanted = run("pdftotext", "-raw", target, "-").stdout
    if "".join(copied.split()) != "".join(wanted.split()):
        failures.append("Copy put %r on the clipboard, pdftotext -raw reads %r" % (copied, wanted))


def dumped(s, target):
    tool = os.path.join(os.path.dirname(s.program), "zuvi-dump")
    got = run(tool, "annots", target)
    if got.returncode != 0:
        raise Failed("zuvi-dump annots: " + got.stderr)
    return got.stdout


# A click focuses a note; the menu's Delete removes it; Ctrl+Z brings it
# back, Ctrl+Shift+Z removes it again, one more Ctrl+Z and Ctrl+S leave a
# file whose annotations zuvi-dump lists as the original's.
def check_delete(s, target, failures):
    original = os.path.join(s.work, "original.pdf")
    shutil.copy(target, original)
    page = s.fit_page()
    focus_note(s, page, "First", failures)
    box = note_box(s, page, "First")
    entries = pop_up(s, (box[0] + box[2]) // 2, (box[1] + box[3]) // 2)
    choose(s, entries, english("ContextMenuDeleteAnnotationCaption"))
    time.sleep(SETTLE_SECONDS)
    if icon_shown(s, page, "First"):
        s.keep_grab("not-deleted")
        failures.append("after the menu's Delete the note First is still drawn")
    if not icon_shown(s, page, "Second"):
        failures.append("the menu's Delete took the note Second too")
    for keys, shown in (("ctrl+z", True), ("ctrl+shift+z", False), ("ctrl+z", True)):
        s.key(keys)
        if icon_shown(s, page, "First") != shown:
            s.keep_grab("after-" + keys.replace("+", "-"))
            failures.append("after %s the note First is %s" % (keys, "missing" if shown else "still drawn"))
    s.key("ctrl+s")
    time.sleep(1)
    if run("qpdf", "--check", target).returncode != 0:
        failures.append("qpdf finds the saved file damaged")
    if stable(dumped(s, target)) != stable(dumped(s, original)):
        failures.append("zuvi-dump annots of the saved file:\n%s\nof the original:\n%s" %
                        (dumped(s, target), dumped(s, original)))
    if dates(target) != dates(original):
        failures.append("the saved notes' dates %r differ from the original's %r" % (dates(target), dates(original)))


def stable(dump):
    """The annotations zuvi-dump lists, less the two dates it gives the time
    of reading when the file has none; dates() compares the file's own."""
    listed = json.loads(dump)
    for page in listed["pages"]:
        for annot in page["annots"]:
            annot.pop("m", None)
            annot.pop("creationDate", None)
    return listed


def dates(path):
    with pikepdf.open(path) as pdf:
        return [(str(a.get("/M", "")), str(a.get("/CreationDate", ""))) for a in pdf.pages[0].get("/Annots", [])]


CHECKS = {"entries": check_entries, "copy": check_copy, "delete": check_delete, "copy-formula": check_copy_formula}
PREPARE = {name: add_notes for name in CHECKS}
PREPARE["copy-formula"] = make_formula_fixture

if __name__ == "__main__":
    sys.exit(run_checks(CHECKS, PREPARE))
