#!/usr/bin/python3
# The recent documents panel and File > Open Recent as a user meets them:
# OrloPDF on an X server of the check's own (Xvfb, openbox, the session bus
# of dbus-run-session for AT-SPI) with a private HOME. A first start opens
# a.pdf, b.pdf and c.pdf and quits with Ctrl+Q; OrloPDF started alone then
# shows, on Ctrl+Super+3, their tiles newest first, each preview the stored
# thumbnail scaled to at most 185 points, framed in blue under the pointer.
# A click on a.pdf's preview opens it in that window (at actual size the
# page is zuvi-render's page 1 at 96 dpi) and its tile goes to the top; the
# submenu lists the names, a separator and Clear Menu, and opens b.pdf; a
# file handed to the running program after c.pdf was removed leaves no tile
# of c.pdf; Clear Menu empties the panel and the submenu.
#
#   recents_window_check.py --app OrloPDF --render zuvi-render
#       --files A.pdf B.pdf C.pdf D.pdf --work DIR
#
# The four files are copied as a.pdf to d.pdf. Exits 0 when every step
# held, otherwise prints what failed and exits 1.
import argparse
import io
import json
import os
import shutil
import subprocess
import sys
import time

import numpy
import pyatspi
from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "tests", "support"))
from orlo_atspi import walk, extents  # noqa: E402
sys.path.insert(0, os.path.join(HERE, "..", "..", "app", "tests"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "find-panel", "tests"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "command-set", "tests"))
import tool_window_checks  # noqa: E402
import search_window_check  # noqa: E402
import pages_window_check  # noqa: E402

Failed = tool_window_checks.Failed
wait = tool_window_checks.wait
NAMES = ("a", "b", "c", "d")
PREVIEW_SIDE = 185
PREVIEW_FRAME = (194, 198, 205)
HOVER_SURROUND = (61, 143, 225)
# A preview's size may be two points off the stored image's scaled size
# (the column can stand at a fraction of a point, which blends the grey
# frame's top and bottom rows into their neighbours), and its pixels this
# far off per channel on average (the scaling filters differ).
SIZE_SLACK = 2
PREVIEW_DIFFERENCE = 12.0
CLEAR_ITEM = "Clear Menu"
PANEL_HEADER = "Recent"
# Tall enough for three tiles one above the other.
WINDOW_SIZE = ("900", "1000")


class Session(search_window_check.Session):
    """The program over a private HOME and runtime folder shared by both
    starts, so that the second finds what the first stored."""

    def __init__(self, app, files, work):
        # The search check's session lends its node helpers; its own start
        # takes one file and no others.
        runtime = os.path.join(work, "runtime")
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        tool_window_checks.Session.__init__(self, app, files[0] if files else None, work,
                                            env={"XDG_RUNTIME_DIR": runtime}, more_files=files[1:])

    def retitle(self, stem):
        self.title = "Orlo PDF : " + stem if stem else "Orlo PDF"
        self.window = wait(lambda: self.xdo("search", "--onlyvisible", "--name", "^" + self.title + "$")
                           .split("\n")[0], "the window " + self.title)

    def tiles(self):
        """The panel's tile names from the top."""
        labels = [n for n in self.nodes() if self.is_tile_label(n)]
        return sorted(labels, key=lambda n: extents(n)[1])

    @staticmethod
    def is_tile_label(node):
        try:
            return (node.getRoleName() == "label" and node.name.endswith(".pdf")
                    and node.getState().contains(pyatspi.STATE_SHOWING) and extents(node)[2] > 0)
        except Exception:
            return False

    def tile_names(self):
        return [n.name for n in self.tiles()]

    def panel_shown(self):
        return self.node("label", PANEL_HEADER, showing=True) is not None

    def submenu(self):
        """File > Open Recent's entries as (role, name, enabled), top first;
        the menus close again."""
        opener = self.open_menu("File", "Open Recent")
        ox, oy, ow, oh = extents(opener)
        self.click_node(opener)
        wait(lambda: self.showing_item(CLEAR_ITEM), "the item " + CLEAR_ITEM)
        found = []
        for app in pyatspi.Registry.getDesktop(0):
            if app is None:
                continue
            for node in walk(app, tool_window_checks.MAX_DEPTH):
                try:
                    role = node.getRoleName()
                    if role not in ("menu item", "separator") or not node.getState().contains(pyatspi.STATE_SHOWING):
                        continue
                    # The bar's own items (Help stands right of the File
                    # menu too) are not the submenu's.
                    parent = node.parent
                    if parent is not None and parent.getRoleName() == "menu bar":
                        continue
                    x, y, w, h = extents(node)
                    # The submenu stands right of the File menu.
                    if x >= ox + ow - 4 and w > 0:
                        found.append((y, role, tool_window_checks.item_name(node),
                                      node.getState().contains(pyatspi.STATE_ENABLED)))
                except Exception:
                    continue
        self.key("Escape")
        self.key("Escape")
        wait(lambda: self.showing_item(CLEAR_ITEM) is None, "the menus closing")
        return [f[1:] for f in sorted(found)]


def stored_thumbnails(home):
    """Path -> thumbnail image of the recent list the program stored."""
    with open(os.path.join(home, ".orlopdf", "settings-user.json")) as f:
        tree = json.load(f)
    found = {}

    def visit(section):
        values = {v["key"]: v["value"] for v in section.get("values", [])}
        if "Path" in values and values.get("Thumbnail"):
            found[values["Path"]] = Image.open(io.BytesIO(bytes.fromhex(values["Thumbnail"]))).convert("RGB")
        for sub in section.get("sections", []):
            visit(sub)
    visit(tree)
    return found


def scaled_size(image):
    w, h = image.size
    scale = min(1.0, PREVIEW_SIDE / max(w, h))
    return int(w * scale), int(h * scale)


def preview_box(grab, label):
    """The preview above a tile's label on the screen: the inside of its grey
    frame as (left, top, right, bottom), None when no frame is there."""
    x, y, w, _ = label
    area = grab[max(0, y - PREVIEW_SIDE - 10):y, x:x + w].astype(int)
    ys, xs = numpy.nonzero(numpy.all(numpy.abs(area - PREVIEW_FRAME) <= 2, axis=2))
    if len(xs) == 0:
        return None
    top = max(0, y - PREVIEW_SIDE - 10)
    return x + int(xs.min()) + 1, top + int(ys.min()) + 1, x + int(xs.max()), top + int(ys.max())


def check_previews(s, thumbnails, paths, failures):
    grab = s.grab()
    for label in s.tiles():
        path = paths[label.name]
        box = preview_box(grab, extents(label))
        if box is None:
            failures.append("no framed preview above " + label.name)
            continue
        left, top, right, bottom = box
        want = scaled_size(thumbnails[path])
        got = (right - left, bottom - top)
        if any(abs(g - w) > SIZE_SLACK for g, w in zip(got, want)):
            s.keep_grab("preview-" + label.name)
            failures.append("%s: preview %r, not the stored thumbnail scaled to %r" % (label.name, got, want))
            continue
        shown = grab[top:bottom, left:right].astype(int)
        drawn = numpy.asarray(thumbnails[path].resize(got, Image.BILINEAR)).astype(int)
        difference = float(numpy.abs(shown - drawn).mean())
        if difference > PREVIEW_DIFFERENCE:
            s.keep_grab("preview-" + label.name)
            failures.append("%s: the preview differs from the stored thumbnail by %.1f per channel"
                            % (label.name, difference))


def surround_shown(s, label):
    x, y, w, _ = extents(label)
    area = s.grab()[max(0, y - PREVIEW_SIDE - 20):y, x:x + w].astype(int)
    return numpy.all(area == HOVER_SURROUND, axis=2).sum() > PREVIEW_SIDE


def tile(s, name):
    return next((n for n in s.tiles() if n.name == name), None)


def click_preview(s, name):
    x, y, w, _ = extents(wait(lambda: tile(s, name), "the tile " + name))
    s.click(x + w // 2, y - 40)


def show_panel(s):
    s.key("ctrl+super+3")
    wait(lambda: s.panel_shown(), "Ctrl+Super+3 showing the panel")


def expect_tiles(s, want, what):
    try:
        wait(lambda: s.tile_names() == want, what)
    except Failed:
        raise Failed("%s: the tiles %r, not %r" % (what, s.tile_names(), want))


def expect_submenu(s, names, what, failures):
    got = s.submenu()
    want = [("menu item", n, True) for n in names]
    want += [("separator", "", False)] if names else []
    want += [("menu item", CLEAR_ITEM, bool(names))]
    # A separator's enabled state is nothing to a user.
    if [(r, n, e if r != "separator" else False) for r, n, e in got] != want:
        failures.append("%s: File > Open Recent shows %r, not %r" % (what, got, want))


def first_start(args, files):
    """Opens the three files and quits with Ctrl+Q: run on a session bus of
    its own."""
    s = Session(args.app, files, args.work)
    try:
        s.key("ctrl+q")
        wait(lambda: s.app.poll() is not None, "the program quitting on Ctrl+Q")
    finally:
        s.close()


def check(s, args, files, failures):
    home = s.env["HOME"]
    paths = {os.path.basename(f): f for f in files}
    thumbnails = stored_thumbnails(home)
    missing = [f for f in files[:3] if f not in thumbnails]
    if missing:
        failures.append("the first start stored no thumbnail of %r" % missing)
    s.xdo("windowsize", "--sync", s.window, *WINDOW_SIZE)
    show_panel(s)
    expect_tiles(s, ["c.pdf", "b.pdf", "a.pdf"], "the panel of the empty window")
    if not missing:
        check_previews(s, thumbnails, paths, failures)

    # The pointer over c.pdf's preview.
    c = tile(s, "c.pdf")
    x, y, w, _ = extents(c)
    s.xdo("mousemove", "--sync", str(x + w // 2), str(y - 40))
    try:
        wait(lambda: surround_shown(s, c), "the blue surround under the pointer")
    except Failed as e:
        s.keep_grab("hover")
        failures.append(str(e))

    # A click on a.pdf's preview opens it in this window, and its tile
    # goes to the top.
    click_preview(s, "a.pdf")
    window = s.window
    s.retitle("a")
    if s.window != window:
        failures.append("a.pdf opened in another window")
    expect_tiles(s, ["a.pdf", "c.pdf", "b.pdf"], "after opening a.pdf from its tile")
    # The page alone in the view: the panel's white previews are no page.
    s.key("ctrl+super+3")
    wait(lambda: not s.panel_shown(), "Ctrl+Super+3 hiding the panel")
    s.choose("View", "Zoom", "Actual Size")
    time.sleep(1)
    pages_window_check.compare(s, args, args.work, 1, paths["a.pdf"], paths["b.pdf"], "a-actual-size", failures)

    expect_submenu(s, ["a.pdf", "c.pdf", "b.pdf"], "with a.pdf open", failures)
    s.choose("File", "Open Recent", "b.pdf")
    s.retitle("b")

    # A file handed to the running program after c.pdf went away.
    os.remove(paths["c.pdf"])
    try:
        handed = subprocess.run([args.app, paths["d.pdf"]], env=s.env, stdout=s.log, stderr=subprocess.STDOUT,
                                timeout=tool_window_checks.TIMEOUT_SECONDS, check=False)
    except subprocess.TimeoutExpired:
        raise Failed("OrloPDF d.pdf beside the running program did not hand the file over")
    if handed.returncode != 0:
        failures.append("OrloPDF d.pdf beside the running program exited with %d" % handed.returncode)
    s.retitle("d")
    s.xdo("windowactivate", "--sync", s.window)
    wait(lambda: s.bar_item("Edit"), "the menu bar of " + s.title)
    show_panel(s)
    expect_tiles(s, ["d.pdf", "b.pdf", "a.pdf"], "after c.pdf was removed and d.pdf handed over")

    s.choose("File", "Open Recent", CLEAR_ITEM)
    expect_tiles(s, [], "after Clear Menu")
    expect_submenu(s, [], "after Clear Menu", failures)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--app", required=True)
    parser.add_argument("--render", required=True)
    parser.add_argument("--files", nargs=4, required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--first-start", action="store_true", help=argparse.SUPPRESS)
    args = parser.parse_args()
    files = [os.path.join(args.work, n + ".pdf") for n in NAMES]
    if args.first_start:
        pyatspi.Registry.getDesktop(0)
        return tool_window_checks.run_session(lambda: None, lambda session, failures: first_start(args, files[:3]),
                                              args.work, "first start")
    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    for source, target in zip(args.files, files):
        shutil.copy(source, target)
    # Each start on a session bus of its own: the accessibility registry of
    # one bus did not show the second program's menu bar.
    session = os.path.join(HERE, "..", "..", "..", "tests", "support", "window-session")
    first = subprocess.run([session, sys.executable, os.path.abspath(__file__), "--first-start",
                            "--app", args.app, "--render", args.render, "--files", *args.files, "--work", args.work],
                           capture_output=True, text=True, check=False)
    if first.returncode != 0:
        print("the first start failed:\n" + first.stdout[-4000:])
        return 1
    os.rename(os.path.join(args.work, "program.log"), os.path.join(args.work, "first-program.log"))
    pyatspi.Registry.getDesktop(0)
    return tool_window_checks.run_session(lambda: Session(args.app, [], args.work),
                                          lambda session, failures: check(session, args, files, failures),
                                          args.work, "recent documents")


if __name__ == "__main__":
    sys.exit(main())
