#!/usr/bin/python3
# The program as delivered, on a platform without a cloud document store:
# OrloPDF over a file on an X server of the check's own (see
# tool_window_checks.py) starts, shows its window and nothing else, Ctrl+O
# shows the plain open panel (one file at a time) offering pdf, wwf, cbr and
# cbz, Escape closes it, Ctrl+Q ends the program with status 0, and the user
# defaults hold no key of the cloud store.
#
#   cloud_window_check.py --app OrloPDF --file base.pdf --work DIR
#
# Exits 0 when every step held, otherwise prints what failed and exits 1.
import argparse
import json
import os
import sys
import time

import pyatspi

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "tests", "support"))
from orlo_atspi import walk  # noqa: E402
from app_command_checks import frame_named  # noqa: E402
from tool_window_checks import MAX_DEPTH, Failed, Session, fresh_copy, run_session, wait  # noqa: E402

OFFERED = ("*.pdf", "*.wwf", "*.cbr", "*.cbz")
CLOUD_KEY_PARTS = ("iCloud", "Ubiquity")
EXIT_SECONDS = 30
PANEL_TITLE = "Open"


def program_frames():
    """The program's top-level frames and dialogs by name."""
    names = []
    for app in pyatspi.Registry.getDesktop(0):
        if app is None:
            continue
        try:
            for i in range(app.childCount):
                frame = app.getChildAtIndex(i)
                if frame is not None and frame.getState().contains(pyatspi.STATE_SHOWING):
                    names.append(frame.name)
        except Exception:
            continue
    return names


def panel():
    return frame_named(PANEL_TITLE)


def panel_texts_and_lists(frame):
    texts, multiselectable = [], False
    for node in walk(frame, MAX_DEPTH):
        try:
            texts.append(node.name or "")
            role = node.getRoleName()
            if role in ("combo box", "text") and node.queryText():
                t = node.queryText()
                texts.append(t.getText(0, t.characterCount))
            if role in ("list", "table", "tree table", "tree") and \
                    node.getState().contains(pyatspi.STATE_MULTISELECTABLE):
                multiselectable = True
        except Exception:
            continue
    return " ".join(texts), multiselectable


def check(s, work, failures):
    time.sleep(1)
    others = [n for n in program_frames() if n and n != s.title]
    if others:
        failures.append("more than the window shows at start: %s" % others)
    s.key("ctrl+o")
    frame = wait(panel, "the open panel")
    texts, multiple = wait(lambda: (lambda r: r if all(p in r[0] for p in OFFERED) else None)(
        panel_texts_and_lists(frame)), "the panel's types " + " ".join(OFFERED))
    if multiple:
        failures.append("the open panel takes several files: the cloud-aware panel showed")
    s.key("Escape")
    wait(lambda: panel() is None, "the panel closing")
    s.key("ctrl+q")
    deadline = time.monotonic() + EXIT_SECONDS
    while s.app.poll() is None and time.monotonic() < deadline:
        time.sleep(0.2)
    if s.app.returncode != 0:
        failures.append("the program ended with %s" % s.app.returncode)
    defaults = os.path.join(s.env["HOME"], ".orlopdf", "defaults.json")
    if os.path.exists(defaults):
        with open(defaults) as f:
            keys = list(json.load(f).get("values", {}).keys())
        cloud = [k for k in keys if any(p in k for p in CLOUD_KEY_PARTS)]
        if cloud:
            failures.append("cloud keys in the user defaults: %s" % cloud)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--app", required=True)
    parser.add_argument("--file", required=True)
    parser.add_argument("--work", required=True)
    args = parser.parse_args()
    target = fresh_copy(args.file, args.work)
    return run_session(lambda: Session(args.app, target, args.work),
                       lambda session, failures: check(session, args.work, failures), args.work, "cloud")


if __name__ == "__main__":
    sys.exit(main())
