#!/usr/bin/env python3
"""Corpus checks of the page annotation list against pikepdf, qpdf, poppler and mupdf.

  annots_check.py public   --shard I --shards N   the public test files (ORLO_CORPUS_DIR)
  annots_check.py packages --shard I --shards N   the PDFs of cups-filters and gofpdf
  annots_check.py fixtures                        carets made by `mutool run`, with and without
                                                  an appearance, replies, a Group, a Latin-1 /RT;
                                                  links of every border style, drawn after a rewrite;
                                                  free texts by mutool and made on a blank page

Per file: `zuvi-dump annots` gives per /Annots element what pikepdf reads, taken
as the annotation model takes it (subtype, ordered Rect, Contents and NM text, F 0
when absent, AS, the appearance state names of streams, Border, C) and the list
the element goes to. Then `--add-caret` (full and incremental): /Annots holds each
input element once and the new caret with its pop-up; qpdf --check as on the input;
pdfdetach -list and -saveall unchanged; outside the new rectangle the first page renders within
8 on 99.5 % of its pixels (pdftoppm and mutool draw, 72 dpi). Then `--rewrite`
(full and incremental): qpdf --check as on the input, the dump as the input's but
for what a rewrite writes anew (a missing M or CreationDate, new pop-ups), the
entries the caret does not own equal, names byte for byte, no /AP where none was,
pdfinfo -js and the files of pdfdetach -saveall as on the input.

ZUVI_DUMP names zuvi-dump. A file pikepdf does not open is excluded; any other
failure fails unless known-annots-SET.txt lists it with that outcome
(tests/support/orlo_oracle.py holds the verdict rule).
"""
import argparse
import glob
import json
import os
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..", "..",
                                "tests", "support"))
import orlo_oracle as oracle  # noqa: E402
import orlo_pnm  # noqa: E402

TIMEOUT = 300
SAVE_MAX_BYTES = 16 << 20
RENDER_MAX_BYTES = 8 << 20
TOL = 0.01
PIXEL_TOLERANCE = 8
PIXEL_SHARE = 0.995
# The caret --add-caret puts on every page, and a margin around it for
# what a peer draws for it.
ADDED_RECT = (20.0, 20.0, 40.0, 40.0)
MARGIN = 6
MARKUP_OWNED = {"Rect", "Contents", "NM", "M", "F", "C", "AS", "AP", "Border", "OC", "Popup", "CreationDate",
                "IRT", "Subj", "T", "RC", "CA", "RT", "Subtype"}
PACKAGE_GLOBS = ("/usr/share/cups/data/*.pdf", "/usr/share/gocode/src/github.com/jung-kurt/gofpdf/pdf/*.pdf")


class Mismatch(Exception):
    pass


def run(cmd, **kw):
    return subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=TIMEOUT, **kw)


def zuvi(*args, **kw):
    return run([os.environ["ZUVI_DUMP"], "annots", *args], **kw)


def dump(path):
    r = zuvi(path)
    report = oracle.sanitizer_report(r.stderr)
    if report:
        raise oracle.Failed("sanitizer", report)
    if r.returncode != 0:
        raise oracle.Failed("refused", "zuvi-dump annots: %s" % r.stderr.decode(errors="replace").strip()[:300])
    return json.loads(r.stdout)


def qpdf_check(path):
    r = run(["qpdf", "--check", path])
    return r.returncode if r.returncode in (0, 3) else 2


# What pikepdf reads, taken as the model takes it.

def number(o):
    import decimal
    import pikepdf
    if isinstance(o, (int, float, decimal.Decimal)) and not isinstance(o, bool):
        return float(o)
    if isinstance(o, pikepdf.Object) and o._type_code in (pikepdf.ObjectType.integer, pikepdf.ObjectType.real):
        return float(o)
    return None


def is_direct(o):
    import pikepdf
    return not (isinstance(o, pikepdf.Object) and o.is_indirect)


def raw_value(d, key):
    """The entry without resolving a reference (None when absent)."""
    import pikepdf
    name = pikepdf.Name("/" + key)
    if name not in d:
        return None
    return d.get(name)


def text(d, key):
    import pikepdf
    v = raw_value(d, key)
    if isinstance(v, pikepdf.String) and is_direct(v):
        b = bytes(v)
        if b[:2] == b"\xfe\xff":
            return b[2:].decode("utf-16-be", "replace")
        return str(v)
    return ""


def name_bytes(o):
    import pikepdf
    if isinstance(o, pikepdf.Name):
        return bytes(o.unparse())[1:].decode("latin-1")
    return None


def unescape_name(n):
    out, i = [], 0
    while i < len(n):
        if n[i] == "#" and i + 2 < len(n) + 1:
            try:
                out.append(chr(int(n[i + 1:i + 3], 16)))
                i += 3
                continue
            except ValueError:
                pass
        out.append(n[i])
        i += 1
    return "".join(out)


def as_state(d):
    import pikepdf
    v = raw_value(d, "AS")
    if isinstance(v, pikepdf.Name):
        return unescape_name(name_bytes(v))
    if isinstance(v, pikepdf.String):
        return bytes(v).decode("latin-1")
    return ""


def ap_names(d):
    import pikepdf
    out = {"N": [], "R": [], "D": []}
    ap = d.get("/AP")
    if not isinstance(ap, pikepdf.Dictionary):
        return out
    for k in ("N", "R", "D"):
        v = ap.get("/" + k)
        if isinstance(v, pikepdf.Stream):
            out[k] = [""]
        elif isinstance(v, pikepdf.Dictionary):
            names = []
            for key in v.keys():
                entry = raw_value(v, key[1:])
                if isinstance(entry, pikepdf.Object) and entry.is_indirect and isinstance(entry, pikepdf.Stream):
                    names.append(unescape_name(key[1:]))
            out[k] = sorted(set(names), key=lambda s: s.encode("latin-1", "replace"))
    return out


def border(d):
    import pikepdf
    b = d.get("/Border")
    out = [0.0, 0.0, 1.0]
    if not isinstance(b, pikepdf.Array) or len(b) < 3:
        return out
    for i in range(3):
        v = number(b[i])
        if v is not None:
            out[i] = v
    if len(b) == 4 and isinstance(b[3], pikepdf.Array) and is_direct(b[3]):
        dash = [number(x) for x in b[3]]
        dash = [x for x in dash if x is not None]
        if dash:
            out.append(dash)
    return out


def colour(d):
    import pikepdf
    c = d.get("/C")
    if not isinstance(c, pikepdf.Array) or len(c) not in (1, 3, 4):
        return None
    values = [number(x) for x in c]
    return None if any(v is None for v in values) else values


def rect(d):
    import pikepdf
    # A rectangle kept as an object of its own counts as well.
    r = raw_value(d, "Rect")
    if not isinstance(r, pikepdf.Array):
        return None
    values = []
    for x in list(r)[:4]:
        v = number(x)
        values.append(v if v is not None else 0.0)
    while len(values) < 4:
        values.append(0.0)
    x1, y1, x2, y2 = values
    return [min(x1, x2), min(y1, y2), max(x1, x2), max(y1, y2)]


def flags(d):
    f = d.get("/F")
    v = number(f) if f is not None else None
    return int(v) if v is not None else 0


def subtype(d):
    import pikepdf
    v = raw_value(d, "Subtype")
    return unescape_name(name_bytes(v)) if isinstance(v, pikepdf.Name) else None


def close(a, b):
    if isinstance(a, list) and isinstance(b, list):
        return len(a) == len(b) and all(close(x, y) for x, y in zip(a, b))
    if isinstance(a, dict) and isinstance(b, dict):
        return a.keys() == b.keys() and all(close(a[k], b[k]) for k in a)
    if isinstance(a, bool) or isinstance(b, bool):
        return a == b
    if isinstance(a, (int, float)) and isinstance(b, (int, float)):
        return abs(a - b) <= TOL * max(1.0, abs(a), abs(b))
    return a == b


MARKUP_KINDS = {"Caret", "Ink", "Line", "Square", "Circle", "Redact", "Highlight", "Underline", "Squiggly",
                "StrikeOut", "PolyLine", "Polygon", "Text", "Stamp", "FreeText"}
# A note's icon has a fixed size: a larger /Rect is cut from its first corner.
NOTE_SIDE = 20.0
TEXT_MARKUP = ("Highlight", "Underline", "Squiggly", "StrikeOut")
QUAD = 8


def resolved_array(d, key):
    import pikepdf
    v = d.get("/" + key)
    return list(v) if isinstance(v, pikepdf.Array) else None


def ink_list(d):
    """The strokes as the ink annotation reads them, None when its load fails:
    pairs whose x is a number, a y that is none reads 0, a last x dropped."""
    import pikepdf
    if pikepdf.Name("/InkList") not in d:
        return None
    strokes = resolved_array(d, "InkList")
    if strokes is None:
        return None
    out = []
    for s in strokes:
        if not isinstance(s, pikepdf.Array):
            return None
        values, points = list(s), []
        for i in range(0, len(values) - 1, 2):
            x, y = number(values[i]), number(values[i + 1])
            if x is None:
                return None
            points += [x, y if y is not None else 0.0]
        out.append(points)
    return out


def shows_appearance(d):
    return as_state(d) in ap_names(d)["N"]


def rect_holding_quads(r, quads):
    """A text markup's rectangle as the model takes it when it draws the
    markup over its quads itself: grown to hold every finite corner when some
    quad lies wholly off it (the single quad at the origin, which stands for
    no quads, is none)."""
    import math
    if r is None or quads == [[0.0] * QUAD]:
        return r
    xs, ys, off = [r[0], r[2]], [r[1], r[3]], False
    for q in quads:
        corners = [(q[i], q[i + 1]) for i in range(0, QUAD, 2) if math.isfinite(q[i]) and math.isfinite(q[i + 1])]
        if not corners:
            continue
        qx, qy = [x for x, _ in corners], [y for _, y in corners]
        if max(qx) < r[0] or min(qx) > r[2] or max(qy) < r[1] or min(qy) > r[3]:
            off = True
        xs += qx
        ys += qy
    return [min(xs), min(ys), max(xs), max(ys)] if off else r


def mine_shows(d):
    """Whether the base load sets a current appearance: one for the state
    shown, or the appearance itself without states."""
    return shows_appearance(d)


def loads(d):
    """Whether the kind's class loads the dictionary."""
    if rect(d) is None:
        return False
    if subtype(d) == "Ink":
        strokes = ink_list(d)
        return strokes is not None and (shows_appearance(d) or len(strokes) > 0)
    if subtype(d) == "FreeText":
        import pikepdf
        return isinstance(d.get("/DA"), pikepdf.String)
    return True


def loaded_colour(v):
    import pikepdf
    if not isinstance(v, pikepdf.Array) or len(v) not in (1, 3, 4):
        return None
    values = [number(x) for x in v]
    return None if any(x is None for x in values) else [min(1.0, max(0.0, x)) for x in values]


def style(d, fallback):
    """/BS as the border style reads it; fallback when there is no dictionary."""
    import pikepdf
    bs = d.get("/BS")
    if not isinstance(bs, pikepdf.Dictionary):
        return fallback
    w = number(bs.get("/W"))
    kinds = {"S": "S", "D": "D", "B": "B", "I": "I", "U": "U"}
    s = bs.get("/S")
    kind = kinds.get(name_bytes(raw_value(bs, "S")), "S") if isinstance(s, pikepdf.Name) and is_direct(raw_value(bs, "S")) else "S"
    dash = [3.0]
    da = raw_value(bs, "D")
    if kind == "D" and isinstance(da, pikepdf.Array) and is_direct(da):
        dash, stack = [], [list(da)]
        flat = []
        def walk(a, depth=0):
            for x in a:
                if number(x) is not None:
                    flat.append(number(x))
                elif isinstance(x, pikepdf.Array) and depth < 1000:
                    walk(list(x), depth + 1)
        walk(list(da))
        dash = flat
    return {"w": w if w is not None else 1.0, "s": kind, "d": dash}


def kind_keys(d):
    """The keys of the drawn markup kinds as the model takes them."""
    import pikepdf
    st = subtype(d)
    out = {}
    if st == "Ink":
        out["inkList"] = ink_list(d)
    elif st in TEXT_MARKUP:
        out["markupKind"] = st
        q = resolved_array(d, "QuadPoints")
        quads = [[0.0] * 8] if q is None else []
        for i in range((len(q) if q is not None else 0) // QUAD):
            v = [number(x) for x in q[i * QUAD:(i + 1) * QUAD]]
            v = [x if x is not None else 0.0 for x in v]
            # Read TL TR BL BR, dumped BL TL TR BR.
            quads.append(v[4:6] + v[0:2] + v[2:4] + v[6:8])
        out["quadPoints"] = quads
    elif st == "Redact":
        q = resolved_array(d, "QuadPoints")
        quads = []
        if q is not None and len(q) >= QUAD:
            for i in range(len(q) // QUAD):
                v = [number(x) for x in q[i * QUAD:(i + 1) * QUAD]]
                v = [x if x is not None else 0.0 for x in v]
                # Read BL BR TR TL.
                quads.append(v[0:2] + v[6:8] + v[4:6] + v[2:4])
        out["quadPoints"] = quads
        out["ic"] = loaded_colour(d.get("/IC"))
    elif st == "Line":
        r = rect(d)
        l = resolved_array(d, "L")
        if pikepdf.Name("/L") not in d:
            points = [r[0], r[3], r[2], r[1]]
        else:
            points = [0.0, 0.0, 20.0, 20.0]
            if l is not None and len(l) == 4:
                points = [number(x) if number(x) is not None else p for x, p in zip(l, points)]
        out["l"] = points
        le = resolved_array(d, "LE")
        ends = ["OpenArrow", "OpenArrow"] if pikepdf.Name("/LE") not in d else ["None", "None"]
        if le is not None and len(le) == 2:
            ends = [unescape_name(name_bytes(x)) if isinstance(x, pikepdf.Name) else e for x, e in zip(le, ends)]
        out["le"] = ends
        ll = number(d.get("/LL"))
        out["ll"] = int(max(-2 ** 31, min(2 ** 31 - 1, ll))) if ll is not None else 0
        out["ic"] = loaded_colour(d.get("/IC"))
    elif st in ("PolyLine", "Polygon"):
        out["shape"] = st
        v = resolved_array(d, "Vertices") or []
        points = []
        for i in range(0, len(v) - 1, 2):
            x, y = number(v[i]), number(v[i + 1])
            if x is not None and y is not None:
                points += [x, y]
        out["vertices"] = points
        out["ic"] = loaded_colour(d.get("/IC"))
    elif st in ("Square", "Circle"):
        out["ic"] = loaded_colour(d.get("/IC"))
        rd = resolved_array(d, "RD")
        if rd is None:
            out["rd"] = None
        else:
            v = [number(x) for x in rd[:4]]
            v = [x if x is not None else 0.0 for x in v] + [0.0] * (4 - len(v))
            out["rd"] = [min(v[0], v[2]), min(v[1], v[3]), max(v[0], v[2]), max(v[1], v[3])]
    elif st == "Text":
        o = raw_value(d, "Open")
        out["open"] = bool(o) if isinstance(o, bool) else False
    elif st == "Stamp":
        n = raw_value(d, "Name")
        out["name"] = unescape_name(name_bytes(n)) if isinstance(n, pikepdf.Name) else "Draft"
    elif st == "FreeText":
        out.update(free_text_keys(d))
    if st in ("Ink", "Line", "PolyLine", "Polygon", "Square", "Circle") and isinstance(d.get("/BS"), pikepdf.Dictionary):
        out["bs"] = style(d, None)
    return out


def text_string(o):
    """A string's or a stream's bytes as a PDF text string."""
    import pikepdf
    if isinstance(o, pikepdf.Stream):
        try:
            b = o.read_bytes()
        except Exception:  # noqa: BLE001 - data that does not decode reads as nothing
            return ""
    elif isinstance(o, pikepdf.String):
        b = bytes(o)
    else:
        return ""
    if b[:2] == b"\xfe\xff":
        return b[2:].decode("utf-16-be", "replace")
    return str(pikepdf.String(b))


FREE_TEXT_INTENTS = ("FreeTextCallout", "FreeTextTypeWriter")
LINE_ENDINGS = ("Square", "Circle", "Diamond", "OpenArrow", "ClosedArrow", "None", "Butt", "ROpenArrow",
                "RClosedArrow", "Slash")


def free_text_keys(d):
    """The free-text keys as the model reads them."""
    import pikepdf
    out = {"da": bytes(d.DA).decode("latin-1")}
    q = number(d.get("/Q"))
    out["q"] = int(q) if q is not None and int(q) in (1, 2) else 0
    ds = d.get("/DS")
    out["ds"] = text_string(ds)
    cl = resolved_array(d, "CL")
    out["cl"] = None
    if cl is not None and len(cl) >= 4:
        pairs = (0, 2, 4) if len(cl) >= 6 else (0, 2)
        got = []
        for i in pairs:
            x, y = number(cl[i]), number(cl[i + 1])
            if x is None or y is None:
                break
            got += [x, y]
        if len(got) == 2 * len(pairs):
            out["cl"] = got
    it = d.get("/IT")
    out["it"] = name_bytes(it) if isinstance(it, pikepdf.Name) and name_bytes(it) in FREE_TEXT_INTENTS else ""
    rd = resolved_array(d, "RD")
    v = [0.0] * 4
    if rd is not None:
        # Up to four elements; the numbers among them fill the four in order.
        nums = [number(x) for x in rd[:4] if number(x) is not None]
        v = nums + [0.0] * (4 - len(nums))
    out["rd"] = [min(v[0], v[2]), min(v[1], v[3]), max(v[0], v[2]), max(v[1], v[3])]
    out["bs"] = style(d, None)
    le = d.get("/LE")
    out["le"] = name_bytes(le) if isinstance(le, pikepdf.Name) and name_bytes(le) in LINE_ENDINGS else "None"
    return out


def tf_size(da):
    """The size of the last Tf of a DA string; None without one."""
    ops = (da or "").split()
    sizes = [ops[i - 1] for i, op in enumerate(ops) if op == "Tf" and i >= 2]
    try:
        return float(sizes[-1]) if sizes else None
    except ValueError:
        return None


# Links: destinations and action chains as the link model reaches them.

FITS = {"XYZ": 3, "Fit": 0, "FitH": 1, "FitV": 1, "FitR": 4, "FitB": 0, "FitBH": 1, "FitBV": 1}
ACTION_KINDS = {"GoTo", "GoToR", "GoToE", "Launch", "Thread", "URI", "Sound", "Movie", "Hide", "Named",
                "ResetForm", "SubmitForm", "ImportData", "JavaScript", "SetOCGState", "Rendition", "Trans",
                "GoTo3DView"}


class BrokenDest(Exception):
    pass


def read_dest(a):
    """An explicit destination array as the model reads it; BrokenDest when the reader refuses it."""
    import pikepdf
    if not isinstance(a, pikepdf.Array) or len(a) < 2:
        raise BrokenDest()
    e0 = a[0]
    if isinstance(e0, pikepdf.Object) and e0.is_indirect:
        out = {"page": e0.objgen[0], "num": -1}
    elif (isinstance(e0, int) and not isinstance(e0, bool)) or (
            isinstance(e0, pikepdf.Object) and e0._type_code == pikepdf.ObjectType.integer):
        out = {"page": None, "num": max(-2 ** 31, min(2 ** 31 - 1, int(e0)))}
    else:
        return {"page": None, "num": -1, "fit": None, "n": []}
    e1 = a[1]
    if not isinstance(e1, pikepdf.Name) or e1.is_indirect:
        raise BrokenDest()
    fit = name_bytes(e1)
    if fit not in FITS:
        raise BrokenDest()
    values = []
    for x in list(a)[2:]:
        direct = not (isinstance(x, pikepdf.Object) and x.is_indirect)
        values.append(number(x) if direct and number(x) is not None else 0.0)
    values += [0.0] * 4
    # The dump gives the fit's numbers in array order but XYZ's zoom last.
    out["fit"], out["n"] = fit, values[:FITS[fit]]
    return out


def lookup_dest(pdf, d):
    """A D or Dest value: an array, a name of the catalogue's /Dests, a string of its /Names /Dests tree."""
    import pikepdf
    if isinstance(d, pikepdf.String):
        names = pdf.Root.get("/Names")
        tree = names.get("/Dests") if isinstance(names, pikepdf.Dictionary) else None
        if not isinstance(tree, pikepdf.Dictionary):
            return None
        try:
            nt = pikepdf.NameTree(tree)
            key = str(d)
            if key not in nt:
                return None
            v = nt[key]
        except Exception:
            return None
        if isinstance(v, pikepdf.Dictionary):
            return read_dest(v.get("/D")) if "/D" in v else None
        return read_dest(v) if isinstance(v, pikepdf.Array) else None
    if isinstance(d, pikepdf.Name):
        dests = pdf.Root.get("/Dests")
        if not isinstance(dests, pikepdf.Dictionary) or d not in dests:
            return None
        v = dests.get(d)
        if isinstance(v, pikepdf.Dictionary):
            if "/D" not in v:
                raise BrokenDest()
            return read_dest(v.get("/D"))
        return read_dest(v) if isinstance(v, pikepdf.Array) else None
    if isinstance(d, pikepdf.Array):
        return read_dest(d)
    return None


def file_spec(f):
    import pikepdf
    if isinstance(f, pikepdf.String):
        b = bytes(f).decode("latin-1")
        return {"fs": "URL" if "@" in b else "File", "path": b}
    if isinstance(f, pikepdf.Dictionary):
        fs = f.get("/FS")
        uf, ff = f.get("/UF"), f.get("/F")
        path = str(uf) if isinstance(uf, pikepdf.String) else (bytes(ff).decode("latin-1")
                                                               if isinstance(ff, pikepdf.String) else "")
        return {"fs": "URL" if isinstance(fs, pikepdf.Name) and name_bytes(fs) == "URL" else "File", "path": path}
    return None


def action_view(pdf, a):
    """One action dictionary as its kind loads it; Other where its loader refuses it."""
    import pikepdf
    s = raw_value(a, "S")
    kind = name_bytes(s) if isinstance(s, pikepdf.Name) and not s.is_indirect else None
    if kind not in ACTION_KINDS:
        return {"s": "Other"}
    out = {"s": kind}
    try:
        if kind == "GoTo":
            if "/D" not in a:
                return {"s": "Other"}
            out["d"] = lookup_dest(pdf, a.get("/D"))
            if out["d"] is None:
                return {"s": "Other"}
        elif kind == "GoToR":
            if "/D" not in a or "/F" not in a:
                return {"s": "Other"}
            d = raw_value(a, "D")
            out["d"] = read_dest(d) if isinstance(d, pikepdf.Array) and not d.is_indirect else None
            f = a.get("/F")
            out["f"] = file_spec(f) if isinstance(f, pikepdf.Dictionary) else None
        elif kind == "GoToE":
            if "/D" not in a:
                return {"s": "Other"}
            d = raw_value(a, "D")
            out["d"] = None if isinstance(d, pikepdf.Object) and d.is_indirect else lookup_dest(pdf, d)
        elif kind == "Launch":
            if isinstance(a.get("/Win"), pikepdf.Dictionary):
                out["f"] = None
            elif "/F" not in a:
                return {"s": "Other"}
            else:
                out["f"] = file_spec(a.get("/F"))
        elif kind == "URI":
            u = a.get("/URI")
            out["uri"] = bytes(u).decode("latin-1") if isinstance(u, pikepdf.String) else ""
        elif kind == "Hide" and "/T" not in a:
            return {"s": "Other"}
        elif kind == "Named":
            if "/N" not in a:
                return {"s": "Other"}
            n = a.get("/N")
            out["n"] = unescape_name(name_bytes(n)) if isinstance(n, pikepdf.Name) else ""
        elif kind in ("SubmitForm", "ImportData"):
            out["f"] = file_spec(a.get("/F")) if "/F" in a else None
        elif kind == "JavaScript":
            js = a.get("/JS")
            if isinstance(js, pikepdf.Stream):
                b = js.read_bytes()
                out["js"] = b[2:len(b) - (len(b) % 2)].decode("utf-16-be", "replace") if b[:2] == b"\xfe\xff" \
                    else pikepdf.String(b).__str__()
    except BrokenDest:
        return {"s": "Other"}
    return out


def action_chain(pdf, first):
    """The chain from /A in /Next order, depth first; an action met again ends its branch."""
    import pikepdf
    out, pending, seen = [], [first], set()
    while pending and len(out) < 100000:
        o = pending.pop()
        if isinstance(o, pikepdf.Object) and o.is_indirect:
            if o.objgen in seen:
                continue
            seen.add(o.objgen)
        if not isinstance(o, pikepdf.Dictionary):
            continue
        out.append(action_view(pdf, o))
        n = o.get("/Next")
        if isinstance(n, pikepdf.Dictionary):
            pending.append(n)
        elif isinstance(n, pikepdf.Array):
            pending.extend(reversed(list(n)))
    return out


def link_keys(pdf, d):
    """What the link model reads; BrokenDest when its /Dest makes the load fail."""
    import pikepdf
    out = {}
    h = raw_value(d, "H")
    out["h"] = name_bytes(h) if isinstance(h, pikepdf.Name) and name_bytes(h) in ("N", "I", "O", "P") else "N"
    q = resolved_array(d, "QuadPoints")
    quads = []
    if q is not None and len(q) >= QUAD:
        for i in range(len(q) // QUAD):
            v = [number(x) for x in q[i * QUAD:(i + 1) * QUAD]]
            v = [x if x is not None else 0.0 for x in v]
            quads.append(v[0:2] + v[6:8] + v[4:6] + v[2:4])
    out["quadPoints"] = quads
    if "/BS" in d:
        out["bs"] = style(d, None)
    elif "/Border" in d:
        b = border(d)
        out["bs"] = {"w": b[2], "s": "D" if len(b) > 3 else "S", "d": b[3] if len(b) > 3 else [3.0]}
    else:
        out["bs"] = {"w": 1.0, "s": "S", "d": [3.0]}
    out["dest"], out["actions"] = None, None
    if "/A" in d:
        a = d.get("/A")
        if isinstance(a, pikepdf.Dictionary):
            out["actions"] = action_chain(pdf, a)
    elif "/Dest" in d:
        dest = raw_value(d, "Dest")
        if not (isinstance(dest, pikepdf.Object) and dest.is_indirect):
            out["dest"] = lookup_dest(pdf, dest)
    return out


def link_loads(pdf, d):
    try:
        link_keys(pdf, d)
        return rect(d) is not None
    except BrokenDest:
        return False


def dumped_kind(mine, key):
    v = mine.get(key)
    if key == "inkList" and v is not None:
        return [list(s) for s in v]
    if key == "quadPoints" and v is not None:
        return [list(q) for q in v]
    return v


def form_objects(pdf):
    """The objects the form's Fields tree reaches through Kids (fields and their widgets); None without /AcroForm."""
    import pikepdf
    form = pdf.Root.get("/AcroForm")
    if not isinstance(form, pikepdf.Dictionary):
        return None
    found, work = set(), list(form.get("/Fields", []))
    while work:
        f = work.pop()
        if not (isinstance(f, pikepdf.Dictionary) and f.is_indirect) or f.objgen in found:
            continue
        found.add(f.objgen)
        work.extend(f.get("/Kids", []) if isinstance(f.get("/Kids"), pikepdf.Array) else [])
    return found


def binds_to_field(e, fields):
    """Whether the form binds the widget to a field: reached by Fields, through /Parent, or a field itself (FT)."""
    import pikepdf
    if fields is None or not e.is_indirect:
        return False
    if "/FT" in e:
        return True
    seen, d = set(), e
    while isinstance(d, pikepdf.Dictionary) and d.is_indirect and d.objgen not in seen:
        if d.objgen in fields:
            return True
        seen.add(d.objgen)
        d = d.get("/Parent")
    return False


def expected_lists(annots, fields=None, pdf=None):
    """The list of each element as the page's list sorts it."""
    import pikepdf
    roles, seen = [], set()
    caret_popups = set()
    markups = {}
    for e in annots:
        d = e if isinstance(e, pikepdf.Dictionary) else None
        if d is not None and subtype(d) in MARKUP_KINDS and loads(d):
            p = raw_value(d, "Popup")
            if isinstance(p, pikepdf.Object) and p.is_indirect and isinstance(p, pikepdf.Dictionary):
                own = e.objgen if e.is_indirect else None
                if (own is None or p.objgen != own) and subtype(p) in (None, "Popup") and rect(p) is not None:
                    caret_popups.add(p.objgen)
    for e in annots:
        if isinstance(e, pikepdf.Object) and e.is_indirect:
            if e.objgen in seen:
                roles.append("repeated")
                continue
            seen.add(e.objgen)
        if not isinstance(e, pikepdf.Dictionary):
            roles.append("kept")
            continue
        st = subtype(e)
        if st is None:
            roles.append("kept")
        elif st == "Popup":
            roles.append("popup" if e.is_indirect and e.objgen in caret_popups else "kept")
        elif st in MARKUP_KINDS:
            if not loads(e):
                roles.append("kept")
            else:
                irt = raw_value(e, "IRT")
                rt = raw_value(e, "RT")
                group = isinstance(rt, pikepdf.Name) and name_bytes(rt) == "Group"
                roles.append("reply" if isinstance(irt, pikepdf.Object) and irt.is_indirect and not group
                             else "markups")
        elif st == "Widget" and binds_to_field(e, fields):
            roles.append("widgets")
        elif st == "Link" and pdf is not None and link_loads(pdf, e):
            roles.append("links")
        else:
            roles.append("drawn-only" if rect(e) is not None else "kept")
    return roles


def compare_file(path, z):
    import pikepdf
    with pikepdf.open(path) as pdf:
        if len(pdf.pages) != len(z["pages"]):
            raise oracle.Failed("differ: page count", "%d pages, pikepdf %d" % (len(z["pages"]), len(pdf.pages)))
        for i, page in enumerate(pdf.pages):
            annots = page.obj.get("/Annots")
            elements = list(annots) if isinstance(annots, pikepdf.Array) else []
            ours = z["pages"][i]["annots"]
            if len(ours) != len(elements):
                raise oracle.Failed("differ: element count",
                                    "page %d: %d elements, pikepdf %d" % (i + 1, len(ours), len(elements)))
            roles = expected_lists(elements, form_objects(pdf), pdf)
            for k, (e, mine) in enumerate(zip(elements, ours)):
                where = "page %d element %d" % (i + 1, k)
                obj = e.objgen[0] if isinstance(e, pikepdf.Object) and e.is_indirect else None
                if mine["object"] != obj:
                    raise Mismatch("%s: object %s, pikepdf %s" % (where, mine["object"], obj))
                if mine["list"] != roles[k]:
                    raise Mismatch("%s: list %s, expected %s" % (where, mine["list"], roles[k]))
                if "type" not in mine:
                    continue
                d = e
                checks = [("subtype", subtype(d) or "", mine["subtype"]), ("rect", rect(d), mine["rect"]),
                          ("contents", text(d, "Contents"), mine["contents"]), ("nm", text(d, "NM"), mine["nm"]),
                          ("f", flags(d), mine["f"]), ("as", as_state(d), mine["as"]),
                          ("ap", ap_names(d), mine["ap"]), ("border", border(d), mine["border"]),
                          ("c", colour(d), mine["c"])]
                if mine["list"] in ("markups", "reply"):
                    if subtype(d) == "Text":
                        r = rect(d)
                        checks[1] = ("rect", [r[0], r[1], min(r[2], r[0] + NOTE_SIDE), min(r[3], r[1] + NOTE_SIDE)],
                                     mine["rect"])
                        if not mine_shows(d):
                            # A note without a shown appearance gets the icon:
                            # both looks, without a state.
                            built = ap_names(d)
                            for k2 in ("N", "D"):
                                built[k2] = sorted(set(built[k2] + [""]), key=lambda s: s.encode("latin-1", "replace"))
                            checks[6] = ("ap", built, mine["ap"])
                    if subtype(d) in TEXT_MARKUP and not mine_shows(d):
                        checks[1] = ("rect", rect_holding_quads(rect(d), kind_keys(d)["quadPoints"]), mine["rect"])
                    if subtype(d) == "Ink" and not shows_appearance(d):
                        # An ink without a shown appearance builds one at load.
                        built = ap_names(d)
                        built["N"] = sorted(set(built["N"] + [""]), key=lambda s: s.encode("latin-1", "replace"))
                        checks[6] = ("ap", built, mine["ap"])
                    if subtype(d) == "FreeText" and not shows_appearance(d):
                        # So does a free text, for its appearance state.
                        built = ap_names(d)
                        built["N"] = sorted(set(built["N"] + [as_state(d)]),
                                            key=lambda s: s.encode("latin-1", "replace"))
                        checks[6] = ("ap", built, mine["ap"])
                    for key, theirs in kind_keys(d).items():
                        checks.append((key, theirs, dumped_kind(mine, key)))
                if mine["list"] == "links":
                    # The border is always drawn anew, in black without /C.
                    built = ap_names(d)
                    built["N"] = sorted(set(built["N"] + [as_state(d)]), key=lambda s: s.encode("latin-1", "replace"))
                    checks[6] = ("ap", built, mine["ap"])
                    if "/C" not in d:
                        checks[8] = ("c", [0.0, 0.0, 0.0], mine["c"])
                    for key, theirs in link_keys(pdf, d).items():
                        got = mine.get(key)
                        if key == "actions" and theirs is not None and got is not None:
                            # A script in a string may be hex, which the model does not take.
                            for t, g in zip(theirs, got):
                                if t.get("s") == "JavaScript" and "js" not in t and "js" in g:
                                    g.pop("js")
                        checks.append((key, theirs, got))
                if subtype(d) == "Widget" and not shows_appearance(d):
                    # A widget without a shown appearance builds one from its
                    # field at load: the states it had stay, others may come,
                    # and a button without /AS shows its off state.
                    theirs_ap = ap_names(d)
                    got_ap = mine["ap"]
                    if got_ap["N"] and all(set(theirs_ap[k2]) <= set(got_ap[k2]) for k2 in ("N", "R", "D")):
                        checks[6] = ("ap", got_ap, got_ap)
                    if as_state(d) == "" and mine["as"] == "Off":
                        checks[5] = ("as", "Off", mine["as"])
                for key, theirs, got in checks:
                    if key == "ap":
                        if {k2: v for k2, v in theirs.items()} != got:
                            raise Mismatch("%s: /AP states %s, pikepdf %s" % (where, got, theirs))
                    elif not close(theirs, got):
                        raise Mismatch("%s: %s %r, pikepdf %r" % (where, key, got, theirs))


# Saving.

def annots_refs(pdf):
    import pikepdf
    out = []
    for page in pdf.pages:
        annots = page.obj.get("/Annots")
        refs = []
        if isinstance(annots, pikepdf.Array):
            for e in annots:
                refs.append(e.objgen if isinstance(e, pikepdf.Object) and e.is_indirect else None)
        out.append(refs)
    return out


def attachments(path):
    r = run(["pdfdetach", "-list", path])
    return r.stdout if r.returncode == 0 else None


def scripts(path):
    """The document's scripts as pdfinfo -js lists them (fields' and the
    document's actions, the name tree), and whether poppler found the file
    damaged."""
    r = run(["pdfinfo", "-js", path])
    return (r.stdout if r.returncode == 0 else None), b"Error" in r.stderr


def same_scripts(before, after):
    """The scripts of a save as those of its input. From a damaged input
    poppler may read a stream past its end (a script ending in "endstream"),
    which a save repairs: there every script and line kept is enough."""
    (text, damaged), (saved, _) = before, after
    if text == saved or not damaged or text is None or saved is None:
        return text == saved
    lines, kept = text.splitlines(), saved.splitlines()
    heads = [line for line in lines if line.endswith(b":")]
    return set(kept) <= set(lines) and [line for line in kept if line.endswith(b":")] == heads


def saved_attachments(path, work, tag):
    """The embedded files pdfdetach -saveall writes: name to bytes."""
    folder = os.path.join(work, "saveall-" + tag)
    os.makedirs(folder, exist_ok=True)
    r = run(["pdfdetach", "-saveall", "-o", folder, path])
    out = {}
    for name in sorted(os.listdir(folder)):
        with open(os.path.join(folder, name), "rb") as f:
            out[name] = f.read()
    return (r.returncode, out)


def page_geometry(path):
    import pikepdf
    with pikepdf.open(path) as pdf:
        if not pdf.pages:
            return None
        page = pdf.pages[0]
        box = [float(x) for x in (page.obj.get("/CropBox") or page.obj.get("/MediaBox") or [0, 0, 612, 792])]
        rotate = int(page.obj.get("/Rotate", 0)) % 360
        return [min(box[0], box[2]), min(box[1], box[3]), max(box[0], box[2]), max(box[1], box[3])], rotate


def to_pixels(r, geometry, width, height):
    (x0, y0, x1, y1), rotate = geometry
    corners = [(r[0], r[1]), (r[2], r[3]), (r[0], r[3]), (r[2], r[1])]
    pts = []
    for x, y in corners:
        u, v = x - x0, y1 - y
        w, h = x1 - x0, y1 - y0
        if rotate == 90:
            u, v = (y - y0), (x - x0)
        elif rotate == 180:
            u, v = w - (x - x0), (y - y0)
        elif rotate == 270:
            u, v = h - (y - y0), w - (x - x0)
        pts.append((u, v))
    us, vs = [p[0] for p in pts], [p[1] for p in pts]
    return (max(0, int(min(us)) - MARGIN), max(0, int(min(vs)) - MARGIN),
            min(width, int(max(us)) + 1 + MARGIN), min(height, int(max(vs)) + 1 + MARGIN))


def render(tool, path, work, tag, dpi=72):
    import numpy
    out = os.path.join(work, tag)
    if tool == "pdftoppm":
        r = run(["pdftoppm", "-r", str(dpi), "-f", "1", "-l", "1", "-singlefile", path, out])
        out += ".ppm"
    else:
        out += ".ppm"
        r = run(["mutool", "draw", "-q", "-r", str(dpi), "-o", out, path, "1"])
    if r.returncode != 0 or not os.path.exists(out):
        return None
    w, h, pixels = orlo_pnm.read_ppm(out)
    return numpy.frombuffer(pixels, dtype=numpy.uint8).reshape(h, w, 3)


def compare_render(before, after, work, excluded_rects):
    import numpy
    geometry = page_geometry(before)
    if geometry is None:
        return
    for tool in ("pdftoppm", "mutool"):
        a = render(tool, before, work, "in-" + tool)
        if a is None:
            continue
        b = render(tool, after, work, "out-" + tool)
        if b is None:
            raise Mismatch("%s does not render the saved file" % tool)
        if a.shape != b.shape:
            raise Mismatch("%s: page size %s, was %s" % (tool, b.shape, a.shape))
        mask = numpy.ones(a.shape[:2], dtype=bool)
        for r in excluded_rects:
            u0, v0, u1, v1 = to_pixels(r, geometry, a.shape[1], a.shape[0])
            mask[v0:v1, u0:u1] = False
        if not mask.any():
            continue
        diff = numpy.abs(a.astype(int) - b.astype(int)).max(axis=2)
        share = float((diff[mask] <= PIXEL_TOLERANCE).sum()) / float(mask.sum())
        if share < PIXEL_SHARE:
            raise Mismatch("%s: %.4f of the pixels within %d" % (tool, share, PIXEL_TOLERANCE))


def check_add_caret(path, work, z):
    import pikepdf
    before_check = qpdf_check(path)
    before_files = attachments(path)
    before_saved = saved_attachments(path, work, "caret-input")
    with pikepdf.open(path) as pdf:
        before = annots_refs(pdf)
    for incremental in (False, True):
        out = os.path.join(work, "added-%d.pdf" % incremental)
        r = zuvi(*(["--add-caret"] + (["--incremental"] if incremental else []) + [path, out]))
        report = oracle.sanitizer_report(r.stderr)
        if report:
            raise oracle.Failed("sanitizer", report)
        if r.returncode != 0:
            raise oracle.Failed("add-refused", r.stderr.decode(errors="replace").strip()[:300])
        mode = "incremental" if incremental else "full"
        if qpdf_check(out) > before_check:
            raise Mismatch("%s save with a caret: qpdf --check %d, input %d" % (mode, qpdf_check(out), before_check))
        if attachments(out) != before_files:
            raise Mismatch("%s save with a caret: pdfdetach -list differs" % mode)
        if saved_attachments(out, work, "caret-" + mode) != before_saved:
            raise Mismatch("%s save with a caret: the files pdfdetach -saveall writes differ" % mode)
        with pikepdf.open(out) as pdf:
            after = annots_refs(pdf)
            for i, (old, new) in enumerate(zip(before, after)):
                # An update keeps the object numbers; a full save may number anew.
                for ref in set(r for r in old if r is not None):
                    if incremental and new.count(ref) != 1:
                        raise Mismatch("%s: page %d lists %s %d times" % (mode, i + 1, ref, new.count(ref)))
                if len(set(r for r in new if r is not None)) != len([r for r in new if r is not None]):
                    raise Mismatch("%s: page %d lists an object twice" % (mode, i + 1))
                kinds = [subtype(pdf.get_object(r)) if r else None for r in new]
                if kinds.count("Caret") < 1 or kinds.count("Popup") < 1:
                    raise Mismatch("%s: page %d has no added caret with its pop-up" % (mode, i + 1))
                unique_old = len(set(r for r in old if r is not None)) + len([r for r in old if r is None])
                if len(new) != unique_old + 2:
                    raise Mismatch("%s: page %d lists %d elements, input %d and 2 new" %
                                   (mode, i + 1, len(new), unique_old))
        if os.path.getsize(path) <= RENDER_MAX_BYTES:
            compare_render(path, out, work, [ADDED_RECT])


def owned_view(d):
    """The entries the caret does not own, unparsed."""
    out = {}
    for k in d.keys():
        if k[1:] in MARKUP_OWNED:
            continue
        v = raw_value(d, k[1:])
        out[k] = bytes(v.unparse()) if hasattr(v, "unparse") else repr(v)
    return out


def check_rewrite(path, work, z):
    import pikepdf
    before_check = qpdf_check(path)
    before_files = attachments(path)
    before_scripts = scripts(path)
    before_saved = saved_attachments(path, work, "input")
    with pikepdf.open(path) as pdf:
        before = annots_refs(pdf)
        carets = {}
        no_ap = []
        for page_refs in before:
            for ref in page_refs:
                if ref is None:
                    continue
                d = pdf.get_object(ref)
                if isinstance(d, pikepdf.Dictionary):
                    if subtype(d) == "Caret":
                        carets[ref] = (owned_view(d), {k: bytes(raw_value(d, k).unparse()) for k in ("RT", "AS")
                                                       if isinstance(raw_value(d, k), pikepdf.Name)},
                                       "/AP" in d)
        for page in pdf.pages[:1]:
            annots = page.obj.get("/Annots")
            for e in (annots if isinstance(annots, pikepdf.Array) else []):
                if isinstance(e, pikepdf.Dictionary) and ("/AP" not in e or subtype(e) == "Link") \
                        and rect(e) is not None:
                    # A link's border is always drawn anew from its border style.
                    no_ap.append(rect(e))
                elif isinstance(e, pikepdf.Dictionary) and subtype(e) == "Text" and rect(e) is not None:
                    # A note's rectangle larger than its icon is cut: its
                    # appearance is drawn into the smaller box.
                    r = rect(e)
                    if r[2] - r[0] > NOTE_SIDE or r[3] - r[1] > NOTE_SIDE:
                        no_ap.append(r)
    for incremental in (False, True):
        out = os.path.join(work, "rewritten-%d.pdf" % incremental)
        r = zuvi(*(["--rewrite"] + (["--incremental"] if incremental else []) + [path, out]))
        report = oracle.sanitizer_report(r.stderr)
        if report:
            raise oracle.Failed("sanitizer", report)
        if r.returncode != 0:
            raise oracle.Failed("rewrite-refused", r.stderr.decode(errors="replace").strip()[:300])
        mode = "incremental" if incremental else "full"
        if qpdf_check(out) > before_check:
            raise Mismatch("%s rewrite: qpdf --check %d, input %d" % (mode, qpdf_check(out), before_check))
        if attachments(out) != before_files:
            raise Mismatch("%s rewrite: pdfdetach -list differs" % mode)
        if not same_scripts(before_scripts, scripts(out)):
            # An outcome of its own: a file listed for it is not thereby
            # listed for any other difference.
            raise oracle.Failed("differ: scripts", "%s rewrite: pdfinfo -js differs" % mode)
        if saved_attachments(out, work, mode) != before_saved:
            raise Mismatch("%s rewrite: the files pdfdetach -saveall writes differ" % mode)
        again = dump(out)
        compare_dumps(z, again, mode)
        with pikepdf.open(out) as pdf:
            after = annots_refs(pdf)
            for i, (old, new) in enumerate(zip(before, after)):
                for ref in set(r for r in old if r is not None):
                    if incremental and new.count(ref) != 1:
                        raise Mismatch("%s rewrite: page %d lists %s %d times" % (mode, i + 1, ref, new.count(ref)))
            if incremental:
                for ref, (view, names, had_ap) in carets.items():
                    d = pdf.get_object(ref)
                    if owned_view(d) != view:
                        raise Mismatch("%s rewrite: %s changed entries it does not own" % (mode, ref))
                    for k, b in names.items():
                        if bytes(raw_value(d, k).unparse()) != b:
                            raise Mismatch("%s rewrite: %s /%s is %r, was %r" % (mode, ref, k,
                                                                                 bytes(raw_value(d, k).unparse()), b))
                    if not had_ap and "/AP" in d:
                        raise Mismatch("%s rewrite: %s has an /AP it had not" % (mode, ref))
        if os.path.getsize(path) <= RENDER_MAX_BYTES:
            compare_render(path, out, work, no_ap)


def compare_dumps(a, b, mode):
    """The dump after a rewrite, by object: the same but for a new M or
    CreationDate where none was read, and new pop-ups."""
    def by_object(z):
        out = {}
        for page in z["pages"]:
            for e in page["annots"]:
                if e["object"] is not None and "type" in e:
                    out[e["object"]] = e
        return out
    before, after = by_object(a), by_object(b)
    for number, e in before.items():
        if e["list"] == "popup":
            continue
        f = after.get(number)
        if f is None:
            raise Mismatch("%s rewrite: annotation %d is gone" % (mode, number))
        keys = ("subtype", "rect", "contents", "nm", "f", "as", "ap", "border", "c", "t", "subj", "rt", "irt",
                "ca", "list", "inkList", "quadPoints", "l", "le", "ll", "vertices", "shape", "ic", "be", "rd",
                "markupKind", "open", "name", "h", "dest", "actions", "q", "ds", "cl", "it")
        for key in keys + (("bs",) if e["list"] == "links" or e.get("subtype") == "FreeText" else ()):
            if key == "subj" and e.get("markupKind") and f.get("subj") == e["markupKind"]:
                continue  # text markup writes its kind as its subject
            if key == "subj" and e.get("subtype") == "Text" and f.get("subj") == "Sticky Note":
                continue  # a note writes its own subject
            if key in e and not close(e[key], f.get(key)):
                raise Mismatch("%s rewrite: annotation %d %s %r, was %r" % (mode, number, key, f.get(key), e[key]))
        if "da" in e and f.get("da") != e["da"]:
            # A free text's DA is written from the state it parsed (one whose
            # font did not load stays as read): its size stays, one of none
            # or 0 draws at 12.
            size = tf_size(e["da"])
            want = abs(size) if size else 12.0
            if not close(want, tf_size(f.get("da"))):
                raise Mismatch("%s rewrite: annotation %d DA %r, was %r" % (mode, number, f.get("da"), e["da"]))


def baseline_update(path, work):
    """An incremental save of the document with no edit must open again;
    when it does not, the update itself is broken, whatever the annotations."""
    out = os.path.join(work, "baseline.pdf")
    r = run([os.environ["ZUVI_DUMP"], "docsave", "--incremental", path, out])
    if r.returncode != 0:
        return
    if zuvi(out).returncode != 0:
        raise oracle.Failed("incremental save broken", "zuvi-dump docsave --incremental gives a file that does "
                            "not open again")


def check_file(path, save):
    import pikepdf
    try:
        with pikepdf.open(path):
            pass
    except Exception as e:  # noqa: BLE001 - whatever pikepdf refuses is not compared
        raise oracle.Excluded("pikepdf does not open it: %s" % str(e)[:100])
    z = dump(path)
    try:
        compare_file(path, z)
        if save and os.path.getsize(path) <= SAVE_MAX_BYTES:
            with tempfile.TemporaryDirectory() as work:
                baseline_update(path, work)
                check_add_caret(path, work, z)
                check_rewrite(path, work, z)
                if any(e.get("subtype") in MARKUP_KINDS - {"Caret"} for p in z["pages"] for e in p["annots"]) and \
                        os.path.getsize(path) <= RENDER_MAX_BYTES:
                    check_set_contents(path, work, z)
    except Mismatch as e:
        raise oracle.Failed("differ", str(e))


def make_fixtures(work):
    """Carets written by mutool, then given replies, a Group and a Latin-1 /RT."""
    import pikepdf
    script = os.path.join(work, "carets.js")
    made = os.path.join(work, "mutool-carets.pdf")
    with open(script, "w") as f:
        f.write("""
var doc = new PDFDocument();
doc.insertPage(-1, doc.addPage([0, 0, 300, 300], 0, null, ""));
var page = doc.loadPage(0);
var rects = [[10, 10, 30, 30], [40, 10, 60, 30], [70, 10, 90, 30], [100, 10, 120, 30], [130, 10, 150, 30]];
for (var i = 0; i < rects.length; ++i) {
  var a = page.createAnnotation("Caret");
  a.setRect(rects[i]);
  a.setContents("caret " + i);
  a.setAuthor("Author " + i);
  if (i % 2 == 0) a.update();
}
doc.save(scriptArgs[0]);
""")
    r = run(["mutool", "run", script, made])
    if r.returncode != 0:
        raise oracle.CannotRun("mutool run: %s" % r.stderr.decode(errors="replace")[:200])
    out = os.path.join(work, "replies.pdf")
    with pikepdf.open(made) as pdf:
        annots = pdf.pages[0].obj.Annots
        carets = [a for a in annots if subtype(a) == "Caret"]
        carets[1].IRT = carets[0]
        carets[2].IRT = carets[0]
        carets[2].RT = pikepdf.Name("/Group")
        carets[3].IRT = carets[1]
        carets[3].RT = pikepdf.Name("/R")
        carets[4].IRT = carets[0]
        carets[4].RT = pikepdf.Name("/Gr#E9")
        for odd in carets[1::2]:
            if "/AP" in odd:
                del odd.AP
        pdf.save(out)
    return [made, out] + make_drawn_fixtures(work) + make_note_stamp_fixtures(work) + make_free_text_fixtures(work)


def make_drawn_fixtures(work):
    """Every drawn markup kind written by mutool, with and without an
    appearance, then given keys by reference, /RD and a rotated appearance."""
    import pikepdf
    script = os.path.join(work, "drawn.js")
    made = os.path.join(work, "mutool-drawn.pdf")
    with open(script, "w") as f:
        f.write("""
var doc = new PDFDocument();
doc.insertPage(-1, doc.addPage([0, 0, 400, 400], 0, null, ""));
var page = doc.loadPage(0);
function add(kind, build, update) {
  var a = page.createAnnotation(kind);
  build(a);
  a.setColor([1, 0, 0]);
  a.setContents(kind);
  if (update) a.update();
  return a;
}
add("Ink", function (a) { a.setInkList([[[10, 10], [50, 60], [90, 20]], [[100, 100]]]); a.setBorder(2); }, true);
add("Ink", function (a) { a.setInkList([[[20, 300], [60, 340]]]); }, false);
add("Line", function (a) { a.setLine([20, 200], [120, 260]); a.setLineEndingStyles("OpenArrow", "ClosedArrow");
  a.setInteriorColor([0, 0, 1]); }, true);
add("Line", function (a) { a.setLine([150, 200], [250, 200]); }, false);
add("Polygon", function (a) { a.setVertices([[200, 20], [260, 20], [230, 80], [200, 20]]);
  a.setInteriorColor([0, 1, 0]); }, true);
add("PolyLine", function (a) { a.setVertices([[280, 20], [300, 60], [320, 20]]); }, false);
add("Square", function (a) { a.setRect([20, 100, 80, 140]); a.setInteriorColor([1, 1, 0]);
  a.setBorder(3); }, true);
add("Circle", function (a) { a.setRect([100, 100, 160, 140]); }, false);
add("Redact", function (a) { a.setQuadPoints([[180, 100, 240, 100, 180, 130, 240, 130]]); }, true);
add("Highlight", function (a) { a.setQuadPoints([[20, 380, 120, 380, 20, 365, 120, 365]]); }, true);
add("Underline", function (a) { a.setQuadPoints([[140, 380, 240, 380, 140, 365, 240, 365]]); }, false);
add("StrikeOut", function (a) { a.setQuadPoints([[260, 380, 360, 380, 260, 365, 360, 365]]); }, true);
add("Squiggly", function (a) { a.setQuadPoints([[20, 350, 120, 350, 20, 335, 120, 335],
  [20, 330, 60, 330, 20, 315, 60, 315]]); }, false);
doc.save(scriptArgs[0]);
""")
    r = run(["mutool", "run", script, made])
    if r.returncode != 0:
        raise oracle.CannotRun("mutool run: %s" % r.stderr.decode(errors="replace")[:200])
    out = os.path.join(work, "drawn-by-reference.pdf")
    with pikepdf.open(made) as pdf:
        for a in pdf.pages[0].obj.Annots:
            st = subtype(a)
            for key in ("/L", "/Vertices", "/QuadPoints", "/InkList"):
                if key in a and st != "Redact":
                    a[key] = pdf.make_indirect(a[key])
            if st in ("Square", "Circle"):
                a.RD = pikepdf.Array([4, 3, 2, 1])
            if st == "Polygon" and "/AP" in a and isinstance(a.AP.get("/N"), pikepdf.Stream):
                a.AP.N.Matrix = pikepdf.Array([0, 1, -1, 0, 0, 0])
            if st == "Line" and "/LE" in a:
                del a.LE
                a.BS = pikepdf.Dictionary(W=1, S=pikepdf.Name("/D"), D=pikepdf.Array([4, 2]))
            if st == "Polygon":
                a.BE = pikepdf.Dictionary(S=pikepdf.Name("/C"), I=1)
            if st == "Circle":
                a.BS = pikepdf.Dictionary(W=2, S=pikepdf.Name("/D"), D=pikepdf.Array([3]))
        pdf.save(out)
    return [made, out]


def make_note_stamp_fixtures(work):
    """Notes and stamps made by mutool, then given what the model must read
    as it is: a /Rect too large or reversed, /Open true and 1, stamps whose
    /NM and /Name differ, a Latin-1 /Name, a /Name that is a string, none."""
    import pikepdf
    script = os.path.join(work, "notes.js")
    made = os.path.join(work, "mutool-notes.pdf")
    with open(script, "w") as f:
        f.write("""
var doc = new PDFDocument();
doc.insertPage(-1, doc.addPage([0, 0, 400, 400], 0, null, ""));
var page = doc.loadPage(0);
for (var i = 0; i < 4; ++i) {
  var a = page.createAnnotation("Text");
  a.setRect([20 + 40 * i, 20, 44 + 40 * i, 44]);
  a.setContents("note " + i);
  a.setAuthor("Author " + i);
  if (i % 2 == 0) a.update();
}
for (var i = 0; i < 4; ++i) {
  var s = page.createAnnotation("Stamp");
  s.setRect([20, 100 + 60 * i, 220, 150 + 60 * i]);
  s.setContents("stamp " + i);
  if (i % 2 == 0) s.update();
}
doc.save(scriptArgs[0]);
""")
    r = run(["mutool", "run", script, made])
    if r.returncode != 0:
        raise oracle.CannotRun("mutool run: %s" % r.stderr.decode(errors="replace")[:200])
    out = os.path.join(work, "notes-stamps.pdf")
    with pikepdf.open(made) as pdf:
        annots = pdf.pages[0].obj.Annots
        notes = [a for a in annots if subtype(a) == "Text"]
        stamps = [a for a in annots if subtype(a) == "Stamp"]
        notes[0].Rect = pikepdf.Array([20, 20, 50, 30])
        notes[0].Open = True
        notes[1].Rect = pikepdf.Array([104, 84, 60, 20])
        notes[1].Open = 1
        notes[2].Rect = pikepdf.Array([140, 20, 1e9, 1e9])
        stamps[0].NM = pikepdf.String("stamp-own-nm")
        stamps[0].Name = pikepdf.Name("/Approved")
        stamps[1].NM = pikepdf.String("stamp-latin")
        stamps[1].Name = pikepdf.Name("/Gepr\xfcft")
        stamps[2].Name = pikepdf.String("NotAName")
        if "/Name" in stamps[3]:
            del stamps[3]["/Name"]
        pdf.save(out)
    return [out]


def make_free_text_fixtures(work):
    """Free texts written by mutool, with and without an appearance, then
    given the keys the model reads (RD, BS, CL with and without a knee, IT,
    LE, DS, BE), a hex and an empty DA, one without DA, and a form whose DA
    and DR stand in."""
    import pikepdf
    script = os.path.join(work, "free-text.js")
    made = os.path.join(work, "mutool-free-text.pdf")
    with open(script, "w") as f:
        f.write("""
var doc = new PDFDocument();
doc.insertPage(-1, doc.addPage([0, 0, 400, 400], 0, null, ""));
var page = doc.loadPage(0);
var boxes = [[20, 20, 220, 80], [20, 100, 220, 160], [20, 180, 220, 240], [20, 260, 220, 320], [240, 20, 380, 80]];
var fonts = ["Helv", "TiRo", "Cour", "Helv", "Helv"];
for (var i = 0; i < boxes.length; ++i) {
  var a = page.createAnnotation("FreeText");
  a.setRect(boxes[i]);
  a.setContents("free" + i + " words that wrap inside the box of free text " + i);
  a.setDefaultAppearance(fonts[i], 10 + i, [i % 2, 0, 1 - i % 2]);
  if (i == 1) a.setQuadding(1);
  if (i % 2 == 0) a.update();
}
doc.save(scriptArgs[0]);
""")
    r = run(["mutool", "run", script, made])
    if r.returncode != 0:
        raise oracle.CannotRun("mutool run: %s" % r.stderr.decode(errors="replace")[:200])
    out = os.path.join(work, "free-text-keys.pdf")
    with pikepdf.open(made) as pdf:
        texts = [a for a in pdf.pages[0].obj.Annots if subtype(a) == "FreeText"]
        texts[0].RD = pikepdf.Array([4, 3, 2, 1])
        texts[0].BS = pikepdf.Dictionary(W=2, S=pikepdf.Name("/D"), D=pikepdf.Array([2]))
        texts[0].CL = pikepdf.Array([300, 300, 260, 200, 220, 50])
        texts[0].IT = pikepdf.Name("/FreeTextCallout")
        texts[0].LE = pikepdf.Name("/Square")
        texts[0].DS = pikepdf.String("font: Helvetica 10pt")
        # A NUL (white space in content) makes pikepdf write the DA in hex.
        texts[1].DA = pikepdf.String(b"/TiRo 11 Tf 1 0 0 rg\x00")
        texts[1].CL = pikepdf.Array([300, 130, 220, 130])
        texts[1].IT = pikepdf.Name("/FreeTextTypeWriter")
        texts[1].BE = pikepdf.Dictionary(S=pikepdf.Name("/C"), I=1)
        texts[1].BS = pikepdf.Dictionary(W=3, S=pikepdf.Name("/U"))
        texts[1].RD = pdf.make_indirect(pikepdf.Array([5, 5, 5, 5]))
        del texts[2]["/DA"]
        texts[3].DA = pikepdf.String("")
        texts[3].Q = 2
        texts[3].CL = pikepdf.Array([10, 20])
        # Without an appearance these two are drawn at load.
        for rebuilt in (texts[1], texts[3]):
            if "/AP" in rebuilt:
                del rebuilt["/AP"]
        texts[4].DA = pdf.make_indirect(pikepdf.String("/Nowhere 9 Tf"))
        texts[4].LE = pikepdf.Name("/Bogus")
        texts[4].IT = pikepdf.Name("/Other")
        helv = pdf.make_indirect(pikepdf.Dictionary(Type=pikepdf.Name.Font, Subtype=pikepdf.Name.Type1,
                                                    BaseFont=pikepdf.Name.Helvetica))
        pdf.Root.AcroForm = pikepdf.Dictionary(Fields=pikepdf.Array(), DA=pikepdf.String("/Helv 8 Tf 0 g"),
                                               DR=pikepdf.Dictionary(Font=pikepdf.Dictionary(Helv=helv)))
        pdf.save(out)
    return [made, out]


# Free texts made by --add-free-text on a blank 400 x 400 page: the boxed one
# (RD 6, a solid border of 2, red Helvetica 12) and the underlined one
# (centred, an underline of 3, no RD).
FREE_BOXED = (20.0, 20.0, 220.0, 100.0)
FREE_INSET = 6.0
FREE_UNDERLINED = (20.0, 120.0, 220.0, 180.0)
FREE_WORDS = "Boxed words wrapped inside the insets at twelve points".split()
FREE_DPIS = (72, 144, 288)
BLACK = (0, 0, 0)


def free_text_probes():
    l, b, r, t = FREE_BOXED
    i = FREE_INSET
    ul, ub, ur, ut = FREE_UNDERLINED
    return [
        ((l + i + 1, (b + t) / 2), BLACK, "the boxed border's left band"),
        ((r - i - 1, (b + t) / 2), BLACK, "the boxed border's right band"),
        (((l + r) / 2, b + i + 1), BLACK, "the boxed border's bottom band"),
        ((l + i / 2, (b + t) / 2), WHITE, "the inset left of the border"),
        (((l + r) / 2, b + i + 4), WHITE, "inside the border, below the text"),
        # The underline's default dash is [3]: on at 36-39, off at 39-42.
        ((ul + 37.5, ub + 1.5), BLACK, "the underline's dash"),
        ((ul + 40.5, ub + 1.5), WHITE, "the underline's dash gap"),
        ((ul + 181.5, ub + 1.5), BLACK, "the underline's right part"),
        ((ul + 1, (ub + ut) / 2), WHITE, "no side border on the underlined one"),
        ((ul + 40, ut - 1), WHITE, "no top border on the underlined one"),
    ]


def check_free_texts(work):
    """--add-free-text on a blank page, with and without a form: qpdf clean,
    the keys written, each DA's font in the form's DR, the words inside the
    RD box, wrapped at its width, at the DA's size, and the border kinds
    where they belong at several resolutions in both renderers."""
    import pikepdf
    for with_form in (False, True):
        tag = "form" if with_form else "plain"
        blank = os.path.join(work, "blank-free-%s.pdf" % tag)
        with pikepdf.new() as pdf:
            pdf.add_blank_page(page_size=(400, 400))
            if with_form:
                helv = pdf.make_indirect(pikepdf.Dictionary(Type=pikepdf.Name.Font, Subtype=pikepdf.Name.Type1,
                                                            BaseFont=pikepdf.Name.Helvetica))
                pdf.Root.AcroForm = pikepdf.Dictionary(Fields=pikepdf.Array(), DA=pikepdf.String("/Helv 10 Tf 0 g"),
                                                       DR=pikepdf.Dictionary(Font=pikepdf.Dictionary(Helv=helv)))
            pdf.save(blank)
        out = os.path.join(work, "free-%s.pdf" % tag)
        r = zuvi("--add-free-text", blank, out, env=oracle.sanitizer_environment(None, True))
        report = oracle.sanitizer_report(r.stderr)
        if report:
            raise oracle.Failed("sanitizer", report)
        if r.returncode != 0:
            raise oracle.Failed("add-free-text refused", r.stderr.decode(errors="replace").strip()[:300])
        if qpdf_check(out) != 0:
            raise Mismatch("free text (%s): qpdf --check reports errors" % tag)
        with pikepdf.open(out) as pdf:
            texts = [a for a in pdf.pages[0].obj.Annots if subtype(a) == "FreeText"]
            if len(texts) != 2:
                raise Mismatch("free text (%s): %d free texts written" % (tag, len(texts)))
            keys = [free_text_keys(a) for a in texts]
            want = [{"rd": [FREE_INSET] * 4, "cl": [240.0, 30.0, 230.0, 60.0, 220.0, 60.0], "it": "FreeTextCallout",
                     "le": "OpenArrow", "q": 0, "bs": {"w": 2.0, "s": "S", "d": [3.0]},
                     "ds": "font: Helvetica 12pt; color: #FF0000"},
                    {"rd": [0.0] * 4, "cl": None, "it": "FreeTextTypeWriter", "le": "None", "q": 1,
                     "bs": {"w": 3.0, "s": "U", "d": [3.0]}, "ds": ""}]
            for k, (got, exp) in enumerate(zip(keys, want)):
                for key, value in exp.items():
                    if not close(value, got[key]):
                        raise Mismatch("free text (%s) %d: %s %r, expected %r" % (tag, k, key, got[key], value))
            sizes = [tf_size(k["da"]) for k in keys]
            if not close(sizes[0], 12.0) or not close(sizes[1], 10.0 if with_form else 12.0):
                raise Mismatch("free text (%s): DA sizes %r" % (tag, sizes))
            if with_form:
                fonts = pdf.Root.AcroForm.DR.Font
                for k in keys:
                    name = next((t for t in k["da"].split() if t.startswith("/")), None)
                    if name is None or pikepdf.Name(name) not in fonts:
                        raise Mismatch("free text: DA %r names no font of the form's DR %r" % (k["da"], list(fonts.keys())))
        words = pdftotext_words(out)
        l, b, r, t = FREE_BOXED
        box = (l + FREE_INSET, b + FREE_INSET, r - FREE_INSET, t - FREE_INSET)
        boxed = [w for w in words if w[0] in FREE_WORDS]
        if sorted(w[0] for w in boxed) != sorted(FREE_WORDS):
            raise Mismatch("free text (%s): pdftotext finds %r" % (tag, [w[0] for w in boxed]))
        for w in boxed:
            if w[1] < box[0] - 1 or w[3] > box[2] + 1 or w[2] < box[1] - 1 or w[4] > box[3] + 1:
                raise Mismatch("free text (%s): %r at %r outside the RD box %r" % (tag, w[0], w[1:], box))
            if not 0.7 * 12 <= w[4] - w[2] <= 1.3 * 12:
                raise Mismatch("free text (%s): %r is %g high, not at 12 points" % (tag, w[0], w[4] - w[2]))
        if len(set(round(w[2]) for w in boxed)) < 2:
            raise Mismatch("free text (%s): the boxed words are not wrapped" % tag)
        line = line_box(words, ("Typewriter", "line"), FREE_UNDERLINED)
        if line is None or abs((line[0] + line[2]) / 2 - (FREE_UNDERLINED[0] + FREE_UNDERLINED[2]) / 2) > 2:
            raise Mismatch("free text (%s): the centred line is at %r" % (tag, line))
        for tool in ("pdftoppm", "mutool"):
            for dpi in FREE_DPIS:
                image = render(tool, out, work, "free-%s-%s-%d" % (tag, tool, dpi), dpi)
                if image is None:
                    raise oracle.Failed("render failed", "%s does not render the free texts" % tool)
                scale, height = dpi / 72.0, image.shape[0]
                for (x, y), want_colour, what in free_text_probes():
                    px, py = int(x * scale), min(height - 1, int(height - y * scale))
                    got = tuple(int(v) for v in image[py, px][:3])
                    if max(abs(g - w) for g, w in zip(got, want_colour)) > COLOUR_TOLERANCE:
                        raise Mismatch("free text (%s, %s, %d dpi): %s at (%g, %g) is %s, expected %s"
                                       % (tag, tool, dpi, what, x, y, got, want_colour))
                # The boxed text is red (its DA), and only inside its box.
                top, bottom = int(height - box[3] * scale), int(height - box[1] * scale)
                red = (image[:, :, 0] > 200) & (image[:, :, 1] < 90) & (image[:, :, 2] < 90)
                inside = red[top:bottom, int(box[0] * scale):int(box[2] * scale)].sum()
                if inside == 0 or red.sum() != inside:
                    raise Mismatch("free text (%s, %s, %d dpi): %d red pixels inside the box, %d in all"
                                   % (tag, tool, dpi, inside, red.sum()))


# Notes and stamps made by --add-stamps on a blank 400 x 400 page.
ORANGE = (255, 175, 0)


def note_probes(left, bottom):
    """Page points of the note icon of a 24-unit rectangle at (left, bottom)
    and the colour each renderer must show there."""
    return [
        ((left + 10, bottom + 19.596 + 0.43), ORANGE, "a bar"),
        ((left + 0.5, bottom + 17), ORANGE, "the ring's left side"),
        ((left + 12, bottom + 23.5), ORANGE, "the ring's top"),
        ((left + 13.5, bottom + 5), ORANGE, "the tail"),
        ((left + 10, bottom + 19.13), WHITE, "the body between two bars"),
        ((left + 17, bottom + 14.6), WHITE, "the body right of the short bar"),
        ((left + 5, bottom + 5), WHITE, "outside the ring, left of the tail"),
        ((left + 20, bottom + 5), WHITE, "outside the ring, right of the tail"),
    ]


def pdftotext_words(path):
    """(word, xMin, yMin, xMax, yMax) in page points, y upwards, page 1."""
    import re
    r = run(["pdftotext", "-bbox", "-f", "1", "-l", "1", path, "-"])
    height = 400.0
    m = re.search(rb'<page width="([\d.]+)" height="([\d.]+)"', r.stdout)
    if m:
        height = float(m.group(2))
    words = []
    for w in re.finditer(rb'<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>',
                         r.stdout):
        x0, y0, x1, y1 = (float(w.group(i)) for i in range(1, 5))
        words.append((w.group(5).decode(errors="replace"), x0, height - y1, x1, height - y0))
    return words


def line_box(words, texts, within):
    """The box of the words of texts that lie within the rectangle."""
    l, b, r, t = within
    found = [w for w in words if w[0] in texts and w[1] >= l - 1 and w[3] <= r + 1 and w[2] >= b - 1 and w[4] <= t + 1]
    if not found:
        return None
    return (min(w[1] for w in found), min(w[2] for w in found), max(w[3] for w in found), max(w[4] for w in found))


def check_staged_stamps():
    """Each staged stamp file: qpdf clean, one page, its caption in pdftotext."""
    import pikepdf
    folder = os.path.join(os.path.dirname(os.environ["ZUVI_DUMP"]), "..", "Resources", "Core", "BusinessStamp")
    names = ["approved", "experimental", "not-approved", "as-is", "expired", "not-for-public-release",
             "confidential", "final", "sold", "departmental", "for-comment", "top-secret", "draft",
             "for-public-release", "completed", "information-only", "preliminary-results", "void"]
    for name in names:
        path = os.path.join(folder, name + ".pdf")
        if not os.path.exists(path):
            raise Mismatch("stamp file %s is missing" % path)
        if qpdf_check(path) != 0:
            raise Mismatch("stamp file %s: qpdf --check reports errors" % name)
        with pikepdf.open(path) as pdf:
            if len(pdf.pages) != 1:
                raise Mismatch("stamp file %s has %d pages" % (name, len(pdf.pages)))
        caption = name.replace("-", " ").upper()
        text = " ".join(run(["pdftotext", path, "-"]).stdout.decode().split())
        if text != caption:
            raise Mismatch("stamp file %s: pdftotext gives %r, expected %r" % (name, text, caption))


def check_notes_stamps(work):
    """--add-stamps on a blank page: qpdf clean, finite numbers, the note
    icon's colours, the shared looks, the business stamp's caption, the
    dynamic stamps' frame, caption, author and date where they belong."""
    import datetime
    import pikepdf
    blank = os.path.join(work, "blank-stamps.pdf")
    with pikepdf.new() as pdf:
        pdf.add_blank_page(page_size=(400, 400))
        pdf.save(blank)
    out = os.path.join(work, "stamps.pdf")
    before = datetime.datetime.now(datetime.timezone.utc).replace(microsecond=0)
    # The stamps' captions start the font catalogue, whose fontconfig leak
    # lsan.supp matches by module.
    r = zuvi("--add-stamps", blank, out, env=oracle.sanitizer_environment(None))
    after = datetime.datetime.now(datetime.timezone.utc)
    report = oracle.sanitizer_report(r.stderr)
    if report:
        raise oracle.Failed("sanitizer", report)
    if r.returncode != 0:
        raise oracle.Failed("add-stamps refused", r.stderr.decode(errors="replace").strip()[:300])
    if qpdf_check(out) != 0:
        raise Mismatch("stamps: qpdf --check reports errors")
    with pikepdf.open(out) as pdf:
        annots = [a for a in pdf.pages[0].obj.Annots if subtype(a) != "Popup"]
        notes = [a for a in annots if subtype(a) == "Text"]
        stamps = [a for a in annots if subtype(a) == "Stamp"]
        if len(notes) != 2 or len(stamps) != 5:
            raise Mismatch("stamps: %d notes and %d stamps written" % (len(notes), len(stamps)))
        if notes[0].AP.N.objgen != notes[1].AP.N.objgen or notes[0].AP.D.objgen != notes[1].AP.D.objgen:
            raise Mismatch("stamps: the two notes do not share their looks")
        if notes[0].AP.N.objgen == notes[0].AP.D.objgen:
            raise Mismatch("stamps: a note's normal and pressed looks are one object")
        for n in notes:
            if text(n, "Subj") != "Sticky Note" or not isinstance(n.get("/Popup"), pikepdf.Dictionary):
                raise Mismatch("stamps: a note has no /Subj (Sticky Note) or no /Popup")
        pressed = b"".join(forms_data(pdf, notes[0].AP.D)).split()
        fills = [[float(v) for v in pressed[i - 3:i]] for i, op in enumerate(pressed) if op == b"rg" and i >= 3]
        if not any(all(abs(a - b) < 1e-4 for a, b in zip(f, (0.5329, 0.5529, 0.5649))) for f in fills):
            raise Mismatch("stamps: the pressed look fills no grey body: %r" % fills)
        if name_bytes(stamps[0].get("/Name")) != "Approved":
            raise Mismatch("stamps: the business stamp's /Name is %r" % stamps[0].get("/Name"))
        numbers = []
        for a in annots:
            for k in list(a.AP.keys()):
                numbers += sorted(forms_within(a.AP[k]))
    for number in numbers:
        data = run(["qpdf", "--show-object=%d" % number, "--filtered-stream-data", out]).stdout
        if not finite_numbers(data):
            raise Mismatch("stamps: object %d's stream holds a number that is not finite" % number)

    # Pixels: the notes' icons and the dynamic stamps' frames.
    scale = PROBE_DPI / 72.0
    blue = (0, 0, 255)
    probes = note_probes(20, 20) + note_probes(60, 20)
    for l, b, rr, t in ((20, 180, 220, 240), (240, 180, 390, 240)):
        probes += [((l + 2, (b + t) / 2), blue, "frame band at the left edge"),
                   ((rr - 8, (b + t) / 2), blue, "frame band at the right edge"),
                   (((l + rr) / 2, t - 2), blue, "frame band at the top edge"),
                   (((l + rr) / 2, b + 8), blue, "frame band at the bottom edge"),
                   ((l + 11, b + 11), WHITE, "inside the frame, left of the author")]
    for tool in ("pdftoppm", "mutool"):
        image = render(tool, out, work, "stamps-" + tool, PROBE_DPI)
        if image is None:
            raise oracle.Failed("render failed", "%s does not render the stamps" % tool)
        height = image.shape[0]
        for (x, y), want, what in probes:
            px, py = int(x * scale), int(height - y * scale)
            got = tuple(int(v) for v in image[py, px][:3])
            if max(abs(g - w) for g, w in zip(got, want)) > COLOUR_TOLERANCE:
                raise Mismatch("stamps (%s): %s at (%g, %g) is %s, expected %s" % (tool, what, x, y, got, want))
        # The caption's ink inside the caption box of the first dynamic stamp.
        l, b, rr, t = (30, 190, 210, 230)
        region = image[int(height - t * scale):int(height - b * scale), int(l * scale):int(rr * scale), :3]
        if not (region.min(axis=2) < 128).any():
            raise Mismatch("stamps (%s): no caption ink inside the caption box" % tool)

    # Text, read from the appearances.
    words = pdftotext_words(out)
    tol = 1.0
    if line_box(words, {"APPROVED"}, (20, 100, 400, 160)) is None:
        raise Mismatch("stamps: pdftotext finds no APPROVED in the business stamp")
    caption = line_box(words, {"REVIEWED"}, (20, 180, 220, 240))
    if caption is None or abs((caption[0] + caption[2]) / 2 - 120) > tol:
        raise Mismatch("stamps: the caption REVIEWED is not centred across its box: %r" % (caption,))
    author = line_box(words, {"Stamp", "Author"}, (20, 180, 220, 240))
    if author is None or abs(author[0] - 40) > tol + 1:
        raise Mismatch("stamps: the author does not start 20 inside the left side: %r" % (author,))
    date_words = [w for w in words if 20 <= w[1] <= 220 and 180 <= w[2] <= 240 and
                  (w[0][:2] == "20" or ":" in w[0])]
    if not date_words or abs(max(w[3] for w in date_words) - 200) > tol + 1:
        raise Mismatch("stamps: the date does not end 20 inside the right side: %r" % (date_words,))
    stamp_text = " ".join(w[0] for w in sorted(date_words, key=lambda w: w[1]))
    try:
        written = datetime.datetime.strptime(stamp_text, "%Y.%m.%d %H:%M:%S").replace(tzinfo=datetime.timezone.utc)
    except ValueError:
        raise Mismatch("stamps: the date reads %r, not as FormatDateGMT writes it" % stamp_text)
    if not before - datetime.timedelta(seconds=2) <= written <= after + datetime.timedelta(seconds=2):
        raise Mismatch("stamps: the date %s is not the creation time (UTC)" % stamp_text)
    with_author = line_box(words, {"WIDTH", "LIMITED", "CAPTION", "HERE"}, (0, 260, 200, 320))
    without = line_box(words, {"WIDTH", "LIMITED", "CAPTION", "HERE"}, (200, 260, 400, 320))
    if with_author is None or without is None:
        raise Mismatch("stamps: the width-limited captions are not found")
    lift = (with_author[1] - 260) - (without[1] - 260)
    if abs(lift - 0.15 * 40) > tol:
        raise Mismatch("stamps: the caption with an author is %.2f higher, expected %.2f" % (lift, 0.15 * 40))
    plain = [w for w in words if 240 <= w[1] and w[3] <= 390 and 180 <= w[2] <= 240]
    if [w[0] for w in plain] != ["PLAIN"]:
        raise Mismatch("stamps: the stamp without author and date shows %r" % [w[0] for w in plain])


def forms_data(pdf, form):
    import pikepdf
    out = []
    for number in sorted(forms_within(form)):
        o = pdf.get_object((number, 0))
        if isinstance(o, pikepdf.Stream):
            out.append(o.read_bytes())
    return out


# Drawn markup made by --add-drawn on a blank 400 x 400 page: at 288 dpi,
# page points (x, y) and the colour each renderer must show there.
PROBE_DPI = 288
RED, GREEN, BLUE, YELLOW, CYAN, WHITE = (255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 0), (0, 255, 255), \
    (255, 255, 255)
COLOUR_TOLERANCE = 60


def arrow_probes():
    import math
    out = []
    c, s = math.cos(math.radians(15)), math.sin(math.radians(15))
    for along in (10.0, 19.0):  # half way and near the end of a leg of length LL (20)
        for sign in (1, -1):
            out.append(((20 + along * c, 20 + sign * along * s), RED, "start arrow leg"))
            out.append(((120 - along * c, 20 + sign * along * s), RED, "end arrow leg"))
    return out


DRAWN_PROBES = [
    ((70, 20), RED, "line middle"),
    ((200, 45), GREEN, "inside the polygon"),
    ((70, 190), YELLOW, "inside the square"),
    ((200, 190), CYAN, "inside the circle"),
    ((153, 153), WHITE, "circle's rectangle outside the ellipse"),
    ((247, 227), WHITE, "circle's rectangle outside the ellipse"),
    ((70, 307), YELLOW, "inside the highlight"),
    ((16, 307), WHITE, "beyond the highlight's start cap"),
    ((124, 307), WHITE, "beyond the highlight's end cap"),
    ((200, 300), RED, "underline on the bottom edge"),
    ((200, 307), WHITE, "above the underline"),
    ((320, 307.5), RED, "strike-out at mid height"),
    ((320, 313), WHITE, "above the strike-out"),
    ((70, 370), RED, "ink stroke"),
    ((199.75, 369.75), RED, "ink dot"),
    ((270.5, 190), RED, "redact outline"),
    ((320, 190), WHITE, "inside the redact outline"),
] + arrow_probes()


def finite_numbers(data):
    import math
    import re
    for token in re.findall(rb"[^\s\[\]<>/()]+", data):
        low = token.lower()
        if b"nan" in low or b"inf" in low:
            return False
        if re.fullmatch(rb"[+-]?(\d+\.?\d*|\.\d+)", token) and not math.isfinite(float(token)):
            return False
    return True


CHANGED_TEXT = "Changed without a rebuild"


def object_bytes(o):
    import pikepdf
    if isinstance(o, pikepdf.Stream):
        return bytes(o.stream_dict.unparse()) + o.read_raw_bytes()
    return bytes(o.unparse())


def update_objects(path, start):
    """The object numbers the incremental update at offset start writes."""
    import re
    listing = run(["qpdf", "--show-xref", path]).stdout.decode(errors="replace")
    numbers, streams = set(), {}
    for line in listing.splitlines():
        m = re.match(r"(\d+)/(\d+): uncompressed; offset = (\d+)", line)
        if m and int(m.group(3)) >= start:
            numbers.add(int(m.group(1)))
        m = re.match(r"(\d+)/(\d+): compressed; stream = (\d+)", line)
        if m:
            streams.setdefault(int(m.group(3)), []).append(int(m.group(1)))
    for stream, members in streams.items():
        if stream in numbers:
            numbers.update(members)
    return sorted(numbers)


def old_numbers(pdf):
    import pikepdf
    return {o.objgen[0] for o in pdf.objects if isinstance(o, pikepdf.Object) and o.objgen[0]}


def painted_forms(form):
    """A form and the forms its resources paint, each once (a note's icon
    paints two of its own)."""
    import pikepdf
    seen, todo = {}, [form]
    while todo:
        f = todo.pop()
        if not isinstance(f, pikepdf.Stream) or f.objgen[0] in seen:
            continue
        seen[f.objgen[0]] = f
        resources = f.get("/Resources")
        xobjects = resources.get("/XObject") if isinstance(resources, pikepdf.Dictionary) else None
        if isinstance(xobjects, pikepdf.Dictionary):
            todo.extend(xobjects[k] for k in list(xobjects.keys()))
    return list(seen.values())


def forms_within(form):
    """The object numbers of a form and of the forms its resources paint."""
    return {f.objgen[0] for f in painted_forms(form)}


def states_within(form):
    """The object numbers of the graphics-state dictionaries that a form and
    the forms it paints name in their resources."""
    import pikepdf
    out = set()
    for f in painted_forms(form):
        resources = f.get("/Resources")
        states = resources.get("/ExtGState") if isinstance(resources, pikepdf.Dictionary) else None
        if isinstance(states, pikepdf.Dictionary):
            out.update(states[k].objgen[0] for k in list(states.keys()) if states[k].is_indirect)
    return out


def check_set_contents(path, work, z):
    """New text for each page's first markup, saved incrementally: the input
    is a prefix, the update holds that annotation (new text and M) and only
    what the load made besides (new pop-ups, the pages listing them, the
    document information), and the first page renders the same pixels."""
    import numpy
    import pikepdf
    touched = []
    for page in z["pages"]:
        first = next((e for e in page["annots"] if e["list"] == "markups" and e["object"] is not None), None)
        if first is not None:
            touched.append(first["object"])
    if not touched:
        return
    out = os.path.join(work, "set-contents.pdf")
    r = zuvi("--set-contents", CHANGED_TEXT, "--incremental", path, out)
    report = oracle.sanitizer_report(r.stderr)
    if report:
        raise oracle.Failed("sanitizer", report)
    if r.returncode != 0:
        raise oracle.Failed("set-contents refused", r.stderr.decode(errors="replace").strip()[:300])
    with open(path, "rb") as f:
        original = f.read()
    # An update of a file that qpdf warns about is written in full (its
    # damaged bytes are not copied): only a sound input must stay a prefix.
    sound = subprocess.run(["qpdf", "--check", path], stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL).returncode == 0
    with open(out, "rb") as f:
        if sound and f.read(len(original)) != original:
            raise Mismatch("set-contents: the input is not a prefix of the incremental save")
    with pikepdf.open(path) as before, pikepdf.open(out) as after:
        # The document save writes its information and catalog on every save.
        allowed = set()
        for key in ("/Info", "/Root"):
            v = after.trailer.get(key)
            if isinstance(v, pikepdf.Object) and v.is_indirect:
                allowed.add(v.objgen[0])
        if isinstance(after.Root.get("/AcroForm"), pikepdf.Object) and after.Root.AcroForm.is_indirect:
            allowed.add(after.Root.AcroForm.objgen[0])
        had_ap, cut = {}, set()
        numbers_before = old_numbers(before)
        for number in touched:
            was = before.get_object((number, 0))
            had_ap[number] = "/AP" in was
            r = rect(was) if subtype(was) == "Text" else None
            if r is not None and (r[2] - r[0] > NOTE_SIDE or r[3] - r[1] > NOTE_SIDE):
                # A note's rectangle is cut to its icon: it draws smaller.
                cut.add(number)
            # An ink without an appearance builds one at load; it is written
            # with its annotation.
            d = after.get_object((number, 0))
            # A loaded form without /Resources is written anew on its first
            # save (a form-writer behaviour, noted), so is its replacement.
            no_resources = had_ap[number] and isinstance(was.get("/AP"), pikepdf.Dictionary) and any(
                isinstance(was.AP[k], pikepdf.Stream) and "/Resources" not in was.AP[k] for k in list(was.AP.keys()))
            if (not had_ap[number] or no_resources) and isinstance(d.get("/AP"), pikepdf.Dictionary):
                for key in list(d.AP.keys()):
                    v = d.AP[key]
                    if isinstance(v, pikepdf.Stream):
                        allowed.update(forms_within(v))
                        # A built appearance writes the opacity and blend mode
                        # it was drawn with; their dictionaries come with it.
                        allowed.update(n for n in states_within(v) if n not in numbers_before)
        for page in after.pages:
            allowed.add(page.obj.objgen[0])
            annots = raw_value(page.obj, "Annots")
            if isinstance(annots, pikepdf.Object) and annots.is_indirect:
                allowed.add(annots.objgen[0])
        for number in update_objects(out, len(original)):
            o = after.get_object((number, 0))
            if number in touched or number in allowed:
                continue
            if isinstance(o, pikepdf.Dictionary) and subtype(o) == "Popup" and number not in numbers_before:
                continue
            if isinstance(o, pikepdf.Stream) and o.get("/Type") in ("/XRef", "/ObjStm"):
                continue  # the update's own cross-reference and object streams
            raise Mismatch("set-contents: the update holds object %d, which it did not change" % number)
        for number in touched:
            d = after.get_object((number, 0))
            if text(d, "Contents") != CHANGED_TEXT:
                raise Mismatch("set-contents: annotation %d has /Contents %r" % (number, text(d, "Contents")))
            was = before.get_object((number, 0))
            if "/M" in was and str(d.get("/M")) == str(was.get("/M")):
                raise Mismatch("set-contents: annotation %d kept its /M" % number)
    # An annotation without /AP is drawn by each peer from its keys, which a
    # rewrite writes in full (a line's /LE, /BS): only kept appearances must
    # render the same.
    if not all(had_ap.values()) or cut:
        return
    for tool in ("pdftoppm", "mutool"):
        a, b = render(tool, path, work, "before-" + tool), render(tool, out, work, "after-" + tool)
        if a is None or b is None:
            raise oracle.Failed("render failed", "%s does not render the page" % tool)
        if a.shape != b.shape or not numpy.array_equal(a, b):
            raise Mismatch("set-contents (%s): the page renders differently" % tool)


def check_drawn(work):
    """The creating operations on a blank page: qpdf clean, finite numbers in
    every appearance, the colours at the probes, the redact rollover's fill."""
    import pikepdf
    blank = os.path.join(work, "blank.pdf")
    with pikepdf.new() as pdf:
        pdf.add_blank_page(page_size=(400, 400))
        pdf.save(blank)
    out = os.path.join(work, "drawn.pdf")
    r = zuvi("--add-drawn", blank, out)
    report = oracle.sanitizer_report(r.stderr)
    if report:
        raise oracle.Failed("sanitizer", report)
    if r.returncode != 0:
        raise oracle.Failed("add-drawn refused", r.stderr.decode(errors="replace").strip()[:300])
    if qpdf_check(out) != 0:
        raise Mismatch("drawn: qpdf --check reports errors")
    with pikepdf.open(out) as pdf:
        streams, rollover = [], None
        for a in pdf.pages[0].obj.Annots:
            ap = a.get("/AP")
            if subtype(a) == "Popup":
                continue
            if not isinstance(ap, pikepdf.Dictionary) or not isinstance(ap.get("/N"), pikepdf.Stream):
                raise Mismatch("drawn: %s has no normal appearance" % subtype(a))
            for key in ("/N", "/R"):
                v = ap.get(key)
                if isinstance(v, pikepdf.Stream):
                    streams.append(v.objgen[0])
                    if subtype(a) == "Redact" and key == "/R":
                        rollover = v.objgen[0]
    for number in streams:
        data = run(["qpdf", "--show-object=%d" % number, "--filtered-stream-data", out]).stdout
        if not finite_numbers(data):
            raise Mismatch("drawn: object %d's stream holds a number that is not finite" % number)
    if rollover is None:
        raise Mismatch("drawn: the redaction has no rollover appearance")
    data = run(["qpdf", "--show-object=%d" % rollover, "--filtered-stream-data", out]).stdout
    ops = data.split()
    if b"f" not in ops or b"rg" not in ops or ops[ops.index(b"rg") - 3:ops.index(b"rg")] != [b"0", b"0", b"0"]:
        raise Mismatch("drawn: the redact rollover holds no fill in its interior colour: %r" % data[:200])
    scale = PROBE_DPI / 72.0
    for tool in ("pdftoppm", "mutool"):
        image = render(tool, out, work, "drawn-" + tool, PROBE_DPI)
        if image is None:
            raise oracle.Failed("render failed", "%s does not render the drawn markup" % tool)
        height = image.shape[0]
        for (x, y), want, what in DRAWN_PROBES:
            px, py = int(x * scale), int(height - y * scale)
            got = tuple(int(v) for v in image[py, px][:3])
            if max(abs(g - w) for g, w in zip(got, want)) > COLOUR_TOLERANCE:
                raise Mismatch("drawn (%s): %s at (%g, %g) is %s, expected %s" % (tool, what, x, y, got, want))


# Links with every border style, widths 0, 1 and 3, and one with /Border
# only: after a rewrite each is drawn from its style in its /C colour.
LINK_W, LINK_H = 100.0, 40.0
LINK_STYLES = ["S", "D", "B", "I", "U", None]
LINK_WIDTHS = [0, 1, 3]
LINK_DPI = 288
LIGHT, DARK = (191, 191, 191), (128, 128, 128)


def link_probes(x0, y0, w, kind):
    """Page points and the colour each must show."""
    inside = [((x0 + LINK_W / 2, y0 + LINK_H / 2), WHITE, "inside")]
    if w == 0:
        return inside + [((x0 + 0.5, y0 + LINK_H / 2), WHITE, "no border"),
                         ((x0 + LINK_W / 2, y0 + 0.5), WHITE, "no border")]
    if kind == "U":
        return inside + [((x0 + LINK_W / 2, y0 + w / 2), RED, "underline"),
                         ((x0 + w / 2, y0 + LINK_H / 2), WHITE, "no side of an underline"),
                         ((x0 + LINK_W / 2, y0 + LINK_H - w / 2), WHITE, "no top of an underline")]
    # On the bottom edge, inside the first dash of a dashed border.
    out = inside + [((x0 + w / 2 + 1.5, y0 + w / 2), RED, "border band")]
    if kind in (None, "S", "B", "I"):
        out.append(((x0 + w / 2, y0 + LINK_H / 2), RED, "left border band"))
    if kind in ("B", "I"):
        first, second = (LIGHT, DARK) if kind == "B" else (DARK, LIGHT)
        out.append(((x0 + w + 0.5, y0 + LINK_H / 2), first, "upper-left bevel"))
        out.append(((x0 + LINK_W - w - 0.5, y0 + LINK_H / 2), second, "lower-right bevel"))
    return out


def check_link_borders(work):
    import pikepdf
    src = os.path.join(work, "links.pdf")
    probes = []
    with pikepdf.new() as pdf:
        pdf.add_blank_page(page_size=(400, 400))
        annots = pikepdf.Array()
        for row, kind in enumerate(LINK_STYLES):
            for col, w in enumerate(LINK_WIDTHS):
                x0, y0 = 10.0 + col * 130, 10.0 + row * 60
                d = pikepdf.Dictionary(Type=pikepdf.Name.Annot, Subtype=pikepdf.Name.Link,
                                       Rect=[x0, y0, x0 + LINK_W, y0 + LINK_H], C=[1, 0, 0],
                                       A=pikepdf.Dictionary(S=pikepdf.Name.URI, URI=pikepdf.String("http://a")))
                if kind is None:
                    d.Border = [0, 0, w]
                else:
                    d.BS = pikepdf.Dictionary(W=w, S=pikepdf.Name("/" + kind))
                annots.append(pdf.make_indirect(d))
                probes += [(p, c, "%s width %d: %s" % (kind or "Border", w, what))
                           for p, c, what in link_probes(x0, y0, w, kind)]
        pdf.pages[0].obj.Annots = annots
        pdf.save(src)
    out = os.path.join(work, "links-rewritten.pdf")
    r = zuvi("--rewrite", src, out)
    report = oracle.sanitizer_report(r.stderr)
    if report:
        raise oracle.Failed("sanitizer", report)
    if r.returncode != 0:
        raise oracle.Failed("rewrite refused", r.stderr.decode(errors="replace").strip()[:300])
    if qpdf_check(out) != 0:
        raise Mismatch("links: qpdf --check reports errors")
    image = render("pdftoppm", out, work, "links", LINK_DPI)
    if image is None:
        raise oracle.Failed("render failed", "pdftoppm does not render the links")
    scale, height = LINK_DPI / 72.0, image.shape[0]
    for (x, y), want, what in probes:
        px, py = int(x * scale), min(height - 1, int(height - y * scale))
        got = tuple(int(v) for v in image[py, px][:3])
        if max(abs(g - w) for g, w in zip(got, want)) > COLOUR_TOLERANCE:
            raise Mismatch("links: %s at (%g, %g) is %s, expected %s" % (what, x, y, got, want))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("set", choices=["public", "packages", "fixtures"])
    chosen = sys.argv[1] if len(sys.argv) > 1 else ""
    check_ = oracle.Check("annots-" + chosen, known=None if chosen == "fixtures" else "known-annots-%s.txt" % chosen)
    a = check_.parse(ap)
    check_.tool("zuvi-dump")
    check_.need("qpdf", "pdftoppm", "pdfdetach", "mutool", "pdftotext")
    check_.need_module("pikepdf")
    check_.need_module("numpy")
    if a.set == "fixtures":
        with tempfile.TemporaryDirectory() as work:
            try:
                files = make_fixtures(work)
            except oracle.CannotRun as e:
                check_.cannot_run(str(e))
                return check_.finish(1)
            for path, name in check_.files(files):
                with check_.file(os.path.basename(name)):
                    check_file(path, True)
            with check_.file("drawn markup made on a blank page"):
                try:
                    check_drawn(work)
                except Mismatch as e:
                    raise oracle.Failed("differ", str(e))
            with check_.file("link borders of every style"):
                try:
                    check_link_borders(work)
                except Mismatch as e:
                    raise oracle.Failed("differ", str(e))
            with check_.file("the staged business stamps"):
                try:
                    check_staged_stamps()
                except Mismatch as e:
                    raise oracle.Failed("differ", str(e))
            with check_.file("free texts made on a blank page"):
                try:
                    check_free_texts(work)
                except Mismatch as e:
                    raise oracle.Failed("differ", str(e))
            with check_.file("notes and stamps made on a blank page"):
                try:
                    check_notes_stamps(work)
                except Mismatch as e:
                    raise oracle.Failed("differ", str(e))
        return check_.finish(8)
    if a.set == "public":
        listing = check_.corpus()
    else:
        paths = sorted(p for g in PACKAGE_GLOBS for p in glob.glob(g))
        if not paths:
            check_.cannot_run("no PDFs of cups-filters or gofpdf (run scripts/install-deps)")
        listing = check_.files(paths)
    for path, name in check_.shard(listing, a):
        with check_.file(name):
            check_file(path, True)
    return check_.finish(a.min_files)


if __name__ == "__main__":
    sys.exit(main())
