#!/usr/bin/python3
# Waits on the session bus for the running program's menu bars in the
# accessibility tree. Prints one line per bar whose items all lie inside
# it: "bar: A|B|C". Exits 0 once at least the number of bars given as the
# first argument show, 1 when they do not within the time limit (then
# printing what it saw).
import os
import sys
import time

import pyatspi

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "tests", "support"))
from orlo_atspi import walk, extents, inside  # noqa: E402

MAX_DEPTH = 12
TIMEOUT_SECONDS = 60


def bars():
    found = []
    for app in pyatspi.Registry.getDesktop(0):
        if app is None:
            continue
        for node in walk(app, MAX_DEPTH):
            try:
                if node.getRoleName() != "menu bar":
                    continue
                kids = [node.getChildAtIndex(i) for i in range(node.childCount)]
                if kids and all(inside(extents(k), extents(node)) for k in kids):
                    found.append("|".join(k.name for k in kids))
            except Exception:
                continue
    return found


def main():
    wanted = int(sys.argv[1])
    deadline = time.monotonic() + TIMEOUT_SECONDS
    seen = []
    while time.monotonic() < deadline:
        seen = bars()
        if len(seen) >= wanted:
            for bar in seen:
                print("bar: " + bar)
            return 0
        time.sleep(0.5)
    print("menu bars seen:", seen)
    return 1


if __name__ == "__main__":
    sys.exit(main())
