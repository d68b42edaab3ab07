#!/usr/bin/env python3
"""Fonts of real files against poppler's and MuPDF's readings.

For every file of the shard:
  * `zuvi-dump fonts` against `pdffonts`: every font object pdffonts lists
    is in the listing (fonts of forms, patterns, Type 3 glyphs and
    appearance streams too); for each font object that both list (Type 1,
    TrueType and Type 0 classes), the type, emb, sub and uni columns; for
    Type 3 fonts the type and uni;
  * `zuvi-dump glyphs` against `mutool trace`: per page, the glyphs shown
    with embedded simple and composite fonts and with Type 3 fonts, in order
    (fonts only appearance streams use are left out: the glyph listing
    follows the page content):
    the glyph (name for Type 1 fonts, index for TrueType, code for Type 3),
    the advance (within 0.001), and the
    first character where a ToUnicode map or the glyph list gives it.

The public test files come from ORLO_CORPUS_DIR, read in place.

A file whose result differs, or that pdffonts reads and zuvi-dump does not,
fails unless known-fonts.txt lists it with the reason; a listed file that
agrees fails too, so the list stays true (tests/support/orlo_oracle.py holds
the verdict rule). Files of which no font is compared do not count toward
--min-files. A missing tool or corpus fails.
"""
import argparse
import glob
import html
import os
import re
import shutil
import sys
import tempfile

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..", "..",
                                "tests", "support"))
import orlo_oracle as oracle  # noqa: E402

TOOL_TIMEOUT = 120
# The installed fonts the document model may substitute with.
FONT_DIRS = ["/usr/share/fonts/truetype/liberation2", "/usr/share/fonts/truetype/freefont"]


def run(args):
    """A reference tool's exit code (None when it timed out) and output."""
    r = oracle.run(args, timeout=TOOL_TIMEOUT)
    return r.returncode, r.stdout, r.stderr


PDFFONTS_ROW = re.compile(r"^(.*?)\s+(CID Type 0C \(OT\)|CID Type 0C|CID Type 0|CID TrueType \(OT\)|CID TrueType|"
                          r"Type 1C \(OT\)|Type 1C|Type 1|Type 3|TrueType \(OT\)|TrueType|unknown)\s+(\S+)\s+"
                          r"(yes|no)\s+(yes|no)\s+(yes|no)\s+(\d+)\s+(\d+)\s*$")


def pdffonts(path):
    """Rows read by their fixed words from the right: a long name pushes the
    columns out of the places the line of dashes marks."""
    code, out, _ = run(["pdffonts", path])
    if code != 0:
        return None
    fonts = {}
    for line in out.decode("latin-1").splitlines()[2:]:
        m = PDFFONTS_ROW.match(line)
        if not m:
            continue  # an inline font has no object number
        _name, ftype, _enc, emb, sub, uni, number, _gen = m.groups()
        fonts[int(number)] = (ftype, emb, sub, uni)
    return fonts


def expected_type(cls, kind):
    if kind == 1:
        return ("Type 1",)
    if kind == 3:
        return ("Type 1C",)
    if kind == 5:
        return ("Type 1C (OT)", "TrueType (OT)")
    if kind == 2:
        return ("TrueType",)
    return ("Type 1",) if cls == "Type1" else ("TrueType",)


def expected_cid_type(cls, kind):
    if cls == "Type0/CIDFontType2":
        return ("CID TrueType", "CID TrueType (OT)")
    if kind == 4:
        return ("CID Type 0C",)
    if kind == 5:
        return ("CID Type 0C (OT)", "CID TrueType (OT)")
    return ("CID Type 0", "CID Type 0C")


FONT_LINE = re.compile(r"^  (?:annot (\d+) )?/(\S+) (?:obj (\d+)|inline) (Type1|TrueType|Type3|Type0/CIDFontType[02]) base (\S+) file (\d+) emb (\w+) sub (\w+) uni (\w+)"
                       r" substitution (\d) flags (\d+)$")


def zuvi_fonts(dump, path):
    """The fonts per page; Failed where zuvi-dump does not succeed."""
    r = oracle.run([dump, "fonts", path], timeout=TOOL_TIMEOUT)
    if not r.ok:
        raise r.failed("zuvi-dump fonts")
    # Names come as UTF-8 text: output that is not fails the file.
    out = r.stdout.decode("utf-8")
    pages = {}
    page = 0
    for line in out.splitlines():
        if line.startswith("page "):
            page = int(line.split()[1])
            pages[page] = []
            continue
        m = FONT_LINE.match(line)
        if m:
            g = m.groups()[1:]
            pages[page].append({
                "name": g[0], "obj": int(g[1]) if g[1] else None, "class": g[2], "base": g[3],
                "kind": int(g[4]), "emb": g[5], "sub": g[6], "uni": g[7], "flags": int(g[9]),
                "annot": m.group(1),
            })
        elif " error " in line:
            # A simple font must load; a Type 0 or Type 3 font gives "none".
            pages[page].append({"error": line.strip()})
        elif " Type1 " in line or " TrueType " in line:
            raise oracle.Failed("differ", "unexpected fonts line: " + line)
    return pages


COMPARED = {"fonts": 0, "glyphs": 0}


def check_fonts(pages, reference):
    problems = []
    seen = set()
    listed = {f["obj"] for fonts in pages.values() for f in fonts if f.get("obj") is not None}
    for number in sorted(set(reference) - listed):
        problems.append("pdffonts lists font obj %d %s, the listing lacks it" % (number, reference[number][0]))
    for fonts in pages.values():
        for f in fonts:
            if "error" in f:
                problems.append("font does not load: " + f["error"])
                continue
            if f["obj"] is None or f["obj"] in seen:
                continue  # inline fonts have no object number to match
            seen.add(f["obj"])
            theirs = reference.get(f["obj"])
            if theirs is None:
                continue
            ftype, emb, sub, uni = theirs
            COMPARED["fonts"] += 1
            mine = (f["emb"], f["sub"], f["uni"])
            if f["class"] == "Type3":
                # Drawn from its own procedures: no program to be embedded
                # or a subset, which pdffonts reports as embedded.
                if ftype != "Type 3" or f["uni"] != uni:
                    problems.append("font obj %d: Type3 uni %s, pdffonts %s uni %s" % (f["obj"], f["uni"], ftype, uni))
                continue
            expected = expected_cid_type if f["class"].startswith("Type0") else expected_type
            if ftype not in expected(f["class"], f["kind"]) or mine != (emb, sub, uni):
                problems.append("font obj %d %s: %s kind %d %s, pdffonts %s %s" %
                                (f["obj"], f["base"], f["class"], f["kind"], mine, ftype, (emb, sub, uni)))
    return problems


GLYPH_LINE = re.compile(r"^page (\d+) font /\S+ (\S+) code ((?:[0-9A-F]{2})+) glyph (\S+) width (\S+) unicode (\S+)(?: via (\w+))?$")


def zuvi_glyphs(dump, path):
    r = oracle.run([dump, "glyphs", path], timeout=TOOL_TIMEOUT)
    if not r.ok:
        raise r.failed("zuvi-dump glyphs")
    out = r.stdout
    pages = {}
    for line in out.decode("utf-8").splitlines():
        m = GLYPH_LINE.match(line)
        if not m:
            continue
        uni = None if m.group(6) == "none" else int(m.group(6)[2:], 16)
        pages.setdefault(int(m.group(1)), []).append(
            (m.group(2), m.group(4), float(m.group(5)), uni, m.group(7), int(m.group(3), 16)))
    return pages


PAGE_TAG = re.compile(r'<page number="(\d+)"')
SPAN_TAG = re.compile(r'<span font="([^"]*)"(?: wmode="(\d)")?')
G_TAG = re.compile(r'<g unicode="([^"]*)" glyph="([^"]*)" x="[^"]*" y="[^"]*" adv="([^"]*)"')


TEXT_TAG = re.compile(r'<(fill_text|stroke_text|clip_text|clip_stroke_text|ignore_text)\b')


def mutool_glyphs(path):
    """Text drawn with fill and stroke (rendering mode 2 or 6) comes out of
    mutool twice, as fill_text and then stroke_text of the same glyphs; the
    content shows them once, so the repeat is dropped."""
    code, out, _ = run(["mutool", "trace", path])
    if code is None:
        return None
    pages = {}
    page, font, vertical = 0, None, False
    element, current, last_fill = None, [], None

    def close():
        nonlocal current, last_fill
        if element == "stroke_text" and last_fill is not None and \
                [(g[0], g[1]) for g in current] == [(g[0], g[1]) for g in last_fill[1]] and last_fill[0] == page:
            current = []
        pages.setdefault(page, []).extend(current)
        if element == "fill_text":
            last_fill = (page, current)
        elif element is not None:
            last_fill = None
        current = []

    for line in out.decode("utf-8", "replace").splitlines():
        m = PAGE_TAG.search(line)
        if m:
            close()
            element, last_fill = None, None
            page = int(m.group(1))
            continue
        m = TEXT_TAG.search(line)
        if m:
            close()
            element = m.group(1)
            continue
        m = SPAN_TAG.search(line)
        if m:
            font = html.unescape(m.group(1))
            vertical = m.group(2) == "1"
            continue
        m = G_TAG.search(line)
        if m:
            text = html.unescape(m.group(1))
            # Vertical text advances down: mutool gives no horizontal advance.
            current.append((font, html.unescape(m.group(2)), None if vertical else float(m.group(3) or 0),
                            ord(text[0]) if text else None))
    close()
    return pages


def unescape_name(name):
    return re.sub(r"#([0-9A-F]{2})", lambda m: chr(int(m.group(1), 16)), name)


def font_key(name):
    # MuPDF names a composite font by its descendant, whose name lacks the
    # Type 0 font's CMap suffix, and keeps the first 31 bytes of a name; a
    # Type 3 font without a name is "Unnamed-T3" there ("-" here).
    if name == "-":
        return "Unnamed-T3"
    for suffix in ("-Identity-H", "-Identity-V"):
        if name.endswith(suffix):
            name = name[:-len(suffix)]
    return name[:31]


def same_glyph(mine, theirs):
    """A Type 1 glyph name, or a TrueType index with the program's name after
    "/"; mutool gives the name where the program has one, else the index."""
    if mine == theirs:
        return True
    index, _, name = mine.partition("/")
    return theirs == index or (name != "" and theirs == name)


def check_glyphs(font_pages, mine, theirs):
    problems = []
    for page, fonts in font_pages.items():
        comparable, others, type3 = set(), set(), set()
        for f in fonts:
            if "error" in f or f["annot"]:
                continue
            base = f["base"]
            if f["class"] == "Type3":
                type3.add(base)
                comparable.add(base)
            elif f["emb"] == "yes" and f["kind"] != 0:
                comparable.add(base)
            else:
                others.add(base)
        comparable = {font_key(unescape_name(b)) for b in comparable - others}
        type3 = {font_key(unescape_name(b)) for b in type3}
        ours = [g for g in mine.get(page, []) if font_key(unescape_name(g[0])) in comparable]
        ref = [g for g in theirs.get(page, []) if g[0] is not None and font_key(g[0]) in comparable]
        if len(ours) != len(ref):
            problems.append("page %d: %d glyphs, mutool %d" % (page, len(ours), len(ref)))
            continue
        COMPARED["glyphs"] += len(ours)
        for i, (a, b) in enumerate(zip(ours, ref)):
            base, glyph, width, uni, via, code = a
            _, rglyph, radv, runi = b
            # mutool names a Type 3 glyph by its code.
            glyph_differs = rglyph != str(code) if font_key(unescape_name(base)) in type3 else \
                not same_glyph(glyph, rglyph)
            if glyph_differs or (radv is not None and abs(width - radv) > 0.001 + 1e-6) or \
                    (uni is not None and via in ("cmap", "list") and runi is not None and not same_unicode(uni, runi)):
                problems.append("page %d glyph %d (%s): %s %.4f %s, mutool %s %s %s" %
                                (page, i, base, glyph, width, uni, rglyph,
                                 "vertical" if radv is None else "%.4f" % radv, runi))
                break
    return problems


def same_unicode(mine, theirs):
    """The ToUnicode map keeps UTF-16 units as they are (a surrogate pair is
    two characters), so a character past U+FFFF starts with its high
    surrogate here; mutool combines the pair."""
    if mine == theirs:
        return True
    return theirs > 0xFFFF and mine == 0xD800 + ((theirs - 0x10000) >> 10)


def check_file(check, dump, path, name):
    reference = pdffonts(path)
    if reference is None:
        raise oracle.Excluded("pdffonts does not read it")
    compared = dict(COMPARED)
    pages = zuvi_fonts(dump, path)
    problems = check_fonts(pages, reference)
    theirs = mutool_glyphs(path)
    if theirs is not None:
        problems += check_glyphs(pages, zuvi_glyphs(dump, path), theirs)
    if problems:
        # A listed difference is named by a text that stands in one of the
        # problems; any other is plain "differ".
        listed = check.known.get(name, ("",))[0]
        what = listed[len("differ: "):] if listed.startswith("differ: ") else None
        outcome = listed if what and any(what in p for p in problems) else "differ"
        raise oracle.Failed(outcome, "\n  " + "\n  ".join(problems[:8]))
    if compared == COMPARED:
        raise oracle.Excluded("no font that both readers list")


def private_font_config():
    """A private font configuration, so that results do not depend on the
    machine's fonts (and its own configuration is not read); the folder to
    remove afterwards."""
    workdir = tempfile.mkdtemp(prefix="orlo-fonts-check-")
    conf = os.path.join(workdir, "fonts.conf")
    with open(conf, "w") as f:
        f.write('<?xml version="1.0"?>\n<fontconfig>' + "".join("<dir>%s</dir>" % d for d in FONT_DIRS) +
                "<cachedir>%s</cachedir></fontconfig>\n" % os.path.join(workdir, "cache"))
    os.environ["FONTCONFIG_FILE"] = conf
    return workdir


def main():
    check = oracle.Check("fonts", known="known-fonts.txt")
    parser = argparse.ArgumentParser()
    parser.add_argument("inputs", nargs="+", help="PDF files and folders of them")
    args = check.parse(parser)
    dump = check.tool("zuvi-dump")
    check.need("pdffonts", "mutool")
    listing = check.corpus()
    for item in args.inputs:
        if os.path.isdir(item):
            listing += check.files(glob.glob(os.path.join(glob.escape(item), "**", "*.pdf"), recursive=True))
        else:
            listing += check.files([item])
    listing = sorted(set(listing), key=lambda f: f[1])

    workdir = private_font_config()
    try:
        for path, name in check.shard(listing, args):
            with check.file(name):
                check_file(check, dump, path, name)
    finally:
        shutil.rmtree(workdir, ignore_errors=True)
    print("%d fonts and %d glyphs compared" % (COMPARED["fonts"], COMPARED["glyphs"]))
    return check.finish(args.min_files)


if __name__ == "__main__":
    sys.exit(main())
