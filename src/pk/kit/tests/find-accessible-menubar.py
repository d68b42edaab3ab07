#!/usr/bin/python3
# Starts "pk-demo menus" on the current display and looks in the
# accessibility tree for the window's menu bar with its titles as menu
# items, in order, inside the bar's rectangle. Exits 0 when found; prints
# what it saw otherwise.
import os
import subprocess
import sys
import time

import pyatspi

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..", "tests", "support"))
from orlo_atspi import walk, extents, inside  # noqa: E402

WANTED = ["File", "View", "Alerts", "Window", "Help"]
MAX_DEPTH = 12
TIMEOUT_SECONDS = 60


def look(app):
    bars = []
    for node in walk(app, MAX_DEPTH):
        try:
            if node.getRoleName() != "menu bar":
                continue
            kids = [node.getChildAtIndex(i) for i in range(node.childCount)]
            items = [(k.name, k.getRoleName()) for k in kids]
            placed = all(inside(extents(k), extents(node)) for k in kids)
            bars.append((items, placed))
        except Exception:
            continue
    return bars


def main():
    demo = sys.argv[1]
    env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb")
    proc = subprocess.Popen([demo, "menus"], env=env, stdout=subprocess.DEVNULL)
    bars = []
    want = [(n, "menu item") for n in WANTED]
    deadline = time.monotonic() + TIMEOUT_SECONDS
    try:
        while time.monotonic() < deadline:
            if proc.poll() is not None:
                print("the demo ended early with", proc.returncode)
                return 1
            for app in pyatspi.Registry.getDesktop(0):
                if app is not None and app.name in ("orlopdf", "pk-demo"):
                    bars = look(app)
                    if (want, True) in bars:
                        print("found: menu bar", WANTED)
                        return 0
            time.sleep(0.5)
    finally:
        proc.terminate()
        proc.wait()
    print("menu bars seen:", bars)
    return 1


if __name__ == "__main__":
    sys.exit(main())
