#!/usr/bin/python3
"""Checks the text blocks that `zuvi-dump blocks` builds for the fixtures in a
folder: for each FILE.pdf beside a FILE.json, the blocks (angle, mirror),
their paragraphs (alignment, first-line indent) and lines are those listed;
on upright blocks every word (text, box within 1 pt) and every line equal
those of `pdftotext -bbox-layout`, and pdftotext reads no other word but the
listed artifacts.

  blocks_check.py FOLDER      (ZUVI_DUMP names the zuvi-dump program)
"""
import glob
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


def fail(message):
    print("FAIL: " + message)
    return 1


def built(pdf):
    # A private font configuration without fonts: what the blocks are must not
    # depend on the machine's fonts.
    with tempfile.TemporaryDirectory(prefix="zuvi-blocks-fonts-") as workdir:
        conf = os.path.join(workdir, "fonts.conf")
        with open(conf, "w") as f:
            f.write('<?xml version="1.0"?>\n<fontconfig><cachedir>%s</cachedir></fontconfig>\n' % workdir)
        env = dict(os.environ, FONTCONFIG_FILE=conf)
        out = subprocess.run([os.environ["ZUVI_DUMP"], "blocks", pdf], capture_output=True, text=True, timeout=600,
                             env=env)
    if out.returncode != 0:
        raise RuntimeError(pdf + ": zuvi-dump blocks failed: " + out.stderr[-2000:])
    return json.loads(out.stdout)


def poppler_lines(pdf):
    """Lines of (text, (xMin, yMin, xMax, yMax)) words, y measured downwards."""
    xml = subprocess.run(["pdftotext", "-bbox-layout", pdf, "-"], capture_output=True, text=True, check=True).stdout
    height = float(re.search(r'<page width="[^"]+" height="([^"]+)"', xml).group(1))
    lines = []
    for line in re.findall(r"<line [^>]*>(.*?)</line>", xml, re.S):
        words = []
        for x0, y0, x1, y1, text in re.findall(
                r'<word xMin="([^"]+)" yMin="([^"]+)" xMax="([^"]+)" yMax="([^"]+)">([^<]*)</word>', line):
            words.append((text, (float(x0), height - float(y1), float(x1), height - float(y0))))
        lines.append(words)
    return lines


def near(a, b):
    return all(abs(p - q) <= 1.0 for p, q in zip(a, b))


def check(pdf, expected):
    errors = 0
    pages = built(pdf)["pages"]
    blocks = pages[0]["blocks"]
    g = pages[0]["glyphs"]
    if g["twice"] or g["lost"] or g["covered"] != g["total"]:
        errors += fail(pdf + ": glyphs %r" % g)
    shape = []
    for b in blocks:
        paragraphs = []
        for p in b["paragraphs"]:
            lines = [" ".join(w["text"].strip() for w in line["words"] if w["text"].strip()) for line in p["lines"]]
            paragraphs.append([p["aligment"], round(p["indents"]["firstLine"], 2), lines])
        shape.append({"angle": round(b["angle"], 1), "reflected": b["reflected"], "paragraphs": paragraphs})
    if shape != expected["blocks"]:
        errors += fail(pdf + ": blocks\n  built    " + json.dumps(shape) + "\n  expected " + json.dumps(expected["blocks"]))

    # Upright words and lines against poppler's.
    ours = []
    for b in blocks:
        if b["angle"] != 0 or b["reflected"]:
            continue
        for p in b["paragraphs"]:
            for line in p["lines"]:
                ours.append([(w["text"].strip(), w["box"]) for w in line["words"] if w["text"].strip()])
    theirs = [l for l in poppler_lines(pdf) if l]
    upright = []
    for line in theirs:
        if all(w[0] in expected["artifacts"] for w in line):
            continue
        upright.append(line)
    for line in ours:
        match = [l for l in upright if [w[0] for w in l] == [w[0] for w in line]]
        if not match:
            errors += fail(pdf + ": line %r not read by pdftotext" % [w[0] for w in line])
            continue
        for (text, box), (_, pbox) in zip(line, match[0]):
            if not near(box, pbox):
                errors += fail(pdf + ": word %r at %r, pdftotext %r" % (text, box, pbox))
    our_words = {w[0] for line in ours for w in line}
    # pdftotext cuts turned text at other places; its letters must be theirs.
    turned = "".join(w["text"] for b in blocks if b["angle"] != 0 or b["reflected"]
                     for p in b["paragraphs"] for l in p["lines"] for w in l["words"])
    for line in theirs:
        for text, _ in line:
            if text in our_words or text in expected["artifacts"]:
                continue
            if not all(c in turned for c in text):
                errors += fail(pdf + ": pdftotext reads %r, which no block holds" % text)
    return errors


def main():
    check_ = oracle.Check("blocks-fixtures")
    folder = sys.argv[1]
    check_.need("pdftotext")
    check_.tool("zuvi-dump")
    fixtures = sorted(glob.glob(os.path.join(folder, "*.json")))
    if not fixtures:
        check_.cannot_run("no fixtures in " + folder)
    for listing in fixtures:
        pdf = listing[:-5] + ".pdf"
        with check_.file(pdf), open(listing) as f:
            if check(pdf, json.load(f)):
                raise oracle.Failed("differ", "the blocks are not those listed")
    return check_.finish(len(fixtures))


if __name__ == "__main__":
    sys.exit(main())
