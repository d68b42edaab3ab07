#!/usr/bin/python3
# The update check as a user meets it: OrloPDF on an X server of the
# check's own (see tool_window_checks.py) with its update service at a
# loopback https server of the tests (tests/online/soap_server.py, the test
# certificate authority) and a recording xdg-open first on PATH.
#
#   update_window_check.py CHECK --app OrloPDF --file base.pdf --work DIR
#
# CHECK is menu (a newer version offered and opened, the running version
# told, a stopped server told), startup (the automatic check at start with
# and without a newer version) or quit (Ctrl+Q while a check waits). Exits 0
# when every step held, otherwise prints what failed and exits 1.
import os
import shutil
import stat
import subprocess
import sys
import time


HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..", "..", "..", "..")
sys.path.insert(0, os.path.join(ROOT, "src", "app", "tests"))
sys.path.insert(0, os.path.join(ROOT, "tests", "support"))
sys.path.insert(0, os.path.join(ROOT, "src", "toolstrip", "tests"))
from app_command_checks import click_node, frame_named, labels, node_in  # noqa: E402
from orlo_check_args import run_file_check  # noqa: E402
from orlo_online_checks import LoopbackServer, english_texts, write_deployment_settings  # noqa: E402
from tool_window_checks import Failed, Session, run_session, wait  # noqa: E402
import toolbar_window_checks  # noqa: E402

LINK = "https://downloads.example.test/orlo/setup?v=2&lang=en"
NAMESPACE = "urn:orlo-test:services/"
PROJECT_VERSION = "0.1"
# The English texts of the keys, as LocalizationData.xml holds them.
TEXTS = {}


def read_texts():
    TEXTS.update(english_texts())


class Server(LoopbackServer):
    """The loopback update service over https."""

    def url(self, version, link):
        return "%s/update/%s/%s" % (self.origin(), version, link)


def write_settings(home, update_service, ca, automatic):
    """The update service's address in the application settings."""
    write_deployment_settings(home, {"update_service": update_service, "namespace_uri": NAMESPACE, "ca_file": ca},
                              automatic_updates=automatic)


def recording_opener(work):
    """A folder whose xdg-open writes its arguments into opened.txt."""
    folder = os.path.join(work, "bin")
    os.makedirs(folder, exist_ok=True)
    opened = os.path.join(work, "opened.txt")
    script = os.path.join(folder, "xdg-open")
    with open(script, "w") as f:
        f.write("#!/bin/sh\nprintf '%%s\\n' \"$@\" >> '%s'\n" % opened)
    os.chmod(script, stat.S_IRWXU)
    return folder, opened


def alert_text():
    frame = frame_named("Orlo PDF")
    return " ".join(labels(frame)) if frame is not None else None


def answer_alert(s, key, expected, button=None):
    """Checks the box's text and answers with KEY, or by clicking BUTTON
    (a box that came up over no active window may not have the keys)."""
    text = wait(alert_text, "a message box")
    if TEXTS[expected] not in text:
        raise Failed("the box says %r, not %s's %r" % (text, expected, TEXTS[expected]))
    if button:
        click_node(s, wait(lambda: node_in(frame_named("Orlo PDF"), ("push button",), button), "the button " + button))
    else:
        s.key(key)
    wait(lambda: frame_named("Orlo PDF") is None or None, "the box to close")


def opened_lines(path):
    if not os.path.exists(path):
        return []
    with open(path) as f:
        return f.read().splitlines()


def session(app, target, work, server, service, automatic):
    home = os.path.join(work, "home")
    shutil.rmtree(home, ignore_errors=True)
    write_settings(home, service, server.ca, automatic)
    bin_folder, _ = recording_opener(work)
    env = {"PATH": bin_folder + os.pathsep + os.environ.get("PATH", ""), "HOME": home}
    return Session(app, target, work, env=env, settings=None, wait_for_window=not automatic)


def check_menu(app, target, work, failures):
    server = Server(work)
    _, opened = recording_opener(work)
    try:
        def steps(s, failures):
            # A newer version: offered; Return takes the default, Yes.
            s.choose("Help", "Check for Updates")
            answer_alert(s, "Return", "NewUpdatesAvalibleCaption")
            lines = wait(lambda: opened_lines(opened) or None, "the link opened")
            if lines != [LINK]:
                failures.append("opened %r, not the link %r" % (lines, LINK))
        code = run_session(lambda: session(app, target, work, server, server.url("9.0.0.0", "link"), False),
                           steps, work, "newer")
        if code:
            failures.append("the newer version's offer failed")

        def current(s, failures):
            s.choose("Help", "Check for Updates")
            answer_alert(s, "Return", "CheckForUpdatesMessage")
            # The toolbar's help group offers the same check.
            s.xdo("windowsize", s.window, str(toolbar_window_checks.WIDE_WINDOW[0]),
                  str(toolbar_window_checks.WIDE_WINDOW[1]))
            time.sleep(1)
            bar = toolbar_window_checks.Bar(s)
            group = wait(lambda: next((n for n in bar.items() if n.name == "Help"), None), "the toolbar's Help group")
            toolbar_window_checks.choose(s, group, "Check for Updates")
            answer_alert(s, "Return", "CheckForUpdatesMessage")
            server.stop()
            s.choose("Help", "Check for Updates")
            answer_alert(s, "Return", "CheckForUpdatesFailedMessage")
            if len(opened_lines(opened)) != 1:
                failures.append("something more was opened: %r" % opened_lines(opened))
        server2 = server
        code = run_session(lambda: session(app, target, work, server2, server2.url(PROJECT_VERSION, "link"), False),
                           current, work, "current and failed")
        if code:
            failures.append("the running version's or the stopped server's message failed")
    finally:
        server.stop()


def check_startup(app, target, work, failures):
    server = Server(work)
    _, opened = recording_opener(work)
    try:
        def offered(s, failures):
            answer_alert(s, None, "NewUpdatesAvalibleCaption", button="No")
        if run_session(lambda: session(app, target, work, server, server.url("9.0.0.0", "link"), True),
                       offered, work, "offer at start"):
            failures.append("no offer at start")

        def quiet(s, failures):
            s.window = wait(lambda: s.xdo("search", "--onlyvisible", "--name", "^" + s.title + "$")
                            .split("\n")[0], "the window")
            time.sleep(5)
            if frame_named("Orlo PDF") is not None:
                failures.append("a box at start without a newer version: %r" % alert_text())
        if run_session(lambda: session(app, target, work, server, server.url(PROJECT_VERSION, "link"), True),
                       quiet, work, "nothing at start"):
            failures.append("something at start without a newer version")
        if opened_lines(opened):
            failures.append("opened at start: %r" % opened_lines(opened))
    finally:
        server.stop()


def check_quit(app, target, work, failures):
    server = Server(work)
    try:
        def quit_waiting(s, failures):
            s.choose("Help", "Check for Updates")
            time.sleep(0.5)
            s.key("ctrl+q")
            try:
                status = s.app.wait(30)
            except subprocess.TimeoutExpired:
                failures.append("the program did not end")
                return
            if status != 0:
                failures.append("the program ended with %d" % status)
        if run_session(lambda: session(app, target, work, server, server.url("9.0.0.0", "stall"), False),
                       quit_waiting, work, "quit while a check waits"):
            failures.append("quitting while a check waits failed")
    finally:
        server.stop()


CHECKS = {"menu": check_menu, "startup": check_startup, "quit": check_quit}


def main():
    return run_file_check(CHECKS, prepare=read_texts)


if __name__ == "__main__":
    sys.exit(main())
