#!/usr/bin/python3
"""Corpus round trip of the document's saves.

  docsave_check.py docs   --shard I --shards N --min-files M
  docsave_check.py public --shard I --shards N --min-files M

The files of the file layer's corpus check (Debian's documentation PDFs, the
public test files) that qpdf --check passes without a finding are saved by
`zuvi-dump docsave` in full to another path, incrementally, as a copy and in
place. Every result must pass qpdf --check again; a full save is one
cross-reference stream under a PDF 1.7 header with a new catalog; an update
keeps the original as its byte prefix. The first page renders the same
(pdftoppm -r 30), and the text, each page's annotations, qpdf's form, outline
and attachment reports and the page labels stay as they were. After a save
the document reads every object as qpdf reads the saved file; after a copy,
as qpdf reads the original. A file that the reader repairs is saved in full
even when an update is asked for.

ZUVI_DUMP names zuvi-dump and ORLO_CORPUS_DIR the public files; a missing
tool, oracle or corpus fails the check, as does a shard with fewer files than
--min-files that qpdf passes. A file that fails is listed in
known-docsave-SET.txt with its outcome and why, or fails the check
(tests/support/orlo_oracle.py holds the verdict rule).
"""
import argparse
import json
import math
import os
import shutil
import subprocess
import sys
import tempfile

FILE_TESTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "file", "tests")
sys.path.insert(0, FILE_TESTS)
import corpus_check  # noqa: E402
from corpus_check import oracle  # noqa: E402

TIMEOUT = 300
Mismatch = corpus_check.Mismatch
# A first page that renders otherwise after a save: the modes that did so.
RENDER_DIFFERS = "differ: render"
# Files the file layer is known to read otherwise than qpdf: their objects
# are compared by the file layer's corpus check, with the reason.
READ_OTHERWISE = {name for name, (outcome, _) in
                  oracle.read_known_list(os.path.join(FILE_TESTS, "known-file-public.txt")).items()
                  if outcome.startswith("differ")}


def run(cmd):
    return subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=TIMEOUT)


def facts(path):
    """What a save must not change, as the standard tools report it."""
    import pikepdf
    out = {}
    out["text"] = run(["pdftotext", "-q", "-l", "20", path, "-"]).stdout
    out["render"] = run(["pdftoppm", "-q", "-r", "30", "-f", "1", "-l", "1", path]).stdout
    q = run(["qpdf", "--json=2", "--json-key=acroform", "--json-key=outlines", "--json-key=attachments", path])
    report = json.loads(q.stdout) if q.returncode in (0, 3) else {}
    for key in ("acroform", "outlines", "attachments"):
        out[key] = report.get(key)
    # An attachment's file specification given inline is written as an
    # object of its own: the same dictionary under a reference.
    for a in (out["attachments"] or {}).values():
        a.pop("filespec", None)
    with pikepdf.Pdf.open(path) as pdf:
        out["root"] = pdf.trailer.Root.objgen
        try:
            pages = list(pdf.pages)[:200]
            out["labels"] = [page.label for page in pages]
            annots = []
            for page in pages:
                value = page.obj.get("/Annots")
                annots.append([a.objgen for a in value] if isinstance(value, pikepdf.Array) else None)
            out["annots"] = annots
        except RuntimeError as e:
            # A page tree qpdf checks clean but pikepdf can't flatten (a
            # wrong Count): the same answer before and after.
            out["labels"] = out["annots"] = str(e)
    return out


def alike(a, b):
    """Values of the tools' reports, numbers as the floats a file holds."""
    if isinstance(a, bool) or isinstance(b, bool):
        return a == b
    if isinstance(a, (int, float)) and isinstance(b, (int, float)):
        return math.isclose(corpus_check.f32(a), corpus_check.f32(b), rel_tol=1e-6, abs_tol=1e-6)
    if isinstance(a, dict) and isinstance(b, dict):
        return a.keys() == b.keys() and all(alike(a[k], b[k]) for k in a)
    if isinstance(a, list) and isinstance(b, list):
        return len(a) == len(b) and all(alike(x, y) for x, y in zip(a, b))
    return a == b


def docsave(args, objects_out=None):
    r = oracle.run([os.environ["ZUVI_DUMP"], "docsave"] + args, timeout=TIMEOUT)
    if not r.ok:
        raise r.failed("docsave " + " ".join(args[:-2]))
    line = r.stderr.decode(errors="replace").strip().splitlines()[-1]
    repaired = ", repaired 1," in line
    if objects_out is not None:
        objects_out.append(json.loads(r.stdout))
    return repaired


def signed(report):
    """Whether qpdf's form report has a signature field with a value."""
    fields = (report or {}).get("fields") or []
    return any(f.get("fieldtype") == "/Sig" and f.get("value") not in (None, "null") for f in fields)


def compare_read_objects(path, objects, committed=False):
    """The objects the document read after the save, against qpdf's reading
    of path. committed: path is the original of a copy, and the document
    keeps what its commit changed, a new catalog and document information,
    which are left out."""
    q = corpus_check.qpdf_objects(path)
    if committed and q is not None:
        for reading in (q, objects):
            trailer = reading["trailer"]["value"]
            info = trailer.pop("/Info", None)
            trailer.pop("/Root", None)
        if info and "obj:" + info in q and "obj:" + info in objects:
            objects["obj:" + info] = q["obj:" + info]
    saved = corpus_check.zuvi_objects, corpus_check.qpdf_objects
    corpus_check.zuvi_objects = lambda p, password=None: (objects, "")
    corpus_check.qpdf_objects = lambda p, password=None: q
    try:
        corpus_check.compare_objects(path)
    finally:
        corpus_check.zuvi_objects, corpus_check.qpdf_objects = saved


def check_file(path, name, tmp):
    path = oracle.unzipped(path, tmp)
    if run(["qpdf", "--check", path]).returncode != 0:
        raise oracle.Excluded("qpdf --check does not pass it")
    render_differs = []
    src = os.path.join(tmp, "in.pdf")
    shutil.copyfile(path, src)
    original = open(src, "rb").read()
    before = facts(src)
    for mode in ("full", "incremental", "copy", "inplace"):
        out = os.path.join(tmp, mode + ".pdf")
        objects = []
        if mode == "inplace":
            shutil.copyfile(src, out)
            repaired = docsave(["--objects", out, out], objects)
        else:
            flags = {"full": [], "incremental": ["--incremental"], "copy": ["--copy"]}[mode]
            repaired = docsave(flags + ["--objects", src, out], objects)
        data = open(out, "rb").read()
        q = run(["qpdf", "--check", out])
        if q.returncode != 0:
            raise Mismatch(f"{name} [{mode}]: qpdf --check: {q.stdout.decode(errors='replace')[-800:]}")
        # A signed document, and a copy of one, is always updated, so that
        # its signatures stay.
        full = (mode != "incremental" or repaired) and not signed(before["acroform"])
        if full:
            if not data.startswith(b"%PDF-1.7\n"):
                raise Mismatch(f"{name} [{mode}]: a full save without a PDF 1.7 header")
            if data.count(b"startxref") != 1 or data.count(b"/XRef") != 1:
                raise Mismatch(f"{name} [{mode}]: a full save with more than one cross-reference stream")
        elif not data.startswith(original):
            raise Mismatch(f"{name} [{mode}]: the original is no byte prefix of the update")
        after = facts(out)
        if after["root"] == before["root"]:
            raise Mismatch(f"{name} [{mode}]: the catalog was not written anew")
        for key in before:
            if key in ("root", "render"):
                continue
            if not alike(after[key], before[key]):
                raise Mismatch(f"{name} [{mode}]: {key} differs after the save")
        if after["render"] != before["render"]:
            render_differs.append(mode)
        if name in READ_OTHERWISE:
            continue
        try:
            compare_read_objects(src if mode == "copy" else out, objects[0], committed=mode == "copy")
        except Mismatch as e:
            raise Mismatch(f"{name} [{mode}]: the document reads otherwise than qpdf: {e}")
    # The other checks of every mode come first: a listed render difference
    # must not hide them.
    if render_differs:
        raise oracle.Failed(RENDER_DIFFERS, "the first page renders otherwise after the save (%s)" %
                            ", ".join(render_differs))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("set", choices=["docs", "public"])
    chosen = sys.argv[1] if len(sys.argv) > 1 else ""
    check = oracle.Check("docsave-" + chosen, known="known-docsave-%s.txt" % chosen)
    a = check.parse(ap)
    check.tool("zuvi-dump")
    check.need("qpdf", "pdftoppm", "pdftotext")
    check.need_module("pikepdf")
    listing = check.docs() if a.set == "docs" else check.corpus()
    for path, name in check.shard(listing, a):
        with check.file(name), tempfile.TemporaryDirectory(prefix="zuvi-docsave-") as tmp:
            try:
                check_file(path, name, tmp)
            except Mismatch as e:
                raise oracle.Failed("differ", str(e))
    return check.finish(a.min_files)


if __name__ == "__main__":
    sys.exit(main())
