#!/usr/bin/python3
"""The page numbers of a saved file as pikepdf and pdftotext read them.

  page_numbers.py FILE
      one line per page: how many top-level marked-content sequences are
      tagged Artifact with Type Pagination and Subtype PageNumber, whether
      the page's content ends with one ("last" or "-"), the crop box as
      left,top,right,bottom and every word that holds a digit as
      text:xMin,yMin,xMax,yMax, both in pdftotext's space of the page as
      shown (y down from the top of the media box)
  page_numbers.py --colours FILE
      one line per page: the colour operators inside its page-number
      sequences, each as the operator and its operands joined by commas
      (values to 4 places), separated by spaces
"""
import re
import subprocess
import sys

import pikepdf


def shown_crop(page):
    mx1, my1, mx2, my2 = [float(v) for v in page.obj.MediaBox]
    cx1, cy1, cx2, cy2 = [float(v) for v in page.obj.get("/CropBox", page.obj.MediaBox)]
    turn = int(page.obj.get("/Rotate", 0)) % 360

    def shown(x, y):
        return {0: (x - mx1, my2 - y), 90: (my2 - y, x - mx1), 180: (mx2 - x, y - my1),
                270: (y - my1, mx2 - x)}[turn]

    corners = [shown(cx1, cy1), shown(cx2, cy2)]
    xs = [c[0] for c in corners]
    ys = [c[1] for c in corners]
    return "%g,%g,%g,%g" % (min(xs), min(ys), max(xs), max(ys))


def props(page, operand):
    if isinstance(operand, pikepdf.Name):
        return page.obj.Resources.Properties[operand]
    return operand


def marks(page):
    depth = 0
    found = 0
    last = "-"
    for operands, operator in pikepdf.parse_content_stream(page):
        op = str(operator)
        if op in ("BDC", "BMC"):
            number = False
            if op == "BDC" and depth == 0 and str(operands[0]) == "/Artifact":
                p = props(page, operands[1])
                number = p.get("/Type") == "/Pagination" and p.get("/Subtype") == "/PageNumber"
            found += number
            depth += 1
            last = "open-number" if number else "open"
        elif op == "EMC":
            depth -= 1
            last = "last" if last == "open-number" and depth == 0 else "-"
        elif depth == 0:
            last = "-"
    return found, last


COLOUR_OPERATORS = ("g", "G", "rg", "RG", "k", "K", "cs", "CS", "sc", "SC", "scn", "SCN")


def operand_text(value):
    if isinstance(value, pikepdf.Name):
        return str(value)
    return "%.4f" % float(value)


def number_colours(page):
    out = []
    depth = 0
    inside = False
    for operands, operator in pikepdf.parse_content_stream(page):
        op = str(operator)
        if op in ("BDC", "BMC"):
            if depth == 0 and op == "BDC" and str(operands[0]) == "/Artifact":
                p = props(page, operands[1])
                inside = p.get("/Type") == "/Pagination" and p.get("/Subtype") == "/PageNumber"
            depth += 1
        elif op == "EMC":
            depth -= 1
            if depth == 0:
                inside = False
        elif inside and op in COLOUR_OPERATORS:
            out.append(",".join([op] + [operand_text(v) for v in operands]))
    return out


if sys.argv[1] == "--colours":
    with pikepdf.open(sys.argv[2]) as pdf:
        for page in pdf.pages:
            print(" ".join(number_colours(page)))
    sys.exit(0)

path = sys.argv[1]
pdf = pikepdf.open(path)
for k, page in enumerate(pdf.pages):
    found, last = marks(page)
    html = subprocess.run(["pdftotext", "-bbox", "-f", str(k + 1), "-l", str(k + 1), path, "-"],
                          capture_output=True, text=True, check=True).stdout
    words = []
    for m in re.finditer(r'<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>', html):
        if re.search(r"\d", m.group(5)):
            words.append("%s:%s,%s,%s,%s" % (m.group(5), m.group(1), m.group(2), m.group(3), m.group(4)))
    print(found, last, shown_crop(page), " ".join(words))
