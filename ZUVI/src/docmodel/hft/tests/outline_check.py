#!/usr/bin/env python3
"""`zuvi-dump outline` (the outline read through the document table) against
qpdf and mutool.

  outline_check.py docs   --shard I --shards N   documentation PDFs of Debian packages
  outline_check.py public --shard I --shards N   the public test files that have outlines
  outline_check.py files FILE...                 the named files

Per file: the titles (control characters read as spaces), nesting and order
of `qpdf --json=2 --json-key=outlines`; for items with children the open
marker of `mutool show FILE outline` (qpdf's where mutool refuses the file);
each destination's page (of the item, else of its first GoTo action) is
qpdf's destpageposfrom1 - 1; an item's /A gives the type and the URI, script
or name of qpdf's object. An outline with a cycle is refused by our loader,
as `zuvi-dump structure` reports: then the outline read is empty, and the
walk ends.

ZUVI_DUMP names zuvi-dump.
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

TIMEOUT = 300


class Mismatch(Exception):
    pass


def run(cmd):
    return subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=TIMEOUT)


def spaces(text):
    return "".join(" " if 1 <= ord(c) <= 31 else c for c in text)


def qpdf_json(path, key):
    r = run(["qpdf", "--json=2", f"--json-key={key}", path])
    if r.returncode not in (0, 3):
        return None
    return json.loads(r.stdout)


def qpdf_items(q):
    """qpdf's outline in order, as (depth, item)."""
    out = []
    pending = [(1, o) for o in reversed(q.get("outlines", []))]
    while pending:
        depth, o = pending.pop()
        out.append((depth, o))
        pending.extend((depth + 1, k) for k in reversed(o["kids"]))
    return out


def mutool_marks(path):
    """mutool's (depth, open marker) per item, or None when it refuses."""
    r = run(["mutool", "show", path, "outline"])
    if r.returncode != 0 or b"error:" in r.stderr:
        return None
    marks = []
    for line in r.stdout.decode(errors="replace").splitlines():
        if not line or line[0] not in "|+-":
            continue
        rest = line[1:]
        depth = len(rest) - len(rest.lstrip("\t"))
        marks.append((depth, line[0]))
    return marks


def text_of(v):
    if isinstance(v, str) and v[:2] in ("u:", "b:"):
        return v[2:] if v[0] == "u" else bytes.fromhex(v[2:]).decode("latin-1")
    return v


def resolve(objects, v):
    if isinstance(v, str) and v.endswith(" R"):
        return objects.get("obj:" + v, {}).get("value")
    return v


def compare_action(path, here, mine, objects, item_ref):
    item = objects.get("obj:" + item_ref, {}).get("value", {})
    a = resolve(objects, item.get("/A"))
    if not isinstance(a, dict):
        return
    if not mine:
        raise Mismatch(f"{path}: {here} has no action, qpdf's object has /A")
    s = resolve(objects, a.get("/S"))
    first = mine[0]
    if not isinstance(s, str) or not s.startswith("/"):
        return
    kind = s[1:]
    known = {"GoTo", "GoToR", "GoToE", "Launch", "Thread", "URI", "Sound", "Movie", "Hide", "Named",
             "ResetForm", "SubmitForm", "ImportData", "JavaScript", "SetOCGState", "Rendition", "Trans",
             "GoTo3DView"}
    # A go-to action whose destination is not found, or is no destination,
    # is kept as an action of no kind.
    lost = kind == "GoTo" and first["type"] in ("", "Other") and not first.get("dest")
    if kind in known and first["type"] != kind and not lost:
        raise Mismatch(f"{path}: {here} action {first['type']!r}, qpdf {kind!r}")
    if kind == "URI":
        uri = text_of(resolve(objects, a.get("/URI")))
        if isinstance(uri, str) and first.get("uri") != uri:
            raise Mismatch(f"{path}: {here} URI {first.get('uri')!r}, qpdf {uri!r}")
    elif kind == "Named":
        n = resolve(objects, a.get("/N"))
        if isinstance(n, str) and n.startswith("/") and first.get("name") != n[1:]:
            raise Mismatch(f"{path}: {here} name {first.get('name')!r}, qpdf {n[1:]!r}")
    elif kind == "JavaScript":
        js = resolve(objects, a.get("/JS"))
        if isinstance(js, str) and js[:2] == "u:" and first.get("script") != js[2:]:
            raise Mismatch(f"{path}: {here} script {first.get('script')!r}, qpdf {js[2:]!r}")


def item_page(x):
    if x["dest"]:
        return x["dest"]["page"]
    for a in x["actions"][:1]:
        if a["type"] == "GoTo" and a.get("dest"):
            return a["dest"]["page"]
    return None


def check(path):
    with tempfile.TemporaryDirectory(prefix="zuvi-outline-") as tmp:
        path = oracle.unzipped(path, tmp)
        q = qpdf_json(path, "outlines")
        r = oracle.run([os.environ["ZUVI_DUMP"], "outline", path], timeout=TIMEOUT)
        if q is None:
            if r.outcome == "raise" and r.stderr:
                raise oracle.Excluded("qpdf does not read it either, and zuvi-dump says why")
            if not r.ok:
                raise r.failed("zuvi-dump outline")
            return
        if not r.ok:
            raise r.failed("zuvi-dump outline")
        mine = json.loads(r.stdout)["items"]
        theirs = qpdf_items(q)
        if theirs and not mine:
            s = oracle.run([os.environ["ZUVI_DUMP"], "structure", path], timeout=TIMEOUT)
            if s.ok and "reached twice" in (json.loads(s.stdout).get("outlineserror") or ""):
                return
        if len(mine) != len(theirs):
            raise Mismatch(f"{path}: {len(mine)} items, qpdf {len(theirs)}")
        marks = mutool_marks(path)
        if marks is not None and len(marks) != len(mine):
            marks = None
        objects = qpdf_json(path, "qpdf")
        objects = objects["qpdf"][1] if objects else {}
        for k, (x, (depth, y)) in enumerate(zip(mine, theirs)):
            here = f"item {k}"
            if x["depth"] != depth:
                raise Mismatch(f"{path}: {here} at depth {x['depth']}, qpdf {depth}")
            if x["title"] != spaces(y["title"]):
                raise Mismatch(f"{path}: {here} title {x['title']!r}, qpdf {y['title']!r}")
            if y["kids"]:
                want = (marks[k][1] == "-") if marks else y["open"]
                if x["open"] != want:
                    raise Mismatch(f"{path}: {here} open {x['open']}, expected {want}")
            if y.get("destpageposfrom1") is not None:
                page = item_page(x)
                if page != y["destpageposfrom1"] - 1:
                    raise Mismatch(f"{path}: {here} goes to page {page}, qpdf {y['destpageposfrom1'] - 1}")
            compare_action(path, here, x["actions"], objects, y["object"])


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("set", choices=["docs", "public", "files"])
    ap.add_argument("paths", nargs="*")
    check_ = oracle.Check("outline-" + (sys.argv[1] if len(sys.argv) > 1 else ""))
    a = check_.parse(ap)
    check_.tool("zuvi-dump")
    check_.need("qpdf", "mutool")
    if a.set == "docs":
        listing = check_.docs()
    elif a.set == "public":
        listing = []
        for path, name in check_.corpus():
            q = qpdf_json(path, "outlines")
            if q and q.get("outlines"):
                listing.append((path, name))
    else:
        listing = check_.files(a.paths)
    for path, name in check_.shard(listing, a):
        with check_.file(name):
            try:
                check(path)
            except Mismatch as e:
                raise oracle.Failed("differ", str(e))
    return check_.finish(a.min_files)


if __name__ == "__main__":
    sys.exit(main())
