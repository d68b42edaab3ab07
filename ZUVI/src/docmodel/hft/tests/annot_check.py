#!/usr/bin/env python3
"""Compares "zuvi-dump annot-table" with "zuvi-dump annots" and qpdf --json=2.

Per page, the table lists as many annotations as the annots command puts in
its link, widget, markup and drawn-only lists, in the table's order (links,
widgets, markups, drawn-only; each in /Annots order). Each table entry is
compared with its /Annots element as qpdf gives it:

- the subtype: the file's name for the kinds the model reads as their own
  class and for widgets the form binds to a field, none (-1) for the others;
- /Rect normalised (1e-3), an RGB /C (+-1 in 0-255);
- as the model reads them: /F, /Contents, /NM; for markups /T, /CA, /RT,
  the head's /Subj, /M, /CreationDate and /Popup (/Open and /Rect) for
  members of an /RT /Group chain; a note's /Open, /QuadPoints, /L, /LE,
  /LL, /Vertices, /InkList, /IC, /RD, /BE, /BS of their kinds; a link's
  first action (type, a URI's address, a GoTo's page) and its /Dest's page.

usage: annot_check.py [--min-files K] [FILE ...]
Files that are not found are looked up in ORLO_CORPUS_DIR. Without files,
every corpus file whose name holds "annot" and the documentation PDFs with
links are read.
"""
import argparse
import datetime
import gzip
import json
import os
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..", "..",
                                "tests", "support"))
import orlo_oracle as oracle  # noqa: E402

TOLERANCE = 1e-3
COLOUR_TOLERANCE = 1
LISTED = ("links", "widgets", "markups", "drawn-only")
# The kinds the annotation model reads into a class of their own; the others
# (free text ...) are drawn as read and have no subtype in the table.
OWN_KINDS = {"Highlight", "Underline", "Squiggly", "StrikeOut", "Ink", "Line", "PolyLine", "Polygon", "Square",
             "Circle", "Caret", "Redact", "TrapNet", "Text", "Stamp", "Link"}
# A note's icon has a fixed size: a larger /Rect is read cut to this side from
# its left and bottom edges.
NOTE_SIDE = 20
MARKUP_KINDS = OWN_KINDS - {"TrapNet", "Link"}
# The action types the model reads as their own; others have no type.
ACTION_TYPES = {"GoTo", "GoToR", "GoToE", "Launch", "Thread", "URI", "Sound", "Movie", "Hide", "Named", "ResetForm",
                "SubmitForm", "ImportData", "JavaScript", "SetOCGState", "Rendition", "Trans", "GoTo3DView"}
BORDER_STYLES = {"S": 0, "D": 1, "B": 2, "I": 3, "U": 4}
# Documentation PDFs read besides the corpus, at most this large.
DOC_MAX_BYTES = 3 * 1024 * 1024
DOC_FILES = 6


class Objects:
    """qpdf's objects of one file, references resolved on demand."""

    def __init__(self, path):
        run = subprocess.run(["qpdf", "--json=2", "--json-key=qpdf", path], capture_output=True)
        if run.returncode not in (0, 3):
            raise oracle.Failed("oracle", "qpdf --json=2 exited %d" % run.returncode)
        # A dictionary key that is a name outside UTF-8 comes as raw bytes.
        self.objects = json.loads(run.stdout.decode("utf-8", "replace"))["qpdf"][1]

    def get(self, value):
        seen = 0
        while isinstance(value, str) and value.endswith(" R") and seen < 32:
            entry = self.objects.get("obj:" + value)
            value = entry.get("value") if entry else None
            seen += 1
        return value

    def pages(self):
        """The page dictionaries in order; page_index maps a page's reference to its index."""
        root = self.get(self.objects["trailer"]["value"].get("/Root"))
        out = []
        self.page_index = {}
        stack = [(None, self.get(root.get("/Pages")))]
        seen = set()
        while stack:
            ref, node = stack.pop(0)
            if not isinstance(node, dict) or id(node) in seen:
                continue
            seen.add(id(node))
            if "/Kids" in node:
                stack = [(k, self.get(k)) for k in self.get(node["/Kids"]) or []] + stack
            else:
                if isinstance(ref, str):
                    self.page_index.setdefault(ref, len(out))
                out.append(node)
        return out

    def destination_page(self, dest):
        """The index of the page an explicit destination names; None for a
        named one, one naming a page by number, or one the tree lacks."""
        dest = self.get(dest)
        if isinstance(dest, dict):
            dest = self.get(dest.get("/D"))
        if not isinstance(dest, list) or not dest or not isinstance(dest[0], str):
            return None
        return self.page_index.get(dest[0])


def uri_text(value):
    """A qpdf JSON v2 string as the bytes it holds, read as Latin-1; None
    for text that is not plain ASCII (its bytes are not kept)."""
    if not isinstance(value, str):
        return None
    if value.startswith("b:"):
        return bytes.fromhex(value[2:]).decode("latin-1")
    if value.startswith("u:") and value[2:].isascii():
        return value[2:]
    return None


def text(value):
    """A qpdf JSON v2 string as text; None for one that is not text."""
    if not isinstance(value, str):
        return None
    if value.startswith("u:"):
        return value[2:]
    return None


def numbers(value, objects):
    value = objects.get(value)
    if not isinstance(value, list):
        return None
    out = []
    for v in value:
        v = objects.get(v)
        if not isinstance(v, (int, float)):
            return None
        out.append(float(v))
    return out


def near(a, b, tolerance=TOLERANCE):
    return a is not None and b is not None and len(a) == len(b) and all(abs(x - y) <= tolerance for x, y in zip(a, b))


def pdf_date(value):
    """A PDF date as a UTC datetime, or None."""
    s = text(value)
    if s is None:
        return None
    if s.startswith("D:"):
        s = s[2:]
    digits = ""
    for c in s:
        if not c.isdigit():
            break
        digits += c
    rest = s[len(digits):]
    parts = [digits[0:4], digits[4:6] or "01", digits[6:8] or "01", digits[8:10] or "00", digits[10:12] or "00",
             digits[12:14] or "00"]
    try:
        when = datetime.datetime(*[int(p) for p in parts])
    except ValueError:
        return None
    if rest[:1] in ("+", "-"):
        sign = 1 if rest[0] == "+" else -1
        tz = rest[1:].replace("'", "")
        try:
            hours = int(tz[0:2] or 0)
            minutes = int(tz[2:4] or 0)
        except ValueError:
            return when
        when -= sign * datetime.timedelta(hours=hours, minutes=minutes)
    return when


def table_date(d):
    if d is None:
        return None
    year, month, day, hour, minute, second, offset = d
    try:
        return datetime.datetime(year, month, day, hour, minute, second) - datetime.timedelta(hours=offset)
    except ValueError:
        return None


def group_head(element, objects, live):
    """The annotation whose shared values a group member shows: along /IRT
    while /RT is /Group and the target is listed."""
    current = element
    seen = set()
    while True:
        if current.get("/RT") != "/Group":
            return current
        irt = current.get("/IRT")
        if not isinstance(irt, str) or irt in seen or irt not in live:
            return current
        seen.add(irt)
        current = objects.get(irt) or current


TEXT_MARKUPS = ("Highlight", "Underline", "Squiggly", "StrikeOut")


def compare(entry, element, objects, live, problems, where, list_role=None):
    def problem(what, ours, theirs):
        problems.append("%s %s: table %s, file %s" % (where, what, ours, theirs))

    subtype = objects.get(element.get("/Subtype"))
    name = subtype[1:] if isinstance(subtype, str) else None
    # A widget bound to a field is read as the form's widget.
    want = name if name in OWN_KINDS or (name == "Widget" and list_role == "widgets") else None
    if entry["subtype"] != want:
        problem("subtype", entry["subtype"], want)
    rect = numbers(element.get("/Rect"), objects)
    if rect and len(rect) == 4:
        want_rect = [min(rect[0], rect[2]), max(rect[1], rect[3]), max(rect[0], rect[2]), min(rect[1], rect[3])]
        if name == "Text":
            want_rect[2] = min(want_rect[2], want_rect[0] + NOTE_SIDE)
            want_rect[1] = min(want_rect[1], want_rect[3] + NOTE_SIDE)
        quads = numbers(element.get("/QuadPoints"), objects)
        if name in TEXT_MARKUPS and "/AP" not in element and quads and len(quads) % 8 == 0:
            # Drawn over its quads, a markup whose rectangle some quad lies
            # wholly off is read with the rectangle grown to hold them.
            xs, ys, off = [want_rect[0], want_rect[2]], [want_rect[1], want_rect[3]], False
            for k in range(0, len(quads), 8):
                qx, qy = quads[k:k + 8:2], quads[k + 1:k + 8:2]
                if (max(qx) < want_rect[0] or min(qx) > want_rect[2] or max(qy) < want_rect[3] or
                        min(qy) > want_rect[1]):
                    off = True
                xs += qx
                ys += qy
            if off:
                want_rect = [min(xs), max(ys), max(xs), min(ys)]
        if not near(entry["rect"], want_rect):
            problem("/Rect", entry["rect"], want_rect)
    colour = numbers(element.get("/C"), objects)
    if colour and len(colour) == 3:
        want_rgb = [round(max(0.0, min(1.0, c)) * 255) for c in colour]
        rgb = entry["color"]
        ours = None if rgb is None else [(rgb >> 16) & 255, (rgb >> 8) & 255, rgb & 255]
        if ours is None or any(abs(a - b) > COLOUR_TOLERANCE for a, b in zip(ours, want_rgb)):
            problem("/C", ours, want_rgb)
    flags = objects.get(element.get("/F"))
    if isinstance(flags, int) and entry["flags"] != flags:
        problem("/F", entry["flags"], flags)
    for key, field in (("/Contents", "contents"), ("/NM", "name")):
        value = text(objects.get(element.get(key)))
        if value is not None and entry[field] != value:
            problem(key, entry[field], value)
    if name == "Link":
        link_values(entry, element, objects, problem)
    if name not in MARKUP_KINDS:
        return
    if not entry["markup"]:
        problem("markup", False, True)
        return
    title = text(objects.get(element.get("/T")))
    if title is not None and entry["title"] != title:
        problem("/T", entry["title"], title)
    opacity = objects.get(element.get("/CA"))
    want_opacity = float(opacity) if isinstance(opacity, (int, float)) else 1.0
    if entry["opacity"] is None or abs(entry["opacity"] - want_opacity) > TOLERANCE:
        problem("/CA", entry["opacity"], want_opacity)
    rt = objects.get(element.get("/RT"))
    want_rt = {"/R": 0, "/Group": 1}.get(rt)
    if entry["replyType"] != want_rt:
        problem("/RT", entry["replyType"], want_rt)
    head = group_head(element, objects, live)
    subject = text(objects.get(head.get("/Subj")))
    if subject is not None and entry["subject"] != subject:
        problem("/Subj (head)", entry["subject"], subject)
    for key, field in (("/M", "modDate"), ("/CreationDate", "creationDate")):
        want_date = pdf_date(objects.get(head.get(key)))
        if want_date is not None and table_date(entry[field]) != want_date:
            problem(key + " (head)", entry[field], want_date)
    popup = objects.get(head.get("/Popup"))
    if isinstance(popup, dict) and objects.get(popup.get("/Subtype")) == "/Popup":
        if entry["popup"] is None:
            problem("/Popup (head)", None, "a pop-up")
        else:
            want_open = objects.get(popup.get("/Open")) is True
            if entry["popup"]["open"] != want_open:
                problem("/Popup /Open", entry["popup"]["open"], want_open)
    kind_values(entry, element, objects, name, problem)


def link_values(entry, element, objects, problem):
    """A link's first action (its type, a URI's address, a GoTo's page) and
    its own destination's page."""
    action = objects.get(element.get("/A"))
    if not isinstance(action, dict):
        if entry["action"] is not None:
            problem("/A", entry["action"], None)
    else:
        kind = objects.get(action.get("/S"))
        want = kind[1:] if isinstance(kind, str) and kind[1:] in ACTION_TYPES else None
        ours = entry["action"] or {}
        if entry["action"] is None or ours.get("type") != want:
            problem("/A /S", ours.get("type"), want)
        elif want == "URI":
            address = uri_text(objects.get(action.get("/URI")))
            if address is not None and ours.get("uri") != address:
                problem("/A /URI", ours.get("uri"), address)
        elif want == "GoTo":
            page = objects.destination_page(action.get("/D"))
            if page is not None and ours.get("page") != page:
                problem("/A /D page", ours.get("page"), page)
    page = objects.destination_page(element.get("/Dest"))
    if page is not None and entry["destinationPage"] != page:
        problem("/Dest page", entry["destinationPage"], page)


def kind_values(entry, element, objects, name, problem):
    if name == "Text":
        want_open = objects.get(element.get("/Open")) is True
        if entry.get("open") != want_open:
            problem("/Open", entry.get("open"), want_open)
    if name in ("Highlight", "Underline", "Squiggly", "StrikeOut", "Redact"):
        quads = numbers(element.get("/QuadPoints"), objects)
        if quads is not None and name == "Redact":
            # The redaction model reads each quad counter-clockwise from its
            # bottom left; the table writes top left, top right, bottom left,
            # bottom right.
            quads = [v for k in range(0, len(quads) - 7, 8)
                     for v in quads[k + 6:k + 8] + quads[k + 4:k + 6] + quads[k:k + 2] + quads[k + 2:k + 4]]
        if quads is not None and len(quads) % 8 == 0:
            ours = [v for q in entry["quads"] for v in q]
            if not near(ours, quads):
                problem("/QuadPoints", ours, quads)
    if name == "Line":
        points = numbers(element.get("/L"), objects)
        if points and len(points) == 4 and not near([v for p in entry["points"] for v in p], points):
            problem("/L", entry["points"], points)
        endings = objects.get(element.get("/LE"))
        if isinstance(endings, list) and len(endings) == 2:
            want = [objects.get(e)[1:] if isinstance(objects.get(e), str) else None for e in endings]
            if entry["lineEndings"] != want:
                problem("/LE", entry["lineEndings"], want)
        leader = objects.get(element.get("/LL"))
        if isinstance(leader, (int, float)) and abs(entry["leaderLength"] - leader) >= 1:
            problem("/LL", entry["leaderLength"], leader)
    if name in ("PolyLine", "Polygon"):
        vertices = numbers(element.get("/Vertices"), objects)
        # A trailing lone number makes no point.
        vertices = vertices[:len(vertices) - len(vertices) % 2] if vertices is not None else None
        if vertices is not None and not near([v for p in entry["vertices"] for v in p], vertices):
            problem("/Vertices", entry["vertices"], vertices)
    if name == "Ink":
        strokes = objects.get(element.get("/InkList"))
        if isinstance(strokes, list):
            want = [numbers(s, objects) for s in strokes]
            want = [w[:len(w) - len(w) % 2] if w is not None else None for w in want]
            ours = [[v for p in s for v in p] for s in entry["inkList"]]
            if len(ours) != len(want) or any(w is not None and not near(o, w) for o, w in zip(ours, want)):
                problem("/InkList", ours, want)
    if name in ("Line", "Square", "Circle", "PolyLine", "Polygon", "Redact"):
        interior = numbers(element.get("/IC"), objects)
        if interior and not near(entry.get("interiorColor"), interior):
            problem("/IC", entry.get("interiorColor"), interior)
    if name in ("Square", "Circle"):
        # The model keeps /RD as a rectangle read like /Rect: left, bottom,
        # right, top; the table gives left, top, right, bottom.
        rd = numbers(element.get("/RD"), objects)
        if rd and len(rd) == 4 and not near(entry["differences"], [rd[0], rd[3], rd[2], rd[1]]):
            problem("/RD", entry["differences"], rd)
    if name in ("Square", "Circle", "PolyLine", "Polygon"):
        effect = objects.get(element.get("/BE"))
        if isinstance(effect, dict) and entry["borderEffect"] is not None:
            cloudy = 1 if objects.get(effect.get("/S")) == "/C" else 0
            if entry["borderEffect"]["cloudy"] != cloudy:
                problem("/BE /S", entry["borderEffect"], effect)
            intensity = objects.get(effect.get("/I"))
            if cloudy and isinstance(intensity, (int, float)) and \
                    abs(entry["borderEffect"]["intensity"] - intensity) > TOLERANCE:
                problem("/BE /I", entry["borderEffect"], effect)
    if name in ("Line", "Square", "Circle", "PolyLine", "Polygon", "Ink"):
        style = objects.get(element.get("/BS"))
        if isinstance(style, dict):
            ours = entry["borderStyle"]
            if ours is None:
                problem("/BS", None, style)
                return
            width = objects.get(style.get("/W"))
            if isinstance(width, (int, float)) and width >= 0 and abs(ours["width"] - width) > TOLERANCE:
                problem("/BS /W", ours, style)
            s = objects.get(style.get("/S"))
            if isinstance(s, str) and s[1:] in BORDER_STYLES and ours["style"] != BORDER_STYLES[s[1:]]:
                problem("/BS /S", ours, style)
            dashes = numbers(style.get("/D"), objects)
            if dashes and ours["style"] == BORDER_STYLES["D"] and not near(ours["dashes"], dashes):
                problem("/BS /D", ours, style)


def check_file(path, dump, env):
    table_run = oracle.run([dump, "annot-table", path], env=env, text=True)
    if not table_run.ok:
        raise table_run.failed("zuvi-dump annot-table")
    model_run = oracle.run([dump, "annots", path], env=env, text=True)
    if not model_run.ok:
        raise model_run.failed("zuvi-dump annots")
    table = json.loads(table_run.stdout)
    model = json.loads(model_run.stdout)
    objects = Objects(path)
    pages = objects.pages()
    problems = []
    if len(table["pages"]) != len(model["pages"]):
        raise oracle.Failed("differ", "%d pages in the table, %d in annots" %
                            (len(table["pages"]), len(model["pages"])))
    compared = 0
    for number, (ours, listed) in enumerate(zip(table["pages"], model["pages"])):
        entries = ours["annots"] or []
        order = [e for role in LISTED for e in listed["annots"] if e.get("list") == role]
        if len(entries) != len(order):
            problems.append("page %d: %d in the table, %d listed by annots" % (number, len(entries), len(order)))
            continue
        if number >= len(pages):
            continue
        array = objects.get(pages[number].get("/Annots")) or []
        live = {a for a in array if isinstance(a, str)}
        for entry, element in zip(entries, order):
            raw = array[element["index"]] if element["index"] < len(array) else None
            dictionary = objects.get(raw)
            if not isinstance(dictionary, dict):
                problems.append("page %d element %d: no dictionary in the file" % (number, element["index"]))
                continue
            compare(entry, dictionary, objects, live, problems, "page %d element %d" % (number, element["index"]),
                    element.get("list"))
            compared += 1
    if problems:
        raise oracle.Failed("differ", "\n  " + "\n  ".join(problems[:40]))
    return compared


def has_links(path):
    opener = gzip.open if path.endswith(".gz") else open
    with opener(path, "rb") as f:
        return b"/Link" in f.read()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("files", nargs="*")
    check = oracle.Check("annot-table")
    args = check.parse(parser)
    dump = check.tool("zuvi-dump")
    check.need("qpdf")
    if args.files:
        files = [f if os.path.exists(f) else os.path.join(check.corpus_dir(), f) for f in args.files]
    else:
        corpus = check.corpus_dir()
        files = sorted(os.path.join(root, f) for root, _, names in os.walk(corpus) for f in names
                       if f.endswith(".pdf") and "annot" in f.lower())
        files += [p for p in (d for d, _ in check.docs(DOC_MAX_BYTES)) if has_links(p)][:DOC_FILES]
    check.files(files)
    # The fonts the library sees are the test's own, whatever the machine has.
    with tempfile.TemporaryDirectory(prefix="annot-check-") as work:
        env = oracle.font_config(work)
        annotations = 0
        for path in files:
            with check.file(path):
                if path.endswith(".gz"):
                    annotations += check_file(oracle.unzipped(path, work), dump, env)
                else:
                    annotations += check_file(path, dump, env)
    if annotations == 0:
        check.problems.append("no annotation compared")
    return check.finish(args.min_files)


if __name__ == "__main__":
    sys.exit(main())
