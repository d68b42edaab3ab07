#!/usr/bin/python3
# Starts "pk-demo controls" on the current display and looks for its
# controls in the accessibility tree, by name and role. Exits 0 when every
# one is found; prints what it saw otherwise.
import os
import subprocess
import sys
import time

import pyatspi

WANTED = [
    ("Push", "push button"),
    ("Check box", "check box"),
    ("Name", "text"),
    ("Password", "password text"),
    ("Search", "text"),
]
MAX_DEPTH = 12
TIMEOUT_SECONDS = 60


def walk(node, depth=0):
    if node is None or depth > MAX_DEPTH:
        return
    try:
        yield node.name, node.getRoleName()
        count = node.childCount
    except Exception:
        return
    for i in range(count):
        try:
            child = node.getChildAtIndex(i)
        except Exception:
            continue
        yield from walk(child, depth + 1)


def main():
    demo = sys.argv[1]
    env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb")
    proc = subprocess.Popen([demo, "controls"], env=env, stdout=subprocess.DEVNULL)
    seen = set()
    missing = WANTED
    deadline = time.monotonic() + TIMEOUT_SECONDS
    try:
        while time.monotonic() < deadline and missing:
            if proc.poll() is not None:
                print("the demo ended early with", proc.returncode)
                return 1
            desktop = pyatspi.Registry.getDesktop(0)
            for app in desktop:
                if app is not None and app.name in ("orlopdf", "pk-demo"):
                    seen.update(walk(app))
            missing = [w for w in WANTED if w not in seen]
            if missing:
                time.sleep(0.5)
    finally:
        proc.terminate()
        proc.wait()
    if missing:
        print("missing:", missing)
        print("seen:", sorted(seen))
        return 1
    print("found:", WANTED)
    return 0


if __name__ == "__main__":
    sys.exit(main())
