#!/usr/bin/env python3
"""Graphics-state dictionaries of the public test files, checked against qpdf.

  gstates_check.py --min-files M [FILE ...]

Runs "zuvi-dump gstates" on the public test files (ORLO_CORPUS_DIR) and the
given fixtures and compares, for every graphics state a page names, the
entries it sets and their values with what the dictionary in qpdf's JSON holds,
read as the graphics state's readers take its entries: a number entry of
another type is set and keeps its default, a dash array without its phase or
not starting with an array is not set, a blend-mode array counts by its first
name, and so on. A file qpdf reads that zuvi-dump refuses, fails on or counts
other pages of fails unless known-gstates.txt lists it; files whose pages
name no graphics state are not counted. Tools come from the environment:
ZUVI_DUMP, ORLO_CORPUS_DIR.
"""
import json
import math
import os
import re
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from resources_check import TIMEOUT, oracle, qpdf_pages, run_corpus_check  # noqa: E402

BLEND = ["Normal", "Multiply", "Screen", "Overlay", "Darken", "Lighten", "ColorBurn", "ColorDodge", "HardLight",
         "SoftLight", "Difference", "Exclusion", "Hue", "Saturation", "Color", "Luminosity"]
INTENTS = {"Perceptual": 0, "RelativeColorimetric": 1, "Saturation": 2, "AbsoluteColorimetric": 3}
DEFAULTS = {"LW": 1.0, "ML": 10.0, "LC": 0, "LJ": 0}


def num(v):
    return isinstance(v, (int, float)) and not isinstance(v, bool)


def expected(q, d):
    """The "key value" words zuvi-dump gstates prints for dictionary d."""
    out = []
    get = lambda k: q.resolve(d.get(k)) if k in d else None  # noqa: E731
    for k in ("LW", "ML", "LC", "LJ"):
        if "/" + k in d:
            v = get("/" + k)
            v = (v if k in ("LW", "ML") else math.trunc(v)) if num(v) else DEFAULTS[k]
            out.append((k, float(v)))
    dash = get("/D")
    if isinstance(dash, list) and len(dash) >= 2 and isinstance(q.resolve(dash[0]), list):
        lengths = [float(q.resolve(x)) for x in q.resolve(dash[0]) if num(q.resolve(x))]
        phase = q.resolve(dash[1])
        out.append(("D", (lengths, float(phase) if num(phase) else 0.0)))
    ri = get("/RI")
    if isinstance(ri, str) and ri.startswith("/"):
        out.append(("RI", float(INTENTS.get(ri[1:], 1))))
    for k in ("OP", "op"):
        if isinstance(get("/" + k), bool):
            out.append((k, get("/" + k)))
    if num(get("/OPM")):
        out.append(("OPM", float(math.trunc(get("/OPM")))))
    for k in ("FL", "SM"):
        if num(get("/" + k)):
            out.append((k, float(get("/" + k))))
    if isinstance(get("/SA"), bool):
        out.append(("SA", get("/SA")))
    bm = get("/BM")
    if isinstance(bm, list):
        bm = q.resolve(bm[0]) if bm else None
    if isinstance(bm, str) and bm.startswith("/"):
        out.append(("BM", float(BLEND.index(bm[1:]) if bm[1:] in BLEND else 0)))
    if "/SMask" in d:
        out.append(("SMask", "mask" if isinstance(get("/SMask"), dict) else "none"))
    for k in ("CA", "ca"):
        if num(get("/" + k)):
            out.append((k, float(get("/" + k))))
    for k in ("AIS", "TK"):
        if isinstance(get("/" + k), bool):
            out.append((k, get("/" + k)))
    return out


def parse(words):
    """zuvi-dump's "KEY value" words, in order."""
    out, i = [], 0
    while i < len(words):
        k = words[i]
        if k == "D":
            j = i + 1
            inner = []
            text = " ".join(words[j:])
            m = re.match(r"\[([^\]]*)\] (\S+)", text)
            inner = [float(x) for x in m.group(1).split()] if m.group(1).strip() else []
            out.append(("D", (inner, float(m.group(2)))))
            i = j + len(m.group(0).split())
            continue
        v = words[i + 1]
        out.append((k, v == "true" if v in ("true", "false") else v if k == "SMask" else float(v)))
        i += 2
    return out


def same(a, b):
    if isinstance(a, float) and isinstance(b, float):
        return abs(a - b) <= 1e-3 * max(1.0, abs(b))
    if isinstance(a, tuple):
        return len(a[0]) == len(b[0]) and all(same(x, y) for x, y in zip(a[0], b[0])) and same(a[1], b[1])
    return a == b


def check(dump, path):
    data = qpdf_pages(path)
    r = oracle.run([dump, "gstates", path], timeout=TIMEOUT)
    if not r.ok:
        raise r.failed("zuvi-dump gstates")
    pages, current = [], None
    for line in r.stdout.decode("latin-1").splitlines():
        if line.startswith("page "):
            current = {}
            pages.append(current)
            continue
        m = re.match(r"^  /(\S+) (?:obj \d+|inline) bits [0-9A-F]+ ?(.*)$", line)
        if m and current is not None:
            current[m.group(1)] = parse(m.group(2).split())
    if len(pages) != len(data.pages):
        raise oracle.Failed("differ: page count", "%d pages, qpdf %d" % (len(pages), len(data.pages)))
    problems, compared = [], 0
    for i, page in enumerate(data.pages):
        res = data.resources(page)
        if not res or "/QPDFFake" in json.dumps(res):
            continue
        group = data.resolve(res.get("/ExtGState"))
        if not isinstance(group, dict):
            continue
        for key, value in group.items():
            d = data.resolve(value)
            if not isinstance(d, dict):
                continue
            want = expected(data, d)
            got = pages[i].get(key[1:])
            compared += 1
            if got is None or len(got) != len(want) or not all(
                    g[0] == w[0] and same(g[1], w[1]) for g, w in zip(got, want)):
                problems.append("page %d %s: ours %s, qpdf %s" % (i + 1, key, got, want))
    if problems:
        raise oracle.Failed("differ", "; ".join(problems[:3]))
    if not compared:
        raise oracle.Excluded("no page names a graphics state")


def main():
    return run_corpus_check("gstates", "known-gstates.txt", check)


if __name__ == "__main__":
    sys.exit(main())
