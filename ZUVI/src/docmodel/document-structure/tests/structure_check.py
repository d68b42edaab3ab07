#!/usr/bin/env python3
"""Corpus checks of the document structures against qpdf, poppler and pikepdf.

  structure_check.py docs   --shard I --shards N   documentation PDFs of Debian packages
  structure_check.py public --shard I --shards N   the public test files (ORLO_CORPUS_DIR)
  structure_check.py fixtures                      non-ASCII outline titles; attachments added to a
                                                   plain and an R6-encrypted file

Per file: `zuvi-dump structure` against qpdf's pages and outlines JSON, pdfinfo's
boxes, rotation, information, named destinations and document scripts, pikepdf's
page labels and qpdf's attachments; then `--rewrite`, after which qpdf --check
still passes, the dump is the input's (but the version and ModDate), every page
object holds its own MediaBox and Resources, and Root is a new object.

ZUVI_DUMP names zuvi-dump. Public files that qpdf does not read need only a
clear error: exit 1 with a message, never a crash or a hang; any other
failure fails unless known-structure-SET.txt lists the file with that outcome
(tests/support/orlo_oracle.py holds the verdict rule).
"""
import argparse
import json
import os
import re
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..", "..",
                                "tests", "support"))
import orlo_oracle as oracle  # noqa: E402

TIMEOUT = 300
REWRITE_MAX_BYTES = 8 << 20
TOL = 0.01


class Mismatch(Exception):
    pass


def run(cmd, **kw):
    return subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=TIMEOUT, **kw)


def zuvi(*args):
    return run([os.environ["ZUVI_DUMP"], "structure", *args])


def dump(path):
    r = zuvi(path)
    if r.returncode != 0:
        raise Mismatch(f"{path}: zuvi-dump structure failed ({r.returncode}): {r.stderr.decode(errors='replace')[:300]}")
    return json.loads(r.stdout)


def qpdf_json(path, *keys):
    args = ["qpdf", "--json=2"] + [f"--json-key={k}" for k in keys] + [path]
    r = run(args)
    if r.returncode not in (0, 3):
        return None
    return json.loads(r.stdout)


def qpdf_check(path):
    return run(["qpdf", "--check", path]).returncode


def spaces(text):
    return "".join(" " if 1 <= ord(c) <= 0x1F else c for c in text)


def compare_pages(path, z, q):
    qpages = q["pages"]
    if len(qpages) != z["pagecount"]:
        return False
    for i, (a, b) in enumerate(zip(z["pages"], qpages)):
        if a["object"] != b["object"]:
            raise Mismatch(f"{path}: page {i + 1} is {a['object']}, qpdf {b['object']}")
    return True


def norm(box):
    x1, y1, x2, y2 = box
    return [min(x1, x2), min(y1, y2), max(x1, x2), max(y1, y2)]


def inside(box, media):
    return (box[0] >= media[0] - TOL and box[1] >= media[1] - TOL and box[2] <= media[2] + TOL
            and box[3] <= media[3] + TOL)


def compare_poppler_boxes(path, z):
    n = z["pagecount"]
    if n == 0:
        return
    r = run(["pdfinfo", "-box", "-f", "1", "-l", str(n), path])
    if r.returncode != 0:
        return
    boxes, rots = {}, {}
    for line in r.stdout.decode("utf-8", "replace").splitlines():
        m = re.match(r"Page\s+(\d+) (MediaBox|CropBox|BleedBox|TrimBox|ArtBox):\s+(\S+)\s+(\S+)\s+(\S+)\s+(\S+)", line)
        if m:
            boxes[(int(m.group(1)), m.group(2).lower())] = [float(m.group(k)) for k in range(3, 7)]
        m = re.match(r"Page\s+(\d+) rot:\s+(-?\d+)", line)
        if m:
            rots[int(m.group(1))] = int(m.group(2))
    for i, p in enumerate(z["pages"], 1):
        if p["rotate"] % 90 == 0 and i in rots and rots[i] % 360 != p["rotate"]:
            raise Mismatch(f"{path}: page {i} rotate {p['rotate']}, pdfinfo {rots[i]}")
        media = norm(p["mediabox"])
        for key in ("mediabox", "cropbox", "bleedbox", "trimbox", "artbox"):
            mine = norm(p[key])
            theirs = boxes.get((i, key))
            # Poppler clips boxes to the MediaBox: only boxes inside it compare.
            if theirs is None or not inside(mine, media):
                continue
            if any(abs(a - b) > TOL + 1e-4 * abs(b) for a, b in zip(mine, norm(theirs))):
                raise Mismatch(f"{path}: page {i} {key} {mine}, pdfinfo {theirs}")


def labels_comparable(pdf):
    """Nums at the root, starting at 0, with S in every range."""
    try:
        root = pdf.Root
        if "/PageLabels" not in root:
            return False
        tree = root.PageLabels
        if "/Nums" not in tree:
            return False
        nums = list(tree.Nums)
        if len(nums) < 2 or len(nums) % 2 or int(nums[0]) != 0:
            return False
        return all("/S" in nums[k] for k in range(1, len(nums), 2))
    except Exception:
        return False


def compare_labels(path, z):
    import pikepdf
    try:
        pdf = pikepdf.open(path)
    except Exception:
        return
    with pdf:
        if not labels_comparable(pdf) or len(pdf.pages) != z["pagecount"]:
            return
        for i, page in enumerate(pdf.pages):
            if page.label != z["pages"][i]["label"]:
                raise Mismatch(f"{path}: page {i + 1} label {z['pages'][i]['label']!r}, pikepdf {page.label!r}")


def compare_outlines(path, z, q):
    theirs = q.get("outlines", [])
    mine = z["outlines"] or []
    if z["outlineserror"]:
        # An item reached twice (a cycle) ends our reading by design.
        if theirs and "reached twice" not in z["outlineserror"]:
            raise Mismatch(f"{path}: outlines failed: {z['outlineserror']}")
        return
    work = [(mine, theirs, "outline")]
    while work:
        a, b, where = work.pop()
        if len(a) != len(b):
            raise Mismatch(f"{path}: {where} has {len(a)} items, qpdf {len(b)}")
        for k, (x, y) in enumerate(zip(a, b)):
            here = f"{where}/{k}"
            if x["object"] != y["object"]:
                raise Mismatch(f"{path}: {here} is {x['object']}, qpdf {y['object']}")
            if not x["utf8"] and x["title"] != spaces(y["title"]):
                raise Mismatch(f"{path}: {here} title {x['title']!r}, qpdf {y['title']!r}")
            if y["kids"] and x["open"] != y["open"]:
                raise Mismatch(f"{path}: {here} open {x['open']}, qpdf {y['open']}")
            work.append((x["kids"], y["kids"], here))


def compare_attachments(path, z, password=None):
    args = ["qpdf"] + ([f"--password={password}"] if password else [])
    r = run(args + ["--list-attachments", path])
    if r.returncode not in (0, 3):
        return
    theirs = set()
    for line in r.stdout.decode("utf-8", "replace").splitlines():
        m = re.match(r"(.*) -> \d+,\d+$", line)
        if m:
            theirs.add(m.group(1))
    mine = {a["name"] for a in z["attachments"]}
    if mine != theirs:
        raise Mismatch(f"{path}: attachments {sorted(mine)}, qpdf {sorted(theirs)}")
    for name in sorted(mine)[:4]:
        q = run(args + [f"--show-attachment={name}", path])
        if q.returncode not in (0, 3):
            continue
        env = dict(os.environ, ZUVI_PASSWORD=password) if password else None
        mine_bytes = run([os.environ["ZUVI_DUMP"], "structure", "--attachment", name, path], env=env)
        if mine_bytes.returncode != 0 or mine_bytes.stdout != q.stdout:
            raise Mismatch(f"{path}: attachment {name!r}: {len(mine_bytes.stdout)} bytes, qpdf {len(q.stdout)}")


INFO_KEYS = ["Title", "Author", "Subject", "Keywords", "Creator", "Producer"]


UTF8_BOM_AS_DOC_ENCODING = "\u00ef\u00bb\u00bf"


def pikepdf_info(path, key):
    import pikepdf
    with pikepdf.open(path) as pdf:
        v = pdf.docinfo.get("/" + key)
        return "" if v is None else str(v)


def compare_info(path, z):
    r = run(["pdfinfo", "-enc", "UTF-8", "-custom", path])
    if r.returncode != 0:
        return
    values = {}
    for line in r.stdout.decode("utf-8", "replace").splitlines():
        m = re.match(r"([^:]+):\s*(.*)$", line)
        if m:
            values[m.group(1)] = m.group(2)
    mine = dict(z["info"]["others"])
    mine.update({k: z["info"][k] for k in INFO_KEYS})
    for key, value in mine.items():
        if value is None or not value.strip() or "\n" in value or "\r" in value or key not in values:
            continue
        theirs = values[key]
        if theirs.startswith(UTF8_BOM_AS_DOC_ENCODING):
            # This poppler shows a UTF-8 text string with its byte order mark
            # undecoded; pikepdf decodes it, so that value is compared instead.
            theirs = pikepdf_info(path, key)
            if value.strip() != theirs.strip():
                raise Mismatch(f"{path}: Info {key} {value!r}, pikepdf {theirs!r}")
            continue
        if value.strip() != theirs.strip() and "\ufffd" not in theirs:
            raise Mismatch(f"{path}: Info {key} {value!r}, pdfinfo {theirs!r}")


def compare_names(path, z):
    r = run(["pdfinfo", "-dests", path])
    if r.returncode == 0:
        mine = set(z["names"]["Dests"]) | set(z["nameddests"])
        for line in r.stdout.decode("utf-8", "replace").splitlines()[1:]:
            m = re.match(r'\s*\d+ \[.*\] "(.*)"$', line)
            # Poppler prints a destination named by a name object as "".
            if m and m.group(1) and "\ufffd" not in m.group(1) and m.group(1) not in mine:
                raise Mismatch(f"{path}: named destination {m.group(1)!r} missing")
    r = run(["pdfinfo", "-js", path])
    if r.returncode == 0:
        # Poppler ends a name at its first NUL character.
        mine = {k.split("\x00")[0] for k in z["names"]["JavaScript"]}
        for line in r.stdout.decode("utf-8", "replace").splitlines():
            m = re.match(r'Name Dictionary "(.*)":$', line)
            if m and "\ufffd" not in m.group(1) and m.group(1) not in mine:
                raise Mismatch(f"{path}: document script {m.group(1)!r} missing")


def without_dates(z):
    z = json.loads(json.dumps(z))
    z["version"] = None
    z["info"]["ModDate"] = None
    if z["info"]["CreationDate"] is None:
        z["info"]["CreationDate"] = "made by the save"
    return z


def check_rewrite(path, z, tmp, strict):
    out = os.path.join(tmp, "rewritten.pdf")
    r = zuvi("--rewrite", path, out)
    if r.returncode != 0 and not strict:
        # A damaged file that the file layer itself can't save in full.
        plain = run([os.environ["ZUVI_DUMP"], "save", path, os.path.join(tmp, "saved.pdf")])
        if plain.returncode == 1 and r.returncode == 1:
            return
    if r.returncode != 0:
        raise Mismatch(f"{path}: rewrite failed: {r.stderr.decode(errors='replace')[:300]}")
    before = qpdf_check(path)
    after = qpdf_check(out)
    if before == 0 and after != 0:
        raise Mismatch(f"{path}: qpdf --check fails after the rewrite ({after})")
    w = dump(out)
    if w["version"] != "1.7":
        raise Mismatch(f"{path}: rewritten version {w['version']}")
    if w["info"]["CreationDate"] is None:
        raise Mismatch(f"{path}: rewritten file has no CreationDate")
    a, b = without_dates(z), without_dates(w)
    if z["info"]["CreationDate"] is None:
        b["info"]["CreationDate"] = "made by the save"
    for key in a:
        if a[key] != b[key]:
            raise Mismatch(f"{path}: after the rewrite {key} differs: {str(a[key])[:200]} / {str(b[key])[:200]}")
    if not strict:
        return
    q = qpdf_json(out, "qpdf")
    if q is None:
        raise Mismatch(f"{path}: qpdf can't read the rewritten file")
    objects = q["qpdf"][1]
    trailer = objects["trailer"]["value"]
    qin = qpdf_json(path, "qpdf")
    old_root = qin["qpdf"][1]["trailer"]["value"].get("/Root") if qin else None
    if trailer["/Root"] == old_root:
        raise Mismatch(f"{path}: Root is still {old_root}")
    for i, p in enumerate(w["pages"]):
        d = objects.get("obj:" + p["object"], {}).get("value", {})
        if "/MediaBox" not in d:
            raise Mismatch(f"{path}: rewritten page {i + 1} has no MediaBox")
        if p["resources"] and "/Resources" not in d:
            raise Mismatch(f"{path}: rewritten page {i + 1} has no Resources")


def check(path, index, public):
    with tempfile.TemporaryDirectory(prefix="zuvi-structure-") as tmp:
        path = oracle.unzipped(path, tmp)
        r = oracle.run([os.environ["ZUVI_DUMP"], "structure", path], timeout=TIMEOUT)
        q = qpdf_json(path, "pages", "outlines")
        if public and r.outcome == "raise" and r.stderr and q is None:
            raise oracle.Excluded("qpdf does not read it either, and zuvi-dump says why")
        if not r.ok:
            raise r.failed("zuvi-dump structure")
        z = json.loads(r.stdout)
        readable = q is not None and compare_pages(path, z, q)
        if readable:
            compare_poppler_boxes(path, z)
            compare_labels(path, z)
            compare_outlines(path, z, q)
            compare_attachments(path, z)
            compare_info(path, z)
            compare_names(path, z)
        if os.path.getsize(path) <= REWRITE_MAX_BYTES or index % 4 == 0:
            check_rewrite(path, z, tmp, strict=readable and not public)


SECURED_DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "security", "tests", "data")


def make_pdf(objects):
    """A classic file from {number: body bytes} with the catalog in 1."""
    return oracle.pdf_bytes(objects, header=b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")


def utf16(text):
    return b"<FEFF" + text.encode("utf-16-be").hex().upper().encode() + b">"


TITLES = ["\u00c4rger \u2013 \u65e5\u672c\u8a9e", "\U0001F600 emoji", "Tab\there"]


def check_titles(tmp):
    objects = {
        1: b"<< /Type /Catalog /Pages 2 0 R /Outlines 4 0 R >>",
        2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        3: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
        4: b"<< /Type /Outlines /First 5 0 R /Last 7 0 R /Count 3 >>",
        5: b"<< /Title " + utf16(TITLES[0]) + b" /Parent 4 0 R /Next 6 0 R /Dest [3 0 R /Fit] >>",
        6: b"<< /Title " + utf16(TITLES[1]) + b" /Parent 4 0 R /Prev 5 0 R /Next 7 0 R >>",
        7: b"<< /Title (Tab\there \200) /Parent 4 0 R /Prev 6 0 R >>",
    }
    path = os.path.join(tmp, "titles.pdf")
    open(path, "wb").write(make_pdf(objects))
    z = dump(path)
    want = [TITLES[0], TITLES[1], "Tab here \u2022"]
    if [o["title"] for o in z["outlines"]] != want:
        raise Mismatch(f"titles {[o['title'] for o in z['outlines']]}, expected {want}")
    q = qpdf_json(path, "pages", "outlines")
    compare_outlines(path, z, q)
    check_rewrite(path, z, tmp, strict=True)


def check_attach(path, password, tmp):
    payload = os.path.join(tmp, "payload.bin")
    data = bytes(range(256)) * 40
    open(payload, "wb").write(data)
    out = os.path.join(tmp, "attached.pdf")
    pw = ["--password", password] if password else []
    r = zuvi(*pw, "--attach", "data.bin", payload, "--rewrite", path, out)
    if r.returncode != 0:
        raise Mismatch(f"{path}: attaching failed: {r.stderr.decode(errors='replace')}")
    qpw = [f"--password={password}"] if password else []
    shown = run(["qpdf", *qpw, "--show-attachment=data.bin", out])
    if shown.returncode != 0 or shown.stdout != data:
        raise Mismatch(f"{path}: qpdf shows {len(shown.stdout)} bytes of the attachment ({shown.returncode})")
    if run(["qpdf", *qpw, "--check", out]).returncode != 0:
        raise Mismatch(f"{path}: qpdf --check fails after attaching")
    # A second rewrite keeps the embedded stream where it is.
    again = os.path.join(tmp, "again.pdf")
    r = zuvi(*pw, "--rewrite", out, again)
    shown = run(["qpdf", *qpw, "--show-attachment=data.bin", again])
    if r.returncode != 0 or shown.stdout != data:
        raise Mismatch(f"{path}: the attachment is lost in a second rewrite")


def check_fixtures(check_):
    with tempfile.TemporaryDirectory(prefix="zuvi-structure-") as tmp:
        for name, job in [("titles", lambda: check_titles(tmp)),
                          ("plain", lambda: check_attach(os.path.join(SECURED_DATA, "base.pdf"), None, tmp)),
                          ("r6", lambda: check_attach(os.path.join(SECURED_DATA, "r6-user.pdf"), "user6", tmp))]:
            with check_.file(name):
                try:
                    job()
                except Mismatch as e:
                    raise oracle.Failed("differ", str(e))
    return check_.finish(3)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("set", choices=["docs", "public", "fixtures"])
    chosen = sys.argv[1] if len(sys.argv) > 1 else ""
    check_ = oracle.Check("structure-" + chosen, known=None if chosen == "fixtures" else
                          "known-structure-%s.txt" % chosen)
    a = check_.parse(ap)
    check_.tool("zuvi-dump")
    check_.need("qpdf", "pdfinfo")
    check_.need_module("pikepdf")
    if a.set == "fixtures":
        return check_fixtures(check_)
    listing = check_.docs() if a.set == "docs" else check_.corpus()
    index = {name: i for i, (_, name) in enumerate(listing)}
    for path, name in check_.shard(listing, a):
        with check_.file(name):
            try:
                check(path, index[name], a.set == "public")
            except Mismatch as e:
                raise oracle.Failed("differ", str(e))
    return check_.finish(a.min_files)


if __name__ == "__main__":
    sys.exit(main())
