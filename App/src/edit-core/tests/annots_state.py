#!/usr/bin/python3
# Prints the annotations of one page of a saved file as pikepdf reads them,
# one line each: subtype, name, the name it answers, reply type, rectangle.
import sys

import pikepdf


def name_of(annot):
    if annot is None:
        return "-"
    nm = annot.get("/NM")
    return str(nm) if nm is not None else str(annot.get("/Subtype"))


def main():
    path, page = sys.argv[1], int(sys.argv[2])
    with pikepdf.open(path) as pdf:
        annots = pdf.pages[page].obj.get("/Annots")
        for annot in annots if annots is not None else []:
            if not isinstance(annot, pikepdf.Dictionary):
                # A reference to an object the file does not hold.
                print("null")
                continue
            rect = " ".join("%g" % float(v) for v in annot.get("/Rect", []))
            irt = annot.get("/IRT")
            rt = annot.get("/RT")
            print("%s %s irt=%s rt=%s rect=%s" % (annot.get("/Subtype"), name_of(annot),
                                                 name_of(irt) if irt is not None else "-",
                                                 rt if rt is not None else "-", rect))
    return 0


if __name__ == "__main__":
    sys.exit(main())
