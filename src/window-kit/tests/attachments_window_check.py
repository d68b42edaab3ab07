#!/usr/bin/python3
# The attachments panel as a user reaches it in OrloPDF: on an X server of
# the check's own (Xvfb, openbox, the session bus of dbus-run-session for
# AT-SPI), Ctrl+Super+A shows the panel listing the three files pdfattach
# embedded; a row's Save writes the file under a name typed into the save
# panel, with the bytes pdfdetach -save gives; a second window, once it is
# activated, has the panel list its own file, and the first window its
# three again; Ctrl+Super+A hides the panel.
#
#   attachments_window_check.py --app OrloPDF --file base.pdf --work DIR
#
# Exits 0 when every step held, otherwise prints what failed and exits 1.
import argparse
import os
import shutil
import subprocess
import sys
import time

import pyatspi

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "tests", "support"))
from orlo_atspi import extents, walk  # noqa: E402
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "app", "tests"))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "find-panel", "tests"))
import tool_window_checks  # noqa: E402
import search_window_check  # noqa: E402

Failed = tool_window_checks.Failed
run = tool_window_checks.run
wait = tool_window_checks.wait
MAX_DEPTH = tool_window_checks.MAX_DEPTH
PANEL_TITLE = "Attachments"
# The files of the first document: name, size.
FILES = [("a.pdf", 1536), ("b.txt", 2048), ("notes", 1024)]
OTHER = ("other.txt", 300)
# Seconds for the save panel to come up.
PANEL_SECONDS = 2


def attach(base, files, work, name):
    """BASE with FILES embedded one after the other by pdfattach."""
    current = base
    for i, (file, size) in enumerate(files):
        data = os.path.join(work, "data", file)
        os.makedirs(os.path.dirname(data), exist_ok=True)
        with open(data, "wb") as f:
            f.write(bytes((i * 7 + k) % 251 for k in range(size)))
        out = os.path.join(work, "%s-%d.pdf" % (name, i))
        result = run("pdfattach", current, data, out)
        if result.returncode != 0:
            raise Failed("pdfattach: " + result.stderr)
        current = out
    target = os.path.join(work, name + ".pdf")
    shutil.move(current, target)
    return target


def detached(pdf, name, work):
    """The bytes pdfdetach -save gives for the embedded file NAME."""
    listing = run("pdfdetach", "-list", pdf).stdout.splitlines()[1:]
    names = [line.split(":", 1)[1].strip() for line in listing]
    out = os.path.join(work, "pdfdetach-" + name)
    result = run("pdfdetach", "-save", str(names.index(name) + 1), "-o", out, pdf)
    if result.returncode != 0:
        raise Failed("pdfdetach: " + result.stderr)
    with open(out, "rb") as f:
        return f.read()


class Session(search_window_check.Session):
    def panel(self):
        """The attachments panel's frame while it shows."""
        for app in pyatspi.Registry.getDesktop(0):
            if app is None:
                continue
            try:
                for i in range(app.childCount):
                    frame = app.getChildAtIndex(i)
                    if frame is not None and frame.name == PANEL_TITLE and \
                            frame.getState().contains(pyatspi.STATE_SHOWING):
                        return frame
            except Exception:
                continue
        return None

    def panel_node(self, role, name=None):
        frame = self.panel()
        for node in walk(frame, MAX_DEPTH) if frame else []:
            try:
                if node.getRoleName() == role and (name is None or node.name == name):
                    return node
            except Exception:
                continue
        return None

    def listed(self):
        """The file names of the panel's rows, the first cell of each."""
        table = self.panel_node("table")
        if table is None:
            return None
        names = []
        for i in range(table.childCount):
            try:
                names.append(table.getChildAtIndex(i).name.split(", ")[0])
            except Exception:
                continue
        return sorted(names)

    def row(self, name):
        table = self.panel_node("table")
        for i in range(table.childCount if table else 0):
            row = table.getChildAtIndex(i)
            if row.name.split(", ")[0] == name:
                return row
        return None


def expect_listed(s, want, when, failures):
    try:
        wait(lambda: s.listed() == sorted(want), "%s: the panel listing %r (shown: %r)" % (when, want, s.listed()))
    except Failed as e:
        s.keep_grab(when.replace(" ", "-"))
        failures.append(str(e))


def check(s, first, second, work, failures):
    s.key("ctrl+super+a")
    wait(s.panel, "Ctrl+Super+A showing the panel " + PANEL_TITLE)
    expect_listed(s, [n for n, _ in FILES], "first window", failures)

    # b.txt saved under a typed name.
    row = wait(lambda: s.row("b.txt"), "the row of b.txt")
    s.click_node(row)
    wait(lambda: s.row("b.txt").getState().contains(pyatspi.STATE_SELECTED), "b.txt selected")
    s.click_node(wait(lambda: s.panel_node("push button", "Save"), "the panel's Save button"))
    time.sleep(PANEL_SECONDS)
    typed = os.path.join(work, "saved", "typed-b.txt")
    os.makedirs(os.path.dirname(typed), exist_ok=True)
    s.key("ctrl+a")
    s.xdo("type", "--delay", "30", typed)
    s.key("Return")
    try:
        wait(lambda: os.path.exists(typed) and os.path.getsize(typed) == 2048, typed)
        with open(typed, "rb") as f:
            if f.read() != detached(first, "b.txt", work):
                failures.append("the saved b.txt differs from pdfdetach's")
    except Failed as e:
        failures.append(str(e))

    # A second window: the panel follows the window that becomes main.
    env = dict(s.env)
    subprocess.Popen([s.program, second], env=env, stdout=s.log, stderr=subprocess.STDOUT)
    title = "Orlo PDF : " + os.path.splitext(os.path.basename(second))[0]
    other = wait(lambda: s.xdo("search", "--onlyvisible", "--name", "^" + title + "$").split("\n")[0],
                 "the window " + title)
    s.xdo("windowactivate", "--sync", other)
    expect_listed(s, [OTHER[0]], "second window", failures)
    s.xdo("windowactivate", "--sync", s.window)
    expect_listed(s, [n for n, _ in FILES], "first window again", failures)

    s.key("ctrl+super+a")
    wait(lambda: s.panel() is None, "Ctrl+Super+A hiding the panel")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--app", required=True)
    parser.add_argument("--file", required=True)
    parser.add_argument("--work", required=True)
    args = parser.parse_args()
    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    try:
        first = attach(args.file, FILES, args.work, "three-files")
        second = attach(args.file, [OTHER], args.work, "other-file")
    except Failed as e:
        print(e)
        return 1
    pyatspi.Registry.getDesktop(0)
    return tool_window_checks.run_session(lambda: Session(args.app, first, args.work),
                                          lambda session, failures: check(session, first, second, args.work,
                                                                          failures),
                                          args.work, "attachments")


if __name__ == "__main__":
    sys.exit(main())
