#!/usr/bin/python3
"""The text commands through zuvi-commands against the reference tools.

fixtures: each case runs its steps on a mutool-made fixture, saves, and the
edited page's text (pdftotext -raw, white space runs as one space) must be
the expected text exactly, every other page's text byte-equal to the
input's, the page count as pdfinfo gives the input's and qpdf --check clean;
the same steps undone must give back the input's text and annotations, and
undone then redone the edited text again. Cases with a look of their own
check it in pdffonts, the content streams (qpdf --qdf) or the word boxes
(pdftotext -bbox).

corpus: on every corpus file pdftotext reads with text on its first page, a
typed string, a deletion and a change of colour, size and style there, then
undone, must leave the file's text, page count and annotations as they were;
the other pages' text stays as it was, and the saved files pass qpdf --check
(or are no worse than the file read).

  commands_check.py fixtures --work DIR
  commands_check.py corpus [--shard I --shards N --min-files K]
  (ZUVI_COMMANDS names zuvi-commands; ORLO_CORPUS_DIR the corpus; a missing
  tool or corpus fails)
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..", "tests",
                                "support"))
import orlo_oracle as oracle  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "data")
TIMEOUT = 600
MOST_CORPUS_BYTES = 2 << 20
# Word boxes of two saves of the same words, in points.
BOX_TOLERANCE = 0.05

ORIGINAL_PAGE1 = "Alpha beta gamma Delta epsilon Turned words"

# name, fixture, edited page (from 0), steps, expected text of that page.
CASES = [
    ("type a character", "three-pages.pdf", 1, ["InsertChar", "1", "5", "0x58"],
     "AlphaX beta gamma Delta epsilon Turned words"),
    ("type a string", "three-pages.pdf", 1, ["InsertText", "1", "0", "Hey "], "Hey " + ORIGINAL_PAGE1),
    ("delete a word", "three-pages.pdf", 1, ["DeleteCharsRange", "1", "6", "11"],
     "Alpha gamma Delta epsilon Turned words"),
    ("delete reversed", "three-pages.pdf", 1, ["DeleteCharsRange", "1", "11", "6"],
     "Alpha gamma Delta epsilon Turned words"),
    ("replace a word", "three-pages.pdf", 1, ["ReplaceText", "1", "6", "10", "BETA"],
     "Alpha BETA gamma Delta epsilon Turned words"),
    ("bold", "three-pages.pdf", 1, ["ChangeFontStyle", "1", "0", "5", "1"], ORIGINAL_PAGE1),
    ("bigger", "three-pages.pdf", 1, ["ChangeFontSize", "1", "6", "10", "24"], ORIGINAL_PAGE1),
    ("red", "three-pages.pdf", 1, ["ChangeTextColor", "1", "0", "5", "00FF0000"], ORIGINAL_PAGE1),
    ("another family", "three-pages.pdf", 1, ["ChangeFont", "1", "0", "5", "Liberation Sans"], ORIGINAL_PAGE1),
    ("merge blocks", "three-pages.pdf", 1, ["MergeTextBlocks", "1", "2", "20"], ORIGINAL_PAGE1),
    ("move a block", "three-pages.pdf", 1, ["TransformTextBlock", "1", "0", "140", "265", "0", "140", "20", "0", "0"],
     ORIGINAL_PAGE1),
    ("new block typed into", "three-pages.pdf", 2, ["NewTextBlock", "2", "50", "50", "12", "InsertText", "2", "0",
                                                    "New"], "New"),
    ("delete a block", "three-pages.pdf", 1, ["DeleteTextBlock", "1", "1"], "Alpha beta gamma Turned words"),
    ("across three pages", "gap.pdf", 2, ["DeleteCharsRange", "0", "6", "2:4"], "there"),
]


def run(tool, args, label):
    r = oracle.run([tool] + args, timeout=TIMEOUT, text=True)
    if r.timed_out:
        raise oracle.Failed("timeout", label)
    if oracle.sanitizer_report(r.stderr):
        raise oracle.Failed("sanitizer", "%s: %s" % (label, r.stderr[-2000:]))
    return r


def page_text(path, page, raw=True):
    args = ["pdftotext"] + (["-raw"] if raw else []) + ["-f", str(page + 1), "-l", str(page + 1), path, "-"]
    return subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, check=True).stdout


def spaced(data):
    return " ".join(data.decode("utf-8", "replace").split())


def pages(path):
    out = subprocess.run(["pdfinfo", path], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                         errors="replace", check=True).stdout
    return int(re.search(r"^Pages:\s+(\d+)", out, re.M).group(1))


# qpdf's exit codes: 0 clean, 3 read with warnings (a repaired file).
QPDF_READ = (0, 3)


def annotations(path):
    q = subprocess.run(["qpdf", "--json", "--json-key=pages", path], stdout=subprocess.PIPE,
                       stderr=subprocess.DEVNULL, text=True, errors="replace")
    if q.returncode not in QPDF_READ:
        raise subprocess.CalledProcessError(q.returncode, q.args)
    out = q.stdout
    return len(re.findall(r'"annotations"\s*:\s*\[\s*\{', out)), out.count('"annotations": [')


def qpdf_check(path):
    return subprocess.run(["qpdf", "--check", path], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                          errors="replace")


def sound(path, label, source=None):
    """qpdf --check clean, or no worse than the source: a damaged stream the
    edit did not touch is saved as it was read."""
    q = qpdf_check(path)
    if q.returncode == 0:
        return
    if q.returncode in QPDF_READ and source and qpdf_check(source).returncode != 0:
        return
    raise oracle.Failed("differ", "%s: qpdf --check: %s" % (label, oracle.last_line(q.stdout)))


def steps_of(case_steps):
    """The number of commands among the steps (their names begin with a capital)."""
    return sum(1 for s in case_steps if s[:1].isupper() and s.isalpha())


# Lines of a save that differ between two saves of the same content.
PER_SAVE = re.compile(rb"^\s*/(ID|CreationDate|ModDate)\b.*$|^\s*<[0-9a-f]+>\s*<[0-9a-f]+>\s*\]?\s*$", re.M)


def qdf_content(path, work):
    """The file in qpdf's QDF form, without what each save writes anew."""
    out = os.path.join(work, os.path.basename(path) + ".qdf")
    subprocess.run(["qpdf", "--qdf", "--object-streams=disable", path, out], check=True)
    with open(out, "rb") as f:
        return PER_SAVE.sub(b"", f.read())


def word_boxes(path, page):
    html = subprocess.run(
        ["pdftotext", "-bbox", "-f", str(page + 1), "-l", str(page + 1), path, "-"], stdout=subprocess.PIPE,
        check=True).stdout.decode()
    return [(m.group(5), tuple(float(m.group(k)) for k in range(1, 5))) for m in re.finditer(
        r'<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>', html)]


def look(name, source, out, work):
    """The checks of a case's look beyond its text."""
    if name == "bold":
        fonts = subprocess.run(["pdffonts", out], stdout=subprocess.PIPE, text=True, check=True).stdout
        if "Helvetica-Bold" not in fonts:
            raise oracle.Failed("differ", "no Helvetica-Bold in pdffonts: %s" % fonts)
    elif name == "bigger":
        before = dict(word_boxes(source, 1))
        after = dict(word_boxes(out, 1))
        grew = after["beta"][3] - after["beta"][1] > 1.5 * (before["beta"][3] - before["beta"][1])
        if not grew or abs((after["Alpha"][3] - after["Alpha"][1]) - (before["Alpha"][3] - before["Alpha"][1])) > 0.5:
            raise oracle.Failed("differ", "word heights %s -> %s" % (before, after))
    elif name == "move a block":
        before = dict(word_boxes(source, 1))
        after = dict(word_boxes(out, 1))
        dx = after["Alpha"][0] - before["Alpha"][0]
        if abs(dx - 100) > 1 or abs(after["Delta"][0] - before["Delta"][0]) > BOX_TOLERANCE:
            raise oracle.Failed("differ", "moved by %.2f: %s -> %s" % (dx, before, after))
    elif name == "red":
        content = qdf_content(out, work)
        if not re.search(rb"\b1 0 0 rg\b", content):
            raise oracle.Failed("differ", "no red fill colour in the content")
    elif name == "another family":
        fonts = subprocess.run(["pdffonts", out], stdout=subprocess.PIPE, text=True, check=True).stdout
        if "LiberationSans" not in fonts:
            raise oracle.Failed("differ", "no LiberationSans in pdffonts: %s" % fonts)


def fixtures(check, tool, work):
    for name, fixture, page, steps, expected in CASES:
        source = os.path.join(DATA, fixture)
        n = steps_of(steps)
        with check.file(name):
            done = os.path.join(work, "done.pdf")
            r = run(tool, [source, done] + steps, name)
            if r.returncode != 0:
                raise oracle.Failed("refuse", "%s: %s %s" % (name, r.stdout.strip(), oracle.last_line(r.stderr)))
            got = spaced(page_text(done, page))
            if got != expected:
                raise oracle.Failed("differ", "page %d reads %r, not %r" % (page, got, expected))
            count = pages(source)
            if pages(done) != count:
                raise oracle.Failed("differ", "%d pages, not %d" % (pages(done), count))
            for other in range(count):
                if other != page and not (fixture == "gap.pdf" and other == 0) and \
                        page_text(done, other) != page_text(source, other):
                    raise oracle.Failed("differ", "page %d changed" % other)
            sound(done, name)
            look(name, source, done, work)

            undone = os.path.join(work, "undone.pdf")
            r = run(tool, ["--undo", str(n), source, undone] + steps, name + " undone")
            if r.returncode != 0:
                raise oracle.Failed("refuse", "undo: %s" % oracle.last_line(r.stderr))
            for p in range(count):
                if spaced(page_text(undone, p)) != spaced(page_text(source, p)):
                    raise oracle.Failed("differ", "undone page %d reads %r" % (p, spaced(page_text(undone, p))))
            if pages(undone) != count or annotations(undone) != annotations(source):
                raise oracle.Failed("differ", "undone: pages or annotations differ")
            sound(undone, name + " undone")

            redone = os.path.join(work, "redone.pdf")
            r = run(tool, ["--undo", str(n), "--redo", str(n), source, redone] + steps, name + " redone")
            if r.returncode != 0 or spaced(page_text(redone, page)) != expected:
                raise oracle.Failed("differ", "redone page %d reads %r" % (page, spaced(page_text(redone, page))))
            sound(redone, name + " redone")

    # Colours: the alpha byte is ignored, equal components are a grey.
    with check.file("colours"):
        source = os.path.join(DATA, "three-pages.pdf")
        outs = {}
        for colour in ("00FF0000", "FFFF0000", "00808080"):
            out = os.path.join(work, "colour-%s.pdf" % colour)
            r = run(tool, [source, out, "ChangeTextColor", "1", "0", "5", colour], colour)
            if r.returncode != 0:
                raise oracle.Failed("refuse", colour)
            outs[colour] = qdf_content(out, work)
        if outs["00FF0000"] != outs["FFFF0000"]:
            raise oracle.Failed("differ", "the alpha byte changed the file")
        grey = outs["00808080"]
        if not re.search(rb"\.50196\d* g\b", grey) or re.search(rb"\.50196\d* \.50196\d* \.50196\d* rg", grey):
            raise oracle.Failed("differ", "a grey colour is not written with g")

    # Values that change nothing, and refused steps that save nothing.
    with check.file("no change"):
        source = os.path.join(DATA, "three-pages.pdf")
        out = os.path.join(work, "size0.pdf")
        r = run(tool, [source, out, "ChangeFontSize", "1", "0", "5", "0"], "size 0")
        if r.returncode != 0 or word_boxes(out, 1) != word_boxes(source, 1):
            raise oracle.Failed("differ", "size 0 changed the words")
        for steps, code in ((["ChangeFontStyle", "1", "0", "5", "4"], "19"),
                            (["InsertChar", "1", "0", "0x2000E"], "131086"),
                            (["ChangeFontSize", "1", "0", "5", "nan"], "3")):
            refused = os.path.join(work, "refused.pdf")
            if os.path.exists(refused):
                os.remove(refused)
            r = run(tool, [source, refused] + steps, " ".join(steps))
            if r.returncode != 1 or ("failed %s:" % code) not in r.stdout or os.path.exists(refused):
                raise oracle.Failed("differ", "%s: exit %s, %r" % (steps, r.returncode, r.stdout))


def corpus_file(check, tool, path, work):
    if os.path.getsize(path) > MOST_CORPUS_BYTES:
        raise oracle.Excluded("larger than %d bytes" % MOST_CORPUS_BYTES)
    try:
        count = pages(path)
        before = [page_text(path, p) for p in range(min(count, 3))]
        source_annots = annotations(path)
    except (subprocess.CalledProcessError, AttributeError):
        raise oracle.Excluded("pdftotext or qpdf does not read it")
    if not re.search(r"\w{3}", before[0].decode("utf-8", "replace")):
        raise oracle.Excluded("no text on the first page")
    steps = ["InsertText", "0", "0", "Zq", "DeleteCharsRange", "0", "2", "4", "ChangeTextColor", "0", "0", "6",
             "00FF0000", "ChangeFontSize", "0", "0", "6", "15", "ChangeFontStyle", "0", "0", "6", "1"]
    done = os.path.join(work, "corpus-done.pdf")
    r = run(tool, [path, done] + steps, "do")
    if r.returncode == 2:
        raise oracle.Failed("refuse", oracle.last_line(r.stderr))
    if r.returncode != 0:
        said = oracle.last_line(r.stdout)
        if re.search(r"failed 9: position \S+ is past the", said):
            raise oracle.Excluded("the first page's text holds fewer characters than the steps need")
        if re.search(r"failed 8: page 0 has no text", said):
            raise oracle.Excluded("the first page has no text of its own (pdftotext's comes from forms or "
                                  "annotation appearances)")
        # A page saved as it was read, or text no font shows, is refused with
        # a reason: a known-list entry names each.
        raise oracle.Failed("refuse" if " failed " in said else "raise", said or oracle.last_line(r.stderr))
    sound(done, "do", path)
    if pages(done) != count:
        raise oracle.Failed("differ", "page count")
    for p in range(1, len(before)):
        if page_text(done, p) != before[p]:
            raise oracle.Failed("differ", "page %d changed" % p)
    undone = os.path.join(work, "corpus-undone.pdf")
    r = run(tool, ["--undo", str(steps_of(steps)), path, undone] + steps, "undo")
    if r.returncode != 0:
        raise oracle.Failed("raise", "undo: %s" % oracle.last_line(r.stderr))
    sound(undone, "undo", path)
    for p in range(len(before)):
        if spaced(page_text(undone, p)) != spaced(before[p]):
            raise oracle.Failed("differ", "undone page %d reads differently" % p)
    if annotations(undone) != source_annots or pages(undone) != count:
        raise oracle.Failed("differ", "undone annotations or pages")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("mode", choices=["fixtures", "corpus"])
    parser.add_argument("--work")
    mode = sys.argv[1] if len(sys.argv) > 1 else ""
    check = oracle.Check("text-commands-" + mode,
                         known="known-commands.txt" if mode == "fixtures" else "known-commands-public.txt")
    a = check.parse(parser)
    tool = check.tool("zuvi-commands")
    check.need("pdftotext", "pdfinfo", "pdffonts", "qpdf")
    with tempfile.TemporaryDirectory(dir=a.work) as work:
        env = oracle.font_config(work)
        os.environ["FONTCONFIG_FILE"] = env["FONTCONFIG_FILE"]
        if a.mode == "fixtures":
            if not check.problems:
                fixtures(check, tool, work)
            return check.finish(len(CASES) + 2 - len(check.known))
        for path, name in check.shard(check.corpus(), a):
            with check.file(name):
                with tempfile.TemporaryDirectory(dir=work) as one:
                    corpus_file(check, tool, oracle.unzipped(path, one), one)
        return check.finish(a.min_files)


if __name__ == "__main__":
    sys.exit(main())
