#!/usr/bin/python3
# The search panel as a user meets it: OrloPDF on an X server of the check's
# own (Xvfb, openbox, the session bus of dbus-run-session for AT-SPI) over a
# ten-page file. Ctrl+F shows the left side bar headed "Search"; a word typed
# into the field and Return list exactly the pages zuvi-search reports, in
# order, with the total; a page's node opens onto its hits; choosing a hit
# highlights it in the document and Down moves to the next one; Ctrl+F hides
# the bar again.
#
#   search_window_check.py --app OrloPDF --search zuvi-search --file ten-pages.pdf --word apple --work DIR
#
# Exits 0 when every step held, otherwise prints what failed and exits 1.
import argparse
import json
import os
import shutil
import subprocess
import sys
import time

import numpy
import pyatspi

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "tests", "support"))
from orlo_atspi import walk, extents  # noqa: E402
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "app", "tests"))
from tool_window_checks import write_user_settings  # noqa: E402

TIMEOUT_SECONDS = 60
MAX_DEPTH = 14
SETTLE_SECONDS = 0.7
# The document view's selection tint on white, and how far a pixel may be
# off it.
TINT = numpy.array([0xC8, 0xE7, 0xFF])
TINT_TOLERANCE = 12
LEAST_TINTED = 20


class Failed(Exception):
    pass


def run(*argv, **kw):
    return subprocess.run(list(argv), capture_output=True, text=True, check=False, **kw)


def wait(test, what):
    deadline = time.monotonic() + TIMEOUT_SECONDS
    while time.monotonic() < deadline:
        found = test()
        if found:
            return found
        time.sleep(0.3)
    raise Failed("not found in time: " + what)


class Session:
    """Xvfb, openbox and the program over one file."""

    def __init__(self, app, file, work):
        self.work = work
        self.procs = []
        read, write = os.pipe()
        self.server = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x1024x24",
                                        "-nolisten", "tcp"], pass_fds=(write,),
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        self.procs.append(self.server)
        with os.fdopen(read) as f:
            number = f.readline().strip()
        if not number:
            raise Failed("Xvfb gave no display")
        self.display = ":" + number
        self.env = dict(os.environ, DISPLAY=self.display, HOME=os.path.join(work, "home"), QT_QPA_PLATFORM="xcb",
                        QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_SCALE_FACTOR="1", ASAN_OPTIONS="detect_leaks=0",
                        LANG="C.UTF-8", LC_ALL="C.UTF-8")
        os.makedirs(self.env["HOME"], exist_ok=True)
        write_user_settings(self.env["HOME"])
        # A runtime folder of its own: the program then runs as its own
        # single instance, whatever else runs on the machine.
        self.env["XDG_RUNTIME_DIR"] = os.path.join(work, "runtime")
        os.makedirs(self.env["XDG_RUNTIME_DIR"], mode=0o700, exist_ok=True)
        self.procs.append(subprocess.Popen(["openbox"], env=self.env, stdout=subprocess.DEVNULL,
                                           stderr=subprocess.DEVNULL))
        time.sleep(1)
        self.log = open(os.path.join(work, "program.log"), "w")
        self.app = subprocess.Popen([app, file], env=self.env, stdout=self.log, stderr=subprocess.STDOUT)
        self.procs.append(self.app)
        self.title = "Orlo PDF : " + os.path.splitext(os.path.basename(file))[0]
        self.window = wait(lambda: self.xdo("search", "--onlyvisible", "--name", "^" + self.title + "$")
                           .split("\n")[0], "the window " + self.title)
        self.xdo("windowactivate", "--sync", self.window)
        wait(lambda: self.node("menu bar"), "the menu bar")
        time.sleep(1)

    def close(self):
        for p in reversed(self.procs):
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(10)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()
        self.log.close()

    def xdo(self, *args):
        return run("xdotool", *args, env=self.env).stdout.strip()

    def key(self, keys):
        self.xdo("key", "--clearmodifiers", keys)
        time.sleep(SETTLE_SECONDS)

    def click_node(self, node):
        x, y, w, h = extents(node)
        self.xdo("mousemove", "--sync", str(x + min(w // 2, 60)), str(y + h // 2))
        self.xdo("click", "1")
        time.sleep(SETTLE_SECONDS)

    def nodes(self):
        for app in pyatspi.Registry.getDesktop(0):
            if app is None:
                continue
            try:
                for i in range(app.childCount):
                    frame = app.getChildAtIndex(i)
                    if frame is not None and frame.name == self.title:
                        yield from walk(frame, MAX_DEPTH)
            except Exception:
                continue

    def node(self, role, name=None, showing=False):
        for n in self.nodes():
            try:
                if n.getRoleName() != role or (name is not None and n.name != name):
                    continue
                if showing and (not n.getState().contains(pyatspi.STATE_SHOWING) or extents(n)[2] <= 0):
                    continue
                return n
            except Exception:
                continue
        return None

    def rows(self):
        tree = self.node("tree", showing=True)
        if tree is None:
            return []
        out = []
        for i in range(tree.childCount):
            try:
                cell = tree.getChildAtIndex(i)
                if cell.getRoleName() == "table cell":
                    out.append(cell)
            except Exception:
                continue
        return out

    def showing_item(self, name):
        for app in pyatspi.Registry.getDesktop(0):
            if app is None:
                continue
            for n in walk(app, MAX_DEPTH):
                try:
                    if (n.getRoleName() in ("menu item", "check menu item") and n.name.split("\t")[0] == name
                            and n.getState().contains(pyatspi.STATE_SHOWING) and extents(n)[2] > 0):
                        return n
                except Exception:
                    continue
        return None

    def choose(self, *path):
        bar = wait(lambda: next((n for n in self.nodes() if n.getRoleName() == "menu item"
                                 and n.name == path[0]), None), "menu " + path[0])
        self.click_node(bar)
        for name in path[1:]:
            self.click_node(wait(lambda: self.showing_item(name), "item " + name))

    def grab(self):
        xwd = os.path.join(self.work, "grab.xwd")
        png = os.path.join(self.work, "grab.ppm")
        run("xwd", "-display", self.display, "-root", "-silent", "-out", xwd)
        if run("convert", xwd, "-depth", "8", png).returncode != 0:
            raise Failed("the screen grab did not convert")
        with open(png, "rb") as f:
            data = f.read()
        fields, at = [], 0
        while len(fields) < 4:
            while data[at:at + 1].isspace():
                at += 1
            if data[at:at + 1] == b"#":
                at = data.index(b"\n", at) + 1
                continue
            end = at
            while not data[end:end + 1].isspace():
                end += 1
            fields.append(data[at:end])
            at = end
        width, height = int(fields[1]), int(fields[2])
        return numpy.frombuffer(data[at + 1:at + 1 + width * height * 3], dtype=numpy.uint8).reshape(height, width, 3)

    def tinted(self, left):
        """The box of the document area's pixels in the selection tint."""
        image = self.grab().astype(int)
        x, y, w, h = extents(self.node("frame", self.title) or next(self.nodes()))
        area = image[y:y + h, left:x + w]
        near = numpy.all(numpy.abs(area - TINT) <= TINT_TOLERANCE, axis=2)
        ys, xs = numpy.nonzero(near)
        if len(xs) < LEAST_TINTED:
            return None
        return (int(xs.min()) + left, int(ys.min()) + y, int(xs.max()) + left, int(ys.max()) + y)


def expected(search, file, word):
    out = run(search, file, word)
    if out.returncode != 0:
        raise Failed("zuvi-search failed: " + out.stderr)
    hits = json.loads(out.stdout)["hits"]
    return [h["page"] for h in hits]


def check(s, pages_of_hits, word, failures):
    s.key("ctrl+f")
    header = wait(lambda: s.node("label", "Search", showing=True), "the side bar headed Search")
    bar_right = extents(header)[0] + extents(header)[2]
    field = wait(lambda: s.node("text", showing=True), "the search field")
    s.click_node(field)
    s.xdo("type", "--delay", "40", word)
    s.key("Return")
    pages = sorted(set(pages_of_hits))
    want = ["Page %d" % (p + 1) for p in pages]
    wait(lambda: [r.name for r in s.rows()] == want, "the page nodes %r (shown: %r)" % (want, [r.name for r in s.rows()]))
    total = "%d found" % len(pages_of_hits)
    if s.node("label", total, showing=True) is None:
        failures.append("the result label does not read %r" % total)

    # Page 7's node opened holds its hits.
    seventh = "Page 7"
    if 6 not in pages:
        failures.append("zuvi-search reports no hit on page 7")
        return
    s.choose("View", "Zoom", "Actual Size")
    node = next(r for r in s.rows() if r.name == seventh)
    s.click_node(node)
    s.key("Right")
    count = pages_of_hits.count(6)
    wait(lambda: len(s.rows()) == len(pages) + count, "page 7's %d hits under its node" % count)
    names = [r.name for r in s.rows()]
    at = names.index(seventh)
    hits = s.rows()[at + 1:at + 1 + count]
    if not all(word in h.name for h in hits):
        failures.append("the hits under page 7 do not all show %r: %r" % (word, [h.name for h in hits]))

    before = s.tinted(bar_right + 10)
    s.click_node(hits[0])
    first = wait(lambda: s.tinted(bar_right + 10), "the first hit's highlight in the document")
    if before == first:
        failures.append("choosing a hit did not move the highlight")
    s.key("Down")
    second = wait(lambda: (lambda t: t if t and t != first else None)(s.tinted(bar_right + 10)),
                  "the next hit's highlight after Down")
    if second[0] <= first[0] and second[1] <= first[1]:
        failures.append("Down did not move to the next hit (from %r to %r)" % (first, second))

    s.key("ctrl+f")
    wait(lambda: s.node("label", "Search", showing=True) is None, "Ctrl+F hiding the side bar")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--app", required=True)
    parser.add_argument("--search", required=True)
    parser.add_argument("--file", required=True)
    parser.add_argument("--word", required=True)
    parser.add_argument("--work", required=True)
    args = parser.parse_args()
    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    # The accessibility bus before the program, so that it registers.
    pyatspi.Registry.getDesktop(0)
    failures = []
    pages_of_hits = expected(args.search, args.file, args.word)
    s = Session(args.app, args.file, args.work)
    try:
        check(s, pages_of_hits, args.word, failures)
    except Failed as e:
        failures.append(str(e))
    finally:
        s.close()
    for f in failures:
        print("FAILED:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
