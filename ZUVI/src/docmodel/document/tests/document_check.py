#!/usr/bin/python3
"""Opens the Debian documentation PDFs and the public test files as documents.

A file that qpdf --check accepts without warnings must open with qpdf's page count (files
without pages, or whose catalog Type is not Catalog, may fail with their
code); any other file must open or end with a clear error line, never a crash
or a hang. Tools: DOCUMENT_OPEN (the document-open test tool), ORLO_CORPUS_DIR.
"""
import argparse
import glob
import gzip
import json
import os
import subprocess
import sys
import tempfile

TIMEOUT = 180
MIN_FILES = 300


def files():
    found = set()
    for g in ["/usr/share/doc/**/*.pdf", "/usr/share/doc/**/*.pdf.gz"]:
        found.update(glob.glob(g, recursive=True))
    corpus = os.environ.get("ORLO_CORPUS_DIR", "")
    public = sorted(glob.glob(os.path.join(corpus, "**", "*.pdf"), recursive=True)) if corpus else []
    return sorted(found) + public


def qpdf(path):
    check = subprocess.run(["qpdf", "--check", path], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                           timeout=TIMEOUT)
    # Warnings (exit 3) mean qpdf repaired the file: such files need only open
    # or fail clearly.
    if check.returncode != 0:
        return None
    # The pages qpdf finds walking the tree (--show-npages answers the root's
    # Count, which a damaged file may overstate).
    pages = subprocess.run(["qpdf", "--json=2", "--json-key=pages", path], capture_output=True, timeout=TIMEOUT)
    if pages.returncode not in (0, 3):
        return None
    return len(json.loads(pages.stdout)["pages"])


def catalog_type_ok(path):
    """False when the catalog's Type is present and not Catalog (pikepdf)."""
    try:
        import pikepdf
        with pikepdf.open(path) as pdf:
            t = pdf.Root.get("/Type")
            return t is None or str(t) == "/Catalog"
    except Exception:
        return True


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--shard", type=int, default=0)
    ap.add_argument("--shards", type=int, default=1)
    a = ap.parse_args()
    tool = os.environ.get("DOCUMENT_OPEN")
    if not tool or not os.path.exists(tool):
        print("DOCUMENT_OPEN is not set to the document-open tool")
        return 1
    all_files = files()
    if len(all_files) < MIN_FILES:
        print(f"only {len(all_files)} files found, {MIN_FILES} expected: run scripts/install-deps and set ORLO_CORPUS_DIR")
        return 1
    mine = [f for i, f in enumerate(all_files) if i % a.shards == a.shard]
    failures = []
    opened = 0
    with tempfile.TemporaryDirectory(prefix="orlo-document-") as tmp:
        for original in mine:
            path = original
            if path.endswith(".gz"):
                path = os.path.join(tmp, "unzipped.pdf")
                with open(path, "wb") as out:
                    out.write(gzip.open(original).read())
            try:
                expected = qpdf(path)
                run = subprocess.run([tool, path], capture_output=True, text=True, timeout=TIMEOUT)
            except subprocess.TimeoutExpired:
                failures.append(f"{original}: timed out")
                continue
            lines = [l for l in run.stdout.splitlines() if l.startswith("{")]
            if run.returncode != 0 or len(lines) != 1:
                failures.append(f"{original}: exit {run.returncode}: {run.stderr[-2000:]}")
                continue
            r = json.loads(lines[0])
            if "password" in r:
                continue
            if "pages" in r:
                opened += 1
                # qpdf counts no page where a kid lacks Type; the page tree
                # takes such a kid as a page, and skips kids it can't use.
                if expected and not r.get("skipped") and r["pages"] != expected:
                    failures.append(f"{original}: {r['pages']} pages, qpdf {expected}")
                continue
            if not r.get("error"):
                failures.append(f"{original}: an error without a message")
            elif expected is not None and expected != 0 and catalog_type_ok(path):
                failures.append(f"{original}: qpdf accepts it, the document fails: {r['error']} ({r['code']})")
    for f in failures:
        print("FAIL", f)
    print(f"{len(mine)} files, {opened} opened, {len(failures)} failing")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
