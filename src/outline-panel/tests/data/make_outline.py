#!/usr/bin/python3
"""Writes outline.pdf: four pages of their own colour and number, and a
nested outline with colours, styles, open and closed items, destinations,
actions, one item with both and one with neither."""
import sys

import pikepdf
from pikepdf import Array, Dictionary, Name, String

COLOURS = [(0.9, 0.3, 0.3), (0.3, 0.8, 0.3), (0.3, 0.4, 0.9), (0.9, 0.8, 0.2)]


def page(pdf, n, rgb):
    r, g, b = rgb
    content = (f"{r} {g} {b} rg 40 40 532 712 re f 0 g BT /F1 96 Tf 250 380 Td ({n}) Tj ET").encode()
    font = pdf.make_indirect(Dictionary(Type=Name.Font, Subtype=Name.Type1, BaseFont=Name.Helvetica))
    return pdf.make_indirect(Dictionary(
        Type=Name.Page, MediaBox=Array([0, 0, 612, 792]),
        Resources=Dictionary(Font=Dictionary(F1=font)),
        Contents=pdf.make_stream(content)))


def main(out):
    pdf = pikepdf.new()
    pages = [page(pdf, i + 1, c) for i, c in enumerate(COLOURS)]
    for p in pages:
        pdf.pages.append(pikepdf.Page(p))
    pages = [p.obj for p in pdf.pages]

    def xyz(i):
        return Array([pages[i], Name.XYZ, 0, 792, None])

    def goto(i):
        return Dictionary(S=Name.GoTo, D=xyz(i))

    # title, extra keys, open, children
    tree = [
        ("Chapter One", {"/C": Array([1, 0, 0]), "/F": 2, "/Dest": xyz(1)}, True, [
            ("Section 1.1", {"/Dest": xyz(1)}, False, []),
            ("Section 1.2", {"/Dest": xyz(2), "/F": 1}, True, [
                ("Deep 1.2.1", {"/Dest": xyz(3)}, False, []),
            ]),
        ]),
        ("Chapter Two", {"/C": Array([0, 0, 1]), "/F": 3, "/Dest": xyz(2)}, False, [
            ("Section 2.1", {"/Dest": xyz(3)}, False, []),
        ]),
        ("Both Targets", {"/Dest": xyz(0), "/A": goto(3)}, False, []),
        ("Action Only", {"/A": goto(2)}, False, []),
        ("No Target", {}, False, []),
    ]

    def build(items, parent):
        made = []
        for title, extra, is_open, children in items:
            item = pdf.make_indirect(Dictionary(Title=String(title), Parent=parent))
            for k, v in extra.items():
                item[k] = v
            kids = build(children, item)
            if kids:
                item.First, item.Last = kids[0], kids[-1]
                item.Count = len(kids) if is_open else -len(kids)
            made.append(item)
        for a, b in zip(made, made[1:]):
            a.Next, b.Prev = b, a
        return made

    root = pdf.make_indirect(Dictionary(Type=Name.Outlines))
    top = build(tree, root)
    root.First, root.Last, root.Count = top[0], top[-1], len(top)
    pdf.Root.Outlines = root
    pdf.save(out, static_id=True)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "outline.pdf")
