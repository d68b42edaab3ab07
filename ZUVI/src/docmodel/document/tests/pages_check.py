#!/usr/bin/python3
"""Page insertion, moving and deletion through `zuvi-dump pages`, checked
against qpdf --pages.

Each case runs `zuvi-dump pages` on fixtures of this folder (copies from
other files with repeated pages and inherited values, moves, deletes), works
out the page order that results, and builds the same order with
`qpdf --empty --pages`. Both files must pass qpdf --check and agree in the
number of pages, in each page's boxes and rotation (pdfinfo -box), in each
page's rendering (pdftoppm) and in the form's widgets (qpdf's acroform JSON:
name, page, type and value). qpdf gives each copied page fields of its own
(renaming them "name+1" ...); the document copies a field once per
insertion however many of the copied pages show it, so the number of fields
behind each name in our result is stated per case. No widget that the
form's fields hold may be missing from every page of our result (read with
pikepdf).

ZUVI_DUMP names zuvi-dump; a missing tool fails the check.
"""
import json
import os
import subprocess
import sys
import tempfile

import pikepdf

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..", "..",
                                "tests", "support"))
import orlo_oracle as oracle  # noqa: E402

DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data")
TIMEOUT = 120
STRAY = "the form holds widgets on no page"

# (input, operations): an operation is ("insert", file, anchor, pages),
# ("move", from, to) or ("delete", index); indexes from 0.
# The last element: the number of fields behind each widget name in our
# result.
CASES = [
    ("tiny.pdf", [("insert", "form.pdf", 0, [0, 1, 2]), ("insert", "inherit.pdf", -1, [2, 0, 1, 2]),
                  ("move", 0, 3), ("delete", 1)], {"name": 1, "agree": 1}),
    ("six-pairs.pdf", [("insert", "six-pairs.pdf", 5, [4, 1]), ("move", 2, 7), ("move", 7, -1),
                       ("delete", 0), ("delete", 4)], {}),
    # The form's own field and one copy of it.
    ("form.pdf", [("insert", "form.pdf", 2, [1, 0]), ("move", 4, 0)], {"name": 2, "agree": 1}),
    # A page listed twice is copied twice, with its field.
    ("tiny.pdf", [("insert", "form.pdf", 0, [1, 1])], {"name": 2}),
    ("three-nested.pdf", [("insert", "inherit.pdf", 1, [1]), ("delete", 1), ("delete", 0),
                          ("insert", "tiny.pdf", -1, [0])], {}),
    # A deleted page takes its widgets out of their fields: a field keeps
    # the widget left on another page, and one with none leaves the form.
    ("form.pdf", [("delete", 2), ("delete", 0)], {"name": 1}),
]


def run(cmd):
    return subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=TIMEOUT)


def expected_order(infile, ops):
    """The (file, page) list that the operations leave, as the document's
    page list changes."""
    count = int(run(["qpdf", "--show-npages", os.path.join(DATA, infile)]).stdout)
    pages = [(infile, i) for i in range(count)]
    for op in ops:
        if op[0] == "insert":
            _, f, at, listed = op
            pages[at + 1:at + 1] = [(f, p) for p in listed]
        elif op[0] == "move":
            _, src, to = op
            if 0 <= src < len(pages) and src != to and -1 <= to < len(pages):
                moving = pages[src]
                pages.insert(to + 1, moving)
                del pages[src + 1 if to + 1 < src else src]
        else:
            del pages[op[1]]
    return pages


def zuvi_args(ops):
    out = []
    for op in ops:
        if op[0] == "insert":
            out += ["insert", os.path.join(DATA, op[1]), str(op[2]), ",".join(str(p) for p in op[3])]
        else:
            out += [str(v) for v in op]
    return out


def boxes(path):
    lines = run(["pdfinfo", "-box", "-f", "1", "-l", "1000", path]).stdout.decode("latin-1").splitlines()
    return [line for line in lines if line.startswith("Page ")]


def render(path, n):
    return run(["pdftoppm", "-q", "-r", "36", "-gray", "-f", str(n), "-l", str(n), path]).stdout


def fields(path):
    """Per widget: name (without qpdf's "+N"), page, type and value; and per
    name the number of distinct fields its widgets belong to."""
    data = json.loads(run(["qpdf", "--json", "--json-key=acroform", path]).stdout)
    widgets, owners = [], {}
    for f in data["acroform"]["fields"]:
        name = f["fullname"].split("+")[0]
        widgets.append((name, f["pageposfrom1"], f["fieldtype"], str(f["value"])))
        owners.setdefault(name, set()).add(f.get("parent") or f["object"])
    return sorted(widgets), {name: len(o) for name, o in owners.items()}


def stray_widgets(path):
    """The names of the widgets that the form's fields hold and no page shows
    (qpdf's form view leaves them out)."""
    stray = []
    with pikepdf.open(path) as pdf:
        shown = {a.objgen for page in pdf.pages for a in page.obj.get("/Annots", [])}

        def walk(node, name):
            name = ".".join(n for n in (name, str(node.get("/T", ""))) if n)
            if "/Kids" in node:
                for kid in node.Kids:
                    walk(kid, name)
            elif node.objgen not in shown:
                stray.append(name)

        for field in pdf.Root.get("/AcroForm", {}).get("/Fields", []):
            walk(field, "")
    return sorted(stray)


def check(infile, ops, owners, tmp):
    ours = os.path.join(tmp, "ours.pdf")
    theirs = os.path.join(tmp, "theirs.pdf")
    r = run([os.environ["ZUVI_DUMP"], "pages", os.path.join(DATA, infile), ours] + zuvi_args(ops))
    if r.returncode != 0:
        return ["zuvi-dump pages failed: " + r.stderr.decode("latin-1").strip()]
    order = expected_order(infile, ops)
    qpdf = ["qpdf", "--empty", "--pages"]
    for f, p in order:
        qpdf += [os.path.join(DATA, f), str(p + 1)]
    r = run(qpdf + ["--", theirs])
    if r.returncode not in (0, 3):
        return ["qpdf --pages failed: " + r.stderr.decode("latin-1").strip()]
    problems = []
    if run(["qpdf", "--check", ours]).returncode != 0:
        problems.append("qpdf --check fails on the result")
    if boxes(ours) != boxes(theirs):
        problems.append("boxes or rotation differ:\n  ours   %s\n  theirs %s" % (boxes(ours), boxes(theirs)))
    for n in range(1, len(order) + 1):
        if render(ours, n) != render(theirs, n):
            problems.append("page %d renders differently" % n)
    (widgets, shared), (expected, _) = fields(ours), fields(theirs)
    if widgets != expected:
        problems.append("form widgets differ:\n  ours   %s\n  theirs %s" % (widgets, expected))
    if shared != owners:
        problems.append("fields behind each name: %s, expected %s" % (shared, owners))
    stray = stray_widgets(ours)
    if stray:
        problems.append(STRAY + ": %s" % stray)
    return problems


def main():
    check_ = oracle.Check("pages", known="known-pages.txt")
    check_.need("qpdf", "pdfinfo", "pdftoppm")
    check_.tool("zuvi-dump")
    for infile, ops, owners in CASES:
        label = "%s %s" % (infile, " ".join(zuvi_args(ops)).replace(DATA + "/", ""))
        with check_.file(label), tempfile.TemporaryDirectory() as tmp:
            problems = check(infile, ops, owners, tmp)
            if problems:
                # Stray widgets alone have an outcome of their own, so that
                # a known entry for them lets no other difference through.
                stray_only = all(p.startswith(STRAY) for p in problems)
                raise oracle.Failed("stray widgets" if stray_only else "differ", "\n  " + "\n  ".join(problems))
    return check_.finish(len(CASES) - len(check_.known))


if __name__ == "__main__":
    sys.exit(main())
