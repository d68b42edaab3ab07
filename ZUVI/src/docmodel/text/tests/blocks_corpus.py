#!/usr/bin/python3
"""Builds the text blocks of every page of the public corpus files with
`zuvi-dump blocks`, one shard at a time. For each file that qpdf --check
passes, zuvi-dump prints the blocks (a refusal, an error, a crash, a
sanitizer report or a hang fails, unless known-blocks.txt lists the file
with that outcome: tests/support/orlo_oracle.py); every position and size is finite; and every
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
import json
import math
import os
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..", "..",
                                "tests", "support"))
import orlo_oracle as oracle  # noqa: E402

TIMEOUT = 900
# What a rewrite that builds other words fails as (known-blocks.txt lists
# the files that do so today, with the reason).
WORDS_DIFFER = "differ: words after a rewrite"


def finite(value):
    if value is None:
        return False
    if isinstance(value, float):
        return math.isfinite(value)
    if isinstance(value, list):
        return all(finite(v) for v in value)
    return True


def blocks(path, name, env):
    """The pages zuvi-dump prints; Failed where it does not succeed."""
    out = oracle.run([os.environ["ZUVI_DUMP"], "blocks", path], timeout=TIMEOUT, env=env, text=True)
    if not out.ok:
        raise out.failed("zuvi-dump blocks of " + name)
    try:
        return json.loads(out.stdout)["pages"]
    except (ValueError, KeyError) as e:
        raise oracle.Failed("differ", f"{name}: unreadable output: {e}")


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
    """Excluded when qpdf does not read the file; Failed with what differs."""
    if subprocess.run(["qpdf", "--check", path], capture_output=True, timeout=TIMEOUT).returncode not in (0, 3):
        raise oracle.Excluded("qpdf does not read it")
    pages = blocks(path, name, env)
    problems = check_pages(pages, name)
    rewritten = os.path.join(workdir, "rewritten.pdf")
    if os.path.exists(rewritten):
        os.remove(rewritten)
    r = oracle.run([os.environ["ZUVI_DUMP"], "rewrite", path, rewritten], timeout=TIMEOUT, env=env, text=True)
    if not r.ok:
        raise r.failed("zuvi-dump rewrite")
    again = blocks(rewritten, name + " (rewritten)", env)
    if len(again) != len(pages):
        raise oracle.Failed("differ: page count", f"the rewrite has {len(again)} pages, not {len(pages)}")
    problems += check_pages(again, name + " (rewritten)")
    if problems:
        raise oracle.Failed("differ", "\n  ".join(problems[:20]))
    for before, after in zip(pages, again):
        if words(before) != words(after):
            lost = sorted(set(words(before)) - set(words(after)))[:5]
            new = sorted(set(words(after)) - set(words(before)))[:5]
            raise oracle.Failed(WORDS_DIFFER, f"page {before['page']}: not any more {lost!r}, now {new!r}")


def main():
    check = oracle.Check("blocks", known="known-blocks.txt")
    a = check.parse(argparse.ArgumentParser())
    check.tool("zuvi-dump")
    check.need("qpdf")
    with tempfile.TemporaryDirectory(prefix="zuvi-blocks-fonts-") as workdir:
        # Results must not depend on the machine's fonts.
        conf = os.path.join(workdir, "fonts.conf")
        with open(conf, "w") as f:
            f.write('<?xml version="1.0"?>\n<fontconfig><dir>/usr/share/fonts/truetype/liberation2</dir>'
                    "<cachedir>%s</cachedir></fontconfig>\n" % os.path.join(workdir, "cache"))
        env = dict(os.environ, FONTCONFIG_FILE=conf)
        for path, name in check.shard(check.corpus(), a):
            with check.file(name):
                check_file(path, name, env, workdir)
    return check.finish(a.min_files)


if __name__ == "__main__":
    sys.exit(main())
