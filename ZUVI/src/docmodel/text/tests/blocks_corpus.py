#!/usr/bin/python3
"""Builds the text blocks of every page of the public corpus files with
`zuvi-dump blocks`, one shard at a time. For each file that qpdf --check
passes, zuvi-dump either prints the blocks or fails with a message (no crash,
no sanitizer report, no hang); every position and size is finite; and every
glyph of the pages' text outside pagination artifacts lies in one word of one
block, except glyphs without advance (blocks of width 0 are dropped).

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


def finite(value):
    if value is None:
        return False
    if isinstance(value, float):
        return math.isfinite(value)
    if isinstance(value, list):
        return all(finite(v) for v in value)
    return True


def check_file(path, name, env):
    """None when qpdf does not pass the file, else a list of problems."""
    if subprocess.run(["qpdf", "--check", path], capture_output=True).returncode not in (0, 3):
        return None
    try:
        out = subprocess.run([os.environ["ZUVI_DUMP"], "blocks", path], capture_output=True, text=True,
                             timeout=TIMEOUT, env=env, errors="replace")
    except subprocess.TimeoutExpired:
        return [f"{name}: timed out"]
    if out.returncode != 0:
        if out.returncode == 1 and ("blocks failed:" in out.stderr or "password" in out.stderr) \
                and "Sanitizer" not in out.stderr:
            return []
        return [f"{name}: zuvi-dump blocks exited {out.returncode}: {out.stderr[-1500:]}"]
    try:
        pages = json.loads(out.stdout)["pages"]
    except (ValueError, KeyError) as e:
        return [f"{name}: unreadable output: {e}"]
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
    return problems[:20]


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
    failures, checked = [], 0
    with tempfile.TemporaryDirectory(prefix="zuvi-blocks-fonts-") as workdir:
        # Results must not depend on the machine's fonts; its own fontconfig
        # setup also leaks under the sanitizer.
        conf = os.path.join(workdir, "fonts.conf")
        with open(conf, "w") as f:
            f.write('<?xml version="1.0"?>\n<fontconfig><dir>/usr/share/fonts/truetype/liberation2</dir>'
                    "<cachedir>%s</cachedir></fontconfig>\n" % os.path.join(workdir, "cache"))
        env = dict(os.environ, FONTCONFIG_FILE=conf)
        for path in mine:
            problems = check_file(path, os.path.relpath(path, corpus), env)
            if problems is None:
                continue
            checked += 1
            failures += problems
    for f in failures:
        print("FAIL", f)
    print(f"{checked} files checked, {len(failures)} problems")
    if checked < a.min_files:
        print(f"FAIL only {checked} files checked, fewer than {a.min_files}")
        return 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
