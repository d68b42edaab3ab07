#!/usr/bin/python3
"""zuvi-render over the public test files and the Debian documentation PDFs.

  render_corpus.py exits --shard I --shards N [--min-files M]
      every page at 72 dpi: the exit code is 0, 1 or 2, never a crash, a
      signal or a sanitizer report
  render_corpus.py blank --shard I --shards N [--min-files M]
      no page comes out blank (all within 8 of white) that pdftoppm and
      mutool draw non-blank; pages whose `mutool trace` shows image-mask clips
      are left out while those do not draw yet
  render_corpus.py threads FILE...
      --bench --checksum gives the same page hashes with 8 threads (and a
      thread purging the caches) as with one
  render_corpus.py cli
      the driver's arguments, outputs and exit codes on a fixture page
  render_corpus.py secured
      the encrypted fixtures open with their password and, where the user
      password is not empty, give 2 without it

The program comes from ZUVI_RENDER, the public files from ORLO_CORPUS_DIR; a
missing program, corpus or peer tool fails the check.
"""
import argparse
import glob
import gzip
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # nothing written beside the sources

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import render_compare  # noqa: E402

TIMEOUT = 900
DOC_MAX_BYTES = 3 << 20
SANITIZER = re.compile(r"ERROR: (Address|Leak|Thread|UndefinedBehavior)Sanitizer|runtime error:|"
                       r"Sanitizer has encountered a fatal error")


def corpus_files():
    root = os.environ.get("ORLO_CORPUS_DIR")
    if not root or not os.path.isdir(root):
        raise SystemExit("ORLO_CORPUS_DIR is not a folder: %r" % root)
    public = sorted(glob.glob(os.path.join(root, "**", "*.pdf"), recursive=True))
    docs = sorted(p for p in glob.glob("/usr/share/doc/**/*.pdf", recursive=True)
                  if os.path.getsize(p) <= DOC_MAX_BYTES)
    gz = sorted(p for p in glob.glob("/usr/share/doc/**/*.pdf.gz", recursive=True)
                if os.path.getsize(p) <= DOC_MAX_BYTES)
    return public + docs + gz


def local_copy(path, work):
    if not path.endswith(".gz"):
        return path
    out = os.path.join(work, os.path.basename(path)[:-3])
    with gzip.open(path, "rb") as src, open(out, "wb") as dst:
        shutil.copyfileobj(src, dst)
    return out


def render_tool():
    tool = os.environ.get("ZUVI_RENDER")
    if not tool or not os.access(tool, os.X_OK):
        raise SystemExit("ZUVI_RENDER is not a program: %r" % tool)
    return tool


def shard(files, args):
    mine = [f for k, f in enumerate(files) if k % args.shards == args.shard]
    if len(mine) < args.min_files:
        raise SystemExit("shard %d has %d files, fewer than %d" % (args.shard, len(mine), args.min_files))
    return mine


def check_exits(args):
    tool = render_tool()
    failures = []
    for path in shard(corpus_files(), args):
        with tempfile.TemporaryDirectory() as work:
            pdf = local_copy(path, work)
            try:
                r = subprocess.run([tool, "--all", "--dpi", "72", "--format", "ppm", "-o", os.path.join(work, "p"), pdf],
                                   capture_output=True, text=True, errors="replace", timeout=TIMEOUT)
            except subprocess.TimeoutExpired:
                failures.append("%s: no answer in %d s" % (path, TIMEOUT))
                continue
            # Exit 1 is a page that raised, and names it; a sanitizer exiting 1 is not.
            page_named = "zuvi-render: page " in r.stderr
            if r.returncode not in (0, 1, 2) or SANITIZER.search(r.stderr) or (r.returncode == 1 and not page_named):
                failures.append("%s: exit %d\n%s" % (path, r.returncode, r.stderr[-2000:]))
            else:
                print("exit %d %s" % (r.returncode, path))
    for f in failures:
        print("FAIL " + f)
    return 1 if failures else 0


def page_count(pdf):
    r = subprocess.run(["pdfinfo", pdf], capture_output=True, text=True, errors="replace", timeout=120)
    m = re.search(r"^Pages:\s+(\d+)", r.stdout, re.M)
    return int(m.group(1)) if m else 0


def left_out(pdf, page):
    """Pages with content that does not draw yet, or with annotations."""
    r = subprocess.run(["mutool", "trace", pdf, str(page)], capture_output=True, text=True, errors="replace",
                       timeout=300)
    trace = r.stdout
    pending = ("<clip_image_mask",)
    return r.returncode != 0 or any(tag in trace for tag in pending)


# Pages known to come out blank, with why; a listed page that draws fails
# too, so the list stays true.
KNOWN_BLANK = {}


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


def check_blank(args):
    tool = render_tool()
    failures = []
    for path in shard(corpus_files(), args):
        with tempfile.TemporaryDirectory() as work:
            pdf = local_copy(path, work)
            pages = page_count(pdf)
            for page in range(1, min(pages, args.max_pages) + 1):
                if left_out(pdf, page):
                    continue
                base = os.path.join(work, "p%d" % page)
                r = subprocess.run([tool, "--page", str(page), "--no-annots", "--dpi", "72", "--format", "ppm",
                                    "-o", base + "-ours", pdf], capture_output=True, timeout=TIMEOUT)
                if r.returncode == 2:
                    break  # the file does not open: the exit check covers it
                subprocess.run(["pdftoppm", "-r", "72", "-hide-annotations", "-f", str(page), "-l", str(page), pdf,
                                base + "-poppler"], capture_output=True, timeout=TIMEOUT)
                ours = [n for n in os.listdir(work) if n.startswith("p%d-ours" % page)]
                theirs = [n for n in os.listdir(work) if n.startswith("p%d-poppler" % page)]
                if not ours or not theirs:
                    continue
                a = render_compare.read_pnm(os.path.join(work, ours[0]))
                b = render_compare.read_pnm(os.path.join(work, theirs[0]))
                known = KNOWN_BLANK.get((os.path.basename(path), page))
                if blank(a) and not blank(b) and not known and not blank(mupdf_page(pdf, page, work)):
                    failures.append("%s page %d is blank" % (path, page))
                elif known and not blank(a):
                    failures.append("%s page %d is listed as blank (%s) but draws now" % (path, page, known))
                for n in ours + theirs:
                    os.remove(os.path.join(work, n))
            print("checked %s" % path)
    for f in failures:
        print("FAIL " + f)
    return 1 if failures else 0


# The security handler's encrypted fixtures, listed with their user passwords.
SECURED_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..", "ZUVI", "src",
                           "docmodel", "security", "tests", "data")


def check_secured(args):
    tool = render_tool()
    listing = os.path.join(SECURED_DIR, "handlers.txt")
    if not os.path.exists(listing):
        raise SystemExit("no list of encrypted fixtures at %s" % listing)
    rows = []
    with open(listing) as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            fields = line.split("|")
            rows.append((fields[1], bytes.fromhex(fields[2]).decode("utf-8")))
    failures = []
    for name, password in rows:
        pdf = os.path.join(SECURED_DIR, name)
        with tempfile.TemporaryDirectory() as work:
            with_pw = subprocess.run([tool, "--password", password, "-o", os.path.join(work, "a"), pdf],
                                     capture_output=True, timeout=TIMEOUT)
            without = subprocess.run([tool, "-o", os.path.join(work, "b"), pdf], capture_output=True, timeout=TIMEOUT)
        if with_pw.returncode not in (0, 1):
            failures.append("%s does not open with its password (exit %d)" % (name, with_pw.returncode))
        if password and without.returncode != 2:
            failures.append("%s opens without its password (exit %d)" % (name, without.returncode))
        if not password and without.returncode not in (0, 1):
            failures.append("%s with an empty user password does not open (exit %d)" % (name, without.returncode))
    for f in failures:
        print("FAIL " + f)
    print("%d encrypted fixtures" % len(rows))
    return 1 if failures or not rows else 0


def check_threads(args):
    tool = render_tool()
    failures = []
    work = tempfile.mkdtemp()
    # Every fixture page without objects of its own, four times over: enough
    # pages for eight threads. The shading pages, whose objects are numbered
    # for a file of one page, come as files of their own.
    mixed = os.path.join(work, "fixture-pages.pdf")
    pages = [make() for make in render_compare.FIXTURES.values()]
    with open(mixed, "wb") as f:
        f.write(render_compare.pages_pdf([p for p in pages if len(p) == 2] * 4))
    own = []
    for k, page in enumerate(p for p in pages if len(p) > 2):
        own.append(os.path.join(work, "fixture-%d.pdf" % k))
        with open(own[-1], "wb") as f:
            f.write(render_compare.pdf(*page))
    args.files = own + args.files
    for pdf in [mixed] + args.files:
        def sums(extra):
            r = subprocess.run([tool, "--bench", "--checksum", "--dpi", "72"] + extra + [pdf], capture_output=True,
                               text=True, errors="replace", timeout=TIMEOUT)
            if r.returncode not in (0, 1) or SANITIZER.search(r.stderr):
                failures.append("%s %s: exit %d %s" % (pdf, extra, r.returncode, r.stderr[-1000:]))
            return [line for line in r.stdout.splitlines() if line.startswith("page ")]
        one = sums(["--threads", "1"])
        eight = sums(["--threads", "8", "--purge"])
        if not one or one != eight:
            failures.append("%s: %d pages with one thread, %d with eight, or different hashes" %
                            (pdf, len(one), len(eight)))
        print("%d pages %s" % (len(one), pdf))
    shutil.rmtree(work, ignore_errors=True)
    for f in failures:
        print("FAIL " + f)
    return 1 if failures else 0


def check_cli(args):
    tool = render_tool()
    failures = []
    work = tempfile.mkdtemp()
    fixture = os.path.join(work, "page.pdf")
    # A 200 x 100 point page: a black square at the lower left, the rest empty.
    with open(fixture, "wb") as f:
        f.write(render_compare.pdf("0 g 0 0 50 50 re f", media="0 0 200 100"))

    def run(argv):
        return subprocess.run([tool] + argv, capture_output=True, text=True, errors="replace", timeout=TIMEOUT)

    for argv, why in [([], "no file"), (["--dpi", "0", fixture], "dpi 0"), (["--dpi", "x", fixture], "bad dpi"),
                      (["--format", "gif", fixture], "unknown format"), (["--page", "2", fixture], "page past the end"),
                      (["--bogus", fixture], "unknown option"), ([os.path.join(work, "missing.pdf")], "no such file"),
                      (["--threads", "0", "--bench", fixture], "zero threads")]:
        r = run(argv)
        lines = [line for line in r.stderr.splitlines() if line.startswith("zuvi-render:")]
        if r.returncode != 2 or len(lines) != 1:
            failures.append("%s: exit %d, %d lines" % (why, r.returncode, len(lines)))
    prefix = os.path.join(work, "out")
    for fmt, dpi, extra, size, corner in [("ppm", 150, [], (417, 209), (255, 255, 255)),
                                          ("pam", 72, ["--transparent"], (200, 100), None),
                                          ("png", 96, [], None, None)]:
        r = run(["--format", fmt, "--dpi", str(dpi), "-o", prefix] + extra + [fixture])
        path = "%s-1.%s" % (prefix, fmt)
        if r.returncode != 0 or not os.path.exists(path):
            failures.append("%s: exit %d, %s" % (fmt, r.returncode, "written" if os.path.exists(path) else "missing"))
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
    bench = run(["--bench", "--threads", "2", "--checksum", fixture])
    if bench.returncode != 0 or "pages 1 " not in bench.stdout or "page 1 " not in bench.stdout:
        failures.append("bench: exit %d: %s" % (bench.returncode, bench.stdout.strip()))
    shutil.rmtree(work, ignore_errors=True)
    for f in failures:
        print("FAIL " + f)
    return 1 if failures else 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("command", choices=["exits", "blank", "secured", "threads", "cli"])
    parser.add_argument("files", nargs="*")
    parser.add_argument("--shard", type=int, default=0)
    parser.add_argument("--shards", type=int, default=1)
    parser.add_argument("--min-files", type=int, default=1)
    parser.add_argument("--max-pages", type=int, default=20)
    args = parser.parse_args()
    for tool in ("pdftoppm", "mutool", "pdfinfo", "qpdf"):
        if not shutil.which(tool):
            raise SystemExit("%s is missing" % tool)
    checks = {"exits": check_exits, "blank": check_blank, "secured": check_secured, "threads": check_threads,
              "cli": check_cli}
    return checks[args.command](args)


if __name__ == "__main__":
    sys.exit(main())
