"""What every corpus check shares: where the corpus is and which of its files
a shard takes, how a tool of ours is found and run, what counts as a
failure, and a minimal PDF writer for the files tests make.

The verdict rule lives here and nowhere else. A file that the reference tool
reads and we fail on (refuse, raise, crash, time out, differ) is a failure.
The only exceptions are the entries of the check's committed known-list,
each with the exact outcome it has today and why; a listed file whose
outcome changes (it passes now, or fails differently) fails the check too,
so the list never goes stale. Files the reference tool does not read are
excluded, with their reason, and do not count: a shard must still compare
at least its minimum of files.

A check that cannot run (no corpus, an unreadable corpus, no PDF in it, a
tool of ours or a reference tool missing, a known-list entry naming a file
the corpus does not hold) fails, naming the check and what is missing.

Usage:

    check = orlo_oracle.Check("resources", known="known-resources.txt")
    args = check.parse(parser)          # adds --shard, --shards, --min-files
    dump = check.tool("zuvi-dump")      # ZUVI_DUMP, or the staged program
    check.need("qpdf")
    for path, name in check.shard(check.corpus(), args):
        with check.file(name):
            ...                          # raise check.Failed / check.Excluded
    sys.exit(check.finish(args.min_files))
"""
import glob
import gzip
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile

TIMEOUT = 300
CORPUS_VARIABLE = "ORLO_CORPUS_DIR"
SUPPORT_DIR = os.path.dirname(os.path.abspath(__file__))
SOURCE_DIR = os.path.dirname(os.path.dirname(SUPPORT_DIR))
# Where CMake does not say (a check run by hand), the corpus beside the checkout.
DEFAULT_CORPUS = os.path.join(SOURCE_DIR, "..", "shared", "corpus")
# The documentation PDFs of the installed Debian packages: a second set of
# real files from many makers (scripts/install-deps installs them).
DOC_ROOT = "/usr/share/doc"
# Leak reports of the font start-up that are not ours to fix, by their stacks.
LSAN_SUPPRESSIONS = os.path.join(SUPPORT_DIR, "lsan.supp")
SANITIZER_REPORT = re.compile(
    r"ERROR: (?:Address|Leak|Thread|Memory|UndefinedBehavior)Sanitizer|runtime error:|"
    r"Sanitizer has encountered a fatal error|SUMMARY: (?:Address|Leak|UndefinedBehavior)Sanitizer")
EXIT_RAISED = 1
EXIT_REFUSED = 2
# What a shard compares at the least, whatever a check asks: a shard that
# excludes every file passes nothing.
LEAST_FILES = 1


def sanitizer_report(stderr):
    """The first line of an ASan, LSan or UBSan report in a tool's stderr, or None."""
    if isinstance(stderr, bytes):
        stderr = stderr.decode("utf-8", "replace")
    m = SANITIZER_REPORT.search(stderr or "")
    if not m:
        return None
    start = stderr.rfind("\n", 0, m.start()) + 1
    end = stderr.find("\n", m.end())
    return stderr[start:end if end >= 0 else len(stderr)].strip()


def sanitizer_environment(env=None, full_stacks=False, thread_storage=True, symbolized=False):
    """The environment a sanitized tool of ours runs in: leak checks on,
    the known third-party leaks suppressed by their stacks (lsan.supp),
    reports printed rather than aborting, undefined behaviour halting.
    full_stacks unwinds every allocation's stack in full, through libraries
    without frame pointers (fontconfig): several times slower on a large
    file. The font catalogue's fontconfig leak needs it no more: lsan.supp
    names it by module, which fontconfig's own first frame matches.
    thread_storage=False leaves threads' own storage unscanned, for tools
    whose modules hold thread-local data: on this system's C library
    LeakSanitizer's tracer reads a dynamic-storage range of the main thread
    that is not mapped there, and crashes. Unscanned storage can only add
    reports (lsan.supp names the ones it adds), never hide one; the added
    ones are matched only with full_stacks. symbolized names the frames of
    a report (slower)."""
    env = dict(os.environ if env is None else env)
    # Naming a frame makes the symbolizer read the debug sections of every
    # module loaded, near two seconds a run; the suppressions a run needs are
    # matched by module name without it. The names are wanted for the
    # function templates of threads' storage left unscanned, and for reports:
    # run() repeats a reporting call with names (symbolized=True).
    named = symbolized or not thread_storage
    # intercept_tls_get_addr=0: the sanitizer's record of dynamic thread
    # storage goes stale on this C library and crashes the leak checker at
    # exit (see ORLO_TEST_ASAN_OPTIONS in cmake/Orlo.cmake).
    env["ASAN_OPTIONS"] = "detect_leaks=1:abort_on_error=0:intercept_tls_get_addr=0" + (":fast_unwind_on_malloc=0" if full_stacks else "") + (
        "" if named else ":symbolize=0")
    env["LSAN_OPTIONS"] = "suppressions=%s:print_suppressions=0" % LSAN_SUPPRESSIONS + (
        "" if thread_storage else ":use_tls=0")
    env["UBSAN_OPTIONS"] = "print_stacktrace=1:halt_on_error=1"
    return env


class Result:
    """What a run of a tool gave: its exit code (None when it timed out),
    output, and the outcome word of the verdict rule (None for exit 0)."""

    def __init__(self, cmd, returncode, stdout, stderr, timed_out, timeout):
        self.cmd, self.returncode, self.stdout, self.stderr = cmd, returncode, stdout, stderr
        self.timed_out = timed_out
        self.sanitizer = sanitizer_report(stderr)
        if timed_out:
            self.outcome = "timeout"
            self.detail = "no answer in %d s" % timeout
        elif self.sanitizer:
            self.outcome = "sanitizer"
            self.detail = self.sanitizer
        elif returncode < 0:
            self.outcome = "crash"
            self.detail = "killed by %s" % signal.Signals(-returncode).name
        elif returncode == EXIT_REFUSED:
            self.outcome = "refuse"
            self.detail = last_line(stderr)
        elif returncode == EXIT_RAISED:
            self.outcome = "raise"
            self.detail = last_line(stderr)
        elif returncode != 0:
            self.outcome = "crash"
            self.detail = "exit %d: %s" % (returncode, last_line(stderr))
        else:
            self.outcome = None
            self.detail = ""

    @property
    def ok(self):
        return self.outcome is None

    @property
    def text(self):
        return self.stdout.decode("utf-8", "replace") if isinstance(self.stdout, bytes) else self.stdout

    def failed(self, what=None):
        """The Failed exception for this run (a tool of ours that did not succeed)."""
        return Failed(self.outcome or "differ", "%s%s" % (what + ": " if what else "", self.detail))


def last_line(text):
    if isinstance(text, bytes):
        text = text.decode("utf-8", "replace")
    lines = [line for line in (text or "").splitlines() if line.strip()]
    return lines[-1].strip() if lines else ""


# LeakSanitizer's message when it could not do its check at all.
LSAN_FATAL = "LeakSanitizer has encountered a fatal error"
LSAN_ATTEMPTS = 3


def run(cmd, timeout=TIMEOUT, env=None, text=False, stdin=None, cwd=None, full_stacks=False, thread_storage=True,
        symbolized=False):
    """Runs a tool with a timeout, under the sanitizer settings (over env, or
    the check's own environment); never raises for its exit code or a timeout.
    The tool's temporary folder is one of this run's, removed after it: a
    tool stopped at the timeout or crashing leaves there what it made."""
    with tempfile.TemporaryDirectory(prefix="oracle-run-", ignore_cleanup_errors=True) as scratch:
        return _run(cmd, timeout, env, text, stdin, cwd, full_stacks, thread_storage, symbolized, scratch)


def _run(cmd, timeout, env, text, stdin, cwd, full_stacks, thread_storage, symbolized, scratch):
    caller_env = env
    env = dict(sanitizer_environment(env, full_stacks, thread_storage, symbolized), TMPDIR=scratch)
    for attempt in range(LSAN_ATTEMPTS):
        try:
            p = subprocess.run(cmd, input=stdin, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout,
                               env=env, cwd=cwd, **({"text": True, "errors": "replace"} if text else {}))
        except subprocess.TimeoutExpired as e:
            # What the tool wrote before it was stopped comes as bytes even
            # for a run in text mode.
            def partial(data):
                data = data or b""
                return data.decode("utf-8", "replace") if text else data
            return Result(cmd, None, partial(e.stdout), partial(e.stderr), True, timeout)
        # LeakSanitizer's own failure to stop the threads at exit (it happens
        # on a machine loaded to its limit) is no finding of the tool's: the
        # call runs again, and a report of a real leak never matches this.
        err = p.stderr if text else p.stderr.decode("utf-8", "replace")
        if LSAN_FATAL not in err:
            if sanitizer_report(err) and not symbolized:
                # Once more with the frames named: that run's report is the
                # one shown and judged.
                return run(cmd, timeout, caller_env, text, stdin, cwd, full_stacks, thread_storage, symbolized=True)
            return Result(cmd, p.returncode, p.stdout, p.stderr, False, timeout)
        if attempt + 2 == LSAN_ATTEMPTS and thread_storage:
            # A lasting failure is the tracer misreading thread storage
            # (sanitizer_environment): the last call leaves it unscanned.
            env = dict(sanitizer_environment(env, True, False, symbolized), TMPDIR=scratch)
    return Result(cmd, p.returncode, p.stdout, p.stderr, False, timeout)


class Failed(Exception):
    """A file we fail on: outcome is the word the known-list matches
    ("refuse", "raise", "crash", "sanitizer", "timeout", "differ", or a
    check's own more exact one); detail is printed, never matched."""

    def __init__(self, outcome, detail=""):
        super().__init__("%s: %s" % (outcome, detail))
        self.outcome, self.detail = outcome, detail


class Excluded(Exception):
    """A file the reference tool does not read (or that holds nothing the
    check compares): not compared, not counted."""


class CannotRun(Exception):
    """Something the check needs is missing: the check fails."""


def read_known_list(path):
    """name | outcome | reason, one entry a line; # starts a comment."""
    entries = {}
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            if not line.strip() or line.lstrip().startswith("#"):
                continue
            fields = [x.strip() for x in line.split("|")]
            if len(fields) != 3 or not all(fields):
                raise CannotRun("%s:%d: want 'name | outcome | reason'" % (path, number))
            if fields[0] in entries:
                raise CannotRun("%s:%d: %s is listed twice" % (path, number, fields[0]))
            entries[fields[0]] = (fields[1], fields[2])
    return entries


class Check:
    def __init__(self, name, known=None):
        """name names the check in every message; known is the path of its
        known-list (relative paths are taken from the calling script's folder)."""
        self.name = name
        self.problems = []
        self.notes = []
        self.unlisted = []
        self.compared = 0
        self.known_seen = 0
        self.excluded = 0
        self.known = {}
        self.known_path = None
        if known:
            caller = os.path.dirname(os.path.abspath(sys.modules["__main__"].__file__))
            self.known_path = known if os.path.isabs(known) else os.path.join(caller, known)
            try:
                self.known = read_known_list(self.known_path)
            except OSError as e:
                self.cannot_run("known-list %s: %s" % (self.known_path, e.strerror))
            except CannotRun as e:
                self.cannot_run(str(e))

    # What the check needs.

    def cannot_run(self, why):
        self.problems.append("cannot run: %s" % why)

    def parse(self, parser, argv=None):
        parser.add_argument("--shard", type=int, default=0)
        parser.add_argument("--shards", type=int, default=1)
        parser.add_argument("--min-files", type=int, default=LEAST_FILES,
                            help="fewest files this shard must compare; fewer fail the check")
        args = parser.parse_args(argv)
        if not 0 <= args.shard < args.shards:
            parser.error("--shard must lie in 0 .. --shards - 1")
        return args

    def tool(self, program, variable=None):
        """A program of ours, from its environment variable (zuvi-dump is
        ZUVI_DUMP; CMake sets it for every check). Replacing it through that
        variable is how a test gives the check a broken program."""
        variable = variable or program.upper().replace("-", "_")
        path = os.environ.get(variable)
        if not path or not os.path.isfile(path) or not os.access(path, os.X_OK):
            self.cannot_run("%s (%s=%s) is not an executable program" % (program, variable, path or "not set"))
            return path or program
        return path

    def need(self, *tools):
        """Reference tools on PATH (poppler-utils, qpdf, mupdf-tools...)."""
        for tool in tools:
            if not shutil.which(tool):
                self.cannot_run("%s is not installed (run scripts/install-deps)" % tool)

    def need_module(self, module):
        try:
            __import__(module)
        except ImportError:
            self.cannot_run("Python module %s is not installed (run scripts/install-deps)" % module)

    # Which files.

    def corpus_dir(self):
        """The corpus folder CMake names; a check run by hand outside CI
        takes the one beside the checkout."""
        root = os.environ.get(CORPUS_VARIABLE)
        if not root and os.environ.get("CI"):
            self.cannot_run("%s is not set" % CORPUS_VARIABLE)
        return root or DEFAULT_CORPUS

    def corpus(self):
        """(path, name) of every PDF of the corpus, sorted by name (its path
        below the corpus folder)."""
        root = self.corpus_dir()
        if not os.path.isdir(root):
            self.cannot_run("the corpus folder %s (%s) does not exist" % (root, CORPUS_VARIABLE))
            return []
        if not os.access(root, os.R_OK | os.X_OK):
            self.cannot_run("the corpus folder %s is not readable" % root)
            return []
        files = sorted(glob.glob(os.path.join(glob.escape(root), "**", "*.pdf"), recursive=True))
        if not files:
            others = sum(len(f) for _, _, f in os.walk(root))
            self.cannot_run("the corpus folder %s holds no PDF file (%d other files)" % (root, others))
        listing = []
        for path in files:
            name = os.path.relpath(path, root)
            if not os.access(path, os.R_OK):
                self.problems.append("%s: cannot run: the file is not readable" % name)
                continue
            listing.append((path, name))
        return listing

    def docs(self, max_bytes=None):
        """(path, path) of the documentation PDFs (.pdf and .pdf.gz; see
        unzipped), sorted, of at most max_bytes each where given."""
        found = set()
        for pattern in ("*.pdf", "*.pdf.gz"):
            found.update(glob.glob(os.path.join(DOC_ROOT, "**", pattern), recursive=True))
        files = sorted(p for p in found if max_bytes is None or os.path.getsize(p) <= max_bytes)
        if not files:
            self.cannot_run("no documentation PDFs under %s (run scripts/install-deps)" % DOC_ROOT)
        return [(p, p) for p in files]

    def files(self, paths):
        """(path, name) for files named by the caller (fixtures, documentation
        PDFs): a missing or unreadable one fails."""
        listing = []
        for path in paths:
            if not os.path.isfile(path) or not os.access(path, os.R_OK):
                self.problems.append("%s: cannot run: no readable file" % path)
                continue
            listing.append((path, path))
        return listing

    def shard(self, listing, args):
        """The files of this shard: every shards-th of the sorted listing,
        from the shard-th on, so shards never overlap and always cover all.
        Known-list entries are checked against the whole listing first."""
        names = {name for _, name in listing}
        if listing:
            for name in sorted(set(self.known) - names):
                self.problems.append("%s: listed in %s but not among the files checked" %
                                     (name, os.path.basename(self.known_path)))
        return shard(listing, args.shard, args.shards)

    # The verdict.

    def file(self, name):
        return _Verdict(self, name)

    def passed(self, name):
        known = self.known.get(name)
        if known:
            self.problems.append("%s: passes now, but is listed as %r (%s): take it off the list" %
                                 (name, known[0], known[1]))
        else:
            self.compared += 1

    def failed(self, name, outcome, detail=""):
        known = self.known.get(name)
        if known and known[0] == outcome:
            self.known_seen += 1
            self.notes.append("known %s: %s (%s)" % (name, outcome, known[1]))
            return
        if known:
            self.problems.append("%s: %s: %s (listed as %r: %s)" % (name, outcome, detail, known[0], known[1]))
        else:
            self.problems.append("%s: %s: %s" % (name, outcome, detail))
        self.unlisted.append((name, outcome, detail))

    def exclude(self, name, reason):
        self.excluded += 1
        self.notes.append("excluded %s: %s" % (name, reason))

    def finish(self, min_files=LEAST_FILES):
        """Prints the verdict; returns the exit code (0 only when nothing failed
        and enough files were compared)."""
        need = max(min_files, LEAST_FILES)
        if self.compared < need and not any(p.startswith("cannot run") for p in self.problems):
            self.problems.append("only %d files compared in this shard (%d excluded, %d known), %d expected" %
                                 (self.compared, self.excluded, self.known_seen, need))
        for note in self.notes:
            print(note)
        for p in self.problems:
            print("FAIL %s: %s" % (self.name, p))
        if self.unlisted and self.known_path:
            # Only with the reason found: a known-list entry says why.
            print("known-list form of the failures (%s):" % os.path.basename(self.known_path))
            for name, outcome, detail in self.unlisted:
                print("  %s | %s | WHY (%s)" % (name, outcome, " ".join(str(detail).split())[:200]))
        print("%s: %d compared, %d excluded, %d known, %d failing" %
              (self.name, self.compared, self.excluded, self.known_seen, len(self.problems)))
        return 1 if self.problems else 0


class _Verdict:
    """with check.file(name): the block's end passes the file, Failed fails
    it, Excluded leaves it out; a timeout of a reference tool, or any other
    exception the check raises on the file, is a failure."""

    def __init__(self, check, name):
        self.check, self.name = check, name

    def __enter__(self):
        return self

    def __exit__(self, kind, value, tb):
        if kind is None:
            self.check.passed(self.name)
        elif issubclass(kind, Failed):
            self.check.failed(self.name, value.outcome, value.detail)
        elif issubclass(kind, Excluded):
            self.check.exclude(self.name, str(value))
        elif issubclass(kind, subprocess.TimeoutExpired):
            self.check.failed(self.name, "timeout", "%s timed out" % value.cmd[0])
        elif issubclass(kind, Exception):
            # Output the check cannot read (a tool printing something else
            # than it should, say) fails the file too, never passes it.
            self.check.failed(self.name, "unreadable", "%s: %s" % (kind.__name__, str(value)[:300]))
        else:
            return False
        return True


def unzipped(path, work):
    """path itself, or for a .gz file its content written into the folder work."""
    if not path.endswith(".gz"):
        return path
    out = os.path.join(work, os.path.basename(path)[:-3])
    with gzip.open(path, "rb") as src, open(out, "wb") as dst:
        shutil.copyfileobj(src, dst)
    return out


TEST_FONTS = "/usr/share/fonts/truetype/liberation2"


def font_config(work, more=()):
    """The environment for a tool of ours that must see the test's own fonts,
    whatever the machine has: a font configuration (and its cache) written
    into the folder work. more names further font folders the test needs."""
    conf = os.path.join(work, "fonts.conf")
    dirs = "".join("<dir>%s</dir>\n" % d for d in (TEST_FONTS,) + tuple(more))
    with open(conf, "w") as f:
        f.write('<?xml version="1.0"?>\n<!DOCTYPE fontconfig SYSTEM "fonts.dtd">\n<fontconfig>\n'
                "%s<cachedir>%s</cachedir>\n</fontconfig>\n" % (dirs, os.path.join(work, "cache")))
    return dict(os.environ, FONTCONFIG_FILE=conf)


def shard(items, index, count):
    """Every count-th item from the index-th on: deterministic, disjoint, complete."""
    return [item for k, item in enumerate(items) if k % count == index]


# A minimal PDF writer for the files tests make.

HEADER = b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n"


def _bytes(value):
    return value.encode("latin-1") if isinstance(value, str) else bytes(value)


def pdf_bytes(objects, trailer="/Root 1 0 R", header=HEADER, free_generation=65535):
    """A PDF with a classic cross-reference table. objects: a list of bodies
    (the text between "obj" and "endobj", str or bytes) numbered from 1, or
    a dict number -> body or (number, body) pairs, written in that order
    (numbers left out are free entries). trailer: the trailer's entries
    besides /Size; free_generation: that of the free entries of left-out numbers."""
    if isinstance(objects, dict) or (objects and isinstance(objects[0], tuple)):
        numbered = dict(objects)
    else:
        numbered = dict(enumerate(objects, start=1))
    out = bytearray(_bytes(header))
    offsets = {}
    for number in numbered:
        offsets[number] = len(out)
        out += b"%d 0 obj\n" % number + _bytes(numbered[number]) + b"\nendobj\n"
    size = max(offsets, default=0) + 1
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % size
    for number in range(1, size):
        out += b"%010d 00000 n \n" % offsets[number] if number in offsets else b"0000000000 %05d f \n" % free_generation
    entries = _bytes(trailer)
    out += b"trailer\n<< /Size %d" % size + (b" " + entries if entries else b"") + b" >>\nstartxref\n%d\n%%%%EOF\n" % xref
    return bytes(out)


def write_pdf(path, objects, trailer="/Root 1 0 R", header=HEADER, free_generation=65535):
    with open(path, "wb") as f:
        f.write(pdf_bytes(objects, trailer, header, free_generation))


def stream(data, entries=""):
    """A stream object's body: its dictionary (Length and the entries) and data."""
    data = _bytes(data)
    entries = _bytes(entries)
    return b"<< /Length %d%s >>\nstream\n" % (len(data), b" " + entries if entries else b"") + data + b"\nendstream"


def pages_pdf(pages, media="0 0 300 300", extra=()):
    """Pages of (content, resources): objects 3 and up are page, content,
    page, content..., then the extra objects."""
    kids = " ".join("%d 0 R" % (3 + 2 * k) for k in range(len(pages)))
    objects = ["<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [%s] /Count %d >>" % (kids, len(pages))]
    for k, (content, resources) in enumerate(pages):
        objects.append("<< /Type /Page /Parent 2 0 R /MediaBox [%s] /Contents %d 0 R /Resources %s >>" %
                       (media, 4 + 2 * k, resources))
        objects.append(stream(content))
    return pdf_bytes(objects + list(extra))


# installed_cjk_pdf: pages of Japanese text in a composite font the file does
# not hold (Adobe-Japan1 through UniJIS-UCS2-H), drawn in an installed font,
# which finds each CID's glyph through its character. Each page shows
# per_page ideographs, starting step after the page before it (round to the
# block's start again at its end), so that pages share some and bring new
# ones.
CJK_FIRST = 0x4E00
CJK_LAST = 0x9FFF
CJK_ROW = 20


def installed_cjk_pdf(pages, per_page=240, step=97):
    font_object = 3 + 2 * pages
    resources = "<< /Font << /J %d 0 R >> >>" % font_object
    drawn = []
    for k in range(pages):
        first = CJK_FIRST + k * step % (CJK_LAST + 1 - CJK_FIRST - per_page)
        lines = []
        for row in range(per_page // CJK_ROW):
            codes = "".join("%04X" % (first + row * CJK_ROW + i) for i in range(CJK_ROW))
            lines.append("1 0 0 1 10 %d Tm <%s> Tj" % (280 - 12 * row, codes))
        drawn.append(("BT /J 12 Tf " + " ".join(lines) + " ET", resources))
    extra = ["<< /Type /Font /Subtype /Type0 /BaseFont /Ryumin-Light /Encoding /UniJIS-UCS2-H "
             "/DescendantFonts [%d 0 R] >>" % (font_object + 1),
             "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /Ryumin-Light "
             "/CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) /Supplement 2 >> "
             "/FontDescriptor %d 0 R /DW 1000 >>" % (font_object + 2),
             "<< /Type /FontDescriptor /FontName /Ryumin-Light /Flags 4 /FontBBox [0 -200 1000 900] "
             "/ItalicAngle 0 /Ascent 880 /Descent -120 /CapHeight 700 /StemV 80 >>"]
    return pages_pdf(drawn, extra=extra)
