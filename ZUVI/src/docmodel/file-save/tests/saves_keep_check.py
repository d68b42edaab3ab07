#!/usr/bin/python3
"""What the object-level saves keep, page by page, as pikepdf reads it.

  saves_keep_check.py docs     --shard I --shards N --min-files M
  saves_keep_check.py public   --shard I --shards N --min-files M
  saves_keep_check.py fixtures

Every file of the test corpora (Debian's documentation PDFs, the public
test files) that qpdf opens, and the damaged files of the save tests,
is saved by `zuvi-dump save` in full and incrementally. For each page of the
source, as pikepdf reads it, the saved file must hold a page with at least
as many non-null annotations, every font and XObject name and the same
content bytes; a save that fails or holds another number of pages fails the
check. A file that
fails is listed in known-saves-keep-SET.txt with its outcome and why.

ZUVI_DUMP names zuvi-dump and ORLO_CORPUS_DIR the corpus; a missing tool,
module or corpus fails the check (tests/support/orlo_oracle.py).
"""
import argparse
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "..", "..", "tests", "support"))
import orlo_oracle as oracle  # noqa: E402

TIMEOUT = 300
FIXTURES = ["xref-chain-cut.pdf", "xref-chain-padded.pdf", "popup-by-scan.pdf", "prev-loop-pages.pdf"]


def names(resources, key):
    """The names of a resource kind. qpdf calls a value that has no key
    /QPDFFakeN: a name the file never gave, which no save can keep."""
    import pikepdf
    try:
        d = resources.get(key) if isinstance(resources, pikepdf.Dictionary) else None
    except (pikepdf.PdfError, ValueError):
        return None
    if not isinstance(d, pikepdf.Dictionary):
        return []
    return sorted(k for k in d.keys() if not k.startswith("/QPDFFake") and d.get(k) is not None)


def inherited(page, key):
    """A page's value of key, from the page or the nearest node above it."""
    import pikepdf
    node, seen = page, set()
    while isinstance(node, pikepdf.Dictionary) and node.objgen not in seen:
        seen.add(node.objgen)
        if key in node:
            return node.get(key)
        node = node.get("/Parent")
    return None


def page_facts(path):
    """For each page: non-null annotations, font and XObject names, content."""
    import pikepdf
    out = []
    with pikepdf.Pdf.open(path) as pdf:
        for page in pdf.pages:
            if not isinstance(page.obj, pikepdf.Dictionary):
                # A kid that is no dictionary: pikepdf lists it, with nothing on it.
                out.append(None)
                continue
            annots = page.obj.get("/Annots")
            count = 0
            if isinstance(annots, pikepdf.Array):
                count = sum(1 for a in annots if isinstance(a, pikepdf.Dictionary))
            resources = inherited(page.obj, "/Resources")
            try:
                content = page.obj.Contents.read_bytes() if isinstance(page.obj.get("/Contents"), pikepdf.Stream) \
                    else b"".join(c.read_bytes() for c in page.obj.get("/Contents", [])
                                  if isinstance(c, pikepdf.Stream))
            except (pikepdf.PdfError, TypeError):
                content = None
            out.append({"annotations": count, "fonts": names(resources, "/Font"),
                        "xobjects": names(resources, "/XObject"), "content": content})
    return out


def qpdf_opens(path):
    try:
        r = subprocess.run(["qpdf", "--show-npages", path], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                           timeout=TIMEOUT)
    except subprocess.TimeoutExpired:
        return False
    return r.returncode in (0, 3)


def check_file(dump, path, name, work):
    import pikepdf
    try:
        before = page_facts(path)
    except pikepdf.PdfError as e:
        raise oracle.Excluded("pikepdf does not read the source: %s" % e)
    for mode, flags in (("full", []), ("incremental", ["--incremental"])):
        out = os.path.join(work, mode + ".pdf")
        r = oracle.run([dump, "save"] + flags + [path, out], timeout=TIMEOUT, text=True)
        if not r.ok:
            raise r.failed("[%s] zuvi-dump save" % mode)
        try:
            after = page_facts(out)
        except pikepdf.PdfError as e:
            raise oracle.Failed("differ", "[%s] pikepdf does not read the saved file: %s" % (mode, e))
        if len(after) != len(before):
            raise oracle.Failed("differ", "[%s] %d pages, the source has %d" % (mode, len(after), len(before)))
        for i, (b, a) in enumerate(zip(before, after)):
            # What the source holds must be there; more (a page the reader
            # takes where pikepdf sees none) loses nothing.
            if b is None:
                continue
            if a is None:
                raise oracle.Failed("differ", "[%s] page %d: no dictionary, the source has one" % (mode, i + 1))
            lost = []
            if a["annotations"] < b["annotations"]:
                lost.append("%d of %d annotations" % (b["annotations"] - a["annotations"], b["annotations"]))
            for key in ("fonts", "xobjects"):
                missing = sorted(set(b[key] or []) - set(a[key] or []))
                if missing:
                    lost.append("%s %s" % (key, " ".join(missing)))
            if b["content"] is not None and a["content"] != b["content"]:
                lost.append("content: %s bytes where the source has %d" %
                            (len(a["content"]) if a["content"] is not None else "no", len(b["content"])))
            if lost:
                raise oracle.Failed("differ", "[%s] page %d lost %s" % (mode, i + 1, "; ".join(lost)))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("set", choices=["docs", "public", "fixtures"])
    chosen = sys.argv[1] if len(sys.argv) > 1 else ""
    check = oracle.Check("saves-keep-" + chosen, known="known-saves-keep-%s.txt" % chosen)
    a = check.parse(ap)
    dump = check.tool("zuvi-dump")
    check.need("qpdf")
    check.need_module("pikepdf")
    if a.set == "fixtures":
        listing = check.files([os.path.join(HERE, "data", f) for f in FIXTURES])
    else:
        listing = check.shard(check.docs() if a.set == "docs" else check.corpus(), a)
    if not any(p.startswith("cannot run") for p in check.problems):
        for path, name in listing:
            with tempfile.TemporaryDirectory(prefix="zuvi-saves-keep-") as work:
                source = oracle.unzipped(path, work)
                if not qpdf_opens(source):
                    check.exclude(name, "qpdf does not open it")
                    continue
                with check.file(name):
                    check_file(dump, source, name, work)
    return check.finish(len(FIXTURES) if a.set == "fixtures" else a.min_files)


if __name__ == "__main__":
    sys.exit(main())
