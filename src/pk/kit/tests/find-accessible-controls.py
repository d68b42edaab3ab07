#!/usr/bin/python3
# Starts "pk-demo controls" on the current display and looks for its
# controls in the accessibility tree, by name and role. Exits 0 when every
# one is found; prints what it saw otherwise.
import os
import subprocess
import sys
import time

import pyatspi

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..", "tests", "support"))
from orlo_atspi import walk  # noqa: E402

WANTED = [
    ("Push", "push button"),
    ("Check box", "check box"),
    ("Name", "text"),
    ("Password", "password text"),
    ("Search", "text"),
]
MAX_DEPTH = 12
TIMEOUT_SECONDS = 60


def named_roles(app):
    for node in walk(app, MAX_DEPTH):
        try:
            yield node.name, node.getRoleName()
        except Exception:
            continue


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
                    seen.update(named_roles(app))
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
