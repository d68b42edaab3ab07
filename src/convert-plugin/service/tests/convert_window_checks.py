#!/usr/bin/python3
# Online conversion as a user meets it: OrloPDF on an X server of the
# check's own (see tool_window_checks.py) with its conversion service at a
# loopback https server of the tests (tests/online/soap_server.py, the test
# certificate authority). File > Create PDF From > Word Document..., the
# document's path in the open panel, the consent to the send, the progress
# window and the save panel lead to a window of the converted PDF, read with
# qpdf and pdftotext.
#
#   convert_window_checks.py CHECK --app OrloPDF --file base.pdf --work DIR
#
# CHECK is word (the whole way to the new window), cancel (Cancel in the
# progress window while the server converts) or quit (Ctrl+Q while the
# result downloads). Exits 0 when every step held, otherwise prints what
# failed and exits 1.
import hashlib
import json
import os
import shutil
import subprocess
import sys
import time


HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..", "..", "..", "..")
sys.path.insert(0, os.path.join(ROOT, "src", "app", "tests"))
sys.path.insert(0, os.path.join(ROOT, "tests", "support"))
from app_command_checks import click_node, frame_named, labels, node_in  # noqa: E402
from orlo_check_args import run_file_check  # noqa: E402
from orlo_online_checks import LoopbackServer, english_texts, write_deployment_settings  # noqa: E402
from tool_window_checks import Failed, Session, run, run_session, wait  # noqa: E402

NAMESPACE = "urn:orlo-test:services/"
PANEL_SECONDS = 2.0
PROGRESS_TITLE = "Create PDF File"
# How long a cancelled conversion may take to go: the server is asked
# every 5 seconds.
GONE_SECONDS = 8
QUIT_SECONDS = 30
TEXTS = {}


def read_texts():
    TEXTS.update(english_texts())


class Server(LoopbackServer):
    """The loopback conversion service over https."""

    def uploads(self):
        if not os.path.exists(self.log):
            return []
        with open(self.log) as f:
            return [r for r in map(json.loads, f) if "upload" in r]


def write_settings(home, server, script):
    """The conversion service's addresses in the application settings."""
    write_deployment_settings(home, {
        "convert_service": server.origin() + "/convert/standard/" + script,
        "convert_upload": server.origin() + "/upload/ok", "convert_email": "convert@example.invalid",
        "namespace_uri": NAMESPACE, "ca_file": server.ca})


def session(app, target, work, server, script):
    home = os.path.join(work, "home")
    shutil.rmtree(home, ignore_errors=True)
    write_settings(home, server, script)
    return Session(app, target, work, env={"HOME": home}, settings=None)


def write_document(folder):
    source = os.path.join(folder, "documents", "Report.docx")
    os.makedirs(os.path.dirname(source), exist_ok=True)
    with open(source, "wb") as f:
        f.write(b"PK\x03\x04 a Word document of the check " + os.urandom(16).hex().encode())
    return source


def start_conversion(s, source):
    """File > Create PDF From > Word Document..., the path in the open
    panel, and yes to the send, whose box names the server."""
    s.choose("File", "Create PDF From", "Word Document\u2026")
    time.sleep(PANEL_SECONDS)
    s.xdo("type", "--delay", "30", source)
    s.key("Return")
    box = wait(lambda: next((f for f in [frame_named("Orlo PDF")] if f is not None
                             and "conversion server" in " ".join(labels(f))), None), "the consent box")
    text = " ".join(labels(box))
    if "127.0.0.1" not in text or "Report.docx" not in text:
        raise Failed("the consent box says %r" % text)
    click_node(s, wait(lambda: node_in(box, ("push button",), "Yes"), "the box's Yes"))
    return wait(lambda: frame_named(PROGRESS_TITLE), "the progress window")


def showing(s, title):
    """Whether a window of that title is on the screen (a window put away
    keeps its accessible frame)."""
    return bool(s.xdo("search", "--onlyvisible", "--name", "^" + title + "$"))


def status_lines(frame):
    try:
        return labels(frame)
    except Exception:
        return []


# The whole way: the progress window shows the file and a status that
# changes, the save panel takes a path, and the converted PDF opens in a
# window of its own; the file is a PDF whose page names the upload's digest.
def check_word(app, target, work, failures):
    server = Server(work)
    source = write_document(work)
    saved = os.path.join(work, "converted", "Report.pdf")
    os.makedirs(os.path.dirname(saved))
    try:
        def steps(s, failures):
            progress = start_conversion(s, source)
            seen = set()
            deadline = time.monotonic() + 20
            while frame_named(PROGRESS_TITLE) is not None and time.monotonic() < deadline:
                seen.update(status_lines(progress))
                if any("Saving" in line for line in seen):
                    break
                time.sleep(0.3)
            if not any("Report.docx" in line for line in seen):
                failures.append("the progress window names no file: %r" % sorted(seen))
            if len([line for line in seen if "status" in line.lower() or "\u2026" in line]) < 2:
                failures.append("the progress window's status did not change: %r" % sorted(seen))
            time.sleep(PANEL_SECONDS)
            s.key("ctrl+a")
            s.xdo("type", "--delay", "30", saved)
            s.key("Return")
            s.title = "Orlo PDF : Report"
            wait(lambda: s.xdo("search", "--onlyvisible", "--name", "^" + s.title + "$"), "the window " + s.title)
            checked = run("qpdf", "--check", saved)
            if checked.returncode != 0:
                failures.append("qpdf: " + checked.stdout + checked.stderr)
            with open(source, "rb") as f:
                digest = hashlib.sha256(f.read()).hexdigest()
            text = run("pdftotext", saved, "-").stdout
            if digest not in text:
                failures.append("the PDF says %r, not the upload's digest %s" % (text, digest))
            uploads = server.uploads()
            if len(uploads) != 1 or uploads[0]["upload"]["sendfile"]["sha256"] != digest:
                failures.append("the server received %r" % uploads)
        if run_session(lambda: session(app, target, work, server, "complete-1-pdf"), steps, work, "word"):
            failures.append("the conversion from the Word entry failed")
    finally:
        server.stop()


def files_under(folder, name):
    return [os.path.join(d, f) for d, _, files in os.walk(folder) for f in files if f.startswith(name)]


# Cancel in the progress window while the server converts: the window goes
# and no save panel, new window or file follows.
def check_cancel(app, target, work, failures):
    server = Server(work)
    source = write_document(work)
    try:
        def steps(s, failures):
            progress = start_conversion(s, source)
            time.sleep(1)
            click_node(s, wait(lambda: node_in(progress, ("push button",), "Cancel"), "the Cancel button"))
            wait(lambda: not showing(s, PROGRESS_TITLE) or None, "the progress window to go")
            time.sleep(GONE_SECONDS)
            # Only the document's window is left.
            shown = s.xdo("search", "--onlyvisible", "--name", ".").split()
            if shown != [s.window]:
                failures.append("windows after the cancel: %r" % [s.xdo("getwindowname", w) for w in shown])
            made = files_under(work, "Report.pdf") + files_under(os.path.join(work, "home"), "Report")
            if made:
                failures.append("files after the cancel: %r" % made)
        if run_session(lambda: session(app, target, work, server, "endless"), steps, work, "cancel"):
            failures.append("the cancel in the progress window failed")
    finally:
        server.stop()


# Ctrl+Q while the converted file downloads: the program ends with status
# 0 and leaves no file, whole or in part, where the user chose to save.
def check_quit(app, target, work, failures):
    server = Server(work)
    source = write_document(work)
    folder = os.path.join(work, "converted")
    os.makedirs(folder)
    try:
        def steps(s, failures):
            start_conversion(s, source)
            # The save panel comes once the server has converted.
            time.sleep(2 * PANEL_SECONDS)
            s.key("ctrl+a")
            s.xdo("type", "--delay", "30", os.path.join(folder, "Report.pdf"))
            s.key("Return")
            time.sleep(1.5)
            s.xdo("windowactivate", "--sync", s.window)
            s.key("ctrl+q")
            try:
                status = s.app.wait(QUIT_SECONDS)
            except subprocess.TimeoutExpired:
                failures.append("the program did not end")
                return
            if status != 0:
                failures.append("the program ended with %d" % status)
            if os.listdir(folder):
                failures.append("left in the chosen folder: %r" % os.listdir(folder))
        if run_session(lambda: session(app, target, work, server, "complete-0-endless"), steps, work, "quit"):
            failures.append("quitting while a conversion downloads failed")
    finally:
        server.stop()


CHECKS = {"word": check_word, "cancel": check_cancel, "quit": check_quit}


def main():
    return run_file_check(CHECKS, prepare=read_texts)


if __name__ == "__main__":
    sys.exit(main())
