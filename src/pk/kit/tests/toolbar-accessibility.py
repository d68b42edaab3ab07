#!/usr/bin/python3
# Starts "pk-demo toolbar" on the current display and checks, through the
# accessibility tree, that the toolbar's buttons are there with their tips;
# then narrows the window with xdotool, waits for the overflow button, clicks
# it and looks for the hidden items in the menu it shows. Exits 0 when all
# holds; prints what it saw otherwise.
import os
import shutil
import subprocess
import sys
import tempfile
import time

import pyatspi

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..", "tests", "support"))
from orlo_atspi import walk  # noqa: E402

BUTTONS = [("Open", "Open (toolbar)"), ("Save", "Save (toolbar)"), ("Print", "Print (toolbar)")]
OVERFLOW = "\u00bb"
# Trailing items that leave the bar when the window is this narrow, as the
# overflow menu names them (their menu forms, else their labels).
NARROW_WIDTH = 200
HIDDEN_ENTRIES = ["Delete", "View: one page", "Find\u2026"]
MAX_DEPTH = 14
TIMEOUT_SECONDS = 60


def nodes():
    out = []
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        try:
            if app is not None and app.name in ("orlopdf", "pk-demo"):
                out.extend(walk(app, MAX_DEPTH))
        except Exception:
            continue
    return out


def describe(n):
    try:
        return (n.name, n.getRoleName(), n.description)
    except Exception:
        return None


def wait_for(proc, test, what):
    deadline = time.monotonic() + TIMEOUT_SECONDS
    seen = []
    while time.monotonic() < deadline:
        if proc.poll() is not None:
            print("the demo ended early with", proc.returncode)
            return None
        all_nodes = nodes()
        seen = [d for d in (describe(n) for n in all_nodes) if d]
        found = test(all_nodes, seen)
        if found:
            return found
        time.sleep(0.5)
    print("not found:", what)
    print("seen:", sorted(set(seen)))
    return None


def run(*argv):
    return subprocess.run(list(argv), capture_output=True, text=True, check=False)


def main():
    demo = sys.argv[1]
    home = tempfile.mkdtemp(prefix="pk-toolbar-home-")
    env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb", HOME=home)
    proc = subprocess.Popen([demo, "toolbar"], env=env, stdout=subprocess.DEVNULL)
    try:
        def buttons(_, seen):
            have = {(d[0], d[2]) for d in seen if d[1] == "push button"}
            return all(b in have for b in BUTTONS) and not any(d[0] == OVERFLOW for d in seen)
        if not wait_for(proc, buttons, BUTTONS):
            return 1
        ids = run("timeout", "60", "xdotool", "search", "--sync", "--name", "pk-demo toolbar").stdout.split()
        if not ids:
            print("xdotool found no window")
            return 1
        run("xdotool", "windowsize", ids[0], str(NARROW_WIDTH), "300")

        def overflow(all_nodes, _):
            for n in all_nodes:
                d = describe(n)
                if d and d[0] == OVERFLOW and d[1] == "push button":
                    return n
            return None
        button = wait_for(proc, overflow, "the overflow button")
        if not button:
            return 1
        x, y, w, h = button.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        run("xdotool", "mousemove", str(x + w // 2), str(y + h // 2), "click", "1")

        def menu(_, seen):
            names = {d[0] for d in seen if d[1] == "menu item"}
            return all(e in names for e in HIDDEN_ENTRIES)
        if not wait_for(proc, menu, HIDDEN_ENTRIES):
            return 1
    finally:
        proc.terminate()
        proc.wait()
        shutil.rmtree(home, ignore_errors=True)
    print("found:", BUTTONS, OVERFLOW, HIDDEN_ENTRIES)
    return 0


if __name__ == "__main__":
    sys.exit(main())
