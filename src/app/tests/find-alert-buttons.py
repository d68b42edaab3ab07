#!/usr/bin/python3
# Waits on the session bus for the running program's push buttons in the
# accessibility tree and prints their names, one line: "buttons: A|B".
# Exits 0 once some are found, 1 when none show within the time limit.
import sys
import time

import pyatspi

MAX_DEPTH = 12
TIMEOUT_SECONDS = 60


def walk(node, depth=0):
    if node is None or depth > MAX_DEPTH:
        return
    try:
        yield node
        count = node.childCount
    except Exception:
        return
    for i in range(count):
        try:
            child = node.getChildAtIndex(i)
        except Exception:
            continue
        yield from walk(child, depth + 1)


def buttons():
    names = []
    for app in pyatspi.Registry.getDesktop(0):
        if app is None:
            continue
        for node in walk(app):
            try:
                if node.getRoleName() == "push button":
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
