#!/usr/bin/python3
"""Builds the text blocks of every page of the public corpus files with
`zuvi-dump blocks`, one shard at a time. For each file that qpdf --check
passes, zuvi-dump either prints the blocks or fails with a message (no crash,
no sanitizer report, no hang); every position and size is finite; and every
glyph of the pages' text outside pagination artifacts lies in one word of one
block, except glyphs without advance (blocks of width 0 are dropped). The
file rewritten by `zuvi-dump rewrite` (which builds the blocks of every page
as it loads them, splitting spaces into shows of their own) builds the same
words on every page, and passes the same checks.

  blocks_corpus.py --shard I --shards N --min-files K
  (ZUVI_DUMP names zuvi-dump, ORLO_CORPUS_DIR the corpus; a missing tool or
  corpus fails)
"""
import argparse
import glob
import json
import math
import os
import shutil
import subprocess
import sys
import tempfile

TIMEOUT = 900

# Files whose rewrite builds other words, with the reason. A listed file whose
# words stay the same fails, so the list only holds what is known.
KNOWN_WORD_DIFFERENCES = {
    "pdfium/vertical_text.pdf":
        "a vertical CMap: the text model measures the glyphs as if written across, so the space split out of "
        "\"Hello \" stays in the word, while the same space read from a show of its own stands where the "
        "vertical advance puts it, apart, as a word of its own",
    "pdfium/text_form_negative_fontsize.pdf":
        "a negative font size runs the text leftwards: one show makes one line, but the shows the rewrite "
        "splits it into are chained right to left, one line each, their spaces words of their own",
}


def finite(value):
    if value is None:
        return False
    if isinstance(value, float):
        return math.isfinite(value)
    if isinstance(value, list):
        return all(finite(v) for v in value)
    return True


def blocks(path, name, env):
    """The pages zuvi-dump prints, [] when it fails with a message, or a
    problem as a string."""
    try:
        out = subprocess.run([os.environ["ZUVI_DUMP"], "blocks", path], capture_output=True, text=True,
                             timeout=TIMEOUT, env=env, errors="replace")
    except subprocess.TimeoutExpired:
        return f"{name}: timed out"
    if out.returncode != 0:
        if out.returncode == 1 and ("blocks failed:" in out.stderr or "password" in out.stderr) \
                and "Sanitizer" not in out.stderr:
            return []
        return f"{name}: zuvi-dump blocks exited {out.returncode}: {out.stderr[-1500:]}"
    try:
        return json.loads(out.stdout)["pages"]
    except (ValueError, KeyError) as e:
        return f"{name}: unreadable output: {e}"


def words(page):
    return sorted(word["text"] for block in page["blocks"] for para in block["paragraphs"]
                  for line in para["lines"] for word in line["words"])


def check_pages(pages, name):
    problems = []
    for page in pages:
        n = page["page"]
        for block in page["blocks"]:
            if not all(finite(block[k]) for k in ("angle", "topLeft", "size", "box")):
                problems.append(f"{name}: page {n}: a block position or size is not finite")
            for para in block["paragraphs"]:
                for line in para["lines"]:
                    for word in line["words"]:
                        if not finite(word["box"]):
                            problems.append(f"{name}: page {n}: word {word['text']!r} has no finite box")
        g = page["glyphs"]
        if g and (g["twice"] or g["lost"]):
            problems.append(f"{name}: page {n}: of {g['total']} glyphs {g['twice']} lie in two words, "
                            f"{g['lost']} with an advance in none")
    return problems


def check_file(path, name, env, workdir):
    """None when qpdf does not pass the file, else a list of problems and
    whether the rewrite's words were compared."""
    if subprocess.run(["qpdf", "--check", path], capture_output=True).returncode not in (0, 3):
        return None
    pages = blocks(path, name, env)
    if isinstance(pages, str):
        return [pages], False
    if not pages:
        return [], False
    problems = check_pages(pages, name)
    rewritten = os.path.join(workdir, "rewritten.pdf")
    if os.path.exists(rewritten):
        os.remove(rewritten)
    try:
        r = subprocess.run([os.environ["ZUVI_DUMP"], "rewrite", path, rewritten], capture_output=True, text=True,
                           timeout=TIMEOUT, env=env, errors="replace")
    except subprocess.TimeoutExpired:
        return problems + [f"{name}: the rewrite timed out"], False
    if "Sanitizer" in r.stderr or r.returncode not in (0, 1):
        return problems + [f"{name}: zuvi-dump rewrite exited {r.returncode}: {r.stderr[-1500:]}"], False
    if r.returncode != 0:
        # A file the document cannot save is the rewrite checks' concern.
        return problems[:20], False
    again = blocks(rewritten, name + " (rewritten)", env)
    if isinstance(again, str) or len(again) != len(pages):
        return problems + [again if isinstance(again, str) else f"{name}: the rewrite has {len(again)} pages"], False
    problems += check_pages(again, name + " (rewritten)")
    known = name in KNOWN_WORD_DIFFERENCES
    differs = False
    for before, after in zip(pages, again):
        if words(before) != words(after):
            differs = True
            if known:
                continue
            lost = sorted(set(words(before)) - set(words(after)))[:5]
            new = sorted(set(words(after)) - set(words(before)))[:5]
            problems.append(f"{name}: page {before['page']}: the rewrite builds other words "
                            f"(not any more {lost!r}, now {new!r})")
    if known and not differs:
        problems.append(f"{name}: listed as building other words after a rewrite, but builds the same")
    return problems[:20], True


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--shard", type=int, default=0)
    p.add_argument("--shards", type=int, default=1)
    p.add_argument("--min-files", type=int, default=1)
    a = p.parse_args()
    missing = [t for t in ("qpdf",) if not shutil.which(t)]
    if not os.environ.get("ZUVI_DUMP"):
        missing.append("ZUVI_DUMP")
    corpus = os.environ.get("ORLO_CORPUS_DIR", "")
    if not os.path.isdir(corpus):
        missing.append("ORLO_CORPUS_DIR")
    if missing:
        for m in missing:
            print("FAIL missing", m)
        return 1
    files = sorted(glob.glob(os.path.join(corpus, "**", "*.pdf"), recursive=True))
    mine = [f for i, f in enumerate(files) if i % a.shards == a.shard]
    failures, checked, compared = [], 0, 0
    with tempfile.TemporaryDirectory(prefix="zuvi-blocks-fonts-") as workdir:
        # Results must not depend on the machine's fonts; its own fontconfig
        # setup also leaks under the sanitizer.
        conf = os.path.join(workdir, "fonts.conf")
        with open(conf, "w") as f:
            f.write('<?xml version="1.0"?>\n<fontconfig><dir>/usr/share/fonts/truetype/liberation2</dir>'
                    "<cachedir>%s</cachedir></fontconfig>\n" % os.path.join(workdir, "cache"))
        env = dict(os.environ, FONTCONFIG_FILE=conf)
        for path in mine:
            result = check_file(path, os.path.relpath(path, corpus), env, workdir)
            if result is None:
                continue
            checked += 1
            failures += result[0]
            compared += result[1]
    for f in failures:
        print("FAIL", f)
    print(f"{checked} files checked, {compared} of them rewritten and compared, {len(failures)} problems")
    if checked < a.min_files:
        print(f"FAIL only {checked} files checked, fewer than {a.min_files}")
        return 1
    if compared < checked // 2:
        print(f"FAIL only {compared} of {checked} files rewritten and compared")
        return 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
