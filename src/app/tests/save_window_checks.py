#!/usr/bin/python3
# Opening, saving and closing as a user meets them: OrloPDF on an X server of
# the check's own (Xvfb, openbox, the session bus of dbus-run-session for
# AT-SPI) over a copy of a file that opens repaired, so changed. Keys go
# through xdotool, the prompt's and the boxes' controls are found by their
# accessible names, and the saved file is read with qpdf and poppler-utils.
#
#   save_window_checks.py CHECK --app OrloPDF --work DIR
#
# CHECK is save, save-as, open, close, quit-save, save-fails or
# close-while-saving. Exits 0 when every step held, otherwise prints what
# failed and exits 1.
import base64
import os
import random
import resource
import shutil
import signal
import subprocess
import sys
import time

import pyatspi

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "tests", "support"))
from orlo_atspi import walk, extents  # noqa: E402
from orlo_check_args import parse_check  # noqa: E402
from tool_window_checks import Session, Failed, wait, run, run_session, qpdf_check, MAX_DEPTH  # noqa: E402

PROMPT_BUTTONS = ("Save", "Cancel", "Don't Save")
EXIT_SECONDS = 30
PANEL_SECONDS = 2.0
# Pages enough to keep a save writing for seconds.
SLOW_SAVE_PAGES = 40000
# How long a refused Ctrl+W is given to show anything.
REFUSAL_SECONDS = 1.0
POLL_SECONDS = 0.02


def damaged_pdf(path, more_pages=0):
    """A file of two pages with text, and more_pages pages more of a line
    each, whose cross-reference table points beside every object: it opens
    repaired."""
    font = 3 + 2 * (2 + more_pages)
    kids = " ".join("%d 0 R" % (3 + 2 * i) for i in range(2 + more_pages)).encode()
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>",
               b"<< /Type /Pages /Kids [" + kids + b"] /Count %d >>" % (2 + more_pages)]
    # A comment of random letters makes the file large, so that the save's
    # file-size limit of half of it stays above what the settings take.
    padding = b"% " + base64.b64encode(random.Random(7).randbytes(30000)) + b"\n"
    streams = [padding + b"BT /F1 18 Tf 30 100 Td (First page kept) Tj ET",
               b"BT /F1 18 Tf 30 100 Td (Second page kept) Tj ET"]
    streams += [b"BT /F1 18 Tf 30 100 Td (Page %d) Tj ET" % (3 + i) for i in range(more_pages)]
    for i, data in enumerate(streams):
        objects.append(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Contents %d 0 R "
                       b"/Resources << /Font << /F1 %d 0 R >> >> >>" % (4 + 2 * i, font))
        objects.append(b"<< /Length %d >>\nstream\n" % len(data) + data + b"\nendstream")
    objects.append(b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
    out = bytearray(b"%PDF-1.4\n")
    offsets = []
    for i, body in enumerate(objects):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % (i + 1) + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for o in offsets:
        out += b"%010d 00000 n \n" % o
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    # Every object moves: the offsets no longer lead to them.
    at = out.index(b"1 0 obj")
    out[at:at] = b" " * 10
    with open(path, "wb") as f:
        f.write(out)


def pages(target):
    for line in run("pdfinfo", target).stdout.splitlines():
        if line.startswith("Pages:"):
            return int(line.split()[1])
    return None


def text(target):
    return run("pdftotext", target, "-").stdout


def strict_check(target, failures):
    check = run("qpdf", "--check", target)
    if check.returncode != 0 or "WARNING" in check.stdout + check.stderr:
        failures.append("qpdf --check: " + check.stdout + check.stderr)


def nodes(role):
    for app in pyatspi.Registry.getDesktop(0):
        if app is None:
            continue
        for node in walk(app, MAX_DEPTH):
            try:
                if node.getRoleName() == role and node.getState().contains(pyatspi.STATE_SHOWING):
                    yield node
            except Exception:
                continue


def buttons():
    return [b.name for b in nodes("push button")]


def prompt_shows():
    names = buttons()
    return all(b in names for b in PROMPT_BUTTONS)


def press(s, name):
    for node in nodes("push button"):
        if node.name == name:
            x, y, w, h = extents(node)
            s.click(x + w // 2, y + h // 2)
            return
    raise Failed("no button " + name)


def label_holding(part):
    for node in nodes("label"):
        if part in node.name:
            return node.name
    return None


def save_enabled(s):
    node = s.open_menu("File", "Save")
    on = node.getState().contains(pyatspi.STATE_ENABLED)
    s.key("Escape")
    return on


def window_gone(s):
    return not s.xdo("search", "--onlyvisible", "--name", "^" + s.title + "$")


def exited(s):
    try:
        return s.app.wait(EXIT_SECONDS)
    except subprocess.TimeoutExpired:
        return None


# Ctrl+S writes the repaired document whole: the file reads cleanly, keeps
# its pages and text, and Save is disabled afterwards.
def check_save(s, target, original, failures):
    if not save_enabled(s):
        failures.append("Save is disabled on a repaired document")
    s.save(target)
    strict_check(target, failures)
    if pages(target) != pages(original):
        failures.append("pages %r, wanted %r" % (pages(target), pages(original)))
    if text(target) != text(original):
        failures.append("text %r, wanted %r" % (text(target), text(original)))
    if save_enabled(s):
        failures.append("Save is still enabled after the save")


# Ctrl+Shift+S with the name "copy" writes copy.pdf beside the file and the
# window shows the copy.
def check_save_as(s, target, original, failures):
    s.key("ctrl+shift+s")
    time.sleep(PANEL_SECONDS)
    s.key("ctrl+a")
    s.xdo("type", "--delay", "60", "copy")
    s.key("Return")
    copy = os.path.join(os.path.dirname(target), "copy.pdf")
    wait(lambda: os.path.exists(copy) and pages(copy) == pages(original), "copy.pdf")
    qpdf_check(copy)
    wait(lambda: s.xdo("search", "--onlyvisible", "--name", "^Orlo PDF : copy$"), "the title Orlo PDF : copy")
    if text(copy) != text(original):
        failures.append("the copy's text differs")


# Ctrl+O in an empty window, a path typed and Return: the document opens in
# that window.
def check_open(s, target, original, failures):
    window = s.window
    s.key("ctrl+o")
    time.sleep(PANEL_SECONDS)
    s.xdo("type", "--delay", "30", target)
    s.key("Return")
    title = "Orlo PDF : " + os.path.splitext(os.path.basename(target))[0]
    found = wait(lambda: s.xdo("search", "--onlyvisible", "--name", "^" + title + "$"), "the title " + title)
    if found.split("\n")[0] != window:
        failures.append("the document opened in another window")


# Ctrl+W on a changed document asks; Escape keeps the window; Don't Save
# closes it and leaves the file's bytes alone.
def check_close(s, target, original, failures):
    before = open(target, "rb").read()
    s.key("ctrl+w")
    wait(prompt_shows, "the save prompt's buttons " + "|".join(PROMPT_BUTTONS))
    s.key("Escape")
    wait(lambda: not prompt_shows(), "the prompt closing")
    time.sleep(1)
    if window_gone(s):
        failures.append("Escape closed the window")
        return
    s.key("ctrl+w")
    wait(prompt_shows, "the prompt again")
    press(s, "Don't Save")
    wait(lambda: window_gone(s), "the window closing")
    if open(target, "rb").read() != before:
        failures.append("Don't Save changed the file")


# Ctrl+Q, then Save: the document is saved and the program ends with 0.
def check_quit_save(s, target, original, failures):
    s.key("ctrl+q")
    wait(prompt_shows, "the save prompt")
    press(s, "Save")
    status = exited(s)
    if status != 0:
        failures.append("the program ended with %r" % status)
    strict_check(target, failures)
    if pages(target) != pages(original):
        failures.append("saved pages %r" % pages(target))


# Under a file-size limit below the saved size Ctrl+S fails: a box names the
# file, the file stays as it was, and Ctrl+W still asks.
def check_save_fails(s, target, original, failures):
    before = open(target, "rb").read()
    s.key("ctrl+s")
    found = wait(lambda: label_holding(target), "a box naming " + target)
    if "could not be saved" not in found:
        failures.append("the box says %r" % found)
    s.key("Return")
    wait(lambda: label_holding(target) is None, "the box closing")
    if open(target, "rb").read() != before:
        failures.append("the failed save changed the file")
    s.key("ctrl+w")
    wait(prompt_shows, "the save prompt after the failed save")
    s.key("Escape")


def partly_written(target):
    folder = os.path.dirname(target)
    return [n for n in os.listdir(folder) if ".save-" in n]


# Ctrl+W while a long save runs is refused: the window stays with its title
# and asks nothing. Once the save has ended, Ctrl+W closes the window of the
# saved, unchanged document without asking.
def check_close_while_saving(s, target, original, failures):
    time.sleep(PANEL_SECONDS)
    s.key("ctrl+s")
    deadline = time.monotonic() + EXIT_SECONDS
    while not partly_written(target) and time.monotonic() < deadline:
        time.sleep(POLL_SECONDS)
    if not partly_written(target):
        raise Failed("the save wrote no new file beside " + target)
    s.key("ctrl+w")
    time.sleep(REFUSAL_SECONDS)
    still_saving = bool(partly_written(target))
    if window_gone(s):
        failures.append("Ctrl+W closed the window during its save")
        return
    if prompt_shows():
        failures.append("Ctrl+W asked about the edits during the save")
    if not still_saving:
        failures.append("the save ended before the refused Ctrl+W was looked at: the file is too small to tell")
    wait(lambda: not partly_written(target), "the save ending")
    strict_check(target, failures)
    if pages(target) != pages(original):
        failures.append("saved pages %r" % pages(target))
    time.sleep(PANEL_SECONDS)
    s.key("ctrl+w")
    wait(lambda: window_gone(s) or prompt_shows(), "the window closing after the save")
    if prompt_shows():
        failures.append("the saved document's window asked before closing")


CHECKS = {"save": check_save, "save-as": check_save_as, "open": check_open, "close": check_close,
          "quit-save": check_quit_save, "save-fails": check_save_fails,
          "close-while-saving": check_close_while_saving}


def main():
    args, work = parse_check(CHECKS, "--app")
    original = os.path.join(work, "original.pdf")
    damaged_pdf(original, SLOW_SAVE_PAGES if args.check == "close-while-saving" else 0)
    target = os.path.join(work, "repaired copy.pdf")
    shutil.copy(original, target)
    preexec = None
    if args.check == "save-fails":
        limit = os.path.getsize(original) // 2

        def preexec():
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
    return run_session(
        lambda: Session(args.app, None if args.check == "open" else target, work, preexec=preexec),
        lambda session, failures: CHECKS[args.check](session, target, original, failures), work, args.check)

if __name__ == "__main__":
    sys.exit(main())
