#!/usr/bin/python3
# Writes signed-form.pdf: window-form.pdf with a second signature field,
# "approved", signed by zuvi-sign with a throwaway self-made certificate;
# the field "sig" stays empty.
#
#   signed-form.py ZUVI-SIGN window-form.pdf OUT.pdf
import os
import subprocess
import sys
import tempfile

import pikepdf
from pikepdf import Array, Dictionary, Name, String

APPROVED = [300, 520, 400, 560]
PASSWORD = "form-fixture"


def run(args, **kw):
    got = subprocess.run(args, capture_output=True, text=True, **kw)
    if got.returncode != 0:
        raise SystemExit("failed: %s\n%s%s" % (" ".join(args), got.stdout, got.stderr))
    return got


def main(tool, source, out):
    d = tempfile.mkdtemp(prefix="signed-form-")
    with pikepdf.open(source) as pdf:
        page = pdf.pages[0]
        field = pdf.make_indirect(Dictionary(Type=Name.Annot, Subtype=Name.Widget, Rect=Array(APPROVED), F=4,
                                             P=page.obj, FT=Name.Sig, T=String("approved")))
        page.obj.Annots.append(field)
        pdf.Root.AcroForm.Fields.append(field)
        pdf.save(d + "/unsigned.pdf")
    run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", d + "/key.pem", "-out",
         d + "/cert.pem", "-days", "3650", "-subj", "/CN=Orlo Form Fixture"])
    run(["openssl", "pkcs12", "-export", "-inkey", d + "/key.pem", "-in", d + "/cert.pem", "-out", d + "/id.p12",
         "-passout", "pass:" + PASSWORD])
    run([tool, "--p12", d + "/id.p12", "--field", "approved", d + "/unsigned.pdf", out], input=PASSWORD + "\n",
        env=dict(os.environ, HOME=d))


if __name__ == "__main__":
    main(*sys.argv[1:4])
