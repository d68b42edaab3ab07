#!/usr/bin/python3
# The form of a saved file as pikepdf reads it, as JSON: the /AcroForm
# /Fields entries in order, each with its type, flags, name and widgets
# (page, rectangle, /MK colours and rotation, /DA, appearance states,
# script), and the number of annotations on each page.
import json
import sys

import pikepdf


def colour(mk, key):
    value = mk.get(key) if mk is not None else None
    return [round(float(c), 3) for c in value] if value is not None else None


def widget_of(pdf, pages, w):
    mk = w.get("/MK")
    ap = w.get("/AP")
    states = []
    if ap is not None and "/N" in ap and isinstance(ap.N, pikepdf.Dictionary) and not ap.N.get("/Type"):
        states = sorted(str(k) for k in ap.N.keys())
    action = w.get("/A")
    page = -1
    for number, p in enumerate(pages):
        for a in p.obj.get("/Annots", []):
            if a.objgen == w.objgen:
                page = number
    return {
        "page": page,
        "rect": [round(float(v), 2) for v in w.Rect],
        "bg": colour(mk, "/BG"),
        "bc": colour(mk, "/BC"),
        "rotation": int(mk.get("/R", 0)) if mk is not None else 0,
        "caption": str(mk.get("/CA", "")) if mk is not None else "",
        "da": str(w.get("/DA", "")),
        "appearance": ap is not None and "/N" in ap,
        "states": states,
        "action": str(action.S) if action is not None else None,
        "js": str(action.JS) if action is not None and "/JS" in action else None,
    }


def main():
    with pikepdf.open(sys.argv[1]) as pdf:
        out = {"hasform": "/AcroForm" in pdf.Root, "fields": [], "annots": []}
        pages = list(pdf.pages)
        out["annots"] = [len(p.obj.get("/Annots", [])) for p in pages]
        if out["hasform"]:
            for f in pdf.Root.AcroForm.get("/Fields", []):
                kids = f.get("/Kids")
                widgets = list(kids) if kids is not None else [f]
                da = str(f.get("/DA", ""))
                out["fields"].append({
                    "name": str(f.get("/T", "")),
                    "type": str(f.get("/FT", "")),
                    "flags": int(f.get("/Ff", 0)),
                    "da": da,
                    "widgets": [widget_of(pdf, pages, w) for w in widgets],
                })
        print(json.dumps(out))


if __name__ == "__main__":
    main()
