#!/usr/bin/python3
"""Every corpus check and fixture comparison fails when our programs fail.

Each check runs three times under CI=1, on a few files: with the real
programs (it must pass: the control, without which a failure below proves
nothing), with programs that refuse every file (exit 2), and with programs
that print valid but wrong output (an empty JSON object; white pages for
zuvi-render). Both broken runs must fail, saying FAIL. The programs are
replaced through the variables that every check takes them from (ZUVI_DUMP,
ZUVI_RENDER, CONTENT_DUMP, DOCUMENT_OPEN, CHAR_WALK, PAGE_BOXES), or
--render for the fixture comparisons of the renderer.

  oracle_sabotage.py [--only NAME]   (the real programs come from the environment)
"""
import argparse
import concurrent.futures
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
PROGRAMS = {"ZUVI_DUMP": "zuvi-dump", "ZUVI_RENDER": "zuvi-render", "CONTENT_DUMP": "docmodel-file-content-dump",
            "DOCUMENT_OPEN": "document-open", "CHAR_WALK": "docmodel-proxy-char-walk",
            "PAGE_BOXES": "docmodel-proxy-page-boxes"}
MODES = ("refuse", "wrong")
# A few files of the corpus per check: the first shard of many.
FEW = ["--shard", "0", "--shards", "60", "--min-files", "1"]
FEW_DOCS = ["--shard", "0", "--shards", "150", "--min-files", "1"]
TIMEOUT = 1800


def src(*parts):
    return os.path.join(SOURCE, *parts)


HFT = src("ZUVI", "src", "docmodel", "hft", "tests")
HFT_DATA = os.path.join(HFT, "data")
RENDER_TESTS = src("App", "src", "page-render", "tests")
# name, script, arguments ({work} is a folder of the run's own), and the
# broken modes that must fail it where not both.
CHECKS = [
    ("file-public", src("ZUVI/src/docmodel/file/tests/corpus_check.py"), ["public"] + FEW),
    ("file-docs", src("ZUVI/src/docmodel/file/tests/corpus_check.py"), ["docs"] + FEW_DOCS),
    ("file-secured", src("ZUVI/src/docmodel/file/tests/corpus_check.py"), ["secured", "--min-files", "12"]),
    ("rewrite-fixtures", src("ZUVI/src/docmodel/content/tests/rewrite_check.py"),
     ["fixtures", src("ZUVI/src/docmodel/content/tests/data"), "--min-files", "3"]),
    ("rewrite-public", src("ZUVI/src/docmodel/content/tests/rewrite_check.py"), ["public"] + FEW),
    ("rewrite-docs", src("ZUVI/src/docmodel/content/tests/rewrite_check.py"), ["docs"] + FEW_DOCS),
    ("resources", src("ZUVI/src/docmodel/resources/tests/resources_check.py"), FEW),
    ("gstates", src("ZUVI/src/docmodel/resources/tests/gstates_check.py"),
     ["--shard", "0", "--shards", "20", "--min-files", "1",
      src("ZUVI/src/docmodel/content/tests/data/gstate-smask.pdf")]),
    ("fonts", src("ZUVI/src/docmodel/fonts/tests/fonts_check.py"),
     FEW + ["/usr/share/doc", src("ZUVI/src/docmodel/fonts/tests/data")]),
    ("blocks-fixtures", src("ZUVI/src/docmodel/text/tests/blocks_check.py"), [src("ZUVI/src/docmodel/text/tests/data")]),
    ("blocks-public", src("ZUVI/src/docmodel/text/tests/blocks_corpus.py"), FEW),
    ("document-open", src("ZUVI/src/docmodel/document/tests/document_check.py"), FEW_DOCS),
    ("docsave-public", src("ZUVI/src/docmodel/document/tests/docsave_check.py"), ["public"] + FEW),
    ("docsave-docs", src("ZUVI/src/docmodel/document/tests/docsave_check.py"), ["docs"] + FEW_DOCS),
    ("pages", src("ZUVI/src/docmodel/document/tests/pages_check.py"), []),
    ("structure-public", src("ZUVI/src/docmodel/document-structure/tests/structure_check.py"), ["public"] + FEW),
    ("structure-docs", src("ZUVI/src/docmodel/document-structure/tests/structure_check.py"), ["docs"] + FEW_DOCS),
    ("structure-fixtures", src("ZUVI/src/docmodel/document-structure/tests/structure_check.py"), ["fixtures"]),
    ("doc-files", os.path.join(HFT, "doc_check.py"),
     ["files", os.path.join(HFT_DATA, "ten-pages.pdf"), os.path.join(HFT_DATA, "letters.pdf")]),
    ("doc-public", os.path.join(HFT, "doc_check.py"), ["public"] + FEW),
    ("elements-fixtures", os.path.join(HFT, "elements_check.py"), [os.path.join(HFT_DATA, "paths.pdf"), "0"]),
    ("elements-images", os.path.join(HFT, "elements_check.py"),
     ["--images", "py-pdf/019-grayscale-image_grayscale-image.pdf", "0"]),
    ("text-fixtures", os.path.join(HFT, "text_check.py"), ["--walk", os.path.join(HFT_DATA, "text.pdf"), "2"]),
    ("text-chars", os.path.join(HFT, "text_check.py"), ["--chars", os.path.join(HFT_DATA, "text.pdf")]),
    ("text-public", os.path.join(HFT, "text_check.py"), ["--corpus"] + FEW),
    ("text-chars-public", os.path.join(HFT, "text_check.py"), ["--corpus-chars"] + FEW),
    ("page-boxes-files", src("ZUVI/src/docmodel-proxy/tests/page_box_check.py"),
     ["files", os.path.join(HFT_DATA, "ten-pages.pdf")]),
    ("page-boxes-public", src("ZUVI/src/docmodel-proxy/tests/page_box_check.py"), ["public"] + FEW),
    ("char-walk-files", src("ZUVI/src/docmodel-proxy/tests/char_walk_check.py"),
     ["walk", os.path.join(HFT_DATA, "text.pdf")]),
    ("char-walk-public", src("ZUVI/src/docmodel-proxy/tests/char_walk_check.py"), ["public"] + FEW),
    # Exit codes, crashes and sanitizer reports only: white pages are the
    # blank check's and the fixture comparisons' to catch.
    ("render-exits", os.path.join(RENDER_TESTS, "render_corpus.py"), ["exits"] + FEW_DOCS, ("refuse",)),
    ("render-blank", os.path.join(RENDER_TESTS, "render_corpus.py"), ["blank"] + FEW_DOCS),
    ("render-secured", os.path.join(RENDER_TESTS, "render_corpus.py"), ["secured"]),
    ("render-cli", os.path.join(RENDER_TESTS, "render_corpus.py"), ["cli"]),
    ("render-compare", os.path.join(RENDER_TESTS, "render_compare.py"),
     ["check", "--render", "{ZUVI_RENDER}", "--work", "{work}"]),
    ("paint-compare", os.path.join(RENDER_TESTS, "paint_compare.py"),
     ["check", "--render", "{ZUVI_RENDER}", "--work", "{work}"]),
]


def broken_programs(folder, mode):
    """Programs of the same names that fail as mode says; their variables."""
    env = {}
    for variable, program in PROGRAMS.items():
        path = os.path.join(folder, mode, program)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write('#!/bin/sh\nexec /usr/bin/python3 "%s" %s %s "$@"\n' %
                    (os.path.join(HERE, "broken_tool.py"), mode, program))
        os.chmod(path, 0o755)
        env[variable] = path
    return env


def run_check(entry, programs, mode, folder):
    name, script, args = entry[:3]
    work = tempfile.mkdtemp(prefix="%s-%s-" % (name, mode), dir=folder)
    env = dict(os.environ, CI="1", PYTHONDONTWRITEBYTECODE="1", **programs)
    argv = [a.format(work=work, **programs) for a in args]
    try:
        r = subprocess.run(["/usr/bin/python3", script] + argv, env=env, stdout=subprocess.PIPE,
                           stderr=subprocess.STDOUT, timeout=TIMEOUT)
        return name, mode, r.returncode, r.stdout.decode("utf-8", "replace")
    except subprocess.TimeoutExpired:
        return name, mode, None, "no answer in %d s" % TIMEOUT


def verdict(mode, code, out):
    """None when the run came out as it must, else why not."""
    if mode == "real":
        return None if code == 0 else "fails with the real programs (exit %s)" % code
    if code == 0:
        return "passes with programs that %s" % ("refuse every file" if mode == "refuse" else "print wrong output")
    if "FAIL" not in out:
        return "exits %s with broken programs without saying FAIL (a crash of the check?)" % code
    return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--only", action="append", help="run only these checks")
    parser.add_argument("--jobs", type=int, default=4)
    a = parser.parse_args()
    missing = [v for v in PROGRAMS if not os.access(os.environ.get(v, ""), os.X_OK)]
    if missing:
        print("FAIL the real programs are not given: %s" % ", ".join(missing))
        return 1
    checks = [c for c in CHECKS if not a.only or c[0] in a.only]
    problems = []
    with tempfile.TemporaryDirectory(prefix="oracle-sabotage-") as folder:
        real = {v: os.environ[v] for v in PROGRAMS}
        programs = {"real": real}
        for mode in MODES:
            programs[mode] = broken_programs(folder, mode)
        with concurrent.futures.ThreadPoolExecutor(a.jobs) as pool:
            runs = [pool.submit(run_check, c, programs[m], m, folder)
                    for c in checks for m in ("real",) + (c[3] if len(c) > 3 else MODES)]
            for done in concurrent.futures.as_completed(runs):
                name, mode, code, out = done.result()
                why = verdict(mode, code, out)
                print("%-20s %-7s exit %-4s %s" % (name, mode, code, "ok" if why is None else "FAIL " + why))
                if why:
                    problems.append((name, mode, why, out))
    for name, mode, why, out in sorted(problems):
        print("\nFAIL %s (%s): %s\n%s" % (name, mode, why, "\n".join(out.splitlines()[-25:])))
    print("%d checks, %d runs gone wrong" % (len(checks), len(problems)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
