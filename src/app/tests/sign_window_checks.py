#!/usr/bin/python3
# Signing as a user meets it: OrloPDF on an X server of the check's own over
# a form with an empty signature field (sign_check.py's), HOME a folder of
# the check's own, a CA, a signer's PKCS#12 file and an NSS database that
# trusts the CA made at run time.
#
#   sign_window_checks.py CHECK --app OrloPDF --work DIR
#
# CHECK is field (a click on the empty field: the sheet, the PKCS#12 file
# typed into the open panel, a wrong password and its alert, the right one
# with the reason "Approved"; the widget shows the signer, Ctrl+S signs, and
# the signed field opens no sheet again), tool (Tools > Sign Document…, then
# a drag on page 1 places a new signed field in the dragged frame) or cancel
# (a certificate file removed before OK is told and asked for again, then
# the sheet cancelled: the saved file holds what the original held).
# Exits 0 when every step held, otherwise prints what failed and exits 1.
import argparse
import os
import shutil
import sys
import time

import numpy
import pikepdf
import pyatspi

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "App", "src", "signing-logic", "driver"))
from tool_window_checks import (Failed, Session, wait, run, read_ppm, run_session, walk, extents,  # noqa: E402
                                page_box, fresh_copy, MAX_DEPTH, SETTLE_SECONDS)
import sign_check  # noqa: E402

PASSWORD = sign_check.PASSWORD
# The fixture's pages are 300 by 200 points; the empty field's rectangle.
PAGE_W, PAGE_H = 300.0, 200.0
FIELD = (20, 20, 140, 60)
PANEL_SECONDS = 2.0
# The window's drawing of the signed widget agrees with the saved file's,
# drawn by zuvi-render and by mutool, to this much per channel on this share
# of its pixels. pdftoppm puts each glyph on a whole pixel of its own: a
# pixel of the window agrees with it when it lies, within the same slack,
# between the darkest and the lightest of pdftoppm's pixels up to one pixel
# away, which a drawing two pixels off or with other text no longer does.
CHANNEL_SLACK = 3
AGREEMENT = 0.97
POPPLER_REACH = 1
POPPLER_AGREEMENT = 0.99
SHEET_NAMES = ("Certificate file", "Password", "Reason", "Show name and date")


def node(name, roles=None):
    """The showing accessible node NAME (of one of ROLES) in any program."""
    for app in pyatspi.Registry.getDesktop(0):
        if app is None:
            continue
        for n in walk(app, MAX_DEPTH):
            try:
                if n.name == name and (roles is None or n.getRoleName() in roles) \
                        and n.getState().contains(pyatspi.STATE_SHOWING):
                    return n
            except Exception:
                continue
    return None


def press(s, n):
    x, y, w, h = extents(n)
    s.click(x + w // 2, y + h // 2)


def type_into(s, name, text):
    field = wait(lambda: node(name, ("text", "password text", "entry")), "the field " + name)
    press(s, field)
    s.key("ctrl+a")
    s.xdo("type", "--delay", "40", text)
    time.sleep(SETTLE_SECONDS)


def page_at(s):
    """(left, top, scale) of the page on the screen."""
    left, top, right, bottom = page_box(s.grab())
    return left, top, (right - left) / PAGE_W


def screen(page, px, py):
    left, top, scale = page
    return int(round(left + px * scale)), int(round(top + (PAGE_H - py) * scale))


def sheet_up():
    return all(node(n) is not None for n in SHEET_NAMES)


def fill_sheet(s, keys, password, reason=None):
    """The PKCS#12 file through Choose… and the open panel, the password and
    the reason; OK is left to the caller."""
    press(s, wait(lambda: node("Choose…", ("push button",)), "the Choose… button"))
    time.sleep(PANEL_SECONDS)
    s.key("ctrl+a")
    s.xdo("type", "--delay", "40", keys["p12"])
    s.key("Return")
    time.sleep(PANEL_SECONDS)
    type_into(s, "Password", password)
    if reason is not None:
        type_into(s, "Reason", reason)


def make_fixture(work):
    keys = os.path.join(work, "keys")
    os.makedirs(keys, exist_ok=True)
    p12s, nss = sign_check.make_keys(keys)
    form = os.path.join(work, "form.pdf")
    sign_check.make_form(form)
    return form, {"p12": p12s[0], "nss": nss, "dir": keys}


def pdfsig_blocks(path, keys):
    return sign_check.pdfsig(path, keys["nss"])


def no_password_under(folder):
    needle = PASSWORD.encode()
    for root, _, files in os.walk(folder):
        for f in files:
            try:
                if needle in open(os.path.join(root, f), "rb").read():
                    return os.path.join(root, f)
            except OSError:
                continue
    return None


def fields_of(path):
    with pikepdf.open(path) as pdf:
        out = []
        for f in pdf.Root.AcroForm.get("/Fields", []):
            v = f.get("/V")
            out.append((str(f.get("/T")), str(f.get("/FT")), [float(x) for x in f.get("/Rect", [])],
                        None if v is None else str(v.get("/Reason", "")) if isinstance(v, pikepdf.Dictionary)
                        else str(v)))
        return len(pdf.pages), out


def check_field(s, target, keys, failures):
    page = page_at(s)
    x, y = screen(page, (FIELD[0] + FIELD[2]) / 2.0, (FIELD[1] + FIELD[3]) / 2.0)
    s.click(x, y)
    wait(sheet_up, "the signing sheet with its four controls")
    box = node("Show name and date", ("check box",))
    if box is not None and not box.getState().contains(pyatspi.STATE_CHECKED):
        failures.append("Show name and date starts off")
    fill_sheet(s, keys, "wrong-password")
    s.key("Return")
    wait(lambda: node("The password is not correct.") is not None or None, "the wrong-password alert")
    s.key("Return")
    wait(sheet_up, "the sheet asking again")
    type_into(s, "Password", PASSWORD)
    type_into(s, "Reason", "Approved")
    s.key("Return")
    wait(lambda: not sheet_up(), "the sheet closing")
    time.sleep(1)
    s.xdo("mousemove", "--sync", "5", "1000")
    time.sleep(SETTLE_SECONDS)
    grab = s.grab()
    # Filled in, not yet saved: a click asks for no signing again.
    s.click(x, y)
    time.sleep(2)
    if sheet_up():
        failures.append("a click on the filled field opened the sheet again")
        s.key("Escape")
        wait(lambda: not sheet_up(), "the sheet closing")
    s.save(target)
    blocks = pdfsig_blocks(target, keys)
    if not (len(blocks) == 1 and "Signature is Valid." in blocks[0] and "Certificate is Trusted." in blocks[0]):
        failures.append("pdfsig does not trust the signed file: " + "".join(blocks))
    if "Orlo rsa Signer" not in "".join(blocks):
        failures.append("the signer's CN is not the signer's: " + "".join(blocks))
    with pikepdf.open(target) as pdf:
        field = [f for f in pdf.Root.AcroForm.Fields if str(f.T) == "approval"][0]
        if str(field.V.get("/Reason")) != "Approved":
            failures.append("/Reason is %r" % str(field.V.get("/Reason")))
    data = open(target, "rb").read()
    ranges = sign_check.byte_ranges(data)
    if len(ranges) != 1:
        failures.append("%d byte ranges" % len(ranges))
    else:
        verified, digest = sign_check.cms_check(target, data, ranges[0], keys["dir"], "window")
        if not (verified and digest):
            failures.append("openssl cms does not accept the byte ranges' signature")
    # The window drew the widget as the saved file draws it.
    scale = page[2]
    dpi = "%g" % (72.0 * scale)
    prefix = os.path.join(s.work, "saved")
    run("pdftoppm", "-f", "1", "-l", "1", "-r", dpi, "-singlefile", target, prefix)
    run("mutool", "draw", "-q", "-r", dpi, "-o", prefix + "-mutool.ppm", target, "1")
    run(os.path.join(os.path.dirname(s.program), "zuvi-render"), "--dpi", dpi, "--format", "ppm",
        "-o", prefix + "-zuvi", target)
    left, top = screen(page, FIELD[0], FIELD[3])
    right, bottom = screen(page, FIELD[2], FIELD[1])
    ours = grab[top + 1:bottom - 1, left + 1:right - 1].astype(int)
    rl, rt = int(round(FIELD[0] * scale)), int(round((PAGE_H - FIELD[3]) * scale))
    if ours.size == 0 or numpy.all(ours == 255):
        failures.append("the signed widget shows nothing")

    def agreement(path, reach):
        image = read_ppm(path).astype(int)
        y, x = rt + 1, rl + 1
        h, w = ours.shape[:2]
        near = [image[y + dy:y + dy + h, x + dx:x + dx + w] for dy in range(-reach, reach + 1)
                for dx in range(-reach, reach + 1)]
        if y < reach or x < reach or any(n.shape != ours.shape for n in near):
            return 0.0
        near = numpy.stack(near)
        low, high = near.min(axis=0) - CHANNEL_SLACK, near.max(axis=0) + CHANNEL_SLACK
        return numpy.all((ours >= low) & (ours <= high), axis=2).mean()

    for name, path, reach, least in (("zuvi-render", prefix + "-zuvi-1.ppm", 0, AGREEMENT),
                                     ("mutool", prefix + "-mutool.ppm", 0, AGREEMENT),
                                     ("pdftoppm", prefix + ".ppm", POPPLER_REACH, POPPLER_AGREEMENT)):
        close = agreement(path, reach) if os.path.exists(path) else 0.0
        if close < least:
            s.keep_grab("widget-differs")
            failures.append("the window's widget agrees with %s's on %.3f of its pixels" % (name, close))
    with pikepdf.open(target) as pdf:
        ap = [f for f in pdf.Root.AcroForm.Fields if str(f.T) == "approval"][0].get("/AP")
        stream = ap.N.read_bytes() if ap is not None else b""
    text = run("pdftotext", "-f", "1", "-l", "1", target, "-").stdout
    if "Signed by:" not in text and b"Signed by" not in stream:
        failures.append("the widget does not show \"Signed by:\"")
    # The signed field asks for no signing.
    s.click(x, y)
    time.sleep(2)
    if sheet_up():
        failures.append("a click on the signed field opened the sheet")
        s.key("Escape")
    leaked = no_password_under(s.work) or no_password_under(s.env["HOME"])
    if leaked:
        failures.append("the password is written in " + leaked)


def drag(s, start, end, steps=6):
    s.xdo("mousemove", "--sync", str(start[0]), str(start[1]))
    s.xdo("mousedown", "1")
    for i in range(1, steps + 1):
        s.xdo("mousemove", "--sync", str(start[0] + (end[0] - start[0]) * i // steps),
              str(start[1] + (end[1] - start[1]) * i // steps))
        time.sleep(0.1)
    s.xdo("mouseup", "1")
    time.sleep(SETTLE_SECONDS)


def check_tool(s, target, keys, failures):
    page = page_at(s)
    s.choose("Tools", "Sign Document…")
    wait(sheet_up, "the signing sheet from the menu")
    fill_sheet(s, keys, PASSWORD, "Approved")
    press(s, wait(lambda: node("OK", ("push button",)), "the OK button"))
    wait(lambda: not sheet_up(), "the sheet closing")
    corner_a, corner_b = (160, 180), (280, 90)
    a, b = screen(page, *corner_a), screen(page, *corner_b)
    drag(s, a, b)
    s.save(target)
    left, top, scale = page
    want = [(a[0] - left) / scale, PAGE_H - (a[1] - top) / scale, (b[0] - left) / scale, PAGE_H - (b[1] - top) / scale]
    want = [min(want[0], want[2]), min(want[1], want[3]), max(want[0], want[2]), max(want[1], want[3])]
    with pikepdf.open(target) as pdf:
        new = [f for f in pdf.Root.AcroForm.Fields if str(f.T) not in ("approval", "zip")]
        if len(new) != 1:
            failures.append("%d new fields" % len(new))
        else:
            rect = [float(v) for v in new[0].Rect]
            if str(new[0].get("/FT")) != "/Sig":
                failures.append("the new field is no signature field")
            # The pointer's pixel is a page point within one pixel.
            if any(abs(r - w) > 1.5 / scale for r, w in zip(rect, want)):
                failures.append("the new widget's rectangle %r is not the dragged %r" % (rect, want))
    blocks = pdfsig_blocks(target, keys)
    if not any("Signature is Valid." in b for b in blocks):
        failures.append("pdfsig finds no valid signature: " + "".join(blocks))
    leaked = no_password_under(s.work) or no_password_under(s.env["HOME"])
    if leaked:
        failures.append("the password is written in " + leaked)


def check_cancel(s, target, keys, failures):
    original = os.path.join(s.work, "original.pdf")
    with open(target, "rb") as f, open(original, "wb") as g:
        g.write(f.read())
    page = page_at(s)
    s.click(*screen(page, (FIELD[0] + FIELD[2]) / 2.0, (FIELD[1] + FIELD[3]) / 2.0))
    wait(sheet_up, "the signing sheet")
    # The PKCS#12 file chosen, then removed before OK: the sheet tells and
    # asks again.
    gone = os.path.join(s.work, "gone.p12")
    shutil.copyfile(keys["p12"], gone)
    fill_sheet(s, dict(keys, p12=gone), PASSWORD, "Approved")
    os.remove(gone)
    press(s, wait(lambda: node("OK", ("push button",)), "the OK button"))
    wait(lambda: node("The certificate file could not be opened.") is not None or None,
         "the alert of a certificate file that went")
    s.key("Return")
    wait(sheet_up, "the sheet asking again")
    fill_sheet(s, keys, PASSWORD, "Approved")
    press(s, wait(lambda: node("Cancel", ("push button",)), "the Cancel button"))
    wait(lambda: not sheet_up(), "the sheet closing")
    # A second drag of the pointer must not sign either: no tool was pushed.
    s.key("ctrl+s")
    time.sleep(2)
    if fields_of(target) != fields_of(original):
        failures.append("the fields changed: %r" % (fields_of(target),))
    if run("pdftotext", target, "-").stdout != run("pdftotext", original, "-").stdout:
        failures.append("the text changed")
    if b"/ByteRange" in open(target, "rb").read():
        failures.append("the cancelled file holds a signature")
    leaked = no_password_under(s.work) or no_password_under(s.env["HOME"])
    if leaked:
        failures.append("the password is written in " + leaked)


CHECKS = {"field": check_field, "tool": check_tool, "cancel": check_cancel}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("check", choices=sorted(CHECKS))
    parser.add_argument("--app", required=True)
    parser.add_argument("--work", required=True)
    args = parser.parse_args()
    work = os.path.join(args.work, args.check)
    fresh = os.path.join(work, "fixture")
    shutil.rmtree(fresh, ignore_errors=True)
    os.makedirs(fresh)
    form, keys = make_fixture(fresh)
    target = fresh_copy(form, os.path.join(work, "run"))
    pyatspi.Registry.getDesktop(0)
    return run_session(lambda: Session(args.app, target, os.path.join(work, "run")),
                       lambda s, failures: CHECKS[args.check](s, target, keys, failures), os.path.join(work, "run"),
                       args.check)


if __name__ == "__main__":
    sys.exit(main())
