#!/usr/bin/python3
# The application's own commands as a user meets them: OrloPDF on an X
# server of the check's own (see tool_window_checks.py) over a one-page
# file (two copies of it for the preferences). The about panel's texts and
# the default-application prompt are read from the accessibility tree.
#
#   app_command_checks.py CHECK --app OrloPDF --file base.pdf --work DIR
#
# CHECK is about, prompt, preferences or feedback. Exits 0 when every step held,
# otherwise prints what failed and exits 1.
import os
import re
import shutil
import sys
import time

import pyatspi

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "tests", "support"))
from orlo_atspi import extents, walk  # noqa: E402
from orlo_check_args import parse_check  # noqa: E402
from tool_window_checks import MAX_DEPTH, Failed, Session, run_session, wait  # noqa: E402

ENGLISH_MENUS = ("File", "Edit", "View", "Window", "Help")
GERMAN_MENUS = ("Ablage", "Edit", "Darstellung", "Fenster", "Hilfe")


def frame_named(name):
    for app in pyatspi.Registry.getDesktop(0):
        if app is None:
            continue
        try:
            for i in range(app.childCount):
                frame = app.getChildAtIndex(i)
                if frame is not None and frame.name == name:
                    return frame
        except Exception:
            continue
    return None


# The preferences check runs over two windows, whose menus both follow the
# language.
WINDOWS = ("Orlo PDF : review", "Orlo PDF : second")


def bar_titles(window):
    """The titles of the menu bar of the window named WINDOW."""
    frame = frame_named(window)
    for node in walk(frame, MAX_DEPTH) if frame is not None else ():
        try:
            if node.getRoleName() == "menu bar":
                return [node.getChildAtIndex(i).name for i in range(node.childCount)]
        except Exception:
            continue
    return []


def labels(frame):
    out = []
    for node in walk(frame, MAX_DEPTH):
        try:
            if node.getRoleName() == "label" and node.name:
                out.append(node.name)
        except Exception:
            continue
    return out


# Orlo PDF > About Orlo PDF: the panel with the name, the version line
# ("Version" and the short version, then the build's version) and the
# copyright line.
def check_about(s, work, failures):
    s.choose("Orlo PDF", "About Orlo PDF")
    panel = wait(lambda: frame_named("About OrloPDF"), "the about panel")
    texts = wait(lambda: labels(panel) or None, "the about panel's texts")
    if "OrloPDF" not in texts:
        failures.append("no name line: %r" % texts)
    if not any(re.fullmatch(r"Version \d+\.\d+ \(\d+\.\d+(\.\d+)*\)", t) for t in texts):
        failures.append("no version line: %r" % texts)
    if "Copyright \u00a9 Orlo PDF contributors" not in texts:
        failures.append("no copyright line: %r" % texts)


# The first start with the settings' default offers to become the default
# application; No closes the prompt.
def check_prompt(s, work, failures):
    prompt = wait(lambda: frame_named("Default PDF Viewer"), "the default-application prompt")
    names = [node.name for node in walk(prompt, MAX_DEPTH) if node.getRoleName() in ("push button", "check box")]
    for expected in ("Yes", "No", "Do not ask again"):
        if expected not in names:
            failures.append("the prompt has no %r: %r" % (expected, names))


def click_node(s, node):
    x, y, w, h = extents(node)
    s.click(x + w // 2, y + h // 2)


def node_in(frame, roles, name):
    """The first node of FRAME in ROLES named NAME, or of any name for None."""
    for node in walk(frame, MAX_DEPTH):
        try:
            if node.getRoleName() in roles and (name is None or node.name == name):
                return node
        except Exception:
            continue
    return None


# Ctrl+comma opens the preferences window on its general page, twice the
# same one; its toolbar switches the pages.
def check_preferences(s, work, failures):
    s.key("ctrl+comma")
    wait(lambda: frame_named("General"), "the preferences window")
    s.key("Escape")
    s.xdo("windowactivate", "--sync", s.window)
    s.key("ctrl+comma")
    time.sleep(1)
    shown = s.xdo("search", "--onlyvisible", "--name", "^General$").split()
    if len(shown) != 1:
        failures.append("after Ctrl+comma twice %d preferences windows show" % len(shown))
    frame = frame_named("General")
    click_node(s, wait(lambda: node_in(frame, ("push button", "tool bar item", "toggle button"), "Language"),
                       "the Language page's toolbar item"))
    wait(lambda: frame_named("Language"), "the language page")
    # Deutsch re-titles the main menu, whose Edit menu keeps its name as the
    # platform's does; English brings the English titles back.
    for language, page, titles in (("Deutsch", "Sprache", GERMAN_MENUS), ("English", "Language", ENGLISH_MENUS)):
        frame = wait(lambda: frame_named("Language") or frame_named("Sprache"), "the language page")
        click_node(s, wait(lambda: node_in(frame, ("combo box",), None), "the language pop-up"))
        click_node(s, wait(lambda: s.showing_item(language), "the language " + language))
        # The pop-up's menu keeps the keys and the next click until let go.
        s.key("Escape")
        wait(lambda: frame_named(page), "the language page titled " + page)
        try:
            wait(lambda: all(set(titles) <= set(bar_titles(w)) for w in WINDOWS),
                 "both windows' main menus titled " + ", ".join(titles))
        except Failed as e:
            failures.append(str(e))
    click_node(s, wait(lambda: node_in(frame_named("Language"), ("push button", "tool bar item", "toggle button"),
                                       "Defaults"), "the Defaults page's toolbar item"))
    wait(lambda: frame_named("Defaults"), "the defaults page")


GERMAN_FEEDBACK = "https://www.orlopdf.org/de/feedback/"


def recording_opener(work):
    """A folder holding an xdg-open that writes its arguments, one a line, to
    the file it names beside it."""
    folder = os.path.join(work, "bin")
    os.makedirs(folder, exist_ok=True)
    record = os.path.join(work, "opened.txt")
    opener = os.path.join(folder, "xdg-open")
    with open(opener, "w") as f:
        f.write("#!/bin/sh\nfor a in \"$@\"; do printf '%%s\\n' \"$a\" >> '%s'; done\n" % record)
    os.chmod(opener, 0o755)
    return folder, record


def opened(record):
    try:
        with open(record) as f:
            return f.read().splitlines()
    except FileNotFoundError:
        return []


# With the language German, Hilfe > Feedback hands the German feedback page,
# and nothing else, to the desktop's opener.
def check_feedback(s, work, failures):
    record = os.path.join(work, "opened.txt")
    s.choose("Hilfe", "Feedback")
    wait(lambda: opened(record) or None, "the opener to be run")
    time.sleep(1)
    if opened(record) != [GERMAN_FEEDBACK]:
        failures.append("the opener was given %r, wanted %r" % (opened(record), [GERMAN_FEEDBACK]))


CHECKS = {"about": check_about, "prompt": check_prompt, "preferences": check_preferences, "feedback": check_feedback}


def main():
    args, work = parse_check(CHECKS, "--app", "--file")
    target = os.path.join(work, os.path.basename(args.file))
    shutil.copy(args.file, target)
    env, settings, wait_for_window = {}, None, True
    if args.check in ("prompt", "preferences"):
        # A home whose XDG folders name no PDF application.
        home = os.path.join(work, "home")
        env.update(XDG_CONFIG_HOME=os.path.join(home, ".config"), XDG_DATA_HOME=os.path.join(home, ".local/share"))
    if args.check == "prompt":
        settings = {"prompt": True}
        # The prompt is modal over the window as it comes up.
        wait_for_window = False
    if args.check == "feedback":
        settings = {"locale": "de"}
        folder, _ = recording_opener(work)
        env["PATH"] = folder + os.pathsep + os.environ.get("PATH", "/usr/bin:/bin")
    more = []
    if args.check == "preferences":
        more.append(os.path.join(work, "second.pdf"))
        shutil.copy(args.file, more[0])
    return run_session(
        lambda: Session(args.app, target, work, env=env, settings=settings, wait_for_window=wait_for_window,
                        more_files=more),
        lambda session, failures: CHECKS[args.check](session, work, failures), work, args.check)

if __name__ == "__main__":
    sys.exit(main())
