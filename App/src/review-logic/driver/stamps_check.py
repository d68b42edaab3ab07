"""orlo-stamps as a user runs it, in a home of its own: a custom stamp from
page 3 of a ten-page file, a dynamic stamp, the listing of both, bad
arguments, and a delete that takes both files away.

usage: stamps_check.py ORLO_STAMPS"""
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile


def text_pdf(pages):
    objects = ["<< /Type /Catalog /Pages 2 0 R >>", "", "<< /Title (Ten) >>",
               "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"]
    kids = []
    for i in range(pages):
        page = 5 + 2 * i
        kids.append("%d 0 R" % page)
        objects.append("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "
                       "/Resources << /Font << /F1 4 0 R >> >> /Contents %d 0 R >>" % (page + 1))
        text = "BT /F1 24 Tf 72 700 Td (Page %d) Tj ET" % (i + 1)
        objects.append("<< /Length %d >>\nstream\n%s\nendstream" % (len(text), text))
    objects[1] = "<< /Type /Pages /Kids [%s] /Count %d >>" % (" ".join(kids), pages)
    out = b"%PDF-1.7\n"
    offsets = []
    for k, body in enumerate(objects):
        offsets.append(len(out))
        out += ("%d 0 obj\n%s\nendobj\n" % (k + 1, body)).encode("latin-1")
    xref = len(out)
    out += ("xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)).encode()
    for o in offsets:
        out += ("%010d 00000 n \n" % o).encode()
    out += ("trailer\n<< /Size %d /Root 1 0 R /Info 3 0 R >>\nstartxref\n%d\n%%%%EOF\n"
            % (len(objects) + 1, xref)).encode()
    return out


class Failed(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failed(message)


def main():
    tool = sys.argv[1]
    home = tempfile.mkdtemp(prefix="orlo-stamps-home-")
    env = dict(os.environ, HOME=home)
    env.pop("ORLO_STAMP_STAGE_COPY", None)

    def run(*args, code=0):
        got = subprocess.run([tool, *args], env=env, capture_output=True, text=True, timeout=300)
        check(got.returncode == code, "%s gave %d, not %d: %s%s" % (" ".join(args), got.returncode, code,
                                                                     got.stdout, got.stderr))
        return got.stdout

    try:
        check(run("--help").startswith("usage: orlo-stamps"), "--help")
        source = pathlib.Path(home) / "report.final.pdf"
        source.write_bytes(text_pdf(10))
        root = pathlib.Path(home) / ".orlopdf" / "StampsStore"

        custom = int(run("add-custom", str(source), "--page", "3").strip())
        check(custom == 18, "the first user stamp is 18, not %d" % custom)
        dynamic = int(run("add-dynamic", "APPROVED", "--author", "Reviewer", "--color", "1144AA").strip())
        check(dynamic == 19, "the second user stamp is 19, not %d" % dynamic)

        # Bad input: no file is written and nothing is numbered.
        run("add-custom", str(source), "--page", "11", code=2)
        run("add-custom", str(source), "--name", "   ", code=2)
        run("add-custom", str(pathlib.Path(home) / "missing.pdf"), code=2)
        run("add-dynamic", "", code=2)
        run("add-dynamic", "X", "--color", "12345G", code=2)
        run("delete", "5", code=2)
        run("delete", "4000", code=2)
        run("frobnicate", code=2)

        rows = [line.split("\t") for line in run("list").splitlines()]
        check(len(rows) == 20, "18 business and 2 user stamps: %r" % rows)
        check(rows[0] == ["0", "business", "approved", "Approved"], "row 0: %r" % rows[0])
        check(rows[17] == ["17", "business", "void", "Void"], "row 17: %r" % rows[17])
        user = {row[1]: row for row in rows[18:]}
        check(user["custom"][0] == "18" and user["custom"][3] == "report.final", "custom row: %r" % user)
        check(user["dynamic"][0] == "19" and user["dynamic"][3] == "APPROVED", "dynamic row: %r" % user)
        stem = user["custom"][2]
        check(len(stem) == 36, "a GUID stem: %r" % stem)
        pdf = root / "CustomStamps" / "Sources" / (stem + ".pdf")
        png = root / "CustomStamps" / "Thumbnail" / (stem + ".png")
        check(pdf.is_file() and png.is_file(), "both files of the custom stamp")
        info = subprocess.run(["pdfinfo", str(pdf)], capture_output=True, text=True, check=True).stdout
        check("Pages:           1" in info and "Title:           report.final" in info, info)
        text = subprocess.run(["pdftotext", str(pdf), "-"], capture_output=True, text=True, check=True).stdout
        check("Page 3" in text and "Page 2" not in text, text)

        run("delete", "18")
        check(not pdf.exists() and not png.exists(), "both files gone")
        rows = [line.split("\t") for line in run("list").splitlines()]
        check([row[1] for row in rows[18:]] == ["dynamic"], "only the dynamic stamp is left: %r" % rows[18:])
        check(rows[18][0] == "18", "a new run numbers the stamps again from 18: %r" % rows[18])
    except Failed as e:
        print("FAILED:", e)
        return 1
    finally:
        shutil.rmtree(home, ignore_errors=True)
    print("orlo-stamps: all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
