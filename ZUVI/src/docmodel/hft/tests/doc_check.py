#!/usr/bin/env python3
"""What "zuvi-dump doc" reads through the document table, against pdfinfo,
qpdf and the file system.

  doc_check.py files FILE...                    the given files, all of which must open
  doc_check.py public --shard I --shards N      the public test files (ORLO_CORPUS_DIR)
  doc_check.py save FILE...                     saved in full, incrementally and as a copy

For every file that opens: page count, each page's boxes (within 0.01 where
they nest, as pdfinfo clips them) and rotation, the information texts and
the well-formed dates field by field, the header version, PageLayout and the
reading direction, and the file size. A file the table does not open must
be one pdfinfo refuses as well, or end with 0x20004, never with a crash.
With "save", each output must pass "qpdf --check", an incremental save must
keep the original as its first bytes, and a copy must leave the document on
its file. ZUVI_DUMP names the program, DOCUMENT_OPEN the document core's
own open tool; a missing program, corpus, tool or pikepdf fails the check.
"""
import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "document-structure", "tests"))
from structure_check import labels_comparable  # noqa: E402
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..", "..",
                                "tests", "support"))
import orlo_oracle as oracle  # noqa: E402

TIMEOUT = 180
OPEN_FAILED = 0x20004
LAYOUTS = ["", "SinglePage", "OneColumn", "TwoColumnLeft", "TwoColumnRight", "TwoPageLeft", "TwoPageRight"]


class Mismatch(Exception):
    pass


def run(cmd):
    return subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=TIMEOUT)


def dump(path, *extra):
    # The document table starts the font catalogue, whose fontconfig leak
    # lsan.supp names: its stacks must be whole to be matched.
    r = oracle.run([os.environ["ZUVI_DUMP"], "doc", path, *extra], timeout=TIMEOUT)
    if r.outcome not in (None, "raise") or not r.stdout:
        raise r.failed("zuvi-dump doc")
    try:
        return json.loads(r.stdout)
    except json.JSONDecodeError:
        raise oracle.Failed("differ", "zuvi-dump doc printed no JSON")


def pdfinfo(path, pages):
    r = run(["pdfinfo", "-f", "1", "-l", str(max(pages, 1)), "-box", "-rawdates", "-enc", "UTF-8", path])
    if r.returncode != 0:
        return None
    info = {"pages": {}}
    for line in r.stdout.decode("utf-8", errors="replace").splitlines():
        m = re.match(r"Page\s+(\d+)\s+(rot|MediaBox|CropBox|BleedBox|TrimBox|ArtBox):\s+(.*)$", line)
        if m:
            page = info["pages"].setdefault(int(m.group(1)) - 1, {})
            page[m.group(2)] = [float(v) for v in m.group(3).split()]
            continue
        m = re.match(r"([A-Za-z ]+):\s?(.*)$", line)
        if m and m.group(1) not in info:
            info[m.group(1)] = m.group(2).strip()
    return info


def qpdf_object(path, ref):
    r = run(["qpdf", "--json=2", "--json-key=qpdf", f"--json-object={ref}", path])
    if r.returncode not in (0, 3):
        return None, None
    data = json.loads(r.stdout)
    header, objects = data["qpdf"][0], data["qpdf"][1]
    key = "trailer" if ref == "trailer" else f"obj:{ref}"
    value = objects.get(key, {}).get("value")
    return header, value


def qpdf_catalog(path):
    header, trailer = qpdf_object(path, "trailer")
    if header is None or not isinstance(trailer, dict) or not isinstance(trailer.get("/Root"), str):
        return None, None
    _, root = qpdf_object(path, trailer["/Root"])
    return header["pdfversion"], root if isinstance(root, dict) else None


def resolve(path, value):
    if isinstance(value, str) and value.endswith(" R"):
        return qpdf_object(path, value)[1]
    return value


def close(a, b):
    return abs(a - b) <= 0.01


def ours_box(box):
    # Ours: (left, top, right, bottom); pdfinfo: (left, bottom, right, top).
    return [box[0], box[3], box[2], box[1]]


def inside(inner, outer):
    return (inner[0] >= outer[0] - 0.01 and inner[1] >= outer[1] - 0.01 and inner[2] <= outer[2] + 0.01
            and inner[3] <= outer[3] + 0.01)


def check_date(name, raw, ours):
    m = re.match(r"^D:(\d{4})(\d{2})(\d{2})(\d{2})(\d{2})(\d{2})([Z+-])?(\d{2})?'?(\d{2})?'?$", raw)
    if not m or not 1 <= int(m.group(2)) <= 12 or not 1 <= int(m.group(3)) <= 31:
        return  # absent or not well formed: nothing to compare
    if ours is None:
        raise Mismatch(f"{name}: pdfinfo has {raw}, the table none")
    fields = [int(m.group(k)) for k in range(1, 7)]
    got = [ours[k] for k in ("year", "month", "day", "hour", "minute", "second")]
    if fields != got:
        raise Mismatch(f"{name}: {raw} against {got}")
    if m.group(7) in ("+", "-") and m.group(8) and (m.group(9) in (None, "00")):
        hours = int(m.group(8)) * (-1 if m.group(7) == "-" else 1)
        if hours != ours["offsetHours"]:
            raise Mismatch(f"{name}: offset {hours} against {ours['offsetHours']}")


def core_open(path):
    """What the document core itself makes of the file (the document-open tool)."""
    r = oracle.run([os.environ["DOCUMENT_OPEN"], "--pages", "0", path], timeout=TIMEOUT)
    if r.outcome not in (None, "raise") or not r.stdout:
        raise r.failed("document-open")
    try:
        return json.loads(r.stdout.splitlines()[0])
    except json.JSONDecodeError:
        raise oracle.Failed("differ", "document-open printed no JSON")


def compare_labels(path, doc):
    import pikepdf
    try:
        pdf = pikepdf.open(path)
    except Exception:
        return
    with pdf:
        if not labels_comparable(pdf) or len(pdf.pages) != doc["pageCount"]:
            return
        for k, page in enumerate(pdf.pages):
            if page.label != doc["pages"][k]["label"]:
                raise Mismatch(f"page {k}: label {doc['pages'][k]['label']!r}, pikepdf {page.label!r}")


def check_file(path, must_open):
    j = dump(path)
    result = j["openResult"]
    core = core_open(path)
    # The table opens what the core opens, asks no password without a
    # callback, and answers 0x20004 where the core throws.
    expected = 0 if "pages" in core else 13 if core.get("password") else OPEN_FAILED
    if result != expected:
        raise Mismatch(f"open result {result:#x}, the core {core}")
    if result != 0:
        if must_open or pdfinfo(path, 0) is not None:
            raise oracle.Failed("refuse", f"does not open ({result:#x}), pdfinfo reads it")
        raise oracle.Excluded("does not open, nor does pdfinfo read it")
    if core["pages"] != j["document"]["pageCount"]:
        raise Mismatch(f"{j['document']['pageCount']} pages, the core {core['pages']}")
    doc = j["document"]
    count = doc["pageCount"]
    info = pdfinfo(path, count)
    if info is None:
        raise oracle.Excluded("pdfinfo does not read it")
    if int(info.get("Pages", -1)) != count:
        # Readers disagree on damaged page trees (a kid listed twice, a
        # second root): only a file qpdf passes cleanly must agree.
        if run(["qpdf", "--check", path]).returncode != 0:
            raise oracle.Excluded("a damaged page tree that the readers count differently")
        raise Mismatch(f"{count} pages, pdfinfo {info.get('Pages')}")
    if doc["fileSize"] != os.path.getsize(path):
        raise Mismatch(f"size {doc['fileSize']} against {os.path.getsize(path)}")
    for k, page in enumerate(doc["pages"]):
        theirs = info["pages"].get(k)
        if theirs is None:
            raise Mismatch(f"page {k}: pdfinfo shows nothing")
        rot = page["rotate"]
        if rot % 90 == 0 and int(theirs["rot"][0]) % 360 != rot:
            raise Mismatch(f"page {k}: rotation {rot}, pdfinfo {theirs['rot']}")
        media = ours_box(page["mediaBox"])
        crop = ours_box(page["cropBox"])
        if not all(close(a, b) for a, b in zip(media, theirs["MediaBox"])):
            raise Mismatch(f"page {k}: MediaBox {media}, pdfinfo {theirs['MediaBox']}")
        if inside(crop, media):
            if not all(close(a, b) for a, b in zip(crop, theirs["CropBox"])):
                raise Mismatch(f"page {k}: CropBox {crop}, pdfinfo {theirs['CropBox']}")
            for name, key in (("bleedBox", "BleedBox"), ("trimBox", "TrimBox"), ("artBox", "ArtBox")):
                box = ours_box(page[name])
                if inside(box, crop) and not all(close(a, b) for a, b in zip(box, theirs[key])):
                    raise Mismatch(f"page {k}: {key} {box}, pdfinfo {theirs[key]}")
    texts = doc["info"] or {}
    for field, key in (("Title", "title"), ("Author", "author"), ("Subject", "subject"), ("Keywords", "keywords"),
                       ("Creator", "creator"), ("Producer", "producer")):
        theirs = info.get(field)
        if theirs is None or "\n" in texts.get(key, "") or "\r" in texts.get(key, ""):
            continue
        # pdfinfo prints a text's trailing NUL characters; the table ends
        # the text there.
        if theirs.startswith("\u00ef\u00bb\u00bf"):
            continue  # a UTF-8 text string (PDF 2.0) that pdfinfo reads as PDFDocEncoding
        if texts.get(key, "").strip() != theirs.rstrip("\x00").strip():
            raise Mismatch(f"{field}: {texts.get(key)!r}, pdfinfo {theirs!r}")
    check_date("CreationDate", info.get("CreationDate", ""), texts.get("creationDate"))
    check_date("ModDate", info.get("ModDate", ""), texts.get("modDate"))
    version, root = qpdf_catalog(path)
    if version is not None and version != doc["version"]:
        raise Mismatch(f"version {doc['version']}, qpdf {version}")
    if root is not None:
        layout = root.get("/PageLayout")
        name = layout[1:] if isinstance(layout, str) and layout.startswith("/") else ""
        expected = LAYOUTS.index(name) if name in LAYOUTS else 0
        if doc["pageLayout"] != expected:
            raise Mismatch(f"layout {doc['pageLayout']}, catalog {layout}")
        prefs = resolve(path, root.get("/ViewerPreferences"))
        direction = 1 if isinstance(prefs, dict) and resolve(path, prefs.get("/Direction")) == "/R2L" else 0
        if doc["direction"] != direction:
            raise Mismatch(f"direction {doc['direction']}, catalog {prefs}")
    compare_labels(path, doc)


def check_save(path, work):
    original = open(path, "rb").read()
    for mode in ("full", "incremental", "copy"):
        source = os.path.join(work, f"source-{mode}.pdf")
        shutil.copyfile(path, source)
        out = os.path.join(work, f"out-{mode}.pdf")
        extra = ["--save", out] + ([f"--{mode}"] if mode != "full" else [])
        j = dump(source, *extra)
        if j["openResult"] != 0:
            raise Mismatch(f"{mode}: does not open ({j['openResult']:#x})")
        save = j["save"]
        if save["result"] != 0:
            raise Mismatch(f"{mode}: save result {save['result']:#x}")
        events = save["monitor"]
        if not events or events[0] != {"begin": True} or events[-1] != {"end": 0}:
            raise Mismatch(f"{mode}: monitor calls {events[:2]} ... {events[-2:]}")
        if run(["qpdf", "--check", out]).returncode != 0:
            raise Mismatch(f"{mode}: qpdf --check fails on the output")
        if open(source, "rb").read() != original:
            raise Mismatch(f"{mode}: the source changed")
        if mode == "incremental" and not open(out, "rb").read().startswith(original):
            raise Mismatch("incremental: the original is not a prefix")
        expected_path = source if mode == "copy" else out
        if save["filePath"] != expected_path:
            raise Mismatch(f"{mode}: the document is on {save['filePath']}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("set", choices=["files", "public", "save"])
    parser.add_argument("paths", nargs="*")
    parser.add_argument("--save-count", type=int, default=0, help="also save the first N files that qpdf passes")
    chosen = sys.argv[1] if len(sys.argv) > 1 else ""
    check = oracle.Check("doc-" + chosen, known="known-doc-public.txt" if chosen == "public" else None)
    a = check.parse(parser)
    check.need("pdfinfo", "qpdf")
    check.need_module("pikepdf")
    check.tool("zuvi-dump")
    check.tool("document-open")
    listing = check.corpus() if a.set == "public" else check.files(a.paths)
    saved = 0
    with tempfile.TemporaryDirectory() as work:
        for path, name in check.shard(listing, a):
            with check.file(name):
                try:
                    if a.set == "save":
                        check_save(path, work)
                        continue
                    check_file(path, a.set == "files")
                    if (a.save_count and saved < a.save_count and run(["qpdf", "--check", path]).returncode == 0
                            and not dump(path)["document"]["modified"]):
                        check_save(path, work)
                        saved += 1
                except (Mismatch, KeyError) as e:
                    raise oracle.Failed("differ: %s" % e, "reads otherwise than pdfinfo, qpdf or the core")
    if a.save_count and saved < a.save_count:
        check.cannot_run(f"only {saved} files saved, {a.save_count} expected")
    return check.finish(a.min_files)


if __name__ == "__main__":
    sys.exit(main())
