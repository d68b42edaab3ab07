#!/usr/bin/python3
# Paging through a long document as a user does: OrloPDF on an X server of
# the check's own (see tool_window_checks.py) over a file qpdf joins from
# copies of a book, Page Down pressed until a number of pages went by. The
# program writes each page rectangle it draws and the bytes its page views
# hold to its log (ORLO_LOG_LEVEL 4); the check holds that no page was drawn
# twice at one zoom, that pages kept beyond those near the view stay within
# the page bitmap budget the user's settings give, and that the peak resident
# memory while paging rose by no more than that budget and a slack (70 MiB
# unless told; bench/window-paging reports against 100 MB).
#
#   paging_window_check.py --app OrloPDF --book BOOK.pdf --work DIR
#                          [--copies N] [--pages N] [--budget BYTES] [--slack BYTES]
#
# Exits 0 when every step held, otherwise prints what failed and exits 1.
# bench/window-paging runs the same steps over 9,000 pages and reports times.
import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tool_window_checks import Failed, Session, run  # noqa: E402

MIB = 1024 * 1024
# What the process may grow by beyond the page bitmaps' budget.
MEMORY_SLACK = 100 * MIB
# The check's own, tighter bound on that growth: paging 40 pages at a 40 MiB
# budget, the sanitized build rises 86-94 MiB; a window that keeps a texture
# beside each bitmap, or lets decoded images evict page bitmaps, rises about
# 121 MiB, which the whole 100 MiB would let pass.
CHECK_SLACK = 70 * MIB
# The log is quiet once it has not grown for this long after a key.
QUIET_SECONDS = 0.4
# A step whose drawing never goes quiet fails the check.
STEP_TIMEOUT = 60.0
POLL_SECONDS = 0.02
# The log level at which the page views write what they draw and hold.
DRAW_LOG_LEVEL = "4"

DREW = re.compile(r"Page view drew page (-?\d+) at zoom (\S+): (-?\d+) (-?\d+) (-?\d+) (-?\d+) of (\d+)x(\d+)")
HOLD = re.compile(r"Page views hold (\d+) bytes of bitmaps for (\d+) pages near the view and (\d+) kept, budget (\d+)")


def join_book(book, copies, pages, out):
    """COPIES of BOOK one after another, cut to PAGES pages when given."""
    joined = out + ".joined.pdf" if pages else out
    argv = ["qpdf", "--empty", "--pages"] + [book] * copies + ["--", joined]
    made = run(*argv)
    if made.returncode not in (0, 3):
        raise Failed("qpdf --pages: " + made.stderr)
    if pages:
        cut = run("qpdf", "--empty", "--pages", joined, "1-%d" % pages, "--", out)
        if cut.returncode not in (0, 3):
            raise Failed("qpdf --pages 1-%d: %s" % (pages, cut.stderr))
        os.remove(joined)
    return out


def write_settings(home, budget):
    """The user's settings: no default-application prompt, and the page
    bitmap budget."""
    folder = os.path.join(home, ".orlopdf")
    os.makedirs(folder, exist_ok=True)
    general = {"name": "General", "sections": [],
               "values": [{"key": "Show window allow Orlo as default to open PDF", "type": 1, "value": 0}]}
    graphics = {"name": "Graphics", "sections": [],
                "values": [{"key": "Page bitmap budget in bytes", "type": 1, "value": budget}]}
    tree = {"format": "OrloPDF settings", "version": 1, "values": [], "sections": [
        {"name": "Orlo PDF", "values": [], "sections": [
            {"name": "Options", "values": [], "sections": [general, graphics]}]}]}
    with open(os.path.join(folder, "settings-user.json"), "w") as f:
        json.dump(tree, f)


class DrawLog:
    """The program's log read as it grows, each drawing and holding line
    stamped with the time it was read."""

    def __init__(self, path):
        self.path = path
        self.at = 0
        self.rest = ""
        self.drawn = []  # (time, page, zoom, (l, t, r, b))
        self.held = []  # (time, bytes, near, kept, budget)
        self.changed = time.monotonic()

    def read(self):
        with open(self.path, errors="replace") as f:
            f.seek(self.at)
            text = f.read()
            self.at = f.tell()
        if not text:
            return False
        now = time.monotonic()
        lines = (self.rest + text).split("\n")
        self.rest = lines.pop()
        for line in lines:
            m = DREW.search(line)
            if m:
                self.drawn.append((now, int(m.group(1)), m.group(2), tuple(int(m.group(i)) for i in range(3, 7))))
            m = HOLD.search(line)
            if m:
                self.held.append((now,) + tuple(int(m.group(i)) for i in range(1, 5)))
        self.changed = now
        return True

    def wait_quiet(self, since, what):
        """Waits until the log stopped growing after SINCE; the time of its
        last drawing (SINCE when nothing was drawn)."""
        deadline = since + STEP_TIMEOUT
        while time.monotonic() < deadline:
            self.read()
            if time.monotonic() - max(self.changed, since) >= QUIET_SECONDS:
                last = [d[0] for d in self.drawn if d[0] >= since]
                return max(last) if last else since
            time.sleep(POLL_SECONDS)
        raise Failed("the drawing never went quiet " + what)

    def wait_drawn(self, page, since):
        """The time page PAGE was first seen drawn."""
        deadline = since + STEP_TIMEOUT
        while time.monotonic() < deadline:
            self.read()
            for d in self.drawn:
                if d[1] == page:
                    return d[0]
            time.sleep(POLL_SECONDS)
        raise Failed("page %d was never drawn" % page)

    def furthest(self):
        return max((d[1] for d in self.drawn), default=-1)

    def twice(self):
        """Pages whose drawings at one zoom overlap, as "page P at zoom Z"."""
        seen, out = {}, []
        for _, page, zoom, (l, t, r, b) in self.drawn:
            for (pl, pt, pr, pb) in seen.get((page, zoom), []):
                if max(l, pl) < min(r, pr) and max(t, pt) < min(b, pb):
                    out.append("page %d at zoom %s" % (page, zoom))
                    break
            seen.setdefault((page, zoom), []).append((l, t, r, b))
        return out


def memory(pid):
    """The process's resident and peak resident memory in bytes."""
    fields = {}
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            key, _, value = line.partition(":")
            if key in ("VmRSS", "VmHWM"):
                fields[key] = int(value.split()[0]) * 1024
    return fields["VmRSS"], fields["VmHWM"]


def start(app, file, work, budget):
    """The program over FILE with the budget set and its drawings logged; the
    session, its log and the time it was started."""
    home = os.path.join(work, "home")
    write_settings(home, budget)
    started = time.monotonic()
    # A small quarantine keeps a sanitized build's freed bitmaps from
    # standing in for memory the program still holds.
    env = {"ORLO_LOG_LEVEL": DRAW_LOG_LEVEL, "ASAN_OPTIONS": "detect_leaks=0:quarantine_size_mb=16"}
    session = Session(app, file, work, env=env)
    return session, DrawLog(os.path.join(work, "program.log")), started


def page_through(s, log, pages, after_key=None):
    """Page Down until page PAGES was drawn, the drawing going quiet after
    each key (then AFTER_KEY is called when given); the seconds from each key
    to its last drawing, summed, and the keys pressed."""
    spent, keys = 0.0, 0
    while log.furthest() < pages:
        pressed = time.monotonic()
        s.xdo("key", "--clearmodifiers", "Next")
        keys += 1
        spent += log.wait_quiet(pressed, "after Page Down %d" % keys) - pressed
        if after_key:
            after_key()
        if keys > pages * 4:
            raise Failed("Page Down %d times did not reach page %d (at %d)" % (keys, pages, log.furthest()))
    return spent, keys


def check(args, work, failures):
    book = join_book(args.book, args.copies, None, os.path.join(work, "long.pdf"))
    s, log, _ = start(args.app, book, work, args.budget)
    try:
        log.wait_drawn(0, time.monotonic())
        log.wait_quiet(time.monotonic(), "after the window opened")
        before, _ = memory(s.app.pid)
        page_through(s, log, args.pages)
        log.wait_quiet(time.monotonic(), "after paging")
        after, peak = memory(s.app.pid)
    finally:
        s.close()
    log.read()
    for twice in log.twice():
        failures.append("drawn twice: " + twice)
    pages = {d[1] for d in log.drawn}
    if len(pages) < args.pages:
        failures.append("only %d pages drawn paging to page %d" % (len(pages), args.pages))
    over = [h for h in log.held if h[3] > 0 and h[1] > h[4]]
    if over:
        failures.append("%d times pages were kept beyond the budget, first %d bytes in %d near and %d kept pages"
                        % (len(over), over[0][1], over[0][2], over[0][3]))
    if not any(h[3] > 0 for h in log.held):
        failures.append("no page was kept after it left the view")
    if not log.held:
        failures.append("the page views never told what they hold")
    # The peak, not the end: memory the program held a moment while paging
    # counts as much as what it holds after.
    print("resident memory %.1f MB after opening, %.1f MB at its peak, %.1f MB after paging; budget %.1f MB"
          % (before / MIB, peak / MIB, after / MIB, args.budget / MIB))
    if peak - before > args.budget + args.slack:
        failures.append("resident memory rose by %.1f MB at its peak paging (%.1f to %.1f MB, %.1f after), "
                        "budget %.1f MB and %.1f MB" % ((peak - before) / MIB, before / MIB, peak / MIB, after / MIB,
                                                        args.budget / MIB, args.slack / MIB))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--app", required=True)
    parser.add_argument("--book", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--copies", type=int, default=1)
    parser.add_argument("--pages", type=int, default=40)
    parser.add_argument("--budget", type=int, default=40 * MIB)
    parser.add_argument("--slack", type=int, default=CHECK_SLACK)
    args = parser.parse_args()
    work = os.path.join(args.work, "paging")
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    failures = []
    try:
        check(args, work, failures)
    except (Failed, subprocess.SubprocessError, OSError) as e:
        failures.append(str(e))
    if failures:
        print("\n".join(failures))
        with open(os.path.join(work, "program.log"), errors="replace") as f:
            tail = [line for line in f.read().splitlines() if not DREW.search(line) and not HOLD.search(line)]
        print("program output:\n" + "\n".join(tail[-60:]))
        return 1
    print("ok: paging")
    return 0


if __name__ == "__main__":
    sys.exit(main())
