#!/usr/bin/python3
# The Pages sheet's tasks that write new files, as a user meets them:
# OrloPDF on an X server of the check's own over a copy of a ten-page file
# with fonts and images, named report.pdf. Ctrl+Alt+P opens the sheet; the
# task is picked in its pop-up, the pages, the value and a folder that does
# not exist yet are typed, Return runs it. The files it writes are read with
# qpdf --check, pdfinfo, pdftotext, pdffonts and pdfimages.
#
#   extract: pages "2,4" into a new folder: a window "Orlo PDF :
#     report_extract" opens on the new file, its first page drawn as
#     zuvi-render draws the source's page 2. After an unsaved Delete of page
#     1, page "1" again: report_extract_1.pdf holds the edited page
#     (the source's page 2), the file on disk keeps its ten pages and the
#     window can still be saved.
#   split: every 3 pages, then by the lists "1-2;3" into another folder.
#   images: pages "2,5" as GIF with "Open folder" into a folder given
#     through Choose… and its open panel: one file per image, the
#     picture as pdfimages -png gives it, and the recording xdg-open (first
#     on PATH) was given the folder; page "1" has none, which a message box
#     says.
#
#   page_tasks_window_check.py CHECK --app OrloPDF --render zuvi-render
#       --file tasks-ten.pdf --work DIR
#
# Exits 0 when every step held, otherwise prints what failed and exits 1.
import math
import os
import shutil
import stat
import sys
import time

import numpy
import pyatspi
from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import pages_window_check as sheet  # noqa: E402
import page_insert_window_check as insert  # noqa: E402
from orlo_check_args import parse_check  # noqa: E402

tool_window_checks = sheet.tool_window_checks
Failed = tool_window_checks.Failed
run = tool_window_checks.run
wait = tool_window_checks.wait

EXTRACT = "Extract pages (into the folder)"
SPLIT_EVERY = "Split every N pages (N)"
SPLIT_LISTS = "Split by page lists (1-2;3)"
EXTRACT_IMAGES = "Extract images"
GIF = "GIF"
OPEN_FOLDER = "Open folder"
CHOOSE = "Choose\u2026"
# How long an open panel takes to come up and take the keys.
PANEL_SECONDS = 2
NO_IMAGES = "No images were found on the chosen pages."
NOT_WRITTEN = "The files could not be written:"
BOX_TITLE = "Orlo PDF"
# The sheet's pop-ups from the top: operation, number form, number place,
# image format; its text fields: pages, value, folder.
FORMAT_POPUP = 3
FOLDER_FIELD = 2
PAGES = 10
# A picture with more colours than a GIF holds is reduced to 256 of them:
# it stays this near the original (peak signal to noise, in dB).
LEAST_GIF_PSNR = 28
# How long the written files may take to appear.
WRITE_SECONDS = 30


class Session(sheet.Session):
    """The sheet's session with a recording xdg-open first on PATH."""

    def __init__(self, app, file, work):
        self.opened_log = os.path.join(work, "xdg-open.log")
        bin_dir = os.path.join(work, "bin")
        os.makedirs(bin_dir, exist_ok=True)
        script = os.path.join(bin_dir, "xdg-open")
        with open(script, "w") as f:
            f.write("#!/bin/sh\nprintf '%%s\\n' \"$1\" >> '%s'\n" % self.opened_log)
        os.chmod(script, os.stat(script).st_mode | stat.S_IXUSR)
        self.path_prefix = bin_dir
        super().__init__(app, file, work)

    def _start(self, app, file, work, env, settings, wait_for_window, scale, preexec, more_files):
        env = dict(env or {}, PATH=self.path_prefix + os.pathsep + os.environ.get("PATH", ""))
        super()._start(app, file, work, env, settings, wait_for_window, scale, preexec, more_files)


def panel_frame(s):
    """The name of a showing window of the program that is neither the
    document's nor the sheet's: the open panel."""
    for app in pyatspi.Registry.getDesktop(0):
        if app is None:
            continue
        for i in range(app.childCount):
            try:
                frame = app.getChildAtIndex(i)
                if frame is not None and frame.name not in (sheet.SHEET_TITLE, s.title) and \
                        frame.getState().contains(pyatspi.STATE_SHOWING):
                    return frame.name or "(untitled)"
            except Exception:
                continue
    return None


def run_task(s, item, pages, value, folder, choices=(), open_folder=False, choose=False):
    """The sheet over ITEM with the fields typed; CHOOSE: the folder (one
    that is there) through Choose… and its open panel instead."""
    s.key("ctrl+alt+p")
    insert.choose_in(s, 0, item)
    for popup, choice in choices:
        insert.choose_in(s, popup, choice)
    fields = wait(lambda: sheet.sheet_nodes("text") if len(sheet.sheet_nodes("text")) == sheet.SHEET_FIELDS
                  else None, "the sheet's fields")
    for field, text in zip(fields, (pages, value, None if choose else folder)):
        s.click_node(field)
        s.key("ctrl+a")
        if text:
            s.xdo("type", "--delay", "40", text)
    if choose:
        s.click_node(wait(lambda: next((n for n in sheet.sheet_nodes("push button") if n.name == CHOOSE), None),
                          "the sheet's Choose… button"))
        # The path goes into the panel, not into the sheet's field.
        wait(lambda: panel_frame(s), "the open panel")
        time.sleep(PANEL_SECONDS)
        s.key("ctrl+a")
        s.xdo("type", "--delay", "30", folder)
        s.key("Return")
        wait(lambda: panel_frame(s) is None or None, "the open panel closing")
    if open_folder:
        box = wait(lambda: next((n for n in sheet.sheet_nodes("check box") if n.name == OPEN_FOLDER), None),
                   "the sheet's Open folder box")
        s.click_node(box)
        if not box.getState().contains(pyatspi.STATE_CHECKED):
            raise Failed("the Open folder box is not checked after a click")
    s.key("Return")
    wait(lambda: not sheet.sheet_nodes("combo box"), "the sheet closing after " + item)


def wait_files(s, paths, what):
    deadline = time.monotonic() + WRITE_SECONDS
    while time.monotonic() < deadline:
        if all(os.path.exists(p) for p in paths):
            # The save may still be writing the last one.
            time.sleep(1)
            return
        time.sleep(0.3)
    s.grab()
    s.keep_grab("unwritten")
    raise Failed("not written in time: %s (%s)" % (what, ", ".join(p for p in paths if not os.path.exists(p))))


def page_texts(path):
    return [t.strip() for t in run("pdftotext", path, "-").stdout.split("\f")[:-1]]


def images_per_page(path):
    """pdfimages -list's rows as (page, width, height, colour), smasks left
    out."""
    rows = []
    for line in run("pdfimages", "-list", path).stdout.splitlines()[2:]:
        words = line.split()
        if len(words) > 5 and words[2] != "smask":
            rows.append((int(words[0]), int(words[3]), int(words[4]), words[5]))
    return rows


def font_names(path):
    return sorted({line.split()[0].split("+")[-1] for line in run("pdffonts", path).stdout.splitlines()[2:]
                   if line.strip()})


def check_part(path, source, pages, failures):
    """PATH holds the source's PAGES (from 1), read as qpdf, pdfinfo,
    pdftotext, pdffonts and pdfimages read them."""
    try:
        tool_window_checks.qpdf_check(path)
    except Failed as e:
        failures.append(str(e))
        return
    if insert.page_count(path) != len(pages):
        failures.append("%s has %d pages, not %d" % (path, insert.page_count(path), len(pages)))
    texts, want = page_texts(path), page_texts(source)
    if texts != [want[p - 1] for p in pages]:
        failures.append("%s reads %r, not pages %r of the source" % (path, texts, pages))
    if font_names(path) != font_names(source):
        failures.append("%s uses the fonts %r, not %r" % (path, font_names(path), font_names(source)))
    got = [(k + 1,) + row[1:] for k, p in enumerate(pages) for row in images_per_page(source) if row[0] == p]
    if sorted(images_per_page(path)) != sorted(got):
        failures.append("%s lists the images %r, not %r" % (path, images_per_page(path), got))


def active_window_only(s, grab):
    """GRAB with everything outside the active window blacked out: the
    window behind it shows paper of its own beside it."""
    shape = dict(line.split("=", 1) for line in s.xdo("getactivewindow", "getwindowgeometry", "--shell").split()
                 if "=" in line)
    x, y, w, h = (int(shape[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))
    kept = numpy.zeros_like(grab)
    kept[y:y + h, x:x + w] = grab[y:y + h, x:x + w]
    return kept


def check_extract(s, args, target, failures):
    original = os.path.join(s.work, "original.pdf")
    shutil.copy(target, original)
    folder = os.path.join(s.work, "out", "extracted")
    run_task(s, EXTRACT, "2,4", "", folder)
    made = os.path.join(folder, "report_extract.pdf")
    wait_files(s, [made], "the extract")
    check_part(made, original, [2, 4], failures)
    # The new file in a window of its own, drawn as the source's page 2.
    s.activate(made)
    s.choose("View", "Document View", "Single Page")
    s.choose("View", "Zoom", "Actual Size")
    time.sleep(1)
    grab = active_window_only(s, s.grab().astype(int))
    left, top, right, bottom = tool_window_checks.page_box(grab)
    near = [tool_window_checks.page_difference(grab, [sheet.reference(args.render, original, page, s.work, tag)
                                                      .astype(int)], left, top, bottom, right, within=True)
            for page, tag in ((2, "two"), (1, "one"))]
    if near[0] is None or near[0] > sheet.SAME_PIXELS or (near[1] is not None and near[0] * sheet.CLEARLY_CLOSER
                                                          >= near[1]):
        s.keep_grab("extract")
        failures.append("the extract's window differs from the source's page 2 by %s per channel (from page 1 "
                        "by %s)" % tuple("?" if d is None else "%.2f" % d for d in near))

    # Page 1 deleted and not saved: the extract reads the edited document.
    s.activate(target)
    sheet.run_sheet(s, "Delete", "1", "")
    wait(lambda: s.node("label", "of 9", showing=True), "9 pages in the toolbar")
    run_task(s, EXTRACT, "1", "", folder)
    again = os.path.join(folder, "report_extract_1.pdf")
    wait_files(s, [again], "the extract of the edited document")
    check_part(again, original, [2], failures)
    wait(lambda: s.xdo("search", "--onlyvisible", "--name", "^Orlo PDF : report_extract_1$"),
         "the second extract's window")
    if insert.page_count(target) != PAGES:
        failures.append("the extract saved the document: it has %d pages" % insert.page_count(target))
    s.activate(target)
    if not tool_window_checks.enabled(s, "File", "Save"):
        failures.append("after the extract the edited document has nothing to save")


def check_split(s, args, target, failures):
    # The split writes into a folder that is there: one that is not is the
    # save's failure, which the user is told.
    every = os.path.join(s.work, "out", "every")
    run_task(s, SPLIT_EVERY, "", "3", every)
    answer_box(s, NOT_WRITTEN, failures)
    if os.path.exists(every):
        failures.append("the failed split made %s" % every)
    os.makedirs(every)
    run_task(s, SPLIT_EVERY, "", "3", every)
    parts = [os.path.join(every, "report_split_%d.pdf" % n) for n in range(1, 5)]
    wait_files(s, parts, "the split every 3 pages")
    for path, pages in zip(parts, ([1, 2, 3], [4, 5, 6], [7, 8, 9], [10])):
        check_part(path, target, pages, failures)
    if sorted(os.listdir(every)) != sorted(os.path.basename(p) for p in parts):
        failures.append("the split wrote %r" % sorted(os.listdir(every)))

    lists = os.path.join(s.work, "out", "lists")
    os.makedirs(lists)
    run_task(s, SPLIT_LISTS, "", "1-2;3", lists)
    parts = [os.path.join(lists, "report_split_%d.pdf" % n) for n in (1, 2)]
    wait_files(s, parts, "the split by lists")
    for path, pages in zip(parts, ([1, 2], [3])):
        check_part(path, target, pages, failures)
    if sorted(os.listdir(lists)) != sorted(os.path.basename(p) for p in parts):
        failures.append("the split by lists wrote %r" % sorted(os.listdir(lists)))


def box_text():
    """The labels of the showing message box, joined; None without one."""
    for app in pyatspi.Registry.getDesktop(0):
        if app is None:
            continue
        for i in range(app.childCount):
            try:
                frame = app.getChildAtIndex(i)
                if frame is None or frame.name != BOX_TITLE or not frame.getState().contains(pyatspi.STATE_SHOWING):
                    continue
                return " ".join(n.name for n in sheet.walk(frame, tool_window_checks.MAX_DEPTH)
                                if n.getRoleName() == "label" and n.name)
            except Exception:
                continue
    return None


def answer_box(s, expected, failures):
    """Waits for the message box, checks that it says EXPECTED and presses
    its OK."""
    try:
        text = wait(box_text, "a message box")
    except Failed:
        s.grab()
        s.keep_grab("no-box")
        raise
    if expected not in text:
        failures.append("the message box says %r, not %r" % (text, expected))
    s.click_node(wait(lambda: sheet.anywhere("push button", "OK"), "the box's OK"))
    wait(lambda: box_text() is None or None, "the box to close")


def psnr(a, b):
    mse = numpy.mean((a.astype(float) - b.astype(float)) ** 2)
    return math.inf if mse == 0 else 10 * math.log10(255.0 ** 2 / mse)


def check_images(s, args, target, failures):
    folder = os.path.join(s.work, "out", "images")
    os.makedirs(folder)
    run_task(s, EXTRACT_IMAGES, "2,5", "", folder, ((FORMAT_POPUP, GIF),), open_folder=True, choose=True)
    made = [os.path.join(folder, "Page_%d_Image_1.gif" % p) for p in (2, 5)]
    wait_files(s, made, "the images")
    if sorted(os.listdir(folder)) != sorted(os.path.basename(p) for p in made):
        failures.append("the images task wrote %r" % sorted(os.listdir(folder)))
    # Each against pdfimages' own picture of that page.
    for page, path in zip((2, 5), made):
        prefix = os.path.join(s.work, "pdfimages-%d" % page)
        run("pdfimages", "-png", "-f", str(page), "-l", str(page), target, prefix)
        with Image.open(prefix + "-000.png") as want_image, Image.open(path) as got_image:
            mode = "L" if want_image.mode == "L" else "RGB"
            want = numpy.asarray(want_image.convert(mode))
            got = numpy.asarray(got_image.convert(mode))
            colours = len(want_image.convert(mode).getcolors(1 << 24) or [])
        if want.shape != got.shape:
            failures.append("%s is %r, not %r" % (path, got.shape, want.shape))
        elif colours <= 256 and not numpy.array_equal(want, got):
            failures.append("%s differs from pdfimages' picture of its %d colours" % (path, colours))
        elif colours > 256 and psnr(want, got) < LEAST_GIF_PSNR:
            failures.append("%s is %.1f dB from pdfimages' picture" % (path, psnr(want, got)))
    wait(lambda: os.path.exists(s.opened_log), "the folder opened")
    with open(s.opened_log) as f:
        opened = f.read().split()
    if opened != [os.path.abspath(folder)]:
        failures.append("xdg-open was given %r, not the folder" % opened)

    # A page without images: no file, and a box that says so.
    empty = os.path.join(s.work, "out", "none")
    run_task(s, EXTRACT_IMAGES, "1", "", empty, open_folder=True)
    answer_box(s, NO_IMAGES, failures)
    if not os.path.isdir(empty) or os.listdir(empty):
        failures.append("without images the folder is %r" % (os.listdir(empty) if os.path.isdir(empty) else None))
    with open(s.opened_log) as f:
        if len(f.read().split()) != 1:
            failures.append("the folder without images was opened")


CHECKS = {"extract": check_extract, "split": check_split, "images": check_images}


def main():
    args, work = parse_check(CHECKS, "--app", "--render", "--file")
    target = os.path.join(work, "report.pdf")
    shutil.copy(args.file, target)
    pyatspi.Registry.getDesktop(0)
    return tool_window_checks.run_session(lambda: Session(args.app, target, work),
                                          lambda session, failures: CHECKS[args.check](session, args, target,
                                                                                       failures),
                                          work, "page tasks " + args.check)


if __name__ == "__main__":
    sys.exit(main())
