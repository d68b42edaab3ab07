#!/usr/bin/python3
# Starts "pk-demo outline" on the current display and looks in the
# accessibility tree for the outline's rows by title, the table's rows, and
# the drawn palette with its two named swatches inside its rectangle. Exits
# 0 when all are found; prints what it saw otherwise.
import os
import subprocess
import sys
import time

import pyatspi

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..", "tests", "support"))
from orlo_atspi import walk, extents, inside  # noqa: E402

# Qt's bridge reports a tree's items as table cells.
WANTED_ROWS = [("Page 1", "table cell"), ("Page 10", "table cell")]
WANTED_TABLE_ROW = "1, Note, Sam, 2026-12-10, Comment 1"
PALETTE = "Colour palette"
SWATCHES = ["Red", "Blue"]
MAX_DEPTH = 12
TIMEOUT_SECONDS = 60


def look(app):
    seen = set()
    palette_ok = False
    for node in walk(app, MAX_DEPTH):
        try:
            name, role = node.name, node.getRoleName()
        except Exception:
            continue
        seen.add((name, role))
        if name == PALETTE and node.childCount == len(SWATCHES):
            outer = extents(node)
            kids = [node.getChildAtIndex(i) for i in range(node.childCount)]
            palette_ok = ([k.name for k in kids] == SWATCHES and all(inside(extents(k), outer) for k in kids)
                          and extents(kids[0]) != extents(kids[1]))
    return seen, palette_ok


def main():
    demo = sys.argv[1]
    env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb")
    proc = subprocess.Popen([demo, "outline"], env=env, stdout=subprocess.DEVNULL)
    seen, palette_ok, missing = set(), False, WANTED_ROWS
    deadline = time.monotonic() + TIMEOUT_SECONDS
    try:
        while time.monotonic() < deadline:
            if proc.poll() is not None:
                print("the demo ended early with", proc.returncode)
                return 1
            for app in pyatspi.Registry.getDesktop(0):
                if app is not None and app.name in ("orlopdf", "pk-demo"):
                    s, p = look(app)
                    seen |= s
                    palette_ok = palette_ok or p
            missing = [w for w in WANTED_ROWS if w not in seen]
            table_ok = any(name == WANTED_TABLE_ROW for name, _ in seen)
            if not missing and palette_ok and table_ok:
                print("found:", WANTED_ROWS, WANTED_TABLE_ROW, PALETTE, SWATCHES)
                return 0
            time.sleep(0.5)
    finally:
        proc.terminate()
        proc.wait()
    print("missing:", missing, "palette with swatches:", palette_ok)
    print("seen:", sorted(seen)[:80])
    return 1


if __name__ == "__main__":
    sys.exit(main())
