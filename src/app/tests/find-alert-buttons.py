#!/usr/bin/python3
# Waits on the session bus for the push buttons of the running program's
# boxes in the accessibility tree and prints their names, one line: "buttons: A|B".
# Exits 0 once some are found, 1 when none show within the time limit.
import os
import sys
import time

import pyatspi

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "tests", "support"))
from orlo_atspi import walk  # noqa: E402

MAX_DEPTH = 12
TIMEOUT_SECONDS = 60


def is_box(window):
    """A window of the program without a menu bar: the desktop reads a box
    as a frame like the main window, whose toolbar has buttons of its own."""
    try:
        return window is not None and all(child is None or child.getRoleName() != "menu bar" for child in window)
    except Exception:
        return False


def buttons():
    names = []
    for app in pyatspi.Registry.getDesktop(0):
        if app is None:
            continue
        for window in app:
            if not is_box(window):
                continue
            for node in walk(window, MAX_DEPTH):
                try:
                    # A button without a name still leaves the list short of it.
                    if node.getRoleName() == "push button" and node.name:
                        names.append(node.name)
                except Exception:
                    continue
    return names


def main():
    deadline = time.monotonic() + TIMEOUT_SECONDS
    while time.monotonic() < deadline:
        found = buttons()
        if found:
            print("buttons: " + "|".join(found))
            return 0
        time.sleep(0.5)
    print("no push button showed")
    return 1


if __name__ == "__main__":
    sys.exit(main())
