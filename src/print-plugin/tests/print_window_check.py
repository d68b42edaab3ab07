#!/usr/bin/python3
# Printing as a user meets it: OrloPDF on an X server of the check's own
# (Xvfb, openbox, AT-SPI on the session bus of dbus-run-session) over a file
# of three pages of mixed sizes, with a CUPS scheduler of the check's own
# whose default is a test queue that writes each job to a file. The File
# menu, Ctrl+P and the print dialog as a sheet on the window, the job's
# pages and copies, the copies offered again, the toolbar button and a WWF
# copy that cannot be printed.
#
#   print_window_check.py print|wwf --app OrloPDF --work DIR
#
# Exits 0 when every step held, otherwise prints what failed and exits 1.
import argparse
import os
import shutil
import subprocess
import sys
import time

import pyatspi

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "app", "tests"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "tests", "support"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "toolstrip", "tests"))
from orlo_atspi import walk, extents  # noqa: E402
from tool_window_checks import Failed, Session, item_name, run, run_session, wait, MAX_DEPTH  # noqa: E402
from toolbar_window_checks import Bar, click_node, sheet_node  # noqa: E402

PAGES = [(612, 792, ["LetterTop", "LetterLow"]), (375, 525, ["SmallTop", "SmallLow"]),
         (816, 1056, ["LargeTop", "LargeLow"])]
QUEUE = "orlo-test"
# Grey levels below this are ink.
INK_BELOW = 160


def write_pdf(path):
    """Three pages of the sizes above, two words each (Helvetica 12)."""
    objects = ["<< /Type /Catalog /Pages 2 0 R >>", None, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"]
    kids = []
    for i, (w, h, words) in enumerate(PAGES):
        page = 4 + 2 * i
        kids.append("%d 0 R" % page)
        content = "BT /F1 12 Tf 40 %d Td (%s) Tj ET\nBT /F1 12 Tf %d 60 Td (%s) Tj ET\n" % (h - 60, words[0], w // 2,
                                                                                          words[1])
        objects.append("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %d %d] /Resources << /Font << /F1 3 0 R >> >> "
                       "/Contents %d 0 R >>" % (w, h, page + 1))
        objects.append("<< /Length %d >>\nstream\n%s\nendstream" % (len(content), content))
    objects[1] = "<< /Type /Pages /Kids [%s] /Count %d >>" % (" ".join(kids), len(PAGES))
    out, offsets = "%PDF-1.4\n", []
    for n, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += "%d 0 obj\n%s\nendobj\n" % (n, body)
    xref = len(out)
    out += "xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    out += "".join("%010d 00000 n \n" % o for o in offsets)
    out += "trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    with open(path, "w") as f:
        f.write(out)


class Scheduler:
    """cupsd with its own configuration under ROOT, listening on a socket
    there, with one raw queue whose backend writes each job to out/jobN.pdf
    and its copies beside it."""

    def __init__(self, root):
        self.root = root
        for d in ("bin/backend", "spool", "tmp", "cache", "state", "out"):
            os.makedirs(os.path.join(root, d), exist_ok=True)
        for d in ("daemon", "driver", "filter", "notifier"):
            os.symlink("/usr/lib/cups/" + d, os.path.join(root, "bin", d))
        backend = os.path.join(root, "bin", "backend", "testfile")
        with open(backend, "w") as f:
            f.write("#!/bin/sh\n"
                    "if [ $# -eq 0 ]; then echo 'direct testfile \"Unknown\" \"Test file\"'; exit 0; fi\n"
                    "dir=\"${DEVICE_URI#testfile:}\"\n"
                    "out=\"$dir/job$1.pdf\"\n"
                    "if [ -n \"$6\" ]; then cat \"$6\" > \"$out.part\"; else cat > \"$out.part\"; fi\n"
                    "echo \"$4\" > \"$dir/job$1.copies\"\n"
                    "mv \"$out.part\" \"$out\"\n")
        # Owned by root and private, so that the scheduler runs it as root.
        os.chmod(backend, 0o700)
        self.socket = os.path.join(root, "cups.sock")
        with open(os.path.join(root, "cupsd.conf"), "w") as f:
            f.write("Listen %s\nLogLevel debug\nWebInterface No\nBrowsing No\nDefaultAuthType None\n"
                    "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                    "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n" % self.socket)
        with open(os.path.join(root, "cups-files.conf"), "w") as f:
            f.write("ServerRoot {0}\nServerBin {0}/bin\nDataDir /usr/share/cups\nRequestRoot {0}/spool\n"
                    "TempDir {0}/tmp\nCacheDir {0}/cache\nStateDir {0}/state\nErrorLog {0}/error_log\n"
                    "AccessLog {0}/access_log\nPageLog {0}/page_log\nSystemGroup root\nFileDevice No\n"
                    "Sandboxing Relaxed\n".format(root))
        self.proc = subprocess.Popen(["/usr/sbin/cupsd", "-f", "-c", os.path.join(root, "cupsd.conf"), "-s",
                                      os.path.join(root, "cups-files.conf")],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.env = dict(os.environ, CUPS_SERVER=self.socket)
        wait(lambda: os.path.exists(self.socket), "the scheduler's socket")
        out = os.path.join(root, "out")
        for argv in (["lpadmin", "-p", QUEUE, "-v", "testfile:" + out, "-E"], ["lpadmin", "-d", QUEUE]):
            done = run(*argv, env=self.env)
            if done.returncode != 0:
                raise Failed("%s: %s%s" % (" ".join(argv), done.stdout, done.stderr))

    def jobs(self):
        out = os.path.join(self.root, "out")
        return sorted(os.path.join(out, n) for n in os.listdir(out) if n.endswith(".pdf"))

    def close(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()


def menu_items(s, menu):
    """The names of MENU's items in order (separators without a name left out)."""
    top = wait(lambda: s.bar_item(menu), "menu " + menu)
    x, y, w, h = extents(top)
    s.click(x + w // 2, y + h // 2)
    node = wait(lambda: s.showing_item("Page Setup\u2026"), "the File menu")
    parent = node.parent
    names = [item_name(parent.getChildAtIndex(i)) for i in range(parent.childCount)]
    s.key("Escape")
    return [n for n in names if n]


def dialog(s):
    """The print dialog's X window, once it shows."""
    return wait(lambda: s.xdo("search", "--onlyvisible", "--name", "^Print$").split("\n")[0], "the print dialog")


def transient_for(s, window):
    out = run("xprop", "-display", s.display, "-id", window, "WM_TRANSIENT_FOR").stdout
    return int(out.split("#")[1].strip(), 16) if "#" in out else None


def ink_pages(pdf, work):
    """For each page of the file: whether anything is drawn on it."""
    info = run("pdfinfo", pdf).stdout
    count = int(next(line.split()[1] for line in info.splitlines() if line.startswith("Pages:")))
    stem = os.path.join(work, "job-page")
    inked = []
    for n in range(1, count + 1):
        if run("pdftoppm", "-gray", "-r", "36", "-f", str(n), "-l", str(n), "-singlefile", pdf, stem).returncode:
            raise Failed("pdftoppm could not read page %d of %s" % (n, pdf))
        with open(stem + ".pgm", "rb") as f:
            data = f.read()
        # P5, width, height, maxval, one white-space byte, then the pixels.
        parts = data.split(maxsplit=4)
        if len(parts) < 5 or parts[0] != b"P5":
            raise Failed("pdftoppm wrote no grey image for page %d" % n)
        inked.append(any(b < INK_BELOW for b in parts[4]))
    return inked


def text_pages(pdf):
    """pdftotext of each page of the file, its words in reading order."""
    info = run("pdfinfo", pdf).stdout
    count = int(next(line.split()[1] for line in info.splitlines() if line.startswith("Pages:")))
    pages = []
    for n in range(1, count + 1):
        out = run("pdftotext", "-f", str(n), "-l", str(n), pdf, "-")
        if out.returncode:
            raise Failed("pdftotext could not read page %d of %s" % (n, pdf))
        pages.append(out.stdout.split())
    return pages


def copies_field(s):
    """The print dialog's copies field."""
    found = []
    for app in pyatspi.Registry.getDesktop(0):
        if app is None:
            continue
        for i in range(app.childCount):
            frame = app.getChildAtIndex(i)
            if frame is None or frame.name != "Print":
                continue
            for node in walk(frame, MAX_DEPTH):
                try:
                    if node.getRoleName() == "spin button" and node.name == "Copies:":
                        found.append(node)
                except Exception:
                    continue
    return found


def print_with_return(s):
    """Ctrl+P: the print dialog, standing on the window as its sheet."""
    s.key("ctrl+p")
    d = dialog(s)
    owner = transient_for(s, d)
    if owner != int(s.window):
        raise Failed("the print dialog stands on %r, not on the window %s" % (owner, s.window))
    return d


def log(text):
    print(text, file=sys.stderr, flush=True)


def check(s, scheduler, source, failures):
    names = menu_items(s, "File")
    if "Print\u2026" not in names:
        raise Failed("the File menu has no Print\u2026: %r" % names)
    at = names.index("Page Setup\u2026")
    if names[at + 1] != "Print\u2026":
        failures.append("Print\u2026 does not follow Page Setup\u2026: %r" % names)

    # Ctrl+P: the dialog on the window, Return prints to the default queue.
    node = s.open_menu("File", "Print\u2026")
    if not node.getState().contains(pyatspi.STATE_ENABLED):
        failures.append("Print\u2026 is not enabled for a PDF file")
    s.key("Escape")
    log("menu ok")
    print_with_return(s)
    log("dialog on the window")
    time.sleep(1)
    s.key("Return")
    job = wait(lambda: scheduler.jobs(), "the first job")[0]
    pages = ink_pages(job, s.work)
    if pages != [True, True, True]:
        failures.append("the job's pages: %r" % pages)
    printed, wanted = text_pages(job), text_pages(source)
    if printed != wanted:
        failures.append("the job's text by page is %r, the document's %r" % (printed, wanted))

    # Two copies: the job arrives with them and the next run offers them.
    log("first job")
    d = print_with_return(s)
    time.sleep(1)
    log("second dialog")
    copies = wait(lambda: copies_field(s), "the copies field")[0]
    copies.queryValue().currentValue = 2
    time.sleep(0.5)
    s.xdo("windowactivate", "--sync", d)
    s.key("Return")
    second = wait(lambda: [j for j in scheduler.jobs() if j != job], "the second job")[0]
    with open(second[:-len(".pdf")] + ".copies") as f:
        got = f.read().strip()
    if got != "2":
        failures.append("the second job has %s copies" % got)
    s.key("ctrl+p")
    d = dialog(s)
    time.sleep(1)
    shown = wait(lambda: copies_field(s), "the copies field again")[0].queryValue().currentValue
    if int(shown) != 2:
        failures.append("the next run offers %s copies" % shown)
    s.xdo("windowactivate", "--sync", d)
    s.key("Escape")
    wait(lambda: not s.xdo("search", "--onlyvisible", "--name", "^Print$"), "the print dialog closing")
    log("copies offered again")

    # The customisation sheet offers the print item; added, its button
    # prints as the menu item does. The wider window leaves the bar room.
    s.xdo("windowsize", s.window, "1200", "700")
    time.sleep(1)
    s.choose("View", "Customize Toolbar\u2026")
    click_node(s, wait(lambda: sheet_node(s, "push button", "Print\u2026"), "the sheet's Print\u2026"))
    click_node(s, wait(lambda: sheet_node(s, "push button", "Done"), "the sheet's Done"))
    button = wait(lambda: next((n for n in Bar(s).items() if n.name == "Print\u2026"), None),
                  "the toolbar's Print\u2026 button")
    done = scheduler.jobs()
    click_node(s, button)
    d = dialog(s)
    if transient_for(s, d) != int(s.window):
        failures.append("the toolbar's print dialog does not stand on the window")
    time.sleep(1)
    s.xdo("windowactivate", "--sync", d)
    s.key("Return")
    third = wait(lambda: [j for j in scheduler.jobs() if j not in done], "the toolbar button's job")[0]
    pages = ink_pages(third, s.work)
    if pages != [True, True, True]:
        failures.append("the toolbar button's job pages: %r" % pages)
    log("toolbar button printed")


def check_wwf(s, failures):
    node = s.open_menu("File", "Print\u2026")
    enabled = node.getState().contains(pyatspi.STATE_ENABLED)
    s.key("Escape")
    if enabled:
        failures.append("Print\u2026 is enabled for a WWF file")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("check", choices=("print", "wwf"))
    parser.add_argument("--app", required=True)
    parser.add_argument("--work", required=True)
    args = parser.parse_args()
    for tool in ("cupsd", "lpadmin"):
        if not shutil.which(tool) and not os.path.exists("/usr/sbin/" + tool):
            print("missing: " + tool)
            return 1
    work = os.path.join(os.path.abspath(args.work), args.check)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    source = os.path.join(work, "mixed.pdf")
    write_pdf(source)
    if args.check == "wwf":
        target = os.path.join(work, "refused.WWF")
        shutil.move(source, target)
    else:
        target = source
    scheduler = Scheduler(os.path.join(work, "cups"))
    try:
        env = {"CUPS_SERVER": scheduler.socket}
        if args.check == "wwf":
            return run_session(lambda: Session(args.app, target, work, env=env),
                               lambda session, failures: check_wwf(session, failures), work, "wwf")
        return run_session(lambda: Session(args.app, target, work, env=env),
                           lambda session, failures: check(session, scheduler, source, failures), work, "print")
    finally:
        scheduler.close()


if __name__ == "__main__":
    sys.exit(main())
