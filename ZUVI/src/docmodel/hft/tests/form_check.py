#!/usr/bin/env python3
"""Checks `zuvi-dump form-table` against qpdf and pikepdf.

usage: form_check.py [--min-files K] [FILE ...]

Without files: every corpus file whose catalog has /AcroForm. Per terminal
field qpdf lists (qpdf --json=2 --json-key=acroform, one entry per widget),
the field of the table dump with that full name agrees on the partial name,
kind, flags, value, default value, quadding and choices, and on the
alternate and mapping names where the field's dictionary has TU and TM
(qpdf falls back to other names otherwise); the widget of the dump at the
widget's rectangle agrees on its annotation flags and appearance state.
The dump's calculation order names the fields of /CO, in order.

ZUVI_DUMP names zuvi-dump. A file qpdf or pikepdf does not read is
excluded; any other failure fails unless known-form-table.txt lists it.
"""
import argparse
import json
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "..", "..", "tests", "support"))
import orlo_oracle as oracle  # noqa: E402

TOLERANCE = 0.01
NAME_DELIMITERS = "#/()<>[]{}%"


def pdf_name(text):
    """A state name as qpdf writes it: / and the bytes, # escapes for the rest."""
    out = "/"
    for c in text:
        o = ord(c)
        out += c if 0x21 <= o < 0x7F and c not in NAME_DELIMITERS else "#%02x" % o
    return out.lower()


def qpdf_text(value):
    """qpdf's string ("u:TEXT"), name ("/NAME") or nothing; None for bytes it could not decode."""
    if value is None:
        return ""
    # A list of selected options: the table gives the value as one text.
    if not isinstance(value, str):
        return None
    if value.startswith("u:"):
        return value[2:]
    if value.startswith("b:"):
        return None
    return value


def has_form(path):
    import pikepdf
    with open(path, "rb") as f:
        data = f.read()
    if b"AcroForm" in data:
        return True
    if b"ObjStm" not in data:
        return False
    try:
        with pikepdf.open(path) as pdf:
            return "/AcroForm" in pdf.Root
    except Exception:  # noqa: BLE001
        return False


def normalised(rect):
    x1, y1, x2, y2 = (float(v) for v in rect)
    return (min(x1, x2), min(y1, y2), max(x1, x2), max(y1, y2))


def same_rect(a, b):
    return all(abs(p - q) <= TOLERANCE for p, q in zip(normalised(a), normalised(b)))


def object_of(pdf, ref):
    if not ref:
        return None
    try:
        return pdf.get_object(tuple(int(x) for x in ref.split()[:2]))
    except Exception:  # noqa: BLE001
        return None


def full_name(obj):
    """A field dictionary's full name by /Parent and /T, as qpdf joins it."""
    import pikepdf
    parts, seen = [], set()
    while isinstance(obj, pikepdf.Dictionary) and obj.objgen not in seen:
        seen.add(obj.objgen)
        if "/T" in obj:
            parts.append(str(obj.T))
        obj = obj.get("/Parent")
    return ".".join(p for p in reversed(parts) if p)


def compare_field(q, ours, pdf, problems):
    name = q["fullname"]

    def differ(what, mine, theirs):
        problems.append("%s: %s %r, qpdf %r" % (name, what, mine, theirs))

    field = object_of(pdf, q["object"])
    # qpdf's entry for a widget below its field is the widget, whose own
    # partial name is none.
    if field is not None and "/T" in field and ours["partialname"] != q["partialname"]:
        differ("partial name", ours["partialname"], q["partialname"])
    kind = ours["fieldtype"]
    if q["fieldtype"] and q["fieldtype"] != "/" + (kind or ""):
        differ("kind", kind, q["fieldtype"])
    if q["fieldflags"] != ours["fieldflags"]:
        differ("flags", ours["fieldflags"], q["fieldflags"])
    if field is not None and "/TU" in field and q["alternativename"] != ours["alternativename"]:
        differ("TU", ours["alternativename"], q["alternativename"])
    if field is not None and "/TM" in field and q["mappingname"] != ours["mappingname"]:
        differ("TM", ours["mappingname"], q["mappingname"])
    for key, mine in (("value", ours.get("value")), ("defaultvalue", ours.get("defaultvalue"))):
        if kind == "Sig":
            continue
        theirs = qpdf_text(q[key])
        if theirs is None:
            continue
        if kind == "Btn":
            # A value that is a string, not a state name, is no state.
            if theirs and not theirs.startswith("/"):
                continue
            mine = pdf_name(mine) if mine else ""
            theirs = theirs.lower()
        if (mine or "") != theirs:
            differ(key, mine, q[key])
    if kind in ("Tx", "Ch") and ours["quadding"] != q["quadding"]:
        differ("quadding", ours["quadding"], q["quadding"])
    if kind == "Ch":
        options = ours["choices"]
        # qpdf lists the options given as plain strings, and leaves out the
        # pairs of export value and text.
        plain = [v for e, v in options if e == v]
        if len(plain) == len(options):
            if plain != q["choices"]:
                differ("choices", plain, q["choices"])
        else:
            values = [v for _, v in options]
            it = iter(values)
            if not all(c in it for c in q["choices"]):
                differ("choices", options, q["choices"])


def check_file(path, dump):
    import pikepdf
    r = oracle.run(["qpdf", "--json=2", "--json-key=acroform", path], text=True)
    if r.returncode not in (0, 3):
        raise oracle.Excluded("qpdf does not read it")
    qfields = json.loads(r.stdout)["acroform"]["fields"]
    try:
        pdf = pikepdf.open(path)
    except Exception as e:  # noqa: BLE001
        raise oracle.Excluded("pikepdf does not open it (%s)" % e)
    with pdf:
        run = oracle.run([dump, "form-table", path], text=True)
        if not run.ok:
            raise run.failed("zuvi-dump form-table")
        table = json.loads(run.stdout)
        by_name = {}
        for f in table["fields"]:
            by_name.setdefault(f["fullname"], []).append(f)
        problems = []
        compared = 0
        for q in qfields:
            annot = object_of(pdf, q["annotation"]["object"])
            rect = list(annot.Rect) if annot is not None and "/Rect" in annot else None
            candidates = by_name.get(q["fullname"], [])
            pick = None
            for f in candidates:
                for w in f["widgets"]:
                    if rect is not None and same_rect(w["rect"], rect):
                        pick = (f, w)
                        break
                if pick:
                    break
            if not pick:
                problems.append("%s (widget %s): no field of that name with the widget (%d of the name)" %
                                (q["fullname"], q["annotation"]["object"], len(candidates)))
                continue
            field, widget = pick
            # A kid without a name of its own is a part of the named field
            # above it (its widgets are that field's): the values are the
            # named field's.
            if not field["partialname"]:
                named = [f for f in candidates if f["partialname"]]
                if named:
                    field = named[0]
            compare_field(q, field, pdf, problems)
            if widget["annotationflags"] != q["annotation"]["annotationflags"]:
                problems.append("%s: annotation flags %r, qpdf %r" %
                                (q["fullname"], widget["annotationflags"], q["annotation"]["annotationflags"]))
            state = q["annotation"]["appearancestate"]
            mine = pdf_name(widget["appearancestate"]) if widget["appearancestate"] else ""
            if mine != state.lower():
                problems.append("%s: appearance state %r, qpdf %r" % (q["fullname"], mine, state))
            compared += 1
        acro = pdf.Root.get("/AcroForm")
        co = acro.get("/CO") if isinstance(acro, pikepdf.Dictionary) else None
        if isinstance(co, pikepdf.Array):
            expected = [full_name(e) for e in co if isinstance(e, pikepdf.Dictionary)]
            got = table["calculationorder"] or []
            if got != expected:
                problems.append("calculation order %r, /CO %r" % (got, expected))
    if problems:
        raise oracle.Failed("differ", "\n  " + "\n  ".join(problems[:40]))
    return compared


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("files", nargs="*")
    check = oracle.Check("form-table", known="known-form-table.txt")
    args = check.parse(parser)
    dump = check.tool("zuvi-dump")
    check.need("qpdf")
    check.need_module("pikepdf")
    if args.files:
        listing = check.files(args.files)
    else:
        listing = check.shard([(p, n) for p, n in check.corpus() if has_form(p)], args)
    fields = 0
    for path, name in listing:
        with check.file(name):
            fields += check_file(path, dump)
    if fields == 0:
        check.problems.append("no field compared")
    return check.finish(args.min_files)


if __name__ == "__main__":
    sys.exit(main())
