#!/usr/bin/env python3
"""Signatures made by zuvi-sign, judged by pdfsig, qpdf, openssl and pikepdf.

Certificates, PKCS#12 files (default and legacy form, RSA and EC keys) and an
NSS database trusting the test CA are made in a temporary folder; so are the
PDFs: a form with an empty signature field and a page turned 270 degrees,
and one whose field "pair" has widgets on pages 1 and 4 (counting from 0).
"""
import argparse
import hashlib
import os
import re
import subprocess
import sys
import tempfile

import pikepdf

PASSWORD = "s3cret-\u00e4"
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what)


def run(args, stdin=None, ok=True):
    p = subprocess.run(args, input=stdin, capture_output=True, text=True)
    if ok and p.returncode != 0:
        raise SystemExit("failed: %s\n%s%s" % (" ".join(args), p.stdout, p.stderr))
    return p


def pdf_of(objects, path):
    out = b"%PDF-1.7\n"
    offsets = []
    for i, o in enumerate(objects):
        offsets.append(len(out))
        out += ("%d 0 obj\n%s\nendobj\n" % (i + 1, o)).encode()
    xref = len(out)
    out += ("xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)).encode()
    for o in offsets:
        out += ("%010d 00000 n \n" % o).encode()
    out += ("trailer\n<< /Size %d /Root 1 0 R /Info 2 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)).encode()
    with open(path, "wb") as f:
        f.write(out)


def page(parent, annots="", extra=""):
    return "<< /Type /Page /Parent %d 0 R /MediaBox [0 0 300 200] %s /Contents 4 0 R %s >>" % (parent, annots, extra)


def make_form(path):
    # 1 catalog, 2 info, 3 pages, 4 content, 5-7 pages, 8 field "approval", 9 a text field.
    pdf_of([
        "<< /Type /Catalog /Pages 3 0 R /AcroForm << /Fields [8 0 R 9 0 R] /DA (/Helv 0 Tf 0 g) >> >>",
        "<< /Title (Signed marker) >>",
        "<< /Type /Pages /Kids [5 0 R 6 0 R 7 0 R] /Count 3 >>",
        "<< /Length 10 >>\nstream\n0 0 m 1 1 l\nendstream",
        page(3, "/Annots [8 0 R 9 0 R]"),
        page(3),
        page(3, "", "/Rotate 270"),
        "<< /FT /Sig /T (approval) /Type /Annot /Subtype /Widget /Rect [20 20 140 60] /P 5 0 R /F 4 >>",
        "<< /FT /Tx /T (zip) /V (12345) /Type /Annot /Subtype /Widget /Rect [160 20 280 40] /P 5 0 R /F 4 >>",
    ], path)


def make_pair(path):
    # Five pages; "pair" has kids on pages 1 and 4, "other" sits on page 1 too.
    kids = " ".join("%d 0 R" % (5 + i) for i in range(5))
    pdf_of([
        "<< /Type /Catalog /Pages 3 0 R /AcroForm << /Fields [10 0 R 13 0 R] >> >>",
        "<< /Title (pair) >>",
        "<< /Type /Pages /Kids [%s] /Count 5 >>" % kids,
        "<< /Length 10 >>\nstream\n0 0 m 1 1 l\nendstream",
        page(3), page(3, "/Annots [13 0 R 11 0 R]"), page(3), page(3), page(3, "/Annots [12 0 R]"),
        "<< /FT /Sig /T (pair) /Kids [11 0 R 12 0 R] >>",
        "<< /Parent 10 0 R /Type /Annot /Subtype /Widget /Rect [20 20 140 60] /P 6 0 R /F 4 >>",
        "<< /Parent 10 0 R /Type /Annot /Subtype /Widget /Rect [20 20 140 60] /P 9 0 R /F 4 >>",
        "<< /FT /Sig /T (other) /Type /Annot /Subtype /Widget /Rect [160 20 280 60] /P 6 0 R /F 4 >>",
    ], path)


def make_keys(d):
    ossl = ["openssl"]
    run(ossl + ["req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", d + "/ca.key", "-out", d + "/ca.pem",
                "-days", "30", "-subj", "/CN=Orlo Sign Test CA", "-addext", "basicConstraints=critical,CA:TRUE",
                "-addext", "keyUsage=critical,keyCertSign,cRLSign"])
    ext = d + "/signer.ext"
    with open(ext, "w") as f:
        f.write("keyUsage=critical,digitalSignature,nonRepudiation\nextendedKeyUsage=emailProtection\n")
    files = []
    for kind, newkey in (("rsa", ["-newkey", "rsa:2048"]), ("ec", ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256"])):
        key, csr, cert = (d + "/%s.%s" % (kind, e) for e in ("key", "csr", "pem"))
        run(ossl + ["req"] + newkey + ["-nodes", "-keyout", key, "-out", csr, "-subj", "/CN=Orlo %s Signer" % kind])
        run(ossl + ["x509", "-req", "-in", csr, "-CA", d + "/ca.pem", "-CAkey", d + "/ca.key", "-CAcreateserial",
                    "-out", cert, "-days", "30", "-extfile", ext])
        for form, flags in (("default", []), ("legacy", ["-legacy"])):
            p12 = d + "/%s-%s.p12" % (kind, form)
            run(ossl + ["pkcs12", "-export", "-inkey", key, "-in", cert, "-out", p12, "-passout",
                        "pass:" + PASSWORD] + flags)
            files.append(p12)
    nss = d + "/nss"
    os.mkdir(nss)
    run(["certutil", "-N", "-d", "sql:" + nss, "--empty-password"])
    run(["certutil", "-A", "-d", "sql:" + nss, "-n", "orlo-ca", "-t", "CT,C,C", "-i", d + "/ca.pem"])
    return files, nss


def pdfsig(path, nss):
    text = run(["pdfsig", "-nssdir", "sql:" + nss, path], ok=False).stdout
    return [block for block in text.split("Signature #")[1:]]


def byte_ranges(data):
    return [[int(x) for x in m.group(1).split()] for m in re.finditer(rb"/ByteRange\s*\[\s*([0-9 ]+)\]", data)]


def cms_check(path, data, ranges, d, tag):
    a, b, c, e = ranges
    contents = data[a + b:c].strip()
    check(contents.startswith(b"<") and contents.endswith(b">") and a == 0 and c + e == len(data),
          tag + ": the ranges cover all but the hex /Contents")
    der = bytes.fromhex(contents[1:-1].decode()).rstrip(b"\0")
    signed = data[a:a + b] + data[c:c + e]
    der_path, content_path = d + "/" + tag + ".der", d + "/" + tag + ".bin"
    with open(der_path, "wb") as f:
        f.write(der)
    with open(content_path, "wb") as f:
        f.write(signed)
    verified = run(["openssl", "cms", "-verify", "-binary", "-inform", "DER", "-in", der_path, "-content",
                    content_path, "-CAfile", d + "/ca.pem", "-purpose", "any", "-out", "/dev/null"], ok=False)
    parsed = run(["openssl", "asn1parse", "-inform", "DER", "-in", der_path], ok=False).stdout
    digest = hashlib.sha256(signed).hexdigest().upper()
    after = parsed.split("messageDigest", 1)[1] if "messageDigest" in parsed else ""
    return verified.returncode == 0, digest in after.replace(":", "").upper()[:400]


HOME = {}


def read_ppm(path):
    data = open(path, "rb").read()
    parts = data.split(maxsplit=4)
    if parts[0] != b"P6":
        return None
    return (int(parts[1]), int(parts[2]), parts[4])


def crop_to_ink(image):
    """The smallest part of the image holding every pixel that is not white."""
    w, h, pixels = image
    ink = [(x, y) for y in range(h) for x in range(w) if pixels[(y * w + x) * 3:(y * w + x) * 3 + 3] != b"\xff\xff\xff"]
    if not ink:
        return None
    x0, x1 = min(x for x, _ in ink), max(x for x, _ in ink) + 1
    y0, y1 = min(y for _, y in ink), max(y for _, y in ink) + 1
    rows = [pixels[(y * w + x0) * 3:(y * w + x1) * 3] for y in range(y0, y1)]
    return (x1 - x0, y1 - y0, b"".join(rows))


def inner(image, margin=3):
    """The pixels away from the edges, where scaling blends neighbours."""
    w, h, pixels = image
    half = w // 2
    out = []
    for y in range(margin, h - margin):
        for x in range(margin, w - margin):
            if abs(x - half) <= margin or abs(y - h // 2) <= margin:
                continue
            out.extend(pixels[(y * w + x) * 3:(y * w + x) * 3 + 3])
    return out


def sign(tool, args, stdin=PASSWORD + "\n"):
    # The user data folder (and the store file in it) is the test's own.
    return subprocess.run([tool] + args, input=stdin, capture_output=True, text=True, env=dict(os.environ, **HOME))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--sign", required=True)
    tool = parser.parse_args().sign
    d = tempfile.mkdtemp(prefix="orlo-sign-")
    p12s, nss = make_keys(d)
    HOME["HOME"] = d
    form, pair = d + "/form.pdf", d + "/pair.pdf"
    make_form(form)
    make_pair(pair)

    # Each key in both PKCS#12 forms fills the empty field.
    for p12 in p12s:
        tag = os.path.basename(p12)[:-4]
        out = d + "/filled-" + tag + ".pdf"
        r = sign(tool, ["--p12", p12, "--field", "approval", form, out])
        check(r.returncode == 0, tag + ": zuvi-sign fills the field: " + r.stderr[-400:])
        check(r.stdout.split() == ["annot", "2", "0", "signed", "0"], tag + ": filling notices " + r.stdout)
        check(PASSWORD not in r.stdout + r.stderr, tag + ": the password shows nowhere")
        blocks = pdfsig(out, nss)
        check(len(blocks) == 1 and "Signature is Valid." in blocks[0] and "Certificate is Trusted." in blocks[0]
              and "Total document signed" in blocks[0], tag + ": pdfsig trusts it: " + "".join(blocks))
        data = open(out, "rb").read()
        ranges = byte_ranges(data)
        check(len(ranges) == 1, tag + ": one /ByteRange")
        if len(ranges) == 1:
            verified, digest = cms_check(out, data, ranges[0], d, tag)
            check(verified and digest, tag + ": openssl cms accepts it with the ranges' digest")
            # One byte of the first range changed.
            marker = data.find(b"Signed marker")
            bad = bytearray(data)
            bad[marker] ^= 0x20
            tampered = d + "/tampered-" + tag + ".pdf"
            open(tampered, "wb").write(bytes(bad))
            blocks = pdfsig(tampered, nss)
            check(blocks and "Signature is Valid." not in blocks[0], tag + ": pdfsig rejects the tampered copy")
            verified, _ = cms_check(tampered, bytes(bad), ranges[0], d, tag + "-bad")
            check(not verified, tag + ": openssl cms rejects the tampered copy")

    rsa = p12s[0]
    first = d + "/filled-rsa-default.pdf"
    # A second signature, placed on page 3 (index 2, /Rotate 270) of a view turned by 90.
    second = d + "/second.pdf"
    r = sign(tool, ["--p12", rsa, "--view-rotation", "90", "--page", "3", "--rect", "10", "10", "110", "60", first,
                    second])
    check(r.returncode == 0 and r.stdout.split() == ["annot", "0", "2", "signed", "1"],
          "placement works and notices (0, true): " + r.stdout + r.stderr[-300:])
    old, new = open(first, "rb").read(), open(second, "rb").read()
    check(new.startswith(old) and len(new) > len(old), "the second signature is an incremental update")
    blocks = pdfsig(second, nss)
    check(len(blocks) == 2 and all("Signature is Valid." in b for b in blocks), "both signatures are valid")
    check(len(blocks) == 2 and "Total document signed" not in blocks[0] and "Total document signed" in blocks[1],
          "the first signature covers its revision, the second the whole file")
    check(run(["qpdf", "--check", second], ok=False).returncode == 0, "qpdf --check is clean")
    with pikepdf.open(second) as pdf:
        names = [str(f.get("/T")) for f in pdf.Root.AcroForm.Fields]
        check(len(set(names)) == len(names) and len(names) == 3, "a new field name: %s" % names)
        annots = pdf.pages[2].get("/Annots")
        widget = annots[len(annots) - 1] if annots else None
        check(widget is not None and widget.get("/FT") == "/Sig" and str(widget.get("/T")) not in ("approval", "zip"),
              "the new widget is last on its page")
        if widget is not None:
            # ISO 32000 reads a missing /R as 0.
            check(int(widget.get("/MK", {}).get("/R", 0)) == 0, "270 + 90 gives /MK /R 0")
            check(float(widget.get("/BS", {}).get("/W", -1)) == 0, "no visible border: /BS /W 0")
            check(float(widget.Rect[0]) == 10 and float(widget.Rect[3]) == 60, "the rectangle as given")

    # The same page in an upright view: the widget turns with the page.
    turned = d + "/turned.pdf"
    r = sign(tool, ["--p12", rsa, "--page", "3", "--rect", "10", "10", "110", "60", form, turned])
    check(r.returncode == 0, "placement in an upright view")
    with pikepdf.open(turned) as pdf:
        widget = pdf.pages[2].Annots[0]
        check(int(widget.get("/MK", {}).get("/R", 0)) == 270, "the page's 270 gives /MK /R 270")

    # Icons imported by the appearance factory: the icon page, upright and
    # turned, is what the widget shows.
    for rotate, box in ((0, "100 50"), (90, "50 100")):
        icon = d + "/icon-%d.pdf" % rotate
        # Red left, blue right on the page as drawn; a /Rotate 90 page shows
        # them top and bottom instead.
        w, h = (int(v) for v in box.split())
        content = "1 0 0 rg 0 0 %d %d re f 0 0 1 rg %d 0 %d %d re f" % (w / 2, h, w / 2, w / 2, h) if rotate == 0 else \
            "1 0 0 rg 0 0 %d %d re f 0 0 1 rg 0 %d %d %d re f" % (w, h / 2, h / 2, w, h / 2)
        pdf_of(["<< /Type /Catalog /Pages 3 0 R >>", "<< >>", "<< /Type /Pages /Kids [5 0 R] /Count 1 >>",
                "<< /Length %d >>\nstream\n%s\nendstream" % (len(content), content),
                "<< /Type /Page /Parent 3 0 R /MediaBox [0 0 %s] /Rotate %d /Contents 4 0 R >>" % (box, rotate)], icon)
        signed = d + "/icon-signed-%d.pdf" % rotate
        r = sign(tool, ["--p12", rsa, "--icon", icon, "--page", "2", "--rect", "20", "20", "220", "120", form, signed])
        check(r.returncode == 0, "placement with an icon: " + r.stderr[-300:])
        run(["pdftoppm", "-f", "2", "-l", "2", "-r", "72", "-x", "20", "-y", "80", "-W", "200", "-H", "100",
             signed, d + "/widget-%d" % rotate, "-singlefile"])
        # The picture sits inside the widget less the model's padding: the
        # icon page rendered to the size of what was drawn must match it.
        got = crop_to_ink(read_ppm(d + "/widget-%d.ppm" % rotate))
        check(got is not None and got[0] >= 190 and got[1] >= 90, "the icon fills the widget: %s" % (got[:2],))
        if got is None:
            continue
        # pdftoppm scales the page before it turns it.
        across, down = (got[0], got[1]) if rotate == 0 else (got[1], got[0])
        run(["pdftoppm", "-scale-to-x", str(across), "-scale-to-y", str(down), icon, d + "/expected-%d" % rotate,
             "-singlefile"])
        want = read_ppm(d + "/expected-%d.ppm" % rotate)
        worst = max(abs(a - b) for a, b in zip(inner(got), inner(want))) if got and want else 255
        check(worst <= 3, "the widget shows the icon page turned %d (worst difference %d)" % (rotate, worst))
    r = sign(tool, ["--p12", rsa, "--icon", d + "/missing.pdf", "--page", "1", "--rect", "1", "1", "50", "50", form,
                    d + "/x.pdf"])
    check(r.returncode != 0 and not os.path.exists(d + "/x.pdf"), "an icon file that does not open is refused")

    # Bad input: no page 9, the signed field again, a wrong password, a bad rectangle.
    for args, code, what in (
            (["--page", "9", "--rect", "10", "10", "50", "50"], 2, "a page past the end"),
            (["--field", "approval"], 1, "filling the signed field"),
            (["--page", "1", "--rect", "10", "10", "10", "50"], 1, "an empty rectangle"),
            (["--page", "1", "--rect", "nan", "10", "10", "50"], 2, "a rectangle that is not a number")):
        out = d + "/refused.pdf"
        if os.path.exists(out):
            os.remove(out)
        r = sign(tool, ["--p12", rsa] + args, first, out) if False else sign(tool, ["--p12", rsa] + args + [first, out])
        check(r.returncode == code and not os.path.exists(out), what + " is refused (%d): %s" % (r.returncode, r.stderr[-300:]))
    check("(12)" in sign(tool, ["--p12", rsa, "--field", "approval", first, d + "/x.pdf"]).stderr,
          "filling the signed field answers 12")
    check("(9)" in sign(tool, ["--p12", rsa, "--page", "9", "--rect", "1", "1", "5", "5", first, d + "/x.pdf"]).stderr,
          "a page past the end answers 9")
    r = sign(tool, ["--p12", rsa, "--field", "approval", form, d + "/x.pdf"], stdin="wrong\n")
    check(r.returncode == 2 and not os.path.exists(d + "/x.pdf"), "a wrong password opens no store")

    # Armed and cleared before the save: unsigned, the widget still on its page.
    cleared = d + "/cleared.pdf"
    r = sign(tool, ["--p12", rsa, "--field", "approval", "--clear", "approval", form, cleared])
    check(r.returncode == 0 and r.stdout.split() == ["annot", "2", "0", "signed", "0", "annot", "2", "0"],
          "clearing notices: " + r.stdout + r.stderr[-300:])
    blocks = pdfsig(cleared, nss)
    check(len(blocks) == 1 and "is not signed" in blocks[0] and b"/ByteRange" not in open(cleared, "rb").read(),
          "the cleared file is unsigned")
    with pikepdf.open(cleared) as pdf:
        check(any(str(a.get("/T")) == "approval" for a in pdf.pages[0].Annots), "the widget stays on its page")

    # The two-widget field removed.
    removed = d + "/removed.pdf"
    r = sign(tool, ["--remove", "pair", pair, removed])
    check(r.returncode == 0 and r.stdout.split() == ["annot", "1", "1", "annot", "1", "4"],
          "removal notices for pages 1 and 4: " + r.stdout + r.stderr[-300:])
    with pikepdf.open(removed) as pdf:
        names = [str(f.get("/T")) for f in pdf.Root.AcroForm.Fields]
        check(names == ["other"], "only the other field stays: %s" % names)
        left = [a for p in pdf.pages for a in p.get("/Annots", [])]
        check(len(left) == 1 and str(left[0].get("/T")) == "other", "no widget of the field stays on a page")
    r = sign(tool, ["--remove", "pair", removed, d + "/again.pdf"])
    check(r.returncode == 2, "a field removed twice is not found")

    # The service kept the stores it loaded in the store file, by path and
    # names only: neither the password nor a key is written.
    store = os.path.join(d, ".orlopdf", "pkcs12_certificate_store.dat")
    text = open(store, "rb").read() if os.path.exists(store) else b""
    check(all(p.encode() in text for p in p12s), "the store file lists every PKCS#12 file")
    check(PASSWORD.encode() not in text and b"PRIVATE" not in text, "no password or key in the store file")
    check(oct(os.stat(store).st_mode & 0o777) == "0o600" if text else False, "the store file is the user's only")

    if failures:
        print("%d failed" % len(failures))
        return 1
    print("all signing checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
