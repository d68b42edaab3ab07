#!/usr/bin/python3
"""Round trip of page content through the element tree.

  rewrite_check.py fixtures DIR
  rewrite_check.py made DIR
  rewrite_check.py docs   --shard I --shards N --min-files M
  rewrite_check.py public --shard I --shards N --min-files M

`zuvi-dump rewrite` loads every page's content into its element tree and
writes it anew. For the fixtures (every PDF in DIR): the result passes
qpdf --check, its content uses as many resources of each category as the
original's, every page renders as the original (pdftoppm and mutool, at 72
and 150 dpi, every channel within 8 on at least 99.9 % of the pixels), gives
the same pdftotext text, keeps the entries of the page's /Properties, and a
second rewrite writes the same operators and strings as the first (stream
numbers and resource names aside, numbers within 1e-3, a Tm restating the
text matrix in force ignored). On text-clips.pdf, one character typed with
`zuvi-dump edit` below a text clip changes the drawn page only where the
words of the edited line stand.

For the corpus (the file layer's corpus check's sets), every file of at most
MAX_PAGES pages that qpdf --check passes rewrites (a refusal or error is a
failure unless known-rewrite-SET.txt lists it); the result passes qpdf
--check; pages named incomplete keep their content;
every other page's content uses as many resources of each category as
before; the pages among the first 20 that clip with text or show Type 3
text render as before (pdftoppm and mutool at 72 dpi, within 8 on at least
99.5 % of the pixels); and where every page is complete and no page uses an
ExtGState, Pattern or Shading, the first 20 pages give pdftotext the same
characters (layout and order aside). The made set holds the corpus check
for files Ghostscript and cairo write from the fixtures text-clips.pdf and
type3-bitmap.pdf and from a PostScript charpath clip, every page drawn.

ZUVI_DUMP names zuvi-dump, CONTENT_DUMP docmodel-file-content-dump and
ORLO_CORPUS_DIR the public files; a missing tool, oracle or corpus fails
(tests/support/orlo_oracle.py holds the verdict rule).
"""
import argparse
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..", "..",
                                "tests", "support"))
import orlo_oracle as oracle  # noqa: E402

# No file of the sets takes more than a minute or two alone in the sanitizer
# build; the limit leaves room for a loaded machine.
TIMEOUT = 600
# Files of more pages are not rewritten: the largest manuals (lwarp.pdf has
# 1370 pages, memman.pdf 615, cnbook.pdf 429) cost minutes each under the
# sanitizers while only the first 20 pages' text is compared, and the same
# makers' smaller files take the same paths. Counted by qpdf, so the choice
# is the same on every machine; each shard names the files it leaves out (six
# of the docs set, none of the public one).
MAX_PAGES = 300


class Mismatch(Exception):
    pass


# What the text of a rewrite that pdftotext reads otherwise fails as; the
# files known to do so are in known-rewrite-SET.txt, with the reason.
TEXT_DIFFERS = "differ: pdftotext text"
# What a page drawn after the rewrite otherwise than before fails as.
DRAWN_DIFFERS = "differ: drawn page"
TOOLS = {}


def run(cmd):
    return subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=TIMEOUT)


# Extra arguments of every rewrite ("--forms" writes the forms anew as well).
REWRITE_FLAGS = []


def rewrite(src, dst):
    """The run of zuvi-dump rewrite (raising Failed when it crashed, timed out
    or reported to a sanitizer), its stderr and its incomplete pages."""
    r = oracle.run([TOOLS["zuvi-dump"], "rewrite"] + REWRITE_FLAGS + [src, dst], timeout=TIMEOUT)
    if r.outcome in ("crash", "timeout", "sanitizer"):
        raise r.failed("rewrite")
    err = r.stderr.decode(errors="replace")
    incomplete = [int(m) for m in re.findall(r"^incomplete page (\d+): .+$", err, re.M)]
    return r, err, incomplete


def qpdf_clean(path):
    r = run(["qpdf", "--check", path])
    return r.returncode == 0 and b"WARNING" not in r.stdout + r.stderr


def text(path, pages=None):
    cmd = ["pdftotext", "-q"] + (["-l", str(pages)] if pages else []) + [path, "-"]
    return run(cmd).stdout


# How alike a rewritten page must draw: every channel within CHANNEL_TOLERANCE
# on at least this share of the original's pixels, by each renderer. The
# fixtures are small and made for the purpose; corpus pages carry noise of
# their own (text drawn otherwise once its operators are written apart).
CHANNEL_TOLERANCE = 8
FIXTURE_SHARE = 0.999
CORPUS_SHARE = 0.995
# The resolutions of the fixtures' comparison: a glyph placed half a pixel
# off shows at the one or the other.
FIXTURE_DPIS = (72, 150)


def read_ppm(path):
    """Width, height and RGB samples of a binary PPM file."""
    import numpy as np
    with open(path, "rb") as f:
        data = f.read()
    parts = data.split(maxsplit=4)
    if parts[0] != b"P6" or parts[3] != b"255":
        raise Mismatch(f"{path}: no 8-bit P6 image")
    width, height = int(parts[1]), int(parts[2])
    return np.frombuffer(parts[4][:width * height * 3], dtype=np.uint8).reshape(height, width, 3)


def renderings(path, tool, dpi, work, pages=None):
    """Each page (or each of the page numbers `pages`) as the tool draws it,
    in page order, as (number, image)."""
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    chosen = pages or [None]
    for page in chosen:
        only = [str(page)] if page else []
        if tool == "pdftoppm":
            cmd = ["pdftoppm", "-r", str(dpi)] + (["-f"] + only + ["-l"] + only if page else []) + \
                [path, os.path.join(work, "p")]
        else:
            cmd = ["mutool", "draw", "-q", "-r", str(dpi), "-o", os.path.join(work, "p-%d.ppm"), path] + only
        r = run(cmd)
        if r.returncode != 0:
            raise Mismatch(f"{os.path.basename(path)}: {tool} fails: {r.stderr.decode(errors='replace')[:200]}")
    found = sorted(glob.glob(os.path.join(work, "p-*.ppm")), key=lambda f: int(re.findall(r"(\d+)\.ppm$", f)[0]))
    if not found or (pages and len(found) != len(pages)):
        raise Mismatch(f"{os.path.basename(path)}: {tool} draws {len(found)} pages")
    return [(int(re.findall(r"(\d+)\.ppm$", f)[0]), read_ppm(f)) for f in found]


def draws_alike(a, b, name, work, share, dpis=(72,), tools=("pdftoppm", "mutool"), pages=None):
    """Every page of b (or the pages numbered) drawn as the same page of a,
    by each renderer and at each resolution: channels within
    CHANNEL_TOLERANCE on `share` of the pixels."""
    import numpy as np
    for tool in tools:
        for dpi in dpis:
            before = renderings(a, tool, dpi, os.path.join(work, f"{tool}-{dpi}-a"), pages)
            after = renderings(b, tool, dpi, os.path.join(work, f"{tool}-{dpi}-b"), pages)
            if len(before) != len(after):
                raise Mismatch(f"{name}: {tool} draws {len(after)} pages, not {len(before)}")
            for (n, x), (_, y) in zip(before, after):
                if x.shape != y.shape:
                    raise Mismatch(f"{name}: page {n} draws {y.shape[1]}x{y.shape[0]}, not {x.shape[1]}x{x.shape[0]}")
                far = np.abs(x.astype(np.int16) - y.astype(np.int16)).max(axis=2) > CHANNEL_TOLERANCE
                bad = int(far.sum())
                if bad > far.size * (1 - share):
                    raise Mismatch(f"{name}: page {n}, {tool} at {dpi} dpi: {bad} of {far.size} pixels "
                                   f"differ by more than {CHANNEL_TOLERANCE}")


RESOURCE_OPERATORS = {"Tf", "Do", "gs", "cs", "CS", "sh", "BDC", "DP"}
NUMBER = re.compile(r"(?<![<\w#./])-?\d+(?:\.\d*)?(?:e[+-]?\d+)?(?![\w>.])")


def operators(path):
    """The content operators of every stream, stream numbers and resource
    names aside, numbers rounded, a Tm restating the one in force dropped."""
    r = run([TOOLS["docmodel-file-content-dump"], path])
    if r.returncode != 0:
        raise Mismatch(f"{path}: the content dump failed: {r.stderr.decode(errors='replace').strip()[:200]}")
    out, tm = [], None
    for line in r.stdout.decode("latin-1").split("\n"):
        if not line or line.startswith("stream "):
            continue
        words = line.split(" ")
        op = words[0]
        if op in RESOURCE_OPERATORS:
            line = re.sub(r"/[^\s\]\[<>()/]+", "/_", line, count=1)
        line = NUMBER.sub(lambda m: "%.3f" % (float(m.group(0)) + 0.0), line)
        if op == "BT":
            tm = None
        if op == "Tm":
            if line == tm:
                continue
            tm = line
        if op in ("Td", "TD", "T*", "'", '"'):
            tm = None
        out.append(line)
    return out


def canonical_object(o):
    import pikepdf
    if isinstance(o, pikepdf.Dictionary):
        # A membership over one group shows as that group does.
        if o.get("/Type") == pikepdf.Name.OCMD and isinstance(o.get("/OCGs"), pikepdf.Dictionary) \
                and "/P" not in o and "/VE" not in o:
            return canonical_object(o.OCGs)
        return tuple(sorted((str(k), canonical_object(o[k])) for k in o.keys()))
    if isinstance(o, pikepdf.Array):
        return tuple(canonical_object(v) for v in o)
    if isinstance(o, (pikepdf.Name, pikepdf.String)):
        return str(o)
    return repr(o)


def properties_entries(path):
    """What each page's /Properties entries hold, whatever their names."""
    import pikepdf
    with pikepdf.Pdf.open(path) as pdf:
        pages = []
        for page in pdf.pages:
            res = page.obj.get("/Resources")
            props = res.get("/Properties") if res is not None else None
            keys = props.keys() if isinstance(props, pikepdf.Dictionary) else []
            pages.append(sorted(canonical_object(props[k]) for k in keys))
        return pages


def check_fixture(path, tmp):
    name = os.path.basename(path)
    one, two = os.path.join(tmp, "one.pdf"), os.path.join(tmp, "two.pdf")
    r, err, incomplete = rewrite(path, one)
    if not r.ok:
        raise r.failed("rewrite")
    if incomplete:
        raise Mismatch(f"{name}: rewrite: {err.strip()}")
    if not qpdf_clean(one):
        raise Mismatch(f"{name}: the rewrite fails qpdf --check")
    lost = lost_resources(path, one, [])
    if lost:
        raise Mismatch(f"{name}: the rewrite loses resources: {'; '.join(lost[:3])}")
    draws_alike(path, one, name, os.path.join(tmp, "draw"), FIXTURE_SHARE, FIXTURE_DPIS)
    if text(path) != text(one):
        raise Mismatch(f"{name}: pdftotext reads other text after the rewrite")
    if properties_entries(path) != properties_entries(one):
        raise Mismatch(f"{name}: /Properties holds {properties_entries(one)}, not {properties_entries(path)}")
    r, err, _ = rewrite(one, two)
    if not r.ok:
        raise r.failed("second rewrite")
    a, b = operators(one), operators(two)
    if a != b:
        for i, (x, y) in enumerate(zip(a, b)):
            if x != y:
                raise Mismatch(f"{name}: second rewrite, operator {i}: {y[:100]!r} != {x[:100]!r}")
        raise Mismatch(f"{name}: second rewrite writes {len(b)} operators, not {len(a)}")


# A text edit on a page that clips with text: one character typed into the
# word below the clip ("Exdit me", page and position as the edit command
# counts them). The saved page may differ from the original only where the
# words of the edited line stand, before and after (the words after the
# caret move along); the clip and what it draws stay as they were.
EDITED_FIXTURE = "text-clips.pdf"
EDIT_STEP = ("type", "10", "6", "x")
EDITED_PAGE = 11
# Points around each word box: ink reaches past the advances pdftotext boxes.
EDIT_MARGIN = 4


WORD_BOX = re.compile(r'<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>')


def word_boxes(path, page):
    """(text, xMin, yMin, xMax, yMax) of each word pdftotext finds on the page."""
    out = run(["pdftotext", "-q", "-f", str(page), "-l", str(page), "-bbox", path, "-"]).stdout
    return [(m.group(5), float(m.group(1)), float(m.group(2)), float(m.group(3)), float(m.group(4)))
            for m in WORD_BOX.finditer(out.decode("utf-8", "replace"))]


def check_edit_keeps_clip(path, tmp):
    import numpy as np
    name = os.path.basename(path)
    edited = os.path.join(tmp, "edited.pdf")
    r = oracle.run([TOOLS["zuvi-dump"], "edit", path, edited] + list(EDIT_STEP), timeout=TIMEOUT)
    if not r.ok:
        raise r.failed("edit")
    if not qpdf_clean(edited):
        raise Mismatch(f"{name}: the edited file fails qpdf --check")
    before, after = word_boxes(path, EDITED_PAGE), word_boxes(edited, EDITED_PAGE)
    changed = [w for w in after if w not in before] + [w for w in before if w not in after]
    if not changed or not any(EDIT_STEP[3] in w[0] for w in after):
        raise Mismatch(f"{name}: the edit typed nothing on page {EDITED_PAGE}: {after}")
    for tool in ("pdftoppm", "mutool"):
        (_, x), = renderings(path, tool, 72, os.path.join(tmp, tool + "-edit-a"), [EDITED_PAGE])
        (_, y), = renderings(edited, tool, 72, os.path.join(tmp, tool + "-edit-b"), [EDITED_PAGE])
        far = np.abs(x.astype(np.int16) - y.astype(np.int16)).max(axis=2) > CHANNEL_TOLERANCE
        for _, x0, y0, x1, y1 in changed:
            far[max(0, int(y0) - EDIT_MARGIN):int(y1) + EDIT_MARGIN + 1,
                max(0, int(x0) - EDIT_MARGIN):int(x1) + EDIT_MARGIN + 1] = False
        if far.any():
            ys, xs = np.nonzero(far)
            raise Mismatch(f"{name}: after the edit, {tool} draws {int(far.sum())} pixels otherwise outside the "
                           f"edited line, from ({xs.min()}, {ys.min()}) to ({xs.max()}, {ys.max()})")


def page_contents(path):
    """Each page's decoded content bytes, in page order."""
    import pikepdf
    with pikepdf.Pdf.open(path) as pdf:
        result = []
        for page in pdf.pages:
            c = page.obj.get("/Contents")
            if c is None:
                result.append(b"")
            elif isinstance(c, pikepdf.Array):
                result.append(b" ".join(s.read_bytes() for s in c if isinstance(s, pikepdf.Stream)))
            elif isinstance(c, pikepdf.Stream):
                result.append(c.read_bytes())
            else:
                result.append(b"")
        return result


# The operators that name a resource, the category it is looked up in, and
# which operand holds the name.
RESOURCE_USES = {"Tf": ("/Font", 0), "Do": ("/XObject", 0), "gs": ("/ExtGState", 0), "cs": ("/ColorSpace", 0),
                 "CS": ("/ColorSpace", 0), "sh": ("/Shading", 0), "scn": ("/Pattern", -1),
                 "SCN": ("/Pattern", -1), "BDC": ("/Properties", 1), "DP": ("/Properties", 1)}
# A font, colour space or pattern only counts once something is painted
# with it: one set and never used is not written again, and is no loss.
# Graphics-state dictionaries do not count as resources at all: the writer
# may merge two in force at once into one, or give some entries back as
# operators. What counts is the values they put in force where something is
# painted (see gstate_values).
SHOWS = {"Tj", "TJ", "'", '"'}
FILLS = {"f", "F", "f*", "B", "B*", "b", "b*"} | SHOWS
STROKES = {"S", "s", "B", "B*", "b", "b*"}
PAINTS = " ".join(sorted(set(RESOURCE_USES) | FILLS | STROKES | {"q", "Q", "Tr"}))
# The text rendering modes that fill, and those that stroke.
TEXT_FILLS, TEXT_STROKES = {0, 2, 4, 6}, {1, 2, 5, 6}


# Graphics-state entries the writer gives back as operators (compared with
# the content's operators, not here), and the initial values: a state
# setting only those puts nothing in force.
# /Name is a label some producers add; it carries nothing.
GSTATE_AS_OPERATORS = {"/Type", "/Name", "/LW", "/LC", "/LJ", "/ML", "/D", "/RI", "/FL", "/Font"}
GSTATE_DEFAULTS = {"/CA": "1", "/ca": "1", "/BM": "/Normal", "/SMask": "/None", "/AIS": "False", "/OP": "False",
                   "/op": "False", "/OPM": "0", "/SA": "False", "/TK": "True"}
# Device functions named by their default: the same as the initial state.
DEVICE_DEFAULTS = {"/Default", "/Identity"}
DEVICE_ENTRIES = {"/TR", "/TR2", "/HT", "/BG", "/BG2", "/UCR", "/UCR2"}


def gstate_value(value, depth=0):
    """A value of a graphics-state entry in a form that does not depend on
    object numbers (a state written anew refers to new objects)."""
    import pikepdf
    if isinstance(value, bool):
        return str(value)
    if isinstance(value, (int, float)) or type(value).__name__ == "Decimal":
        return "%.4g" % float(value)
    if isinstance(value, pikepdf.Name):
        return str(value)
    if depth > 2:
        return "..."
    if isinstance(value, pikepdf.Array):
        return "[" + " ".join(gstate_value(v, depth + 1) for v in value) + "]"
    if isinstance(value, pikepdf.Stream):
        return "stream"
    if isinstance(value, pikepdf.Dictionary):
        return "<<" + " ".join(k + " " + gstate_value(value[k], depth + 1)
                               for k in sorted(value.keys()) if k not in ("/Type", "/G", "/TR", "/BC")) + ">>"
    return repr(value)


def gstate_entries(res, name):
    """The entries a named graphics state puts in force, as key -> value."""
    import pikepdf
    group = res.get("/ExtGState") if res is not None else None
    state = group.get(str(name)) if isinstance(group, pikepdf.Dictionary) else None
    if not isinstance(state, pikepdf.Dictionary):
        return {}
    return {k: gstate_value(state[k]) for k in state.keys() if k not in GSTATE_AS_OPERATORS}


def page_resources(page):
    """The page's resources, inherited ones too."""
    import pikepdf
    node = page.obj
    while isinstance(node, pikepdf.Dictionary):
        res = node.get("/Resources")
        if isinstance(res, pikepdf.Dictionary):
            return res
        node = node.get("/Parent")
    return None


def resources_used(path):
    """Per page, per category, the resources its content uses that its
    resources hold (each counted once, by object); under "gstates", the
    distinct sets of graphics-state values in force where it paints."""
    import pikepdf
    with pikepdf.Pdf.open(path) as pdf:
        pages = []
        for page in pdf.pages:
            res = page_resources(page)
            used = {}
            try:
                ops = pikepdf.parse_content_stream(page, PAINTS) if res is not None else []
            except pikepdf.PdfError:
                ops = []
            groups = {}

            def entry_of(group_key, name):
                if group_key not in groups:
                    group = res.get(group_key)
                    groups[group_key] = group if isinstance(group, pikepdf.Dictionary) else None
                entry = groups[group_key].get(str(name)) if groups[group_key] is not None else None
                # A colour space entry that is a family's name (/Cs1 /DeviceCMYK,
                # or [/Pattern], which is the same) may be written as that
                # family's operators, with no resource.
                if group_key == "/ColorSpace" and isinstance(entry, pikepdf.Array) and len(entry) == 1:
                    entry = entry[0]
                if entry is None or (group_key == "/ColorSpace" and isinstance(entry, pikepdf.Name)):
                    return None
                return (group_key, entry.objgen if entry.is_indirect else repr(entry))

            # What is in force: the font, and the fill and stroke colour
            # space and pattern, each as the resource it names.
            state, stack, in_force = {}, [], set()
            for operands, operator in ops:
                op = str(operator)
                if op == "q":
                    stack.append(dict(state))
                    continue
                if op == "Q":
                    state = stack.pop() if stack else {}
                    continue
                if op == "Tr":
                    state["mode"] = int(operands[0]) if operands and isinstance(operands[0], (int, float)) else 0
                    continue
                mode = state.get("mode", 0)
                pending = [state.get("font")] if op in SHOWS else []
                if op in FILLS and (op not in SHOWS or mode in TEXT_FILLS):
                    pending += [state.get("fill"), state.get("fill pattern")]
                if op in STROKES or (op in SHOWS and mode in TEXT_STROKES):
                    pending += [state.get("stroke"), state.get("stroke pattern")]
                for got in pending:
                    if got:
                        used.setdefault(got[0], set()).add(got[1])
                if op in FILLS or op in STROKES or op in ("Do", "sh"):
                    values = frozenset((k, v) for k, v in state.get("gstate", {}).items()
                                       if GSTATE_DEFAULTS.get(k) != v
                                       and not (k in DEVICE_ENTRIES and v in DEVICE_DEFAULTS))
                    if values:
                        in_force.add(values)
                if op not in RESOURCE_USES:
                    continue
                group_key, at = RESOURCE_USES[op]
                name = operands[at] if len(operands) > abs(at) else None
                got = entry_of(group_key, name) if isinstance(name, pikepdf.Name) else None
                if op == "Tf":
                    state["font"] = got
                elif op in ("cs", "CS"):
                    side = "fill" if op == "cs" else "stroke"
                    state[side], state[side + " pattern"] = got, None
                elif op in ("scn", "SCN"):
                    state[("fill" if op == "scn" else "stroke") + " pattern"] = got
                elif op == "gs":
                    if isinstance(name, pikepdf.Name):
                        state["gstate"] = dict(state.get("gstate", {}), **gstate_entries(res, name))
                elif got:
                    used.setdefault(got[0], set()).add(got[1])
            counts = {k: len(v) for k, v in used.items()}
            counts["gstates"] = in_force
            pages.append(counts)
        return pages


def lost_resources(src, out, incomplete):
    """Where a rewritten page's content names fewer resources of a category
    than the page it came from (an ExtGState dropped, say)."""
    lost = []
    for n, (before, after) in enumerate(zip(resources_used(src), resources_used(out)), 1):
        if n in incomplete:
            continue
        missing = before.pop("gstates", set()) - after.pop("gstates", set())
        for values in sorted(missing, key=sorted)[:1]:
            lost.append(f"page {n} paints with graphics-state values {dict(sorted(values))} it no longer has")
        for group, count in sorted(before.items()):
            if after.get(group, 0) < count:
                lost.append(f"page {n} uses {after.get(group, 0)} of its {count} {group[1:]} resources")
    return lost


# Of each corpus file, the pages among the first DRAWN_PAGES that clip with
# text or show Type 3 text are drawn after the rewrite, as the text is
# compared on the first 20: what the writer does on one page of a maker it
# does on the next, and drawing every page of a manual costs minutes.
DRAWN_PAGES = 20


# The text rendering modes that add the text to the clip.
TEXT_CLIP_MODES = {4, 5, 6, 7}


def uses_text_clip(content_ops):
    """Whether the parsed content sets a clipping text rendering mode."""
    import decimal
    for operands, operator in content_ops:
        if str(operator) == "Tr" and operands and isinstance(operands[0], (int, float, decimal.Decimal)) \
                and int(operands[0]) in TEXT_CLIP_MODES:
            return True
    return False


def has_type3(resources, depth=0):
    """A Type 3 font among the resources' fonts, or those of a form they
    hold (two levels down)."""
    import pikepdf
    if not isinstance(resources, pikepdf.Dictionary):
        return False
    fonts = resources.get("/Font")
    if isinstance(fonts, pikepdf.Dictionary):
        for key in fonts.keys():
            font = fonts[key]
            if isinstance(font, pikepdf.Dictionary) and font.get("/Subtype") == pikepdf.Name.Type3:
                return True
    xobjects = resources.get("/XObject")
    if depth < 2 and isinstance(xobjects, pikepdf.Dictionary):
        for key in xobjects.keys():
            form = xobjects[key]
            if isinstance(form, pikepdf.Stream) and form.get("/Subtype") == pikepdf.Name.Form \
                    and has_type3(form.get("/Resources"), depth + 1):
                return True
    return False


def forms_clip_with_text(resources, depth=0):
    import pikepdf
    xobjects = resources.get("/XObject") if isinstance(resources, pikepdf.Dictionary) else None
    if depth >= 2 or not isinstance(xobjects, pikepdf.Dictionary):
        return False
    for key in xobjects.keys():
        form = xobjects[key]
        if not isinstance(form, pikepdf.Stream) or form.get("/Subtype") != pikepdf.Name.Form:
            continue
        try:
            if uses_text_clip(pikepdf.parse_content_stream(form, "Tr")) or \
                    forms_clip_with_text(form.get("/Resources"), depth + 1):
                return True
        except pikepdf.PdfError:
            continue
    return False


def clip_and_type3_pages(path):
    """The numbers of the pages among the first DRAWN_PAGES that clip with
    text (their content or a form they draw) or have a Type 3 font."""
    import pikepdf
    found = []
    with pikepdf.Pdf.open(path) as pdf:
        for n, page in enumerate(pdf.pages[:DRAWN_PAGES], 1):
            res = page_resources(page)
            try:
                clip = uses_text_clip(pikepdf.parse_content_stream(page, "Tr"))
            except pikepdf.PdfError:
                clip = False
            if clip or has_type3(res) or forms_clip_with_text(res):
                found.append(n)
    return found


def text_comparable(path):
    """No page uses what the tree does not carry yet."""
    import pikepdf
    with pikepdf.Pdf.open(path) as pdf:
        for page in pdf.pages:
            res = page.obj.get("/Resources")
            if not isinstance(res, pikepdf.Dictionary):
                continue
            for key in ("/ExtGState", "/Pattern", "/Shading"):
                group = res.get(key)
                if isinstance(group, pikepdf.Dictionary) and len(group.keys()):
                    return False
    return True


def page_count(path):
    r = run(["qpdf", "--show-npages", path])
    try:
        return int(r.stdout.split()[0])
    except (IndexError, ValueError):
        return 0


def check_corpus_file(path, name, tmp, draw_pages=None):
    """Raises Excluded when qpdf --check does not pass the file or it has more
    than MAX_PAGES pages, Failed or Mismatch where the rewrite falls short.
    draw_pages: which pages are drawn (by default those that clip with text
    or show Type 3 text)."""
    src = oracle.unzipped(path, tmp)
    if not qpdf_clean(src):
        raise oracle.Excluded("qpdf --check does not pass it")
    if page_count(src) > MAX_PAGES:
        raise oracle.Excluded(f"more than {MAX_PAGES} pages: not rewritten")
    out = os.path.join(tmp, "out.pdf")
    r, err, incomplete = rewrite(src, out)
    if not r.ok:
        raise r.failed("rewrite")
    if not qpdf_clean(out):
        raise Mismatch(f"{name}: the rewrite fails qpdf --check")
    lost = lost_resources(src, out, incomplete)
    if lost:
        raise Mismatch(f"{name}: the rewrite loses resources: {'; '.join(lost[:3])}")
    if incomplete:
        before, after = page_contents(src), page_contents(out)
        for n in incomplete:
            if before[n - 1] != after[n - 1]:
                raise Mismatch(f"{name}: incomplete page {n} does not keep its content")
    drawn = [n for n in (clip_and_type3_pages(src) if draw_pages is None else draw_pages(src)) if n not in incomplete]
    if drawn:
        try:
            draws_alike(src, out, name, os.path.join(tmp, "draw"), CORPUS_SHARE, pages=drawn)
        except Mismatch as e:
            raise oracle.Failed(DRAWN_DIFFERS, str(e))
    if not incomplete and text_comparable(src):
        # The same characters, each as often: the writer shows each string of
        # a TJ with its own Tj, and pdftotext groups and orders text shown
        # apart otherwise than one TJ's (a wide kerning gap becomes a line
        # break there, and blocks move), so layout and order do not count.
        same = sorted(b"".join(text(src, 20).split()).decode("utf-8", "replace")) == \
            sorted(b"".join(text(out, 20).split()).decode("utf-8", "replace"))
        if not same:
            raise oracle.Failed(TEXT_DIFFERS, "pdftotext reads other text after the rewrite")


# Text clips and bitmap Type 3 text as other writers make them, made at
# test time from the fixtures and from a PostScript program: Ghostscript's
# PDF writer keeps text clips as text (from PostScript, charpath clips become
# path clips), cairo turns them into paths and Type 3 glyphs into its own
# Type 3 fonts.
CLIP_POSTSCRIPT = b"""%!PS
<< /PageSize [300 300] >> setpagedevice
/grad << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 300 300] /Extend [true true]
  /Function << /FunctionType 2 /Domain [0 1] /C0 [1 0.8 0] /C1 [0.6 0 0.8] /N 1 >> >> def
/Helvetica-Bold findfont 96 scalefont setfont
gsave newpath 10 170 moveto (Wave) true charpath clip newpath
  grad shfill 0 0 1 setrgbcolor 0 0 300 120 rectfill grestore
gsave 30 30 200 100 rectclip newpath 10 40 moveto (Nest) true charpath clip newpath grad shfill grestore
0 0.6 0 setrgbcolor 230 20 50 50 rectfill
showpage
"""
MADE_FROM = ("text-clips.pdf", "type3-bitmap.pdf")


def made_files(check, fixtures, work):
    """The paths of the files the other writers make, in the folder work."""
    def gs(src, dst):
        return ["gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite", "-sOutputFile=" + dst, src]
    made = []
    script = os.path.join(work, "clip.ps")
    with open(script, "wb") as f:
        f.write(CLIP_POSTSCRIPT)
    jobs = [(gs(script, os.path.join(work, "gs-charpath-clip.pdf")), "gs-charpath-clip.pdf")]
    for source in MADE_FROM:
        src = os.path.join(fixtures, source)
        jobs.append((gs(src, os.path.join(work, "gs-" + source)), "gs-" + source))
        jobs.append((["pdftocairo", "-pdf", src, os.path.join(work, "cairo-" + source)], "cairo-" + source))
    for cmd, name in jobs:
        r = run(cmd)
        out = os.path.join(work, name)
        if r.returncode != 0 or not os.path.isfile(out):
            check.cannot_run(f"{cmd[0]} cannot make {name}: {r.stderr.decode(errors='replace')[:200]}")
            continue
        made.append(out)
    return made


def every_page(path):
    return list(range(1, page_count(path) + 1))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("set", choices=["fixtures", "made", "docs", "public"])
    ap.add_argument("dir", nargs="?")
    ap.add_argument("--forms", action="store_true", help="write every form the pages draw anew too")
    chosen = sys.argv[1] if len(sys.argv) > 1 else ""
    check = oracle.Check("rewrite-" + chosen,
                         known=None if chosen in ("fixtures", "made") else "known-rewrite-%s.txt" % chosen)
    a = check.parse(ap)
    if a.forms:
        REWRITE_FLAGS.append("--forms")
    for program in ("zuvi-dump", "docmodel-file-content-dump"):
        TOOLS[program] = check.tool(program, "CONTENT_DUMP" if program != "zuvi-dump" else None)
    check.need("qpdf", "pdftotext", "pdftoppm", "mutool")
    check.need_module("pikepdf")
    check.need_module("numpy")
    # A private font configuration: results must not depend on the machine's
    # fonts (and its own configuration is not read).
    workdir = tempfile.mkdtemp(prefix="zuvi-rewrite-fonts-")
    conf = os.path.join(workdir, "fonts.conf")
    with open(conf, "w") as f:
        f.write('<?xml version="1.0"?>\n<fontconfig><dir>/usr/share/fonts/truetype/liberation2</dir>'
                "<cachedir>%s</cachedir></fontconfig>\n" % os.path.join(workdir, "cache"))
    os.environ["FONTCONFIG_FILE"] = conf
    try:
        if a.set == "fixtures":
            listing = check.files(sorted(glob.glob(os.path.join(a.dir or "", "*.pdf"))))
            if not listing:
                check.cannot_run(f"no fixtures in {a.dir}")
            one = check_fixture
        elif a.set == "made":
            check.need("gs", "pdftocairo")
            listing = [(p, os.path.basename(p)) for p, _ in check.files(made_files(check, a.dir or "", workdir))]
            one = None
        else:
            listing = check.docs() if a.set == "docs" else check.corpus()
            one = check_corpus_file
        for path, name in check.shard(listing, a):
            with check.file(name), tempfile.TemporaryDirectory(prefix="zuvi-rewrite-") as tmp:
                try:
                    if one is check_fixture:
                        check_fixture(path, tmp)
                        if name.endswith(EDITED_FIXTURE):
                            check_edit_keeps_clip(path, tmp)
                    elif one is None:
                        check_corpus_file(path, name, tmp, every_page)
                    else:
                        one(path, name, tmp)
                except Mismatch as e:
                    raise oracle.Failed("differ", str(e))
        return check.finish(a.min_files)
    finally:
        shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
