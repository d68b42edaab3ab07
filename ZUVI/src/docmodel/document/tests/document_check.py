#!/usr/bin/python3
"""Opens the Debian documentation PDFs and the public test files as documents.

A file that qpdf --check accepts without warnings must open with qpdf's page
count; a file that qpdf reads with repairs must open. Only files without
pages, whose catalog Type is not Catalog, or that ask a password are left out;
any other failure (an error, a crash, a hang) fails unless
known-document.txt lists the file with that outcome
(tests/support/orlo_oracle.py holds the verdict rule). Tools: DOCUMENT_OPEN
(the document-open test tool), ORLO_CORPUS_DIR.
"""
import argparse
import json
import os
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..", "..",
                                "tests", "support"))
import orlo_oracle as oracle  # noqa: E402

TIMEOUT = 180


def qpdf(path):
    """qpdf's exit code of --check and the pages it finds walking the tree
    (None where it does not read them)."""
    check = subprocess.run(["qpdf", "--check", path], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                           timeout=TIMEOUT)
    if check.returncode not in (0, 3):
        return check.returncode, None
    # The pages qpdf finds walking the tree (--show-npages answers the root's
    # Count, which a damaged file may overstate).
    pages = subprocess.run(["qpdf", "--json=2", "--json-key=pages", path], capture_output=True, timeout=TIMEOUT)
    if pages.returncode not in (0, 3):
        return check.returncode, None
    return check.returncode, len(json.loads(pages.stdout)["pages"])


def catalog_type_ok(path):
    """False when the catalog's Type is present and not Catalog (pikepdf)."""
    try:
        import pikepdf
        with pikepdf.open(path) as pdf:
            t = pdf.Root.get("/Type")
            return t is None or str(t) == "/Catalog"
    except Exception:
        return True


def check_file(tool, path):
    status, expected = qpdf(path)
    run = oracle.run([tool, path], timeout=TIMEOUT, text=True)
    if run.outcome in ("crash", "sanitizer", "timeout"):
        raise run.failed("document-open")
    lines = [line for line in run.stdout.splitlines() if line.startswith("{")]
    if not run.ok or len(lines) != 1:
        raise oracle.Failed("crash", f"exit {run.returncode}, {len(lines)} result lines: {run.detail}")
    r = json.loads(lines[0])
    if "password" in r:
        raise oracle.Excluded("asks a password")
    if "pages" in r:
        # qpdf counts no page where a kid lacks Type; the page tree takes such
        # a kid as a page, and skips kids it can't use.
        if status == 0 and expected and not r.get("skipped") and r["pages"] != expected:
            raise oracle.Failed("differ: page count", f"{r['pages']} pages, qpdf {expected}")
        return
    if not r.get("error"):
        raise oracle.Failed("refuse", "an error without a message")
    if expected is None:
        raise oracle.Excluded("qpdf does not read it either")
    if expected == 0 or not catalog_type_ok(path):
        raise oracle.Excluded("no pages, or a catalog whose Type is not Catalog")
    raise oracle.Failed("refuse: " + r["error"], f"qpdf reads it ({r['code']})")


def main():
    check = oracle.Check("document-open", known="known-document.txt")
    a = check.parse(argparse.ArgumentParser())
    tool = check.tool("document-open")
    check.need("qpdf")
    check.need_module("pikepdf")
    with tempfile.TemporaryDirectory(prefix="orlo-document-") as tmp:
        for original, name in check.shard(check.docs() + check.corpus(), a):
            with check.file(name):
                check_file(tool, oracle.unzipped(original, tmp))
    return check.finish(a.min_files)


if __name__ == "__main__":
    sys.exit(main())
