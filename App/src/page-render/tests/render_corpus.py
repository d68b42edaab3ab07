#!/usr/bin/python3
"""zuvi-render over the public test files and the Debian documentation PDFs.

  render_corpus.py exits --shard I --shards N [--min-files M]
      every page at 72 dpi of every file that pdfinfo, mutool info or qpdf
      finds a page in: exit 0; a page that raises (exit 1), a refusal
      (exit 2), a crash, a signal or a sanitizer report fails, unless
      known-render-exits.txt lists it
  render_corpus.py blank --shard I --shards N [--min-files M]
      no page comes out blank (all within 8 of white) that pdftoppm and
      mutool draw non-blank, and no file that they draw is refused; the
      exceptions are in known-render-blank.txt
  render_corpus.py threads FILE...
      --bench --checksum gives the same page hashes with 8 threads (and a
      thread purging the caches) as with one
  render_corpus.py glyphs FILE...
      the fixture pages and the first pages of each file drawn with the glyph
      masks and without them (--glyph-cache 0): no page with a wrong glyph
  render_corpus.py cli
      the driver's arguments, outputs and exit codes on a fixture page
  render_corpus.py annots FILE...
      on the first page of each file, where pdftoppm draws the annotations
      (its output with and without -hide-annotations differs), zuvi-render
      with and without --no-annots differs too, inside what pdftoppm changed
  render_corpus.py opacity FILE...
      inside each annotation's /Rect on the first page, the mean colour of
      zuvi-render's page is pdftoppm's: annotations are drawn at their /CA
  render_corpus.py secured
      the encrypted fixtures open with their password and, where the user
      password is not empty, give 2 without it

The program comes from ZUVI_RENDER, the public files from ORLO_CORPUS_DIR
(tests/support/orlo_oracle.py: the verdict rule and known-lists); a missing
program, corpus or peer tool fails the check.
"""
import argparse
import json
import os
import re
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # nothing written beside the sources

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "..", "tests", "support"))
import orlo_oracle as oracle  # noqa: E402
import render_compare  # noqa: E402

TIMEOUT = 900
DOC_MAX_BYTES = 3 << 20


def corpus_files(check):
    """The public files, then the documentation PDFs of up to DOC_MAX_BYTES."""
    return check.corpus() + check.docs(DOC_MAX_BYTES)


def check_exits(check, args):
    tool = check.tool("zuvi-render")
    for path, name in check.shard(corpus_files(check), args):
        with check.file(name), tempfile.TemporaryDirectory() as work:
            pdf = oracle.unzipped(path, work)
            r = oracle.run([tool, "--all", "--dpi", "72", "--format", "ppm", "-o", os.path.join(work, "p"), pdf],
                           timeout=TIMEOUT, text=True)
            # Exit 1 names the page that raised; a sanitizer exiting 1 does not.
            if r.outcome == "raise" and "zuvi-render: page " not in r.stderr:
                raise oracle.Failed("crash", "exit 1 without a page named: " + r.detail)
            if not r.ok:
                if r.outcome in ("raise", "refuse") and peer_page_count(pdf) == 0:
                    raise oracle.Excluded("pdfinfo, mutool info and qpdf find no page in it either")
                raise r.failed()
def page_count(pdf):
    r = subprocess.run(["pdfinfo", pdf], capture_output=True, text=True, errors="replace", timeout=120)
    if r.returncode != 0:
        return 0
    m = re.search(r"^Pages:\s+(\d+)", r.stdout, re.M)
    return int(m.group(1)) if m else 0


def peer_page_count(pdf):
    """The most pages pdfinfo, mutool info or qpdf --show-npages finds."""
    counts = [page_count(pdf)]
    for command, pattern in ((["mutool", "info", pdf], r"^Pages:\s+(\d+)"), (["qpdf", "--show-npages", pdf], r"^(\d+)")):
        r = subprocess.run(command, capture_output=True, text=True, errors="replace", timeout=120)
        m = re.search(pattern, r.stdout, re.M)
        counts.append(int(m.group(1)) if m else 0)
    return max(counts)


def blank(pixels):
    return bool((pixels >= 255 - render_compare.TOLERANCE).all())


def mupdf_page(pdf, page, work):
    """The page as mutool draws it at 72 dpi: the second opinion on a page
    that pdftoppm alone draws non-blank (a damaged mesh, say)."""
    out = os.path.join(work, "p%d-mupdf.ppm" % page)
    subprocess.run(["mutool", "draw", "-q", "-r", "72", "-o", out, pdf, str(page)], capture_output=True,
                   timeout=TIMEOUT)
    if not os.path.exists(out):
        return np.zeros((1, 1, 3), np.int16)
    return render_compare.read_pnm(out)


def check_blank(check, args):
    tool = check.tool("zuvi-render")
    for path, name in check.shard(corpus_files(check), args):
        with check.file(name), tempfile.TemporaryDirectory() as work:
            pdf = oracle.unzipped(path, work)
            pages = page_count(pdf)
            if pages == 0:
                raise oracle.Excluded("pdfinfo does not open it")
            blank_pages, refused = [], None
            last = min(pages, args.max_pages)
            # One run for the pages checked: the document is opened once.
            r = oracle.run([tool, "--page", "1-%d" % last, "--no-annots", "--dpi", "72", "--format", "ppm",
                            "-o", os.path.join(work, "ours"), pdf], timeout=TIMEOUT)
            if r.outcome in ("timeout", "sanitizer", "crash"):
                raise r.failed("pages 1-%d" % last)
            drawn = {}
            for n in os.listdir(work):
                m = re.match(r"ours-0*(\d+)\.ppm$", n)
                if m:
                    drawn[int(m.group(1))] = os.path.join(work, n)
            for page in range(1, last + 1):
                base = os.path.join(work, "p%d" % page)
                ours = drawn.get(page)
                white = ours is None or blank(render_compare.read_pnm(ours))
                if ours:
                    os.remove(ours)
                if not white:
                    continue
                outcome = r
                if ours is None:
                    # Not drawn in the range run (past our page count, or the
                    # page raised): its own run says which.
                    outcome = oracle.run([tool, "--page", str(page), "--no-annots", "--dpi", "72", "--format", "ppm",
                                          "-o", base + "-ours", pdf], timeout=TIMEOUT)
                    if outcome.outcome in ("timeout", "sanitizer", "crash"):
                        raise outcome.failed("page %d" % page)
                    alone = [os.path.join(work, n) for n in os.listdir(work) if n.startswith("p%d-ours" % page)]
                    white = not alone or blank(render_compare.read_pnm(alone[0]))
                    for n in alone:
                        os.remove(n)
                    if not white:
                        continue
                # Ours is white or missing: the peers say whether the page draws.
                subprocess.run(["pdftoppm", "-r", "72", "-hide-annotations", "-f", str(page), "-l", str(page), pdf,
                                base + "-poppler"], capture_output=True, timeout=TIMEOUT)
                theirs = [n for n in os.listdir(work) if n.startswith("p%d-poppler" % page)]
                if not theirs:
                    continue
                draws = not blank(render_compare.read_pnm(os.path.join(work, theirs[0])))
                os.remove(os.path.join(work, theirs[0]))
                if not draws or blank(mupdf_page(pdf, page, work)):
                    continue
                if outcome.outcome == "refuse":
                    refused = outcome.detail
                    break
                blank_pages.append(page)
            if refused:
                raise oracle.Failed("refuse", refused)
            if blank_pages:
                raise oracle.Failed("blank pages %s" % ",".join(map(str, blank_pages)),
                                    "the peers draw them, zuvi-render leaves them white")


# The security handler's encrypted fixtures, listed with their user passwords.
SECURED_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..", "ZUVI", "src",
                           "docmodel", "security", "tests", "data")


def check_secured(check, args):
    tool = check.tool("zuvi-render")
    listing = os.path.join(SECURED_DIR, "handlers.txt")
    if not os.path.exists(listing):
        check.cannot_run("no list of encrypted fixtures at %s" % listing)
        return check.finish()
    rows = []
    with open(listing) as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            fields = line.split("|")
            rows.append((fields[1], bytes.fromhex(fields[2]).decode("utf-8")))
    for name, password in rows:
        pdf = os.path.join(SECURED_DIR, name)
        with check.file(name), tempfile.TemporaryDirectory() as work:
            with_pw = oracle.run([tool, "--password", password, "-o", os.path.join(work, "a"), pdf], timeout=TIMEOUT)
            without = oracle.run([tool, "-o", os.path.join(work, "b"), pdf], timeout=TIMEOUT)
            if not with_pw.ok:
                raise with_pw.failed("with its password")
            if password and without.outcome != "refuse":
                raise oracle.Failed("differ", "opens without its password (%s)" % (without.outcome or "exit 0"))
            if not password and not without.ok:
                raise without.failed("with an empty user password")
            if not any(n.startswith("a") for n in os.listdir(work)):
                raise oracle.Failed("differ", "no page written")
    return check.finish(len(rows))


# Pages of Japanese text drawn in an installed font: the threads ask for the
# same glyphs of one font at once, many of them new to it on every page.
CJK_PAGES = 32


def check_threads(check, args):
    tool = check.tool("zuvi-render")
    failures = []
    with tempfile.TemporaryDirectory() as work:
        # Every fixture page without objects of its own, four times over: enough
        # pages for eight threads. The shading pages, whose objects are numbered
        # for a file of one page, come as files of their own.
        mixed = os.path.join(work, "fixture-pages.pdf")
        pages = [make() for make in render_compare.FIXTURES.values()]
        with open(mixed, "wb") as f:
            f.write(oracle.pages_pdf([p for p in pages if len(p) == 2] * 4))
        own = []
        for k, page in enumerate(p for p in pages if len(p) > 2):
            own.append(os.path.join(work, "fixture-%d.pdf" % k))
            content, resources, extra = page[:3]
            with open(own[-1], "wb") as f:
                f.write(oracle.pages_pdf([(content, resources)], *page[3:], extra=extra))
        cjk = os.path.join(work, "installed-cjk.pdf")
        with open(cjk, "wb") as f:
            f.write(oracle.installed_cjk_pdf(CJK_PAGES))
        args.files = own + [cjk] + args.files
        for pdf in [mixed] + args.files:
            def sums(extra):
                r = oracle.run([tool, "--bench", "--checksum", "--dpi", "72"] + extra + [pdf], timeout=TIMEOUT, text=True)
                if not r.ok:
                    failures.append("%s %s: %s %s" % (pdf, extra, r.outcome, r.detail))
                return [line for line in r.stdout.splitlines() if line.startswith("page ")]
            one = sums(["--threads", "1"])
            eight = sums(["--threads", "8", "--purge"])
            if not one or one != eight:
                failures.append("%s: %d pages with one thread, %d with eight, or different hashes" %
                                (pdf, len(one), len(eight)))
            print("%d pages %s" % (len(one), pdf))
    return report(check, failures)


# Glyph masks against outlines: a glyph placed on its quarter pixel exactly
# rather than a float rounding off it moves an edge by one of the 64 samples
# (4 levels) here and there, and glyphs overlapping on a pixel add up where
# one outline would not; a wrong or misplaced glyph changes far more values.
GLYPH_ONE_SAMPLE = 4
GLYPH_MAX_SHARE = 5e-3  # of the values ink touches, off by more than a sample
GLYPH_MAX_STEP = 64     # no value off by more than this
GLYPH_PAGES = 6


def check_glyphs(check, args):
    tool = check.tool("zuvi-render")
    failures = []
    with tempfile.TemporaryDirectory() as work:
        mixed = os.path.join(work, "fixture-pages.pdf")
        pages = [make() for make in render_compare.FIXTURES.values()]
        with open(mixed, "wb") as f:
            f.write(oracle.pages_pdf([p for p in pages if len(p) == 2]))
        files = [mixed] + [oracle.unzipped(path, work) for path in args.files]
        for pdf in files:
            drawn = {}
            for label, extra in (("masks", []), ("outlines", ["--glyph-cache", "0"])):
                prefix = os.path.join(work, label)
                r = oracle.run([tool, "--page", "1-%d" % GLYPH_PAGES, "--dpi", "150", "--format", "ppm", "-o", prefix]
                               + extra + [pdf], timeout=TIMEOUT)
                if not r.ok:
                    failures.append("%s %s: %s %s" % (pdf, label, r.outcome, r.detail))
                drawn[label] = sorted(os.path.join(work, n) for n in os.listdir(work) if n.startswith(label + "-"))
            if len(drawn["masks"]) != len(drawn["outlines"]) or not drawn["masks"]:
                failures.append("%s: %d pages with masks, %d without" % (pdf, len(drawn["masks"]), len(drawn["outlines"])))
            for a, b in zip(drawn["masks"], drawn["outlines"]):
                masks = render_compare.read_pnm(a).astype(np.int16)
                outlines = render_compare.read_pnm(b).astype(np.int16)
                diff = np.abs(masks - outlines)
                inked = max(int(np.count_nonzero(outlines != 255)), 1)
                off = int(np.count_nonzero(diff > GLYPH_ONE_SAMPLE))
                print("%s %s: largest %d, %d of %d inked values off by more than 1, %d by more than a sample" %
                      (os.path.basename(pdf), os.path.basename(a), int(diff.max()), int(np.count_nonzero(diff > 1)),
                       inked, off))
                if diff.max() > GLYPH_MAX_STEP or off > GLYPH_MAX_SHARE * inked:
                    failures.append("%s %s: largest difference %d, %d of %d values" %
                                    (pdf, os.path.basename(a), int(diff.max()), off, inked))
            for n in drawn["masks"] + drawn["outlines"]:
                os.remove(n)
    return report(check, failures)


def report(check, failures):
    """The verdict of a check over fixtures of its own: every failure named."""
    for f in failures:
        check.failed("fixtures", "differ", f)
    if not failures:
        check.passed("fixtures")
    return check.finish()


def check_cli(check, args):
    tool = check.tool("zuvi-render")
    failures = []
    with tempfile.TemporaryDirectory() as work:
        fixture = os.path.join(work, "page.pdf")
        # A 200 x 100 point page: a black square at the lower left, the rest empty.
        with open(fixture, "wb") as f:
            f.write(oracle.pages_pdf([("0 g 0 0 50 50 re f", "<<>>")], media="0 0 200 100"))

        def run(argv):
            r = oracle.run([tool] + argv, timeout=TIMEOUT, text=True)
            if r.outcome in ("crash", "sanitizer", "timeout"):
                failures.append("%s: %s %s" % (argv, r.outcome, r.detail))
            return r

        for argv, why in [([], "no file"), (["--dpi", "0", fixture], "dpi 0"), (["--dpi", "x", fixture], "bad dpi"),
                          (["--format", "gif", fixture], "unknown format"), (["--page", "2", fixture], "page past the end"),
                          (["--page", "2-1", fixture], "range backwards"), (["--page", "1-x", fixture], "bad range end"),
                          (["--page", "2-3", fixture], "range past the end"),
                          (["--bogus", fixture], "unknown option"), ([os.path.join(work, "missing.pdf")], "no such file"),
                          (["--threads", "0", "--bench", fixture], "zero threads"),
                          # The drawing threads, started before the file opens, end without pages to draw.
                          (["--bench", "--threads", "4", os.path.join(work, "missing.pdf")], "no such file to bench")]:
            r = run(argv)
            lines = [line for line in r.stderr.splitlines() if line.startswith("zuvi-render:")]
            if r.returncode != 2 or len(lines) != 1:
                failures.append("%s: exit %s, %d lines" % (why, r.returncode, len(lines)))
        prefix = os.path.join(work, "out")
        for fmt, dpi, extra, size, corner in [("ppm", 150, [], (417, 209), (255, 255, 255)),
                                              ("pam", 72, ["--transparent"], (200, 100), None),
                                              ("png", 96, [], None, None)]:
            r = run(["--format", fmt, "--dpi", str(dpi), "-o", prefix] + extra + [fixture])
            path = "%s-1.%s" % (prefix, fmt)
            if r.returncode != 0 or not os.path.exists(path):
                failures.append("%s: exit %s, %s" % (fmt, r.returncode, "written" if os.path.exists(path) else "missing"))
                continue
            with open(path, "rb") as f:
                data = f.read()
            if fmt == "png":
                if not data.startswith(b"\x89PNG\r\n\x1a\n"):
                    failures.append("png: not a PNG file")
                continue
            pixels = render_compare.read_pnm(path)
            if (pixels.shape[1], pixels.shape[0]) != size:
                failures.append("%s: size %s, not %s" % (fmt, pixels.shape[1::-1], size))
                continue
            if corner is not None and tuple(pixels[0, 0]) != corner:
                failures.append("%s: empty corner is %s" % (fmt, tuple(pixels[0, 0])))
            if tuple(pixels[-2, 2]) != (0, 0, 0):
                failures.append("%s: the square is %s" % (fmt, tuple(pixels[-2, 2])))
            if fmt == "pam":
                header_end = data.index(b"ENDHDR\n") + 7
                alpha = data[header_end + 3]
                if alpha != 0:
                    failures.append("pam: the transparent corner has alpha %d" % alpha)
        # A range that runs past the end draws the pages there are.
        two = os.path.join(work, "two.pdf")
        with open(two, "wb") as f:
            f.write(oracle.pages_pdf([("0 g 0 0 50 50 re f", "<<>>")] * 2, media="0 0 200 100"))
        r = run(["--page", "1-5", "--format", "ppm", "-o", os.path.join(work, "range"), two])
        written = sorted(n for n in os.listdir(work) if n.startswith("range"))
        if r.returncode != 0 or written != ["range-1.ppm", "range-2.ppm"]:
            failures.append("range: exit %s, wrote %s" % (r.returncode, written))
        # Damaged embedded profiles: the page is drawn through the alternate (or
        # the device space of as many components), with a warning in the log
        # that names the fault.
        damaged = os.path.join(work, "damaged-profile.pdf")
        srgb = "/usr/share/color/icc/sRGB.icc"  # as the image fixtures embed it
        with open(srgb, "rb") as f:
            rgb_profile = f.read()
        with open(damaged, "wb") as f:
            f.write(render_compare.objects_pdf([
                "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Resources << /ColorSpace << /A [/ICCBased 5 0 R] "
                "/B [/ICCBased 6 0 R] >> >> >>",
                ("<< >>", b"/A cs 1 0 0 sc 0 0 100 100 re f /B cs 0 1 0 0 sc 100 0 100 100 re f"),
                ("<< /N 3 /Alternate /DeviceRGB >>", b"no profile, only some bytes"),
                ("<< /N 4 /Alternate /DeviceRGB >>", rgb_profile)], [3], media="0 0 200 100"))
        env = dict(os.environ, ORLO_LOG_LEVEL="2")
        r = oracle.run([tool, "--format", "ppm", "--dpi", "72", "-o", os.path.join(work, "damaged"), damaged],
                       timeout=TIMEOUT, text=True, env=env)
        for fault in ("does not read as an ICC profile", "has 3 components where /N gives 4"):
            if fault not in r.stderr:
                failures.append("damaged profile: no warning that its profile %s: %s" % (fault, r.stderr.strip()[-300:]))
        drawn = os.path.join(work, "damaged-1.ppm")
        if r.returncode != 0 or not os.path.exists(drawn):
            failures.append("damaged profile: exit %s" % r.returncode)
        else:
            pixels = render_compare.read_pnm(drawn)
            red, magenta = tuple(pixels[50, 50]), tuple(pixels[50, 150])
            if not (red[0] > 200 and red[1] < 60 and red[2] < 60):
                failures.append("damaged profile: the alternate's red is %s" % (red,))
            if not (magenta[0] > 150 and magenta[1] < 100 and magenta[2] > 60):
                failures.append("damaged profile: DeviceCMYK's magenta is %s" % (magenta,))
        # More threads than pages: the threads left without a page end, and the
        # one page is drawn as one thread draws it.
        bench_sums = {}
        for threads in ("1", "2", "16"):
            bench = run(["--bench", "--threads", threads, "--checksum", fixture])
            bench_sums[threads] = [line for line in bench.stdout.splitlines() if line.startswith("page ")]
            if bench.returncode != 0 or "pages 1 " not in bench.stdout or len(bench_sums[threads]) != 1:
                failures.append("bench %s threads: exit %s: %s" % (threads, bench.returncode, bench.stdout.strip()))
        if len(set(map(tuple, bench_sums.values()))) != 1:
            failures.append("bench: the page's checksums differ by threads: %s" % bench_sums)
    return report(check, failures)


def first_page(argv, prefix):
    """The first page drawn by a renderer writing PREFIX-1.ppm (or
    PREFIX-01.ppm ...), as pixels; None with the reason when it fails."""
    r = oracle.run(argv, timeout=TIMEOUT, text=True)
    outputs = sorted(p for p in os.listdir(os.path.dirname(prefix))
                     if p.startswith(os.path.basename(prefix) + "-") and p.endswith(".ppm"))
    if r.returncode != 0 or not outputs:
        return None, "%s: exit %s, %s %s" % (argv[0], r.returncode, r.outcome, r.detail)
    return render_compare.read_pnm(os.path.join(os.path.dirname(prefix), outputs[0])), None


# The first page at 72 dpi, as pdftoppm and zuvi-render are asked for it.
PEER_PAGE_1 = ["pdftoppm", "-r", "72", "-f", "1", "-l", "1"]
OUR_PAGE_1 = ["--page", "1", "--dpi", "72", "--format", "ppm"]


def first_pages(work, pdf, runs, failures):
    """The first page of pdf drawn by each (key, argv) of runs, pdftoppm's or
    ours (the file and output prefix are added here), as pixels by key; None
    when one fails, with the failure added to failures."""
    name = os.path.basename(pdf)
    pages = {}
    for key, argv in runs:
        prefix = os.path.join(work, "%s-%s" % (name, key))
        argv = argv + ([pdf, prefix] if argv[0] == "pdftoppm" else ["-o", prefix, pdf])
        pixels, why = first_page(argv, prefix)
        if pixels is None:
            failures.append("%s %s: %s" % (name, key, why))
            return None
        pages[key] = pixels.astype(np.int16)
    return pages


def check_annots(check, args):
    tool = check.tool("zuvi-render")
    failures = []
    with tempfile.TemporaryDirectory() as work:
        for pdf in args.files:
            name = os.path.basename(pdf)
            pages = first_pages(work, pdf, [("peer", PEER_PAGE_1), ("peer-hidden", PEER_PAGE_1 + ["-hide-annotations"]),
                                            ("ours", [tool] + OUR_PAGE_1),
                                            ("ours-hidden", [tool] + OUR_PAGE_1 + ["--no-annots"])], failures)
            if pages is None:
                continue
            peer = np.abs(pages["peer"] - pages["peer-hidden"]).max(axis=2) > 8
            ours = np.abs(pages["ours"] - pages["ours-hidden"]).max(axis=2) > 8
            if not peer.any():
                failures.append("%s: pdftoppm draws no annotation here; choose another file" % name)
                continue
            if ours.shape != peer.shape:
                failures.append("%s: page sizes %s and %s" % (name, ours.shape, peer.shape))
                continue
            if not ours.any():
                failures.append("%s: the annotations change no pixel" % name)
                continue
            # Shapes differ in anti-aliasing and line width: most of what changed
            # must still lie where the peer drew annotations, within two pixels.
            near = peer.copy()
            for dy in range(-2, 3):
                for dx in range(-2, 3):
                    near |= np.roll(np.roll(peer, dy, axis=0), dx, axis=1)
            inside = (ours & near).sum() / ours.sum()
            if inside < 0.9:
                failures.append("%s: only %.0f%% of the changed pixels lie where pdftoppm draws annotations"
                                % (name, 100 * inside))
    return report(check, failures)


# Mean difference per channel inside an annotation drawn at its /CA that
# still counts as pdftoppm's colour.
OPACITY_TOLERANCE = 12


def check_opacity(check, args):
    """Each annotation of the files is drawn at its /CA: inside every /Rect
    (less a two-pixel margin) the mean colour of our page is pdftoppm's."""
    tool = check.tool("zuvi-render")
    failures = []
    with tempfile.TemporaryDirectory() as work:
        for pdf in args.files:
            name = os.path.basename(pdf)
            pages = first_pages(work, pdf, [("peer", PEER_PAGE_1), ("ours", [tool] + OUR_PAGE_1)], failures)
            if pages is None:
                continue
            height = pages["peer"].shape[0]
            rects = subprocess.run(["qpdf", "--json=2", "--json-key=pages", "--json-key=qpdf", pdf],
                                   capture_output=True, text=True, check=True).stdout
            objects = json.loads(rects)["qpdf"][1]
            boxes = []
            for key, entry in objects.items():
                value = entry.get("value") if isinstance(entry, dict) else None
                if isinstance(value, dict) and value.get("/Type") == "/Annot" and "/Rect" in value:
                    x1, y1, x2, y2 = value["/Rect"]
                    boxes.append((key, min(x1, x2), max(y1, y2), max(x1, x2), min(y1, y2), value.get("/CA", 1)))
            if not boxes:
                failures.append("%s: no annotation rectangles" % name)
            for key, left, top, right, bottom, ca in boxes:
                rows = slice(int(height - top) + 2, int(height - bottom) - 2)
                cols = slice(int(left) + 2, int(right) - 2)
                ours = pages["ours"][rows, cols].reshape(-1, 3).mean(axis=0)
                peer = pages["peer"][rows, cols].reshape(-1, 3).mean(axis=0)
                if np.abs(ours - peer).max() > OPACITY_TOLERANCE:
                    failures.append("%s %s (CA %s): mean colour %s, pdftoppm %s" %
                                    (name, key, ca, ours.round().tolist(), peer.round().tolist()))
    return report(check, failures)


KNOWN_LISTS = {"exits": "known-render-exits.txt", "blank": "known-render-blank.txt"}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("command", choices=["exits", "blank", "secured", "threads", "glyphs", "cli", "annots", "opacity"])
    parser.add_argument("files", nargs="*")
    parser.add_argument("--max-pages", type=int, default=20)
    command = sys.argv[1] if len(sys.argv) > 1 else ""
    check = oracle.Check("render-" + command, known=KNOWN_LISTS.get(command))
    args = check.parse(parser)
    check.need("pdftoppm", "mutool", "pdfinfo", "qpdf")
    checks = {"exits": check_exits, "blank": check_blank, "secured": check_secured, "threads": check_threads,
              "glyphs": check_glyphs,
              "cli": check_cli, "annots": check_annots, "opacity": check_opacity}
    code = checks[args.command](check, args)
    return check.finish(args.min_files) if code is None else code


if __name__ == "__main__":
    sys.exit(main())
