#!/usr/bin/python3
# Cropping a picture and clipping it as a user meets them: OrloPDF on an X
# server of the check's own over a one-page file with a 400 x 300 picture
# that has a soft mask. The picture is picked with the edit tool, its
# context menu's Crop Image entered, its right edge dragged a quarter in
# and the crop applied with a double click; undone and redone with the
# keys, saved with Ctrl+S and read with pdfimages and pdftoppm. Then Edit
# Clipping Path: a rectangle drawn over its left half (grabbed before the
# release, the rubber rectangle tinted over the picture) and moved 20
# pixels right, both clip tools ended with a double click, saved and read with
# qpdf and pdftoppm; entered again, the clip picked and deleted from its
# own menu and saved, the content as before the clip. A save ends the
# history: the undos and redos of each part come before its save.
#
#   crop_clip_window_checks.py crop-clip --app OrloPDF --file review.pdf --work DIR
#
# Exits 0 when every step held, otherwise prints what failed and exits 1.
import os
import re
import sys
import time
import zlib

import numpy
import pikepdf

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tool_window_checks import Failed, quit_cleanly, qpdf_check, read_ppm, run, run_checks, SETTLE_SECONDS  # noqa: E402
from inserting_window_checks import drag, menu_item, pictures  # noqa: E402

# The picture: 400 x 300 pixels, red across and green up, with an opaque
# soft mask, drawn one point a pixel with its lower-left corner at
# PICTURE_AT on page 1.
PICTURE_SIZE = (400, 300)
PICTURE_AT = (100.0, 300.0)
PICTURE_NAME = "/CropPicture"
# How far a rendering of the kept part may differ from the original's.
RENDER_SLACK = 2
# Rows and columns of the kept part left out at its edges, where the
# renderer blends the picture with the page.
EDGE_MARGIN = 3
# Lighter by this much on average where the veil lies over the picture.
VEIL_LEAST = 40
# The rubber rectangle of a clip being drawn: dark red at a fifth, looked
# at this far inside its edges, its average within this of the colour laid
# over what the screen showed there.
BAND_RGB = (0xA0, 0x0A, 0x0A)
BAND_ALPHA = 0x33 / 255.0
BAND_MARGIN = 6
BAND_SLACK = 4
DRAG_STEPS = 10


def add_picture(target):
    with pikepdf.open(target, allow_overwriting_input=True) as pdf:
        width, height = PICTURE_SIZE
        rows = bytearray()
        for y in range(height):
            green = (height - 1 - y) * 255 // (height - 1)
            for x in range(width):
                rows += bytes((x * 255 // (width - 1), green, 128))
        image = pikepdf.Stream(pdf, zlib.compress(bytes(rows)))
        image.Type, image.Subtype = pikepdf.Name.XObject, pikepdf.Name.Image
        image.Width, image.Height = width, height
        image.ColorSpace, image.BitsPerComponent = pikepdf.Name.DeviceRGB, 8
        image.Filter = pikepdf.Name.FlateDecode
        mask = pikepdf.Stream(pdf, zlib.compress(b"\xff" * width * height))
        mask.Type, mask.Subtype = pikepdf.Name.XObject, pikepdf.Name.Image
        mask.Width, mask.Height = width, height
        mask.ColorSpace, mask.BitsPerComponent = pikepdf.Name.DeviceGray, 8
        mask.Filter = pikepdf.Name.FlateDecode
        image.SMask = pdf.make_indirect(mask)
        page = pdf.pages[0]
        if "/Resources" not in page.obj:
            page.obj.Resources = pikepdf.Dictionary()
        if "/XObject" not in page.obj.Resources:
            page.obj.Resources.XObject = pikepdf.Dictionary()
        page.obj.Resources.XObject[PICTURE_NAME] = pdf.make_indirect(image)
        x, y = PICTURE_AT
        page.contents_add(pikepdf.Stream(pdf, ("q %d 0 0 %d %g %g cm %s Do Q" % (
            width, height, x, y, PICTURE_NAME)).encode()), prepend=False)
        pdf.save(target)


def render(target, name):
    """Page 1 as pdftoppm draws it at 72 dpi: one pixel a point, y down."""
    stem = os.path.join(os.path.dirname(target), name)
    got = run("pdftoppm", "-r", "72", "-f", "1", "-l", "1", "-singlefile", target, stem)
    if got.returncode != 0:
        raise Failed("pdftoppm: " + got.stderr)
    return read_ppm(stem + ".ppm").astype(int)


def rows_of(y0, y1, height):
    """Raster rows of page heights Y0 to Y1 (points, y up)."""
    return int(height - y1), int(height - y0)


def content_before_picture(target):
    """The operators of page 1, as qpdf --qdf writes them, up to the first
    image Do."""
    qdf = target + ".qdf.pdf"
    got = run("qpdf", "--qdf", "--object-streams=disable", target, qdf)
    if got.returncode not in (0, 3):
        raise Failed("qpdf --qdf: " + got.stderr)
    with pikepdf.open(qdf) as pdf:
        page = pdf.pages[0]
        xobjects = page.obj.get("/Resources", {}).get("/XObject", {})
        out = []
        for operands, operator in pikepdf.parse_content_stream(page):
            op = str(operator)
            if op == "Do" and str(operands[0]) in xobjects and \
                    xobjects[str(operands[0])].get("/Subtype") == pikepdf.Name.Image:
                return out
            out.append((op, [float(v) for v in operands] if op in ("cm", "re") else []))
    return out


def content_streams(target):
    with pikepdf.open(target) as pdf:
        page = pdf.pages[0]
        return pikepdf.unparse_content_stream(pikepdf.parse_content_stream(page))


def mean_brightness(grab, box):
    x0, y0, x1, y1 = box
    return float(grab[y0:y1, x0:x1].astype(int).mean())


def channel_means(grab, box):
    x0, y0, x1, y1 = box
    return grab[y0:y1, x0:x1].reshape(-1, 3).astype(float).mean(axis=0)


def check_rubber_band(s, start, end, failures):
    """A drag from START to END with the clip tool, held before the release:
    the rectangle shows tinted in the band's colour over what lies under
    it, and nothing beside it changes."""
    plain = s.grab()
    s.xdo("mousemove", "--sync", str(start[0]), str(start[1]))
    s.xdo("mousedown", "1")
    for k in range(1, DRAG_STEPS + 1):
        s.xdo("mousemove", "--sync", str(start[0] + (end[0] - start[0]) * k // DRAG_STEPS),
              str(start[1] + (end[1] - start[1]) * k // DRAG_STEPS))
        time.sleep(0.05)
    time.sleep(SETTLE_SECONDS)
    held = s.grab()
    s.xdo("mouseup", "1")
    time.sleep(SETTLE_SECONDS)
    inside = (start[0] + BAND_MARGIN, start[1] + BAND_MARGIN, end[0] - BAND_MARGIN, end[1] - BAND_MARGIN)
    width = end[0] - start[0]
    beside = (end[0] + BAND_MARGIN, inside[1], end[0] + width // 2, inside[3])
    under = channel_means(plain, inside)
    wanted = under + (numpy.array(BAND_RGB, dtype=float) - under) * BAND_ALPHA
    got = channel_means(held, inside)
    if numpy.abs(got - wanted).max() > BAND_SLACK:
        s.keep_grab("rubber-band")
        failures.append("the rubber rectangle during the clip drag averages %s, wanted %s over %s"
                        % (got.round(1).tolist(), wanted.round(1).tolist(), under.round(1).tolist()))
    if numpy.abs(channel_means(held, beside) - channel_means(plain, beside)).max() > BAND_SLACK:
        s.keep_grab("rubber-band-beside")
        failures.append("the picture beside the rubber rectangle changed during the clip drag")


def check_crop_clip(s, target, failures):
    original = os.path.join(s.work, "original.pdf")
    with open(target, "rb") as f, open(original, "wb") as g:
        g.write(f.read())
    s.choose("Edit", "Edit Objects")
    page = s.fit_page()
    scale = page[2]
    x, y = PICTURE_AT
    w, h = PICTURE_SIZE
    centre = s.screen(page, x + w / 2, y + h / 2)
    s.click(*centre)
    s.click(centre[0], centre[1], button="3")
    menu_item(s, "Crop Image")
    before = s.grab()
    # The cut part on the screen, kept clear of the outlines.
    left, top = s.screen(page, x + 0.78 * w, y + 0.9 * h)
    right, bottom = s.screen(page, x + 0.97 * w, y + 0.1 * h)
    cut = (left, top, right, bottom)
    kl, kt = s.screen(page, x + 0.1 * w, y + 0.9 * h)
    kr, kb = s.screen(page, x + 0.6 * w, y + 0.1 * h)
    kept = (kl, kt, kr, kb)
    drag(s, s.screen(page, x + w, y + h / 2), s.screen(page, x + 0.75 * w, y + h / 2))
    during = s.grab()
    if mean_brightness(during, cut) - mean_brightness(before, cut) < VEIL_LEAST:
        s.keep_grab("no-veil")
        failures.append("the cut part is not veiled: %.1f before, %.1f after the drag"
                        % (mean_brightness(before, cut), mean_brightness(during, cut)))
    if abs(mean_brightness(during, kept) - mean_brightness(before, kept)) > 2:
        s.keep_grab("veiled-kept")
        failures.append("the kept part changed on the screen during the crop")
    s.click(*s.screen(page, x + 0.375 * w, y + h / 2), repeat=2)
    s.key("ctrl+z")
    undone = s.grab()
    if abs(mean_brightness(undone, cut) - mean_brightness(before, cut)) > 6:
        s.keep_grab("not-undone")
        failures.append("Ctrl+Z did not bring the cut part back on the screen")
    s.key("ctrl+shift+z")
    s.save(target)
    qpdf_check(target)
    kept_size = (w * 3 // 4, h)
    if pictures(target) != [kept_size, kept_size]:
        failures.append("pdfimages lists %r after the crop, wanted the picture and its mask %r"
                        % (pictures(target), kept_size))
    was, now = render(original, "original"), render(target, "cropped")
    r0, r1 = rows_of(y + EDGE_MARGIN, y + h - EDGE_MARGIN, was.shape[0])
    c0, c1 = int(x) + EDGE_MARGIN, int(x + 0.75 * w) - EDGE_MARGIN
    if numpy.abs(was[r0:r1, c0:c1] - now[r0:r1, c0:c1]).max() > RENDER_SLACK:
        failures.append("the kept part renders differently after the crop")
    cut_part = now[r0:r1, int(x + 0.75 * w) + EDGE_MARGIN:int(x + w) - EDGE_MARGIN]
    if cut_part.min() < 250:
        failures.append("the cut part still shows the picture after the crop")
    cropped_content = content_streams(target)

    # The clip: a rectangle over the kept picture's left half, moved right.
    w = kept_size[0]
    s.click(*s.screen(page, x + w / 2, y + h / 2))
    s.click(*s.screen(page, x + w / 2, y + h / 2), button="3")
    menu_item(s, "Edit Clipping Path")
    start, end = s.screen(page, x + 5, y + h - 5), s.screen(page, x + w / 2, y + 5)
    check_rubber_band(s, start, end, failures)
    inside = s.screen(page, x + w / 4, y + h / 2)
    drag(s, inside, (inside[0] + 20, inside[1]))
    s.click(inside[0] + 20, inside[1], repeat=2)
    # Undone to the start the picture shows whole again; redone, clipped.
    right_half = s.screen(page, x + w * 3 / 4, y + h / 2)
    for _ in range(2):
        s.key("ctrl+z")
    if s.grab()[right_half[1], right_half[0]].min() > 250:
        s.keep_grab("clip-not-undone")
        failures.append("after undoing the clip the picture's right half is not shown")
    for _ in range(2):
        s.key("ctrl+shift+z")
    if s.grab()[right_half[1], right_half[0]].min() < 250:
        s.keep_grab("clip-not-redone")
        failures.append("after redoing the clip the picture's right half is still shown")
    s.save(target)
    qpdf_check(target)
    ops = content_before_picture(target)
    names = [op for op, _ in ops]
    shift = 20 / scale
    found = False
    for k in range(len(names) - 4):
        if names[k:k + 5] != ["cm", "re", "W", "n", "cm"]:
            continue
        there, rect, back = ops[k][1], ops[k + 1][1], ops[k + 4][1]
        if (len(there) == 6 and abs(there[4] - shift) < 1.5 / scale and abs(there[5]) < 1e-3
                and len(back) == 6 and abs(back[4] + there[4]) < 1e-3 and len(rect) == 4
                and abs(rect[0] - (x + 5)) < 2 and abs(rect[2] - (w / 2 - 5)) < 2):
            found = True
    if not found:
        failures.append("no moved clip rectangle before the picture's Do: %r" % (ops,))
    clipped = render(target, "clipped")
    ry = int(clipped.shape[0] - (y + h / 2))
    if clipped[ry, int(x + w / 4 + shift)].min() > 250:
        failures.append("the picture is not drawn inside the moved clip")
    for px in (int(x + 3 + shift / 2), int(x + w * 3 / 4)):
        if clipped[ry, px].min() < 250:
            failures.append("the picture is drawn outside the clip at x %d" % px)

    # Entered again: the clip picked and deleted from its menu; the page's
    # content is as it was before the clip.
    at = s.screen(page, x + w / 4 + shift, y + h / 2)
    s.click(*at)
    s.click(at[0], at[1], button="3")
    menu_item(s, "Edit Clipping Path")
    s.click(*at)
    s.click(at[0], at[1], button="3")
    menu_item(s, "Delete Clipping Path")
    time.sleep(SETTLE_SECONDS)
    shown = s.grab()
    outside = s.screen(page, x + w * 3 / 4, y + h / 2)
    if shown[outside[1], outside[0]].min() > 250:
        s.keep_grab("clip-kept")
        failures.append("after Delete Clipping Path the picture is still clipped on the screen")
    s.save(target)
    qpdf_check(target)
    if content_streams(target) != cropped_content:
        failures.append("after deleting the clip the page's content differs from before it")
    if pictures(target) != [kept_size, kept_size]:
        failures.append("pdfimages lists %r at the end" % (pictures(target),))
    quit_cleanly(s, failures)


CHECKS = {"crop-clip": check_crop_clip}
PREPARE = {"crop-clip": add_picture}

if __name__ == "__main__":
    sys.exit(run_checks(CHECKS, PREPARE))
