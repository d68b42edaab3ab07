#!/usr/bin/env python3
"""Checks the default appearances of a saved form with pikepdf.

  da_check.py FILE.pdf

Every DA the file holds (the form's, each field's, each widget's) names a
font that /AcroForm /DR /Font holds, so that a reader rebuilding a field
from its DA finds the font; a text or choice field whose one widget shares
its dictionary has its DA there, and one with two widgets or more has a DA
in each widget's dictionary. Prints each problem; exit status 1 when there
is one.
"""
import re
import sys

import pikepdf

# A Tf operator's font operand in a DA string.
TF = re.compile(rb"/([^\s/\[\]()<>{}%]+)\s+[-+0-9.]+\s+Tf")
VARIABLE_TEXT = ("/Tx", "/Ch")


def name_of(token):
    """A name's bytes with its #xx escapes undone, as text."""
    return re.sub(rb"#([0-9A-Fa-f]{2})", lambda m: bytes([int(m.group(1), 16)]), token).decode("latin-1")


def problems(path):
    out = []
    with pikepdf.open(path) as pdf:
        form = pdf.Root.get("/AcroForm")
        if form is None:
            return ["the file has no /AcroForm"]
        dr = form.get("/DR")
        fonts = dr.get("/Font") if dr is not None else None
        known = {str(k)[1:] for k in fonts.keys()} if fonts is not None else set()

        def check(where, obj):
            da = obj.get("/DA")
            if da is None:
                return
            text = bytes(da)
            names = TF.findall(text)
            if not names:
                out.append(f"{where}: the DA {text!r} names no font")
            for token in names:
                if name_of(token) not in known:
                    out.append(f"{where}: the DA {text!r} names /{name_of(token)}, not in /DR /Font {sorted(known)}")

        check("the form", form)
        pending = [(f, "", None) for f in form.get("/Fields", [])]
        seen = set()
        while pending:
            field, parent, kind = pending.pop()
            if field.objgen in seen and field.objgen != (0, 0):
                continue
            seen.add(field.objgen)
            name = (parent + "." if parent else "") + str(field.get("/T", ""))
            kind = str(field.get("/FT", kind or ""))
            check(name, field)
            kids = list(field.get("/Kids", []))
            widgets = [k for k in kids if "/T" not in k]
            pending += [(k, name, kind) for k in kids if "/T" in k]
            for i, widget in enumerate(widgets):
                check(f"{name} widget {i}", widget)
            if kind not in VARIABLE_TEXT:
                continue
            if not kids and field.get("/Subtype") == "/Widget" and "/DA" not in field:
                out.append(f"{name}: its one widget shares its dictionary, which has no DA")
            if len(widgets) >= 2:
                for i, widget in enumerate(widgets):
                    if "/DA" not in widget:
                        out.append(f"{name}: widget {i} of {len(widgets)} has no DA of its own")
    return out


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    found = problems(sys.argv[1])
    for p in found:
        print(p)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
