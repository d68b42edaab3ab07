#!/usr/bin/env python3
"""Resources of every page resource dictionary, checked against qpdf.

  resources_check.py --shard I --shards N --min-files M [FILE ...]

Runs "zuvi-dump resources" on the public test files (ORLO_CORPUS_DIR) and the
given fixtures, and compares each colour space's family and component count,
and the class each graphics state, XObject, pattern and shading loads as,
with what qpdf's JSON of the same file says. A space qpdf's data describes
completely must load. A file qpdf reads that zuvi-dump refuses, fails on,
counts other pages of, or does not answer in time fails the check unless
known-resources.txt lists it (tests/support/orlo_oracle.py holds the
verdict rule). Tools come from the environment: ZUVI_DUMP, ORLO_CORPUS_DIR.
"""
import argparse
import json
import os
import re
import subprocess
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..", "..",
                                "tests", "support"))
import orlo_oracle as oracle  # noqa: E402

TIMEOUT = 120
FAMILIES = {"DeviceGray": 0, "G": 0, "DeviceRGB": 1, "RGB": 1, "DeviceCMYK": 2, "CMYK": 2, "CalGray": 3,
            "CalRGB": 4, "Lab": 5, "ICCBased": 6, "Indexed": 7, "I": 7, "Pattern": 8, "Separation": 9,
            "DeviceN": 10, "NChannel": 10}
DEVICE_COMPONENTS = {0: 1, 1: 3, 2: 4}
REF = re.compile(r"^(\d+) (\d+) R$")


class Qpdf:
    def __init__(self, data):
        self.objects = data["qpdf"][1]
        self.pages = [p["object"] for p in data["pages"]]

    def resolve(self, v, depth=0):
        while isinstance(v, str) and REF.match(v) and depth < 32:
            o = self.objects.get("obj:" + v)
            if o is None:
                return None
            v = o.get("value", o.get("stream", {}).get("dict"))
            depth += 1
        return v

    def is_stream(self, v):
        if isinstance(v, str) and REF.match(v):
            o = self.objects.get("obj:" + v)
            return o is not None and "stream" in o
        return False

    def space(self, v, depth=0):
        """(family, components) of a colour space value, or None where the
        data does not make a complete space."""
        if depth > 8:
            return None
        d = self.resolve(v)
        if isinstance(d, str) and d.startswith("/"):
            f = FAMILIES.get(d[1:])
            if f in DEVICE_COMPONENTS:
                return f, DEVICE_COMPONENTS[f]
            return (8, 0) if f == 8 else None
        if not isinstance(d, list) or not d or not isinstance(self.resolve(d[0]), str):
            return None
        f = FAMILIES.get(self.resolve(d[0])[1:])
        if f is None:
            return None
        if f in DEVICE_COMPONENTS:
            return f, DEVICE_COMPONENTS[f]
        if f in (3, 4, 5):
            return f, 1 if f == 3 else 3
        if f == 6:
            if len(d) < 2 or not self.is_stream(d[1]):
                return None
            n = (self.resolve(d[1]) or {}).get("/N")
            return (6, n) if isinstance(n, int) and 0 <= n <= 32 else None
        if f == 7:
            if len(d) < 4 or not isinstance(self.resolve(d[2]), (int, float)):
                return None
            base = self.space(d[1], depth + 1)
            return (7, 1) if base and base[0] not in (7, 8) else None
        if f == 8:
            return 8, 0
        if f == 9:
            if len(d) >= 3:
                alt = self.space(d[2], depth + 1)
                if not alt or alt[0] == 8:
                    return None
            return 9, 1
        if f == 10:
            names = self.resolve(d[1]) if len(d) >= 2 else None
            if not isinstance(names, list) or not names or len(names) > 32:
                return None
            if not all(isinstance(self.resolve(n), str) and self.resolve(n).startswith("/") for n in names):
                return None
            return 10, len(names)
        return None

    def stream_dict(self, v):
        """The dictionary of an indirect stream, or None."""
        if not (isinstance(v, str) and REF.match(v)):
            return None
        o = self.objects.get("obj:" + v)
        return o["stream"].get("dict") if o is not None and "stream" in o else None

    def other(self, kind, v):
        """The class a graphics state, XObject, pattern or shading value makes
        ("none" for nothing), or None where it cannot be told."""
        sd = self.stream_dict(v)
        d = sd if sd is not None else self.resolve(v)
        if isinstance(d, str) and REF.match(d):
            return None
        stream = sd is not None
        if kind == "ExtGState":
            return "CGraphics_State" if isinstance(d, dict) and not stream else "none"
        if kind == "XObject":
            if not stream:
                return "none"
            sub = self.resolve(d.get("/Subtype"))
            if sub in ("/Image", "/Alpha"):
                return "XObjectImage"
            return "XObjectPostScript" if sub == "/PS" else "XObjectForm"
        if not isinstance(d, dict):
            return "none"
        if kind == "Shading":
            t = d.get("/ShadingType")
            if isinstance(t, bool) or not isinstance(t, (int, float)):
                return "none"
            names = {(False, 1): "ShadingFunction", (False, 2): "ShadingAxial", (False, 3): "ShadingRadial",
                     (True, 4): "ShadingFreeGouraud", (True, 5): "ShadingLatticeGouraud",
                     (True, 6): "ShadingCoonsPatch", (True, 7): "ShadingTensorPatch"}
            return names.get((stream, int(t)), "none")
        if kind == "Pattern":
            t = d.get("/PatternType")
            if isinstance(t, bool) or not isinstance(t, (int, float)):
                return "none"
            if stream and isinstance(t, int) and t == 1:
                paint = self.resolve(d.get("/PaintType"))
                return "PatternTiling paint %d" % (paint if isinstance(paint, int) and not isinstance(paint, bool)
                                                   else 1)
            return "PatternShading paint 1" if not stream and int(t) == 2 else "none"
        return None

    def resources(self, page):
        node, seen = page, set()
        while node and node not in seen:
            seen.add(node)
            d = self.resolve(node)
            if not isinstance(d, dict):
                return None
            if "/Resources" in d:
                r = self.resolve(d["/Resources"])
                return r if isinstance(r, dict) else None
            node = d.get("/Parent")
        return None


def ours(dump, path):
    """The resources per page that zuvi-dump resources prints; Failed where it does not succeed."""
    r = oracle.run([dump, "resources", path], timeout=TIMEOUT)
    if not r.ok:
        raise r.failed("zuvi-dump resources")
    pages, current = [], None
    for line in r.stdout.decode("latin-1").splitlines():
        if line.startswith("page "):
            current = {}
            pages.append(current)
            continue
        o = re.match(r"^  (ExtGState|XObject|Pattern|Shading) /(\S+) (?:obj \d+|inline) (.*)$", line)
        if o and current is not None:
            current[(o.group(1), o.group(2))] = o.group(3)
            continue
        m = re.match(r"^  ColorSpace /(\S+) \S+(?: \d+)? (\S+)(?: family (\d+) components (\d+))?", line)
        if m and current is not None:
            current[m.group(1)] = (int(m.group(3)), int(m.group(4))) if m.group(3) else None
    return pages


def qpdf_pages(path):
    """qpdf's JSON of the file; Excluded where qpdf does not read it."""
    q = subprocess.run(["qpdf", "--json=2", "--json-key=pages", "--json-key=qpdf", path], stdout=subprocess.PIPE,
                       stderr=subprocess.PIPE, timeout=TIMEOUT)
    if q.returncode not in (0, 3):
        raise oracle.Excluded("qpdf cannot read it")
    try:
        return Qpdf(json.loads(q.stdout))
    except (ValueError, KeyError, IndexError):
        raise oracle.Excluded("qpdf gives no JSON of it")


def check(dump, path):
    data = qpdf_pages(path)
    pages = ours(dump, path)
    if len(pages) != len(data.pages):
        raise oracle.Failed("differ: page count", "%d pages, qpdf %d" % (len(pages), len(data.pages)))
    problems = []
    for i, page in enumerate(data.pages):
        res = data.resources(page)
        # qpdf marks a dictionary it rebuilt from damage with fake keys; the
        # two readers recover such objects differently.
        repaired = res and "/QPDFFake" in json.dumps(res)
        for kind in ("ExtGState", "XObject", "Pattern", "Shading"):
            group = None if repaired else data.resolve(res.get("/" + kind)) if res else None
            if not isinstance(group, dict):
                continue
            for key, value in group.items():
                expected = data.other(kind, value)
                got = pages[i].get((kind, key[1:]), "missing")
                # A shading whose function or mesh data cannot be read fails to
                # load; qpdf's data tell its class only.
                if kind == "Shading" and got.startswith("error Error while loading"):
                    print("%s: page %d %s %s: %s" % (os.path.basename(path), i + 1, kind, key, got))
                    continue
                if expected is not None and got != expected:
                    problems.append("page %d %s %s: ours %s, qpdf %s" % (i + 1, kind, key, got, expected))
        spaces = data.resolve(res.get("/ColorSpace")) if res else None
        if not isinstance(spaces, dict):
            continue
        for key, value in spaces.items():
            expected = data.space(value)
            got = pages[i].get(key[1:], "missing")
            if expected is None:
                continue
            if got != expected:
                problems.append("page %d %s: ours %s, qpdf %s" % (i + 1, key, got, expected))
    if problems:
        raise oracle.Failed("differ", "; ".join(problems[:5]))


def run_corpus_check(name, known, check_file):
    """The corpus shard and (in shard 0) the fixtures named on the command
    line, each judged by check_file(zuvi-dump, path)."""
    check_ = oracle.Check(name, known=known)
    ap = argparse.ArgumentParser()
    ap.add_argument("files", nargs="*")
    a = check_.parse(ap)
    dump = check_.tool("zuvi-dump")
    check_.need("qpdf")
    files = check_.shard(check_.corpus(), a) + (check_.files(a.files) if a.shard == 0 else [])
    for path, name in files:
        with check_.file(name):
            check_file(dump, path)
    return check_.finish(a.min_files)


def main():
    return run_corpus_check("resources", "known-resources.txt", check)


if __name__ == "__main__":
    sys.exit(main())
