#!/usr/bin/python3
# One line per page annotation as pikepdf reads it:
#   page subtype x1 y1 x2 y2 author start-ending end-ending modified
# (modified: /M as seconds since the epoch)
# Popups are left out; "-" stands for a field the annotation lacks.
import calendar
import re
import sys

import pikepdf


def instant(date):
    """A PDF date as seconds since the epoch, or "-"."""
    m = re.match(r"D:(\d{4})(\d\d)(\d\d)(\d\d)(\d\d)(\d\d)(Z|[+-]\d\d'?\d\d'?)?", date)
    if not m:
        return "-"
    seconds = calendar.timegm(tuple(int(m.group(k)) for k in range(1, 7)) + (0, 0, 0))
    zone = m.group(7)
    if zone and zone != "Z":
        sign = 1 if zone[0] == "+" else -1
        digits = zone[1:].replace("'", "")
        seconds -= sign * (int(digits[:2]) * 3600 + int(digits[2:4]) * 60)
    return str(seconds)


def main():
    with pikepdf.open(sys.argv[1]) as pdf:
        for number, page in enumerate(pdf.pages):
            for annot in page.obj.get("/Annots", []):
                subtype = str(annot.get("/Subtype", "-"))
                if subtype == "/Popup":
                    continue
                rect = [float(v) for v in annot.get("/Rect", [0, 0, 0, 0])]
                endings = annot.get("/LE")
                ends = [str(e) for e in endings] if endings is not None else ["-", "-"]
                author = str(annot.get("/T", "-"))
                date = instant(str(annot.get("/M", "")))
                print(number, subtype, " ".join("%.2f" % v for v in rect), author, ends[0], ends[1], date)


main()
