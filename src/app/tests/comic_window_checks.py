#!/usr/bin/python3
# Comic-book archives as a user meets them: OrloPDF on an X server of the
# check's own (see tool_window_checks.py) opens a .cbz chosen with Ctrl+O, or
# a .cbr given on its command line, as a PDF of the archive's images. The PDF
# the program wrote is read with pdfinfo and pdfimages, and its first page,
# shown at actual size, is compared with zuvi-render's drawing at 96 dpi.
# images-menu makes a PDF of a picture from File > Create PDF From;
# images-menu-gif the same of a GIF with a transparent colour, its page shown
# as zuvi-render draws it.
#
#   comic_window_checks.py CHECK --app OrloPDF --render zuvi-render --work DIR
#
# CHECK is cbz-open, cbr-start, images-menu or images-menu-gif. Exits 0 when every step held, otherwise
# prints what failed and exits 1.
import os
import struct
import sys
import time
import zipfile
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "tests", "support"))
from orlo_check_args import parse_check  # noqa: E402
from tool_window_checks import (Failed, Session, page_box, page_difference, read_ppm, run,  # noqa: E402
                                run_session, wait)

PANEL_SECONDS = 2.0
# The pages, in the order their names give ("10" after "2"): pixels across
# and down, and the colour of the block on white paper.
PAGES = (("1.png", 320, 240, (200, 30, 30)), ("2.png", 260, 300, (30, 150, 40)), ("10.png", 400, 200, (20, 40, 190)))
# At actual size the first page and zuvi-render's at 96 dpi agree to this
# much per channel.
SAME_PIXELS = 2.0


def png(width, height, colour):
    """A white RGB picture with a block of COLOUR in its upper left half."""
    rows = []
    for y in range(height):
        row = bytearray(b"\xff" * (width * 3))
        if height // 6 <= y < height // 2:
            for x in range(width // 8, width // 2):
                row[3 * x:3 * x + 3] = bytes(colour)
        rows.append(b"\0" + bytes(row))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(b"".join(rows))) + chunk(b"IEND", b""))


def entries():
    # Listed out of order, in a subfolder, with a file that is no picture.
    out = [("Book/" + name, png(w, h, c)) for name, w, h, c in reversed(PAGES)]
    out.insert(1, ("Book/notes.txt", b"not a picture"))
    return out


def write_cbz(path):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in entries():
            z.writestr(name, data)


def rar_block(rest):
    return struct.pack("<H", zlib.crc32(rest) & 0xFFFF) + rest


def write_cbr(path):
    """A RAR 4 archive of stored entries, each with its CRC."""
    out = b"Rar!\x1a\x07\x00" + rar_block(struct.pack("<BHHHI", 0x73, 0, 13, 0, 0))
    long_block, stored, dos_time, archive_attr = 0x8000, 0x30, 0x58210000, 0x20
    for name, data in entries():
        raw = name.encode()
        head = struct.pack("<BHHIIBIIBBHI", 0x74, long_block, 32 + len(raw), len(data), len(data), 0,
                           zlib.crc32(data), dos_time, 20, stored, len(raw), archive_attr) + raw
        out += rar_block(head) + data
    out += rar_block(struct.pack("<BHH", 0x7B, 0x4000, 7))
    with open(path, "wb") as f:
        f.write(out)


def written_pdf(home):
    """The PDF the program made of the archive, somewhere under its home."""
    for folder, _, files in os.walk(home):
        if "Book.pdf" in files:
            return os.path.join(folder, "Book.pdf")
    return None


def page_sizes(pdf):
    out = run("pdfinfo", "-f", "1", "-l", "100", pdf).stdout
    sizes = []
    for line in out.splitlines():
        if line.startswith("Page") and "size:" in line:
            words = line.split("size:")[1].split()
            sizes.append((float(words[0]), float(words[2])))
    return sizes


def image_sizes(pdf):
    sizes = []
    for line in run("pdfimages", "-list", pdf).stdout.splitlines():
        words = line.split()
        if len(words) > 4 and words[0].isdigit() and words[2] == "image":
            sizes.append((int(words[3]), int(words[4])))
    return sizes


def reference(render, pdf, work):
    prefix = os.path.join(work, "reference")
    drawn = run(render, "--dpi", "96", "--format", "ppm", "--page", "1", "-o", prefix, pdf)
    made = sorted(f for f in os.listdir(work) if f.startswith("reference") and f.endswith(".ppm"))
    if drawn.returncode != 0 or not made:
        raise Failed("zuvi-render drew nothing: " + drawn.stderr)
    return read_ppm(os.path.join(work, made[-1]))


def check_pdf(s, args, work, failures):
    """The window's document is the archive's pictures, page by page, each as
    big in points as in pixels; its first page shows as zuvi-render draws it."""
    pdf = wait(lambda: written_pdf(s.env["HOME"]), "the PDF made of the archive")
    wanted = [(w, h) for _, w, h, _ in PAGES]
    if [(round(w), round(h)) for w, h in page_sizes(pdf)] != wanted:
        failures.append("pages %r, wanted %r" % (page_sizes(pdf), wanted))
    if image_sizes(pdf) != wanted:
        failures.append("images %r, wanted %r" % (image_sizes(pdf), wanted))
    compare_first_page(s, args, pdf, work, failures)


def compare_first_page(s, args, pdf, work, failures):
    s.xdo("windowactivate", "--sync", s.window)
    s.choose("View", "Zoom", "Actual Size")
    time.sleep(1)
    grab = s.grab().astype(int)
    left, top, right, bottom = page_box(grab)
    drawn = reference(args.render, pdf, work).astype(int)
    d = page_difference(grab, [drawn], left, top, bottom, right, within=True)
    if d is None or d > SAME_PIXELS:
        s.keep_grab("first-page")
        failures.append("the first page differs from zuvi-render's by %s per channel" % d)


# Ctrl+O in an empty window, the archive's path typed and Return: the
# window of the archive's PDF, titled by the archive's name.
def check_cbz_open(s, args, work, archive, failures):
    s.key("ctrl+o")
    time.sleep(PANEL_SECONDS)
    s.xdo("type", "--delay", "30", archive)
    s.key("Return")
    s.title = "Orlo PDF : Book"
    s.window = wait(lambda: s.xdo("search", "--onlyvisible", "--name", "^" + s.title + "$").split("\n")[0],
                    "the window " + s.title)
    check_pdf(s, args, work, failures)


# The archive on the command line opens in the same way.
def check_cbr_start(s, args, work, archive, failures):
    check_pdf(s, args, work, failures)


def write_picture(path):
    _, w, h, colour = PAGES[0]
    with open(path, "wb") as f:
        f.write(png(w, h, colour))


# File > Create PDF From > Image Files...: the picture's path typed in the
# open panel, a new PDF's path in the save panel: the window of that PDF,
# one page as big in points as the picture in pixels.
def write_gif(path):
    """The first page's picture as a GIF whose white is its transparent colour."""
    source = path + ".png"
    write_picture(source)
    made = run("convert", source, "-transparent", "white", path)
    os.remove(source)
    if made.returncode != 0:
        raise Failed("ImageMagick made no GIF: " + made.stderr)


def check_images_menu(s, args, work, picture, failures):
    target = os.path.join(os.path.dirname(picture), "Made.pdf")
    s.choose("File", "Create PDF From", "Image Files\u2026")
    time.sleep(PANEL_SECONDS)
    s.xdo("type", "--delay", "30", picture)
    s.key("Return")
    time.sleep(PANEL_SECONDS)
    s.key("ctrl+a")
    s.xdo("type", "--delay", "30", target)
    s.key("Return")
    s.title = "Orlo PDF : Made"
    s.window = wait(lambda: s.xdo("search", "--onlyvisible", "--name", "^" + s.title + "$").split("\n")[0],
                    "the window " + s.title)
    wanted = [(PAGES[0][1], PAGES[0][2])]
    if [(round(w), round(h)) for w, h in page_sizes(target)] != wanted:
        failures.append("pages %r, wanted %r" % (page_sizes(target), wanted))
    if image_sizes(target) != wanted:
        failures.append("images %r, wanted %r" % (image_sizes(target), wanted))
    checked = run("qpdf", "--check", target)
    if checked.returncode != 0:
        failures.append("qpdf: " + checked.stdout + checked.stderr)
    if picture.endswith(".gif"):
        # Its clear part shows the paper: the page looks as zuvi-render draws it.
        compare_first_page(s, args, target, work, failures)


CHECKS = {"cbz-open": (check_cbz_open, ".cbz", write_cbz), "cbr-start": (check_cbr_start, ".cbr", write_cbr),
          "images-menu": (check_images_menu, ".png", write_picture),
          "images-menu-gif": (check_images_menu, ".gif", write_gif)}


def main():
    args, work = parse_check(CHECKS, "--app", "--render")
    check, extension, write = CHECKS[args.check]
    archive = os.path.join(work, "comics folder", "Book" + extension)
    os.makedirs(os.path.dirname(archive))
    write(archive)
    return run_session(
        lambda: Session(args.app, archive if args.check == "cbr-start" else None, work),
        lambda session, failures: check(session, args, work, archive, failures), work, args.check)


if __name__ == "__main__":
    sys.exit(main())
