#!/usr/bin/python3
# The window kit's panels demo as a user meets it, on an X server of the
# check's own (Xvfb, openbox, the session bus of dbus-run-session for
# AT-SPI), with the desktop's opener replaced by one that logs what it is
# given.
#
# attachments: wk-panels-demo --attachments over a file pdfattach gave a
# PDF, a text file and a "#!" script without a name ending. The panel lists
# the three; the text file's Save writes it under a name typed into the save
# panel, with the bytes pdfdetach -save gives; the PDF's Open asks first,
# naming it, and Open hands its copy to the opener; the script's Open asks
# nothing, the opener is not called and the script does not run.
#
# comments: wk-panels-demo --comments over the comments fixture. The main
# window's left side bar shows the comments list, one row per page with
# markup annotations as zuvi-dump annot-table lists them; the triangles
# open a page and a comment's reply; after a click on a comment and after
# the Next button every row still shows its title and the comments' titles
# are drawn to their ends; Next and Previous, and the Down and Up keys,
# step between the comment and its reply; a right-click on the comment
# offers Reply and Delete.
#
# preferences: wk-panels-demo --preferences; on the Language page, choosing
# Deutsch re-titles the window and its toolbar in German, and choosing
# English brings the English titles back.
#
#   panels_demo_check.py CHECK --demo wk-panels-demo --dump zuvi-dump --file base.pdf --work DIR
#
# Exits 0 when every step held, otherwise prints what failed and exits 1.
import os
import shutil
import stat
import sys
import time

import pyatspi

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "tests", "support"))
from orlo_atspi import extents, walk  # noqa: E402
from orlo_check_args import parse_check  # noqa: E402
sys.path.insert(0, os.path.join(HERE, "..", "..", "app", "tests"))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "..", "find-panel", "tests"))
import tool_window_checks  # noqa: E402
import attachments_window_check  # noqa: E402
import comments_window_check  # noqa: E402
import search_window_check  # noqa: E402

Failed = tool_window_checks.Failed
run = tool_window_checks.run
wait = tool_window_checks.wait
MAX_DEPTH = tool_window_checks.MAX_DEPTH
SETTLE_SECONDS = tool_window_checks.SETTLE_SECONDS
# Seconds for the save panel to come up, and for an opener that was called
# (or a script that was started) to have written its file.
PANEL_SECONDS = 2
RUN_SECONDS = 2
BUTTON_ROLES = ("push button", "tool bar item", "toggle button")

PANEL_TITLE = "Attachments"
QUESTION = "Open this attachment with its default application?"
PDF, TEXT, SCRIPT = "a.pdf", "b.txt", "install"
TEXT_SIZE = 2048

# The preferences window's page titles and toolbar, in each language.
ENGLISH = {"page": "Language", "toolbar": ["General", "Defaults", "Language"]}
GERMAN = {"page": "Sprache", "toolbar": ["Allgemein", "Standards", "Sprache"]}
FIRST_PAGE = "General"

# The main window over the comments fixture.
COMMENTS_TITLE = "Orlo PDF : comments"


def top_windows():
    for app in pyatspi.Registry.getDesktop(0):
        if app is None:
            continue
        try:
            for i in range(app.childCount):
                window = app.getChildAtIndex(i)
                if window is not None and window.getState().contains(pyatspi.STATE_SHOWING):
                    yield window
        except Exception:
            continue


def nodes_of(window, role, name=None):
    found = []
    for node in walk(window, MAX_DEPTH):
        try:
            if node.getRoleName() in ((role,) if isinstance(role, str) else role) and \
                    (name is None or node.name == name):
                found.append(node)
        except Exception:
            continue
    return found


def window_named(name):
    return next((w for w in top_windows() if w.name == name), None)


class Session(tool_window_checks.Session):
    """Xvfb, openbox and the demo with ARGS; the demo shows no menu bar, so
    the session waits for the window titled TITLE instead."""

    def __init__(self, demo, args, title, work, env):
        runtime = os.path.join(work, "runtime")
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        env = dict(env, XDG_RUNTIME_DIR=runtime, XDG_CONFIG_HOME=os.path.join(work, "home", ".config"),
                   XDG_DATA_HOME=os.path.join(work, "home", ".local", "share"))
        # The demo's arguments follow the program where more files would.
        super().__init__(demo, None, work, env=env, wait_for_window=False, more_files=args)
        self.title = title
        try:
            self.window = wait(lambda: self.xdo("search", "--onlyvisible", "--name", "^" + title + "$")
                               .split("\n")[0], "the window " + title)
        except BaseException:
            # A demo that never showed leaves no server behind.
            self.close()
            raise
        time.sleep(1)

    def click_node(self, node):
        x, y, w, h = extents(node)
        self.xdo("mousemove", "--sync", str(x + min(w // 2, 60)), str(y + h // 2))
        self.xdo("click", "1")
        time.sleep(SETTLE_SECONDS)


def recording_opener(work):
    """A stand-in for the desktop's opener that logs each path it is given;
    the environment that installs it, and the log."""
    log = os.path.join(work, "opened.log")
    script = os.path.join(work, "open.sh")
    with open(script, "w") as f:
        f.write("#!/bin/sh\nprintf '%%s\\n' \"$1\" >> '%s'\n" % log)
    os.chmod(script, stat.S_IRWXU)
    return {"ORLO_SHELL_LAUNCHER": script}, log


def opened(log):
    if not os.path.exists(log):
        return []
    with open(log) as f:
        return f.read().splitlines()


def panel():
    return next((w for w in top_windows() if w.name == PANEL_TITLE and nodes_of(w, "table")), None)


def rows():
    """The panel's rows by their first cell, the file's name."""
    frame = panel()
    tables = nodes_of(frame, "table") if frame else []
    out = {}
    for i in range(tables[0].childCount if tables else 0):
        try:
            row = tables[0].getChildAtIndex(i)
            out[row.name.split(", ")[0]] = row
        except Exception:
            continue
    return out


def panel_button(name):
    frame = panel()
    found = nodes_of(frame, "push button", name) if frame else []
    return found[0] if found else None


def question():
    """The open question's window while it shows: the one with its text."""
    for w in top_windows():
        if any(n.name == QUESTION for n in nodes_of(w, "label")):
            return w
    return None


def select(s, name):
    s.click_node(wait(lambda: rows().get(name), "the row of " + name))
    wait(lambda: rows()[name].getState().contains(pyatspi.STATE_SELECTED), name + " selected")


def check_attachments(args, work):
    marker = os.path.join(work, "script-ran")
    data = os.path.join(work, "data")
    os.makedirs(data)
    with open(os.path.join(data, PDF), "wb") as f:
        f.write(b"%PDF-1.4\n" + bytes(k % 251 for k in range(1527)))
    with open(os.path.join(data, TEXT), "wb") as f:
        f.write(bytes((7 + k) % 251 for k in range(TEXT_SIZE)))
    with open(os.path.join(data, SCRIPT), "w") as f:
        f.write("#!/bin/sh\ntouch '%s'\n" % marker)
    current = args.file
    for i, name in enumerate((PDF, TEXT, SCRIPT)):
        out = os.path.join(work, "attached-%d.pdf" % i)
        result = run("pdfattach", current, os.path.join(data, name), out)
        if result.returncode != 0:
            raise Failed("pdfattach: " + result.stderr)
        current = out
    target = os.path.join(work, "three-files.pdf")
    shutil.move(current, target)
    env, log = recording_opener(work)

    def steps(s, failures):
        wait(panel, "the panel " + PANEL_TITLE)
        try:
            wait(lambda: sorted(rows()) == sorted((PDF, TEXT, SCRIPT)), "the panel listing the three files")
        except Failed:
            failures.append("the panel lists %r" % sorted(rows()))
            return

        # Saved under a typed name: pdfdetach's bytes.
        select(s, TEXT)
        s.click_node(wait(lambda: panel_button("Save"), "the panel's Save button"))
        time.sleep(PANEL_SECONDS)
        typed = os.path.join(work, "saved", "typed-name.txt")
        os.makedirs(os.path.dirname(typed))
        s.key("ctrl+a")
        s.xdo("type", "--delay", "30", typed)
        s.key("Return")
        try:
            wait(lambda: os.path.exists(typed) and os.path.getsize(typed) == TEXT_SIZE, typed)
            with open(typed, "rb") as f:
                if f.read() != attachments_window_check.detached(target, TEXT, work):
                    failures.append("the saved %s differs from pdfdetach's" % TEXT)
        except Failed as e:
            failures.append(str(e))

        # The PDF: asked about by name, then handed to the opener.
        select(s, PDF)
        s.click_node(wait(lambda: panel_button("Open"), "the panel's Open button"))
        asked = wait(question, "the question before opening " + PDF)
        if not any(n.name == PDF for n in nodes_of(asked, "label")):
            failures.append("the question does not name %s: %r" % (PDF, [n.name for n in nodes_of(asked, "label")]))
        s.click_node(wait(lambda: next(iter(nodes_of(question(), "push button", "Open")), None),
                          "the question's Open button"))
        try:
            wait(lambda: len(opened(log)) == 1, "the opener given " + PDF)
            if os.path.basename(opened(log)[0]) != PDF:
                failures.append("the opener was given %r" % opened(log))
        except Failed as e:
            failures.append(str(e))

        # The script: refused without a question; nothing runs.
        select(s, SCRIPT)
        s.click_node(panel_button("Open"))
        time.sleep(RUN_SECONDS)
        if question() is not None:
            failures.append("opening the script asks instead of refusing")
            s.key("Escape")
        if len(opened(log)) != 1:
            failures.append("the script went to the opener: %r" % opened(log))
        if os.path.exists(marker):
            failures.append("the script ran")

    return tool_window_checks.run_session(
        lambda: Session(args.demo, ["--attachments", target], "wk-panels-demo : three-files", work, env),
        steps, work, "attachments")


class CommentsSession(Session):
    """The demo's main window, its nodes and the list's rows found as in
    the program's window."""
    nodes = search_window_check.Session.nodes
    node = search_window_check.Session.node
    rows = search_window_check.Session.rows


def check_comments(args, work):
    cw = comments_window_check
    target = os.path.join(work, os.path.basename(args.file))
    shutil.copy(args.file, target)
    want = cw.page_rows(args.dump, target)
    if want != ["Page: 1", "Page: 3"]:
        raise Failed("the fixture lists " + repr(want))
    env, _ = recording_opener(work)

    def expect_selected(s, name, by):
        try:
            wait(lambda: cw.selected(s) == [name] or None, "%s selecting %r" % (by, name))
        except Failed as e:
            raise Failed("%s (selected: %r)" % (e, cw.selected(s)))

    def selects(s, key, name):
        s.key(key)
        expect_selected(s, name, key)

    def steps(s, failures):
        try:
            wait(lambda: cw.names(s) == want or None, "the rows %r (shown: %r)" % (want, cw.names(s)))
            cw.click_row(s, want[0], cw.TRIANGLE_X)
            wait(lambda: cw.names(s)[:3] == [want[0], cw.COMMENT, want[1]] or None,
                 "the opened first page (shown: %r)" % cw.names(s))
            cw.click_row(s, cw.COMMENT, cw.TRIANGLE_X + cw.INDENT)
            wait(lambda: cw.names(s)[:3] == [want[0], cw.COMMENT, cw.REPLY] or None,
                 "the opened comment (shown: %r)" % cw.names(s))
            cw.click_row(s, want[1], cw.TRIANGLE_X)
            wait(lambda: cw.THIRD in cw.names(s) or None, "page 3's comment row (shown: %r)" % cw.names(s))
            cw.click_row(s, cw.COMMENT)
            wait(lambda: cw.selected(s) == [cw.COMMENT] or None, "the clicked comment selected")
            time.sleep(1)
            shown = s.grab()
            cw.check_rows_drawn(s, shown, failures, "after a click on the comment,")
            cw.check_titles_whole(s, shown, failures)
            cw.press_segment(s, cw.NEXT)
            expect_selected(s, cw.REPLY, "Next")
            time.sleep(1)
            cw.check_rows_drawn(s, s.grab(), failures, "after Next,")
            cw.press_segment(s, cw.PREVIOUS)
            expect_selected(s, cw.COMMENT, "Previous")
            # The arrow keys step too, the list keeping the keyboard after
            # a click on a row.
            cw.click_row(s, cw.COMMENT)
            selects(s, "Down", cw.REPLY)
            selects(s, "Up", cw.COMMENT)
            cw.click_row(s, cw.COMMENT, button="3")
            for name in (cw.english("ButtonReplyCaption"), cw.english("ButtonDeleteCaption")):
                wait(lambda: s.showing_item(name), "the context menu's " + name)
            s.key("Escape")
        except Failed as e:
            s.grab()
            s.keep_grab("comments")
            failures.append(str(e))

    return tool_window_checks.run_session(
        lambda: CommentsSession(args.demo, ["--comments", target], COMMENTS_TITLE, work, env), steps, work, "comments")


def check_preferences(args, work):
    env, _ = recording_opener(work)

    def titles(language):
        """The window titled in LANGUAGE, and whether its toolbar is too."""
        frame = window_named(language["page"])
        if frame is None:
            return False
        return [n.name for n in nodes_of(frame, BUTTON_ROLES) if n.name in language["toolbar"]] == language["toolbar"]

    def choose(s, page, language):
        frame = wait(lambda: window_named(page), "the window titled " + page)
        combo = wait(lambda: next(iter(nodes_of(frame, "combo box")), None), "the language pop-up")
        s.click_node(combo)
        s.click_node(wait(lambda: s.showing_item(language), "the language " + language))
        # The pop-up's menu keeps the keys and the next click until let go.
        s.key("Escape")

    def steps(s, failures):
        frame = wait(lambda: window_named(FIRST_PAGE), "the preferences window")
        s.click_node(wait(lambda: next(iter(nodes_of(frame, BUTTON_ROLES, ENGLISH["page"])), None),
                          "the Language page's toolbar item"))
        wait(lambda: titles(ENGLISH), "the language page in English")
        choose(s, ENGLISH["page"], "Deutsch")
        try:
            wait(lambda: titles(GERMAN), "the window and its toolbar titled in German")
        except Failed as e:
            failures.append(str(e))
            return
        choose(s, GERMAN["page"], "English")
        try:
            wait(lambda: titles(ENGLISH), "the English titles back")
        except Failed as e:
            failures.append(str(e))

    return tool_window_checks.run_session(
        lambda: Session(args.demo, ["--preferences"], FIRST_PAGE, work, env), steps, work, "preferences")


CHECKS = {"attachments": check_attachments, "comments": check_comments, "preferences": check_preferences}


def main():
    args, work = parse_check(CHECKS, "--demo", "--dump", "--file")
    # The accessibility bus before the program, so that it registers.
    pyatspi.Registry.getDesktop(0)
    try:
        return CHECKS[args.check](args, work)
    except Failed as e:
        print(e)
        return 1


if __name__ == "__main__":
    sys.exit(main())
