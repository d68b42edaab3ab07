#!/usr/bin/env python3
"""`zuvi-dump layers` (the default optional-content configuration's order
tree read through the document table) against pikepdf.

  layers_check.py files FILE...              the named files
  layers_check.py public [--min-files N]     the public test files with /OCProperties

Per file, the nodes of /OCProperties /D /Order in order, with their depth
(the order array's own entries at 1), as the loader keeps them: a dictionary
is a group leaf (named when /OCGs lists it, with the state /BaseState, /ON
and /OFF give it), a string a label, an array an array of the nodes kept of
its entries; an array inside 63 others, or one holding itself, is left out,
as is every other entry (numbers, names, null, booleans, references to no
object). An array given twice is read twice.

ZUVI_DUMP names zuvi-dump. Run by the system's Python, where Debian's
pikepdf is.
"""
import argparse
import json
import os
import sys
import tempfile

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..", "..",
                                "tests", "support"))
import orlo_oracle as oracle  # noqa: E402

TIMEOUT = 300
# The loader reads /Order and the arrays nested in it to this many levels.
LOADER_LEVELS = 64


class Mismatch(Exception):
    pass


def objgen(o):
    return o.objgen if o.is_indirect else None


def states(pikepdf, config, groups):
    """The state of each group by objgen; None for one both /ON and /OFF name."""
    base = config.get("/BaseState")
    on = not (isinstance(base, pikepdf.Name) and str(base) == "/OFF")
    out = {key: on for key in groups}
    named = {}
    for key, value in (("/ON", True), ("/OFF", False)):
        entries = config.get(key)
        if not isinstance(entries, pikepdf.Array):
            continue
        for e in entries:
            if isinstance(e, pikepdf.Dictionary) and e.is_indirect:
                named.setdefault(e.objgen, set()).add(value)
    for key, values in named.items():
        out[key] = values.pop() if len(values) == 1 else None
    return out


def expected(path):
    """The order tree as `zuvi-dump layers` should give it, or None when the
    file has no default configuration with an order."""
    import pikepdf
    with pikepdf.open(path) as pdf:
        properties = pdf.Root.get("/OCProperties")
        if not isinstance(properties, pikepdf.Dictionary):
            return None
        config = properties.get("/D")
        order = config.get("/Order") if isinstance(config, pikepdf.Dictionary) else None
        if not isinstance(order, pikepdf.Array):
            return None
        groups = {}
        listed = properties.get("/OCGs")
        if isinstance(listed, pikepdf.Array):
            for g in listed:
                if isinstance(g, pikepdf.Dictionary) and g.is_indirect:
                    name = g.get("/Name")
                    groups[g.objgen] = str(name) if isinstance(name, pikepdf.String) else ""
        on = states(pikepdf, config, groups)
        items = []
        # Depth first in document order: each open array's remaining
        # entries, the depth of its entries and the arrays above it and it.
        pending = [(iter(order), 1, {objgen(order)} - {None})]
        while pending:
            entries, depth, above = pending[-1]
            e = next(entries, END)
            if e is END:
                pending.pop()
            elif isinstance(e, pikepdf.Dictionary):
                key = objgen(e)
                if key in groups:
                    items.append({"depth": depth, "kind": "group", "name": groups[key], "on": on[key]})
                else:
                    items.append({"depth": depth, "kind": "group", "name": None})
            elif isinstance(e, pikepdf.String):
                items.append({"depth": depth, "kind": "label", "text": str(e)})
            elif isinstance(e, pikepdf.Array) and kept_array(e, depth, above):
                inside = above | ({objgen(e)} - {None})
                children = sum(1 for x in e if isinstance(x, (pikepdf.Dictionary, pikepdf.String)) or
                               (isinstance(x, pikepdf.Array) and kept_array(x, depth + 1, inside)))
                items.append({"depth": depth, "kind": "array", "children": children})
                pending.append((iter(e), depth + 1, inside))
        return items


END = object()


def kept_array(array, depth, above):
    """Whether the loader keeps an array met at this depth below these arrays."""
    key = objgen(array)
    return depth < LOADER_LEVELS and (key is None or key not in above)


def check(path):
    with tempfile.TemporaryDirectory(prefix="zuvi-layers-") as tmp:
        path = oracle.unzipped(path, tmp)
        r = oracle.run([os.environ["ZUVI_DUMP"], "layers", path], timeout=TIMEOUT)
        if not r.ok:
            raise r.failed("zuvi-dump layers")
        mine = json.loads(r.stdout)
        theirs = expected(path)
        if theirs is None:
            if mine["order"]:
                raise Mismatch(f"{path}: an order of {len(mine['order'])} nodes, pikepdf finds none")
            return
        if mine["order"] is None:
            raise Mismatch(f"{path}: no order read, pikepdf finds {len(theirs)} nodes")
        got = mine["order"]
        for k, (x, y) in enumerate(zip(got, theirs)):
            for key, want in y.items():
                if key == "on" and want is None:
                    continue
                if x.get(key) != want:
                    raise Mismatch(f"{path}: node {k} {key} {x.get(key)!r}, expected {want!r} (node {x})")
            if x.get("result", 0) != 0 or x.get("stateResult", 0) != 0:
                raise Mismatch(f"{path}: node {k} answered {x}")
        if len(got) != len(theirs):
            raise Mismatch(f"{path}: {len(got)} nodes, expected {len(theirs)}")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("set", choices=["public", "files"])
    ap.add_argument("paths", nargs="*")
    check_ = oracle.Check("layers-" + (sys.argv[1] if len(sys.argv) > 1 else ""))
    a = check_.parse(ap)
    check_.tool("zuvi-dump")
    check_.need_module("pikepdf")
    if a.set == "public":
        import pikepdf
        listing = []
        for path, name in check_.corpus():
            try:
                with pikepdf.open(path) as pdf:
                    if "/OCProperties" in pdf.Root:
                        listing.append((path, name))
            except Exception:  # noqa: BLE001  a file pikepdf cannot open has no layers to compare
                continue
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
