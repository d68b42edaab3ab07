#!/usr/bin/python3
# Chooses MENU > ITEM in the menu bar of the program's window titled TITLE
# as a user does: a click on the bar's MENU opens it, a click on ITEM once it
# shows chooses it (xdotool, at the centres the accessibility tree gives).
# Exits 0 when both clicks were made, 1 when a part did not show in time.
import os
import subprocess
import sys
import time

import pyatspi

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "tests", "support"))
from orlo_atspi import walk, extents  # noqa: E402

MAX_DEPTH = 14
TIMEOUT_SECONDS = 60


def frames(title):
    for app in pyatspi.Registry.getDesktop(0):
        if app is None:
            continue
        for i in range(app.childCount):
            try:
                frame = app.getChildAtIndex(i)
                if frame is not None and frame.name == title:
                    yield frame
            except Exception:
                continue


def bar_item(title, menu):
    for frame in frames(title):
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


def showing_item(name):
    for app in pyatspi.Registry.getDesktop(0):
        if app is None:
            continue
        for node in walk(app, MAX_DEPTH):
            try:
                if (node.getRoleName() == "menu item" and node.name == name
                        and node.getState().contains(pyatspi.STATE_SHOWING)):
                    e = extents(node)
                    if e[2] > 0 and e[3] > 0:
                        return e
            except Exception:
                continue
    return None


# The tree gives points; xdotool places the pointer in device pixels.
SCALE = float(os.environ.get("QT_SCALE_FACTOR", "1") or "1")


def click(e):
    x, y = int((e[0] + e[2] / 2) * SCALE), int((e[1] + e[3] / 2) * SCALE)
    subprocess.run(["xdotool", "mousemove", "--sync", str(x), str(y)], check=False)
    subprocess.run(["xdotool", "click", "1"], check=False)


def wait_for(find):
    deadline = time.monotonic() + TIMEOUT_SECONDS
    while time.monotonic() < deadline:
        found = find()
        if found is not None:
            return found
        time.sleep(0.5)
    return None


def main():
    title, menu, item = sys.argv[1], sys.argv[2], sys.argv[3]
    top = wait_for(lambda: bar_item(title, menu))
    if top is None:
        print("no menu", menu, "in the bar of", title)
        return 1
    click(extents(top))
    where = wait_for(lambda: showing_item(item))
    if where is None:
        print("no item", item, "showed")
        return 1
    click(where)
    return 0


if __name__ == "__main__":
    sys.exit(main())
