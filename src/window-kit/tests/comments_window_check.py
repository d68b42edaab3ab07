#!/usr/bin/python3
# The comments list as a user reaches it in OrloPDF: on an X server of the
# check's own (Xvfb, openbox, the session bus of dbus-run-session for
# AT-SPI), Ctrl+Super+7 shows the left side bar's comments page, whose rows
# are one per page that has markup annotations, as zuvi-dump annot-table
# lists them; a page's triangle shows its comment and the reply under it;
# the same keys hide the bar again.
#
#   comments_window_check.py --app OrloPDF --dump zuvi-dump --file comments.pdf --work DIR
#
# Exits 0 when every step held, otherwise prints what failed and exits 1.
import argparse
import json
import os
import shutil
import sys

import pyatspi

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "tests", "support"))
from orlo_atspi import extents  # noqa: E402
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "app", "tests"))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "find-panel", "tests"))
import tool_window_checks  # noqa: E402
import search_window_check  # noqa: E402

Failed = tool_window_checks.Failed
run = tool_window_checks.run
wait = tool_window_checks.wait
Session = search_window_check.Session


def page_rows(dump, file):
    """The list's page rows: "Page: n" for each page with a markup annotation."""
    out = run(dump, "annot-table", file)
    if out.returncode != 0:
        raise Failed("zuvi-dump failed: " + out.stderr)
    table = json.loads(out.stdout[out.stdout.index("{"):])
    return ["Page: %d" % (p["index"] + 1) for p in table["pages"]
            if any(a.get("markup") for a in (p["annots"] or []))]


def check(s, want, failures):
    s.key("ctrl+super+7")
    wait(lambda: s.node("label", "Comments", showing=True), "the side bar headed Comments")
    try:
        wait(lambda: [r.name for r in s.rows()] == want, "the rows %r (shown: %r)" % (want, [r.name for r in s.rows()]))
    except Failed as e:
        s.keep_grab("comments")
        failures.append(str(e))
    # The first page's triangle opens it: its comment shows, captioned by
    # its kind with the contents on the next line, and the reply below it.
    first = s.rows()[0]
    x, y, w, h = extents(first)
    s.xdo("mousemove", "--sync", str(x + 6), str(y + h // 2))
    s.xdo("click", "1")
    comment = "Note\u2028First comment"
    try:
        wait(lambda: [r.name for r in s.rows()][:3] == [want[0], comment, "Reply\u2028A reply"],
             "the opened first page (shown: %r)" % [r.name for r in s.rows()])
    except Failed as e:
        s.keep_grab("comment-row")
        failures.append(str(e))
    s.key("ctrl+super+7")
    wait(lambda: s.node("label", "Comments", showing=True) is None, "Ctrl+Super+7 hiding the side bar")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--app", required=True)
    parser.add_argument("--dump", required=True)
    parser.add_argument("--file", required=True)
    parser.add_argument("--work", required=True)
    args = parser.parse_args()
    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    pyatspi.Registry.getDesktop(0)
    want = page_rows(args.dump, args.file)
    if want != ["Page: 1", "Page: 3"]:
        print("the fixture lists " + repr(want))
        return 1
    return tool_window_checks.run_session(lambda: Session(args.app, args.file, args.work),
                                          lambda session, failures: check(session, want, failures),
                                          args.work, "comments")


if __name__ == "__main__":
    sys.exit(main())
