#!/usr/bin/python3
# Page backgrounds, margins and the reduced-size save as a user meets them:
# OrloPDF on an X server of the check's own (Xvfb, openbox, the session bus of
# dbus-run-session for AT-SPI).
#
#   colour:  Ctrl+Alt+P, "Background colour" #FF8000 on pages 1-2: the page
#            in view turns orange with its text over it; Ctrl+Z makes it
#            white again with nothing to save; Ctrl+Shift+Z orange again;
#            Ctrl+S saves content that begins with the marked background
#            group and a form of compound type Background (pikepdf over
#            qpdf --qdf), the same text, zuvi-render's page orange and the
#            page not listed unchanged. A save clears the history, so undo
#            is checked before it.
#   margins: "Margins" 50 60 50 40 on a page whose text reaches its edges;
#            undone, nothing to save; margins that are no numbers refused
#            with a message; redone and saved, every word of pdftotext
#            -bbox lies inside the margins and the inside words stay.
#   reduced: File > Save Reduced Size… at quality 0 on a file with an
#            outline, an attachment, XMP metadata, a structure tree and a
#            300 dpi image: pdfimages -list shows the image at 96 ppi or
#            less, and at least half of that, pdfdetach none, pdfinfo -meta nothing, no /Outlines or /StructTreeRoot;
#            qpdf --check passes.
#
#   background_window_check.py CHECK --app OrloPDF --render zuvi-render
#       --file ten-pages.pdf --work DIR
#
# Exits 0 when every step held, otherwise prints what failed and exits 1.
import os
import shutil
import sys
import time
import zlib

import numpy
import pikepdf
import pyatspi

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import pages_window_check as pages  # noqa: E402
from orlo_check_args import parse_check  # noqa: E402

tool_window_checks = pages.tool_window_checks
Failed = pages.Failed
run = pages.run
wait = pages.wait

ORANGE = numpy.array([255, 128, 0])
COLOUR_SLACK = 12
# Most of the page turns orange; the text stays dark over it.
LEAST_ORANGE = 0.9
DARK = 100
LEAST_DARK = 20
# zuvi-render's drawings of the undone file and of the original agree to
# this much per channel on average.
SAME_DRAWING = 0.5
PANEL_SECONDS = 2
MARGINS = (50, 60, 50, 40)
PAGE_W, PAGE_H = 600, 800
WORD_SLACK = 0.5
# Quality 0 brings images down to 96 ppi; an image brought further down
# than half of that lost more than the level asks for.
TARGET_PPI = 96
LEAST_PPI = TARGET_PPI // 2
QUALITY_0 = "0 – smallest (96 dpi, no metadata, bookmarks, attachments or tags)"


def write_pdf(path, objects):
    """A file of the objects, numbered from 1, the first the catalogue."""
    out = bytearray(b"%PDF-1.7\n")
    offsets = []
    for i, body in enumerate(objects):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % (i + 1) + body + b"\nendobj\n"
    start = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for o in offsets:
        out += b"%010d 00000 n \n" % o
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, start)
    with open(path, "wb") as f:
        f.write(out)


def stream(dictionary, data):
    return b"<< " + dictionary + b" /Length %d >>\nstream\n" % len(data) + data + b"\nendstream"


def edge_file(path):
    """One page of 600 x 800 whose text reaches its edges."""
    content = (b"BT /F1 12 Tf 5 785 Td (Top left words) Tj ET "
               b"BT /F1 12 Tf 480 400 Td (Right edge words) Tj ET "
               b"BT /F1 12 Tf 200 10 Td (Bottom words) Tj ET "
               b"BT /F1 12 Tf 200 400 Td (Inside words) Tj ET")
    write_pdf(path, [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                     b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 800] /Contents 4 0 R "
                     b"/Resources << /Font << /F1 5 0 R >> >> >>",
                     stream(b"", content),
                     b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"])


def rich_file(path):
    """A page with a 300 dpi image, an outline, an attachment, XMP metadata
    and a structure tree."""
    side = 300
    pixels = b"".join(bytes((x * 255 // side, y * 255 // side, 128)) for y in range(side) for x in range(side))
    image = zlib.compress(pixels)
    content = b"q 72 0 0 72 100 600 cm /Im1 Do Q BT /F1 12 Tf 100 500 Td (Reduced) Tj ET"
    write_pdf(path, [
        b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
        b"/Resources << /Font << /F1 5 0 R >> /XObject << /Im1 6 0 R >> >> >>",
        stream(b"", content),
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        stream(b"/Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceRGB "
               b"/BitsPerComponent 8 /Filter /FlateDecode" % (side, side), image)])
    with pikepdf.open(path, allow_overwriting_input=True) as pdf:
        with pdf.open_outline() as outline:
            outline.root.append(pikepdf.OutlineItem("Start", 0))
        pdf.attachments["note.txt"] = pikepdf.AttachedFileSpec(pdf, b"attached words\n", mime_type="text/plain")
        with pdf.open_metadata(set_pikepdf_as_editor=False) as meta:
            meta["dc:title"] = "Reduced size"
        pdf.Root.StructTreeRoot = pdf.make_indirect(pikepdf.Dictionary(Type=pikepdf.Name.StructTreeRoot))
        pdf.Root.MarkInfo = pikepdf.Dictionary(Marked=True)
        pdf.save(path)


def marked_pages(path):
    """Per page of qpdf's --qdf form: whether the content starts with a
    marked background group, and the compound type of the form it shows."""
    qdf = path + ".qdf.pdf"
    made = run("qpdf", "--qdf", "--object-streams=disable", path, qdf)
    if made.returncode not in (0, 3):
        raise Failed("qpdf --qdf: " + made.stderr)
    out = []
    with pikepdf.open(qdf) as pdf:
        for page in pdf.pages:
            ops = pikepdf.parse_content_stream(page)
            first = ops[0] if ops else None
            marked = first is not None and str(first.operator) == "BDC" and first.operands[0] == "/Artifact" \
                and first.operands[1].get("/Type") == "/Pagination" \
                and first.operands[1].get("/Subtype") == "/Background"
            kind = None
            for op in ops if marked else []:
                if str(op.operator) == "Do":
                    info = page.Resources.XObject[op.operands[0]].get("/PieceInfo")
                    if info is not None and "/ADBE_CompoundType" in info:
                        kind = str(info.ADBE_CompoundType.get("/Private"))
                    break
            out.append((marked, kind))
    return out


def texts(path):
    return [t.strip() for t in run("pdftotext", path, "-").stdout.split("\f")]


def orange_share(grab, box):
    left, top, right, bottom = box
    area = grab[top:bottom, left:right].astype(int)
    orange = numpy.all(numpy.abs(area - ORANGE) <= COLOUR_SLACK, axis=2).mean()
    dark = int(numpy.all(area < DARK, axis=2).sum())
    return orange, dark


def check_colour(s, args, target, failures):
    work = s.work
    original = os.path.join(work, "original.pdf")
    shutil.copy(target, original)
    s.choose("View", "Document View", "Single Page")
    s.choose("View", "Zoom", "Actual Size")
    pages.show_page(s, 1)
    box = tool_window_checks.page_box(s.grab().astype(int))

    def shows(when, want):
        time.sleep(1)
        orange, dark = orange_share(s.grab(), box)
        if (orange >= LEAST_ORANGE) != want or dark < LEAST_DARK:
            s.keep_grab(when)
            failures.append("%s: %.2f of the page is orange, %d pixels dark" % (when, orange, dark))

    pages.run_sheet(s, "Background colour (#RRGGBB; white removes)", "1-2", "#FF8000")
    shows("done", True)
    # Undone: white again, and nothing left to save (a save also clears the
    # history, so undo is checked before it).
    s.key("ctrl+z")
    shows("undone", False)
    s.key("ctrl+s")
    time.sleep(2)
    if any(marked for marked, _ in marked_pages(target)) or texts(target) != texts(original):
        failures.append("undone, the file is no longer the original")
    s.key("ctrl+shift+z")
    shows("redone", True)
    s.save(target)
    tool_window_checks.qpdf_check(target)
    marks = marked_pages(target)
    want = [(True, "/Background")] * 2 + [(False, None)] * (len(marks) - 2)
    if marks != want:
        failures.append("saved with the colour, the pages' marks are %r" % (marks,))
    if texts(target) != texts(original):
        failures.append("the colour changed the text: %r" % (texts(target),))
    drawn = pages.reference(args.render, target, 1, work, "saved-1")
    orange, dark = orange_share(drawn, (0, 0, drawn.shape[1], drawn.shape[0]))
    if orange < LEAST_ORANGE or dark < LEAST_DARK:
        failures.append("zuvi-render draws %.2f of the saved page orange, %d pixels dark" % (orange, dark))
    mine = pages.reference(args.render, target, 3, work, "saved-3").astype(int)
    theirs = pages.reference(args.render, original, 3, work, "original-3").astype(int)
    if mine.shape != theirs.shape or numpy.abs(mine - theirs).mean() > SAME_DRAWING:
        failures.append("page 3, not listed, draws differently after the save")

    # An empty file is no image: a message, and nothing changes.
    empty = os.path.join(work, "empty.png")
    open(empty, "wb").close()
    pages.run_sheet(s, "Background image (image file path)", "3", empty)
    s.click_node(wait(lambda: pages.anywhere("push button", "OK"), "the message box"))
    time.sleep(1)
    # An image file's bitmap goes under page 3.
    picture = os.path.join(work, "picture.png")
    if run("convert", "-size", "40x20", "xc:blue", picture).returncode != 0:
        raise Failed("convert made no picture")
    images_before = len(run("pdfimages", "-list", target).stdout.splitlines())
    pages.run_sheet(s, "Background image (image file path)", "3", picture)
    s.save(target)
    tool_window_checks.qpdf_check(target)
    marks = marked_pages(target)
    if marks[2] != (True, None) or marks[:2] != want[:2]:
        failures.append("with the picture, the pages' marks are %r" % (marks,))
    if len(run("pdfimages", "-list", target).stdout.splitlines()) != images_before + 1:
        failures.append("the picture is not one more image of the file")


def words(path):
    """Every word of page 1 as (text, left, bottom, right, top) in page space."""
    out = run("pdftotext", "-bbox", "-f", "1", "-l", "1", path, "-").stdout
    found = []
    for line in out.splitlines():
        line = line.strip()
        if not line.startswith("<word "):
            continue
        attrs = dict(part.split("=") for part in line[len("<word "):line.index(">")].split())
        value = {k: float(v.strip('"')) for k, v in attrs.items()}
        text = line[line.index(">") + 1:line.index("</word>")]
        found.append((text, value["xMin"], PAGE_H - value["yMax"], value["xMax"], PAGE_H - value["yMin"]))
    return found


def check_margins(s, args, target, failures):
    original = os.path.join(s.work, "original.pdf")
    shutil.copy(target, original)
    before = words(original)
    left, top, right, bottom = MARGINS
    typed = " ".join(str(m) for m in MARGINS)
    pages.run_sheet(s, "Margins (left top right bottom, points)", "1", typed)
    s.key("ctrl+z")
    time.sleep(1)
    s.key("ctrl+s")
    time.sleep(2)
    if words(target) != before:
        failures.append("undone, the file is no longer the original")
    # Margins that are no numbers are refused where they are typed.
    pages.run_sheet(s, "Margins (left top right bottom, points)", "1", "nan 0 0 0")
    s.click_node(wait(lambda: pages.anywhere("push button", "OK"), "the message box"))
    time.sleep(1)
    s.key("ctrl+shift+z")
    time.sleep(1)
    s.save(target)
    tool_window_checks.qpdf_check(target)
    after = words(target)
    if [w[0] for w in after] != [w[0] for w in before]:
        failures.append("with margins the page reads %r" % ([w[0] for w in after],))
    for text, x1, y1, x2, y2 in after:
        if x1 < left - WORD_SLACK or x2 > PAGE_W - right + WORD_SLACK or y1 < bottom - WORD_SLACK \
                or y2 > PAGE_H - top + WORD_SLACK:
            failures.append("the word %s lies at (%.1f %.1f %.1f %.1f), in a margin" % (text, x1, y1, x2, y2))
    inside = [w for w in before if w[0] == "Inside"]
    if inside and [w for w in after if w[0] == "Inside"] != inside:
        failures.append("a word inside the margins moved")


def check_reduced(s, args, target, failures):
    copy = os.path.join(s.work, "reduced.pdf")
    s.choose("File", "Save Reduced Size…")
    try:
        save = wait(lambda: pages.anywhere("push button", "Save…"), "the quality box")
    except Failed:
        s.grab()
        s.keep_grab("no-quality-box")
        raise
    # The level shown first is the smallest file.
    wait(lambda: pages.anywhere("combo box", QUALITY_0), "the quality pop-up at " + QUALITY_0)
    s.click_node(save)
    time.sleep(PANEL_SECONDS)
    s.key("ctrl+a")
    s.xdo("type", "--delay", "30", copy)
    s.key("Return")
    wait(lambda: os.path.exists(copy) and run("qpdf", "--check", copy).returncode == 0, "the reduced copy")
    listed = run("pdfimages", "-list", copy).stdout.splitlines()[2:]
    if not listed:
        failures.append("the reduced copy has no image")
    for line in listed:
        cols = line.split()
        if not all(LEAST_PPI <= int(ppi) <= TARGET_PPI for ppi in cols[12:14]):
            failures.append("an image is kept at %s x %s ppi" % (cols[12], cols[13]))
    attached = run("pdfdetach", "-list", copy).stdout
    if not attached.startswith("0 embedded files"):
        failures.append("attachments kept: " + attached)
    meta = run("pdfinfo", "-meta", copy).stdout.strip()
    if meta:
        failures.append("metadata kept: " + meta[:200])
    with pikepdf.open(copy) as pdf:
        for key in ("/Outlines", "/StructTreeRoot"):
            if key in pdf.Root:
                failures.append(key + " kept")
    if "Reduced" not in run("pdftotext", copy, "-").stdout:
        failures.append("the text was lost")


CHECKS = {"colour": check_colour, "margins": check_margins, "reduced": check_reduced}


def main():
    args, work = parse_check(CHECKS, "--app", "--render", "--file")
    if args.check == "colour":
        target = os.path.join(work, os.path.basename(args.file))
        shutil.copy(args.file, target)
    elif args.check == "margins":
        target = os.path.join(work, "edges.pdf")
        edge_file(target)
    else:
        target = os.path.join(work, "rich.pdf")
        rich_file(target)
    pyatspi.Registry.getDesktop(0)
    return tool_window_checks.run_session(lambda: pages.Session(args.app, target, work),
                                          lambda session, failures: CHECKS[args.check](session, args, target,
                                                                                       failures),
                                          work, "background " + args.check)


if __name__ == "__main__":
    sys.exit(main())
