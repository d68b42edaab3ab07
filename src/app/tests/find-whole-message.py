#!/usr/bin/python3
# Starts OrloPDF on the current display with one file and looks in the
# accessibility tree for a label that holds the whole of the expected text,
# inside the window that shows it. Exits 0 when found; prints what it saw
# otherwise.
#
#   find-whole-message.py PROGRAM FILE TEXT
import os
import subprocess
import sys
import time

import pyatspi

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "tests", "support"))
from orlo_atspi import walk_with_depth, extents, inside  # noqa: E402

MAX_DEPTH = 12
TIMEOUT_SECONDS = 90


def look(app, text):
    seen = []
    window = None
    for node, depth in walk_with_depth(app, MAX_DEPTH):
        try:
            role = node.getRoleName()
            if depth == 1:
                window = node
            if role != "label":
                continue
            name = node.name
            seen.append(name[:80])
            if text in name and window is not None and inside(extents(node), extents(window)):
                return True, seen
        except Exception:
            continue
    return False, seen


def main():
    program, path, text = sys.argv[1:4]
    env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb")
    proc = subprocess.Popen([program, path], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    seen = []
    deadline = time.monotonic() + TIMEOUT_SECONDS
    try:
        while time.monotonic() < deadline:
            if proc.poll() is not None:
                print("the program ended early with", proc.returncode)
                return 1
            for app in pyatspi.Registry.getDesktop(0):
                if app is not None and app.name == "orlopdf":
                    found, seen = look(app, text)
                    if found:
                        print("found: the whole text in a label inside its window")
                        return 0
            time.sleep(0.5)
    finally:
        proc.kill()
        proc.wait()
    print("no label with the whole text; labels seen:", seen)
    return 1


if __name__ == "__main__":
    sys.exit(main())
