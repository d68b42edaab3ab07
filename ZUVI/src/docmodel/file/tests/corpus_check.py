#!/usr/bin/env python3
"""Corpus checks of the PDF file layer against qpdf.

  corpus_check.py docs  --shard I --shards N   documentation PDFs of Debian packages
                                               and their qpdf variants and damaged copies
  corpus_check.py public --shard I --shards N  the public test files: compared with qpdf
                                               wherever qpdf opens them; refused or
                                               differing only when known-file-public.txt
                                               lists the file with that outcome
  corpus_check.py secured                      the security handler's encrypted fixtures

Every set takes --min-files: a shard that compares fewer files fails. Tools
come from the environment: ZUVI_DUMP (zuvi-dump), CONTENT_DUMP (the
content-dump test tool), ORLO_CORPUS_DIR (the public test files); a missing
one, or a missing qpdf, fails the check (tests/support/orlo_oracle.py holds
the verdict rule).
"""
import argparse
import json
import math
import os
import re
import struct
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..", "..",
                                "tests", "support"))
import orlo_oracle as oracle  # noqa: E402

TIMEOUT = 120
# Bigger files only get the checks of the original: the variants would cost
# more time than they find.
VARIANT_MAX_BYTES = 3 << 20


def run(cmd, env=None):
    return subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=TIMEOUT,
                          env=oracle.sanitizer_environment(env))


def f32(x):
    return struct.unpack("f", struct.pack("f", float(x)))[0]


class Mismatch(Exception):
    pass


# PDFDocEncoding where it differs from Latin-1 (ISO 32000-1, Annex D).
PDFDOC = {0x18: 0x2D8, 0x19: 0x2C7, 0x1A: 0x2C6, 0x1B: 0x2D9, 0x1C: 0x2DD, 0x1D: 0x2DB, 0x1E: 0x2DA, 0x1F: 0x2DC,
          0x80: 0x2022, 0x81: 0x2020, 0x82: 0x2021, 0x83: 0x2026, 0x84: 0x2014, 0x85: 0x2013, 0x86: 0x192,
          0x87: 0x2044, 0x88: 0x2039, 0x89: 0x203A, 0x8A: 0x2212, 0x8B: 0x2030, 0x8C: 0x201E, 0x8D: 0x201C,
          0x8E: 0x201D, 0x8F: 0x2018, 0x90: 0x2019, 0x91: 0x201A, 0x92: 0x2122, 0x93: 0xFB01, 0x94: 0xFB02,
          0x95: 0x141, 0x96: 0x152, 0x97: 0x160, 0x98: 0x178, 0x99: 0x17D, 0x9A: 0x131, 0x9B: 0x142,
          0x9C: 0x153, 0x9D: 0x161, 0x9E: 0x17E, 0x9F: 0xFFFD, 0xA0: 0x20AC}


def text_of(s):
    """A string value of the JSON form, as text for comparing u: and b: forms."""
    if s.startswith("u:"):
        return s[2:]
    b = bytes.fromhex(s[2:])
    if b[:2] == b"\xfe\xff":
        return b[2:].decode("utf-16-be", "replace")
    if b[:2] == b"\xff\xfe":
        return b[2:].decode("utf-16-le", "replace")
    if b[:3] == b"\xef\xbb\xbf":
        return b[3:].decode("utf-8", "replace")
    return "".join(chr(PDFDOC.get(c, c)) for c in b)


EXISTING = {}


def dangling(v):
    """A reference to no object or to a null one."""
    return isinstance(v, str) and v.endswith(" R") and EXISTING.get("obj:" + v, {"value": None}) == {"value": None}


def same(a, b, path):
    if isinstance(a, bool) or isinstance(b, bool) or a is None or b is None:
        if a != b:
            raise Mismatch(f"{path}: {a!r} != {b!r}")
        return
    if isinstance(a, (int, float)) and isinstance(b, (int, float)):
        if isinstance(a, int) and isinstance(b, int):
            if a != b:
                raise Mismatch(f"{path}: {a} != {b}")
        elif not math.isclose(f32(a), f32(b), rel_tol=1e-6, abs_tol=1e-6):
            raise Mismatch(f"{path}: {a} != {b}")
        return
    if isinstance(a, str) and isinstance(b, str):
        if a == b:
            return
        if a[:2] in ("u:", "b:") and b[:2] in ("u:", "b:") and text_of(a) == text_of(b):
            return
        raise Mismatch(f"{path}: {a[:80]!r} != {b[:80]!r}")
    if isinstance(a, list) and isinstance(b, list):
        if len(a) != len(b):
            raise Mismatch(f"{path}: {len(a)} elements != {len(b)}")
        for i, (x, y) in enumerate(zip(a, b)):
            same(x, y, f"{path}[{i}]")
        return
    if isinstance(a, dict) and isinstance(b, dict):
        # A reference to an object that does not exist is null, and a null
        # value leaves its key out of qpdf's dictionaries.
        a = {k: v for k, v in a.items() if not dangling(v)}
        if set(a) != set(b):
            raise Mismatch(f"{path}: keys {sorted(set(a) ^ set(b))[:6]} differ")
        for k in a:
            same(a[k], b[k], f"{path}/{k}")
        return
    raise Mismatch(f"{path}: {type(a).__name__} != {type(b).__name__}")


# Public test files whose password is known: compared decrypted.
PASSWORDS = {"005-libreoffice-writer-password_libreoffice-writer-password.pdf": "openpassword"}


def qpdf_objects(path, password=None):
    # Passwords go to qpdf as their UTF-8 bytes, as zuvi-dump takes them.
    pw = ["--password-mode=bytes", "--password=" + password] if password else []
    r = run(["qpdf", "--json=2", "--json-key=qpdf"] + pw + [path])
    if r.returncode not in (0, 3):
        return None
    return json.loads(r.stdout)["qpdf"][1]


def qpdf_finds_no_root(path):
    r = run(["qpdf", "--check", path])
    return r.returncode == 2 and b"unable to find /Root" in r.stderr


def zuvi_objects(path, password=None):
    env = dict(os.environ, ZUVI_PASSWORD=password) if password else None
    r = run([os.environ["ZUVI_DUMP"], "objects", path], env=env)
    check_exit(r, path)
    if r.returncode != 0:
        return None, r.stderr.decode(errors="replace")
    return json.loads(r.stdout), r.stderr.decode(errors="replace")


def check_exit(r, path):
    # 0 or 2 with one line: anything else is a crash or a sanitizer report.
    report = oracle.sanitizer_report(r.stderr)
    if report:
        raise oracle.Failed("sanitizer", f"{path}: {report}")
    if r.returncode not in (0, 2):
        raise Mismatch(f"{path}: exit {r.returncode}: {r.stderr.decode(errors='replace')[-2000:]}")
    if r.returncode == 2 and r.stderr.count(b"\n") != 1:
        raise Mismatch(f"{path}: exit 2 without one line of error: {r.stderr[-500:]!r}")


TRAILER_KEYS = ("/Root", "/Info", "/ID", "/Encrypt")


def without_length(objects):
    """The objects with no stream Length: qpdf reports the length of the data it
    recovered from a damaged stream, not the file's value."""
    out = {}
    for k, v in objects.items():
        if isinstance(v, dict) and "stream" in v:
            d = {x: y for x, y in v["stream"]["dict"].items() if x != "/Length"}
            v = dict(v, stream=dict(v["stream"], dict=d))
        out[k] = v
    return out


def compare_objects(path, values=True, keys=True, password=None, repaired=False):
    """Every object as qpdf reads it. For a file that qpdf repaired, the objects
    both read are compared, without stream lengths."""
    q = qpdf_objects(path, password)
    if q is None:
        raise Mismatch(f"{path}: qpdf cannot open it, so nothing can be compared")
    z, err = zuvi_objects(path, password)
    if z is None:
        raise Mismatch(f"{path}: zuvi-dump failed: {err.strip()}")
    if repaired:
        q, z = without_length(q), without_length(z)
        keys = False
    # qpdf lists an object that is referenced but missing as null; so does a
    # reference that resolves to nothing here.
    q = {k: v for k, v in q.items() if k in z or v != {"value": None}}
    EXISTING.clear()
    EXISTING.update(q)
    qt, zt = q.pop("trailer")["value"], z.pop("trailer")["value"]
    # An in-use entry for object 0 is no object.
    q.pop("obj:null", None)
    for k in TRAILER_KEYS:
        if k in qt or k in zt:
            try:
                same(zt.get(k), qt.get(k), f"trailer{k}")
            except Mismatch as e:
                raise Mismatch(f"{path}: {e}")
    if keys and set(q) != set(z):
        extra, missing = sorted(set(z) - set(q)), sorted(set(q) - set(z))
        raise Mismatch(f"{path}: object sets differ: extra {extra[:5]} missing {missing[:5]}")
    if values:
        for k in q:
            if k in z:
                try:
                    same(z[k], q[k], k)
                except Mismatch as e:
                    raise Mismatch(f"{path}: {e}")


def compare_xref(path):
    q = run(["qpdf", "--show-xref", path])
    if q.returncode not in (0, 3):
        raise Mismatch(f"{path}: qpdf --show-xref failed: {q.stderr.decode(errors='replace').strip()[:300]}")
    z = run([os.environ["ZUVI_DUMP"], "xref", path])
    check_exit(z, path)
    if z.stdout != q.stdout:
        a, b = z.stdout.decode().splitlines(), q.stdout.decode().splitlines()
        diff = next((f"{x!r} != {y!r}" for x, y in zip(a, b) if x != y), f"{len(a)} entries != {len(b)}")
        raise Mismatch(f"{path}: cross-reference entries differ: {diff}")


# --- content streams -------------------------------------------------------

OPS = {
    "q": "", "Q": "", "cm": "ffffff", "w": "f", "M": "f", "i": "f", "J": "i", "j": "i", "d": "af",
    "ri": "n", "gs": "n", "m": "ff", "l": "ff", "c": "ffffff", "v": "ffff", "y": "ffff", "re": "ffff",
    "h": "", "S": "", "s": "", "f": "", "F": "", "f*": "", "B": "", "B*": "", "b": "", "b*": "", "n": "",
    "W": "", "W*": "", "BT": "", "ET": "", "Tc": "f", "Tw": "f", "Tz": "f", "TL": "f", "Ts": "f",
    "Tf": "nf", "Tr": "i", "Td": "ff", "TD": "ff", "Tm": "ffffff", "T*": "", "Tj": "s", "'": "s",
    '"': "ffs", "TJ": "a", "d0": "ff", "d1": "ffffff", "CS": "n", "cs": "n", "G": "f", "g": "f",
    "RG": "fff", "rg": "fff", "K": "ffff", "k": "ffff", "sh": "n", "Do": "n", "MP": "n", "BMC": "n",
    "EMC": "", "BX": "", "EX": "",
}
ALIAS = {"F": "f"}
# A longer run of operands is damage: the parser lets it go.
MAX_OPERANDS = 64
# Operands nested deeper end the parse.
MAX_DEPTH = 500

WS = b"\x00\t\n\x0c\r "
DELIM = b"()<>[]{}/%"


class Tok:
    def __init__(self, data):
        self.d, self.i, self.depth = data, 0, 0

    def skip(self):
        d = self.d
        while self.i < len(d):
            c = d[self.i]
            if c in WS:
                self.i += 1
            elif c == 0x25:
                while self.i < len(d) and d[self.i] not in b"\r\n":
                    self.i += 1
            else:
                break

    def next(self):
        self.skip()
        d = self.d
        if self.i >= len(d):
            return ("eof", None)
        c = d[self.i]
        if c == 0x28:
            return ("str", self.literal())
        if c == 0x3C:
            if d[self.i + 1:self.i + 2] == b"<":
                self.i += 2
                return ("<<", None)
            j = d.find(b">", self.i)
            if j < 0:
                self.i = len(d)
                raise Unreadable("hex")
            h = re.sub(rb"[\x00\t\n\x0c\r ]", b"", d[self.i + 1:j])
            self.i = j + 1
            if len(h) % 2:
                h += b"0"
            if not re.fullmatch(rb"[0-9a-fA-F]*", h):
                raise Unreadable("hex")
            return ("str", bytes.fromhex(h.decode()))
        if c == 0x3E and d[self.i + 1:self.i + 2] == b">":
            self.i += 2
            return (">>", None)
        if c in b"[]":
            self.i += 1
            return (chr(c), None)
        if c == 0x2F:
            j = self.i + 1
            while j < len(d) and d[j] not in WS and d[j] not in DELIM:
                j += 1
            raw = d[self.i + 1:j]
            self.i = j
            name = re.sub(rb"#([0-9a-fA-F]{2})", lambda m: bytes([int(m.group(1), 16)]), raw)
            return ("name", name)
        j = self.i
        if c in DELIM:
            j += 1
        while j < len(d) and d[j] not in WS and d[j] not in DELIM:
            j += 1
        word = d[self.i:j].decode("latin-1")
        self.i = j
        if re.fullmatch(r"[+-]+", word):
            return ("int", 0)  # a sign without digits reads as 0
        if re.fullmatch(r"[+-]*\d+", word):
            return ("int", int(word.lstrip("+-") or "0") * (-1 if word.startswith("-") else 1))
        if re.fullmatch(r"[+-]*(\d+\.\d*|\.\d*)", word):
            v = float(word.lstrip("+-") or "0") if word.strip("+-.") else 0.0
            return ("real", -v if word.startswith("-") else v)
        return ("kw", word)

    def literal(self):
        d, out, depth = self.d, bytearray(), 1
        self.i += 1
        esc = {ord("n"): 10, ord("r"): 13, ord("t"): 9, ord("b"): 8, ord("f"): 12}
        while True:
            if self.i >= len(d):
                raise Unreadable("string")
            c = d[self.i]
            self.i += 1
            if c == 0x5C:
                if self.i >= len(d):
                    raise Unreadable("string")
                e = d[self.i]
                self.i += 1
                if e in esc:
                    out.append(esc[e])
                elif 0x30 <= e <= 0x37:
                    v, k = e - 0x30, 1
                    while k < 3 and self.i < len(d) and 0x30 <= d[self.i] <= 0x37:
                        v, k, self.i = v * 8 + d[self.i] - 0x30, k + 1, self.i + 1
                    out.append(v & 255)
                elif e == 0x0D:
                    if d[self.i:self.i + 1] == b"\n":
                        self.i += 1
                elif e != 0x0A:
                    out.append(e)
            elif c == 0x28:
                depth += 1
                out.append(c)
            elif c == 0x29:
                depth -= 1
                if depth == 0:
                    return bytes(out)
                out.append(c)
            else:
                out.append(c)


def fmt_num(v):
    # Shortest text that reads back as the same float.
    f = f32(v)
    for p in range(1, 18):
        s = "%.*g" % (p, f)
        if f32(float(s)) == f:
            break
    if "e" in s or "E" in s:
        return repr_float(f)
    if "." in s:
        s = s.rstrip("0").rstrip(".")
    return "0" if s == "-0" else s


def repr_float(f):
    m, e = ("%.9e" % f).split("e")
    for p in range(1, 10):
        t = "%.*e" % (p - 1, f)
        if f32(float(t)) == f:
            mant, ex = t.split("e")
            return "%se%s%02d" % (mant, ex[0], abs(int(ex)))
    return "%.9e" % f


def fmt_name(b):
    return "/" + "".join(chr(c) if 33 <= c <= 126 and c != 0x23 else "#%02x" % c for c in b)


def fmt_obj(o):
    k, v = o
    if k == "int":
        return str(v)
    if k == "real":
        return fmt_num(v)
    if k == "name":
        return fmt_name(v)
    if k == "str":
        return "<" + v.hex() + ">"
    if k == "ref":
        return "%d %d R" % v
    if k == "bool":
        return "true" if v else "false"
    if k == "null":
        return "null"
    if k == "array":
        return "[" + " ".join(fmt_obj(e) for e in v) + "]"
    if k == "dict":
        items = sorted(fmt_name(key) + " " + fmt_obj(val) for key, val in v.items())
        return "<<" + "".join(" " + i for i in items) + " >>"
    raise ValueError(k)


class Bad(Exception):
    """An operand or operator that is no use; tok is the token it stopped at."""

    def __init__(self, why, tok=None):
        super().__init__(why)
        self.tok = tok


class TooDeep(Exception):
    """Operands nested past the parser's limit: the parse ends there."""


class Unreadable(Exception):
    """A token the data does not finish: a string without its end, a bad
    hexadecimal digit (the string then ends at its >)."""


def read_obj(t, tok):
    k, v = tok
    if k in ("int", "real", "name", "str"):
        return tok
    if k == "kw" and v in ("true", "false"):
        return ("bool", v == "true")
    if k == "kw" and v == "null":
        return ("null", None)
    if k in ("[", "<<"):
        t.depth += 1
        try:
            if t.depth > MAX_DEPTH:
                raise TooDeep()
            return read_container(t, tok)
        finally:
            t.depth -= 1
    raise Bad(k, tok)


def read_container(t, tok):
    k = tok[0]
    if k == "[":
        out = []
        tok = t.next()
        while tok[0] not in ("]", "eof"):
            if tok[0] == "int":
                n = tok[1]
                tok = t.next()
                while True:
                    if tok[0] != "int" or tok[1] > 65535:
                        out.append(("int", n))
                        break
                    g = tok[1]
                    tok = t.next()
                    if tok == ("kw", "R"):
                        out.append(("ref", (n & 0xFFFFFFFF, g & 0xFFFF)))
                        tok = t.next()
                        break
                    out.append(("int", n))
                    n = g
                continue
            try:
                out.append(read_obj(t, tok))
            except Bad:
                pass
            tok = t.next()
        return ("array", out)
    if k == "<<":
        d = {}
        tok = t.next()
        while tok[0] != ">>":
            tok = read_pair(t, tok, d)
        return ("dict", d)


def read_pair(t, tok, d):
    if tok[0] != "name":
        raise Bad("key", tok)
    key = tok[1]
    tok = t.next()
    if tok[0] != "int":
        o = read_obj(t, tok)
        if o[0] != "null":
            d[key] = o
        return t.next()
    n = tok[1]
    tok = t.next()
    if tok[0] != "int" or tok[1] > 65535:
        d[key] = ("int", n)
        return tok
    g = tok[1]
    tok = t.next()
    if tok != ("kw", "R"):
        raise Bad("R", tok)
    d[key] = ("ref", (n & 0xFFFFFFFF, g & 0xFFFF))
    return t.next()


def num(o):
    if o[0] not in ("int", "real"):
        raise Bad("num")
    return o[1]


def expected_lines(data):
    """The operators of a content stream, tokenised independently."""
    t, stack, lines = Tok(data), [], []
    # Room for operands nested to the limit, three calls a level.
    sys.setrecursionlimit(max(sys.getrecursionlimit(), 4 * MAX_DEPTH))

    def following():
        # A token the data does not finish costs the operands before it.
        while True:
            try:
                return t.next()
            except Unreadable:
                stack.clear()

    tok = following()
    while tok[0] != "eof":
        if tok[0] != "kw":
            # Damage costs the operands read so far, and the content after it
            # counts; an operator that ended a broken dictionary still runs.
            try:
                stack.append(read_obj(t, tok))
            except Bad as e:
                stack = []
                if e.tok is not None and e.tok[0] == "kw":
                    tok = e.tok
                    continue
            except Unreadable:
                stack = []
            except TooDeep:
                lines.append("error")
                return lines
            if len(stack) > MAX_OPERANDS:
                stack = []
            tok = following()
            continue
        op = tok[1]
        try:
            if op == "BI":
                d, tok2 = {}, t.next()
                while tok2[0] != "kw":
                    tok2 = read_pair(t, tok2, d)
                lines.append("BI " + fmt_obj(("dict", d)))
                # The data ends at an EI standing between white-space.
                m = re.compile(rb"[\x00\t\n\x0c\r ]EI(?=[\x00\t\n\x0c\r ]|$)").search(data, t.i + 1)
                t.i = m.end() if m else len(data)
            elif op in ("SC", "sc", "SCN", "scn"):
                if not stack:
                    raise Bad("empty")
                pattern = None
                if op in ("SCN", "scn") and stack[-1][0] == "name":
                    pattern = stack.pop()[1]
                comps = "[" + " ".join(fmt_num(num(o)) for o in stack) + "]"
                lines.append(op + " " + comps + (" " + fmt_name(pattern) if pattern is not None else ""))
            elif op in ("DP", "BDC"):
                if len(stack) < 2 or stack[-2][0] != "name" or stack[-1][0] not in ("dict", "name"):
                    raise Bad("props")
                lines.append(op + " " + fmt_name(stack[-2][1]) + " " + fmt_obj(stack[-1]))
            elif op in OPS:
                kinds = OPS[op]
                if len(stack) < len(kinds):
                    raise Bad("underflow")
                args = stack[len(stack) - len(kinds):]
                out = []
                for kd, o in zip(kinds, args):
                    if kd == "f":
                        out.append(fmt_num(num(o)))
                    elif kd == "i":
                        out.append(str(int(num(o))))
                    elif kd == "n":
                        if o[0] != "name":
                            raise Bad("name")
                        out.append(fmt_name(o[1]))
                    elif kd == "s":
                        if o[0] != "str":
                            raise Bad("str")
                        out.append(fmt_obj(o))
                    elif kd == "a":
                        if o[0] != "array":
                            raise Bad("array")
                        out.append(fmt_obj(o))
                lines.append(" ".join([ALIAS.get(op, op)] + out))
        except Bad:
            pass
        stack = []
        tok = following()
    lines.append("finish")
    return lines


NUMBER = re.compile(r"(?<![<\w#./])-?\d+(?:\.\d*)?(?:e[+-]?\d+)?(?![\w>.])")


def canonical(line):
    """Numbers as the float they stand for, whatever text wrote them (-0 is 0)."""
    return NUMBER.sub(lambda m: repr(f32(float(m.group(0))) + 0.0), line)


def compare_content(path):
    r = run([os.environ["CONTENT_DUMP"], path])
    check_exit(r, path)
    if r.returncode != 0:
        raise Mismatch(f"{path}: the content dump failed on a file qpdf reads: {r.stderr.decode(errors='replace').strip()}")
    streams, cur = {}, None
    for line in r.stdout.decode("latin-1").split("\n"):
        if line.startswith("stream "):
            cur = int(line.split()[1])
            streams[cur] = []
        elif line and cur is not None:
            streams[cur].append(line)
    for n, got in streams.items():
        q = run(["qpdf", "--show-object=%d" % n, "--filtered-stream-data", path])
        if q.returncode not in (0, 3):
            raise Mismatch(f"{path} stream {n}: qpdf cannot decode it: {q.stderr.decode(errors='replace').strip()[:300]}")
        want = expected_lines(q.stdout)
        # A stream that neither reader can finish compares up to the error;
        # one that only one of them rejects is a mismatch.
        got_error = bool(got) and got[-1].startswith("error")
        want_error = bool(want) and want[-1] == "error"
        if got_error != want_error:
            raise Mismatch(f"{path} stream {n}: " + (f"the parser stops with {got[-1][:120]!r} where qpdf's data tokenises"
                                                     if got_error else "the parser reads what does not tokenise"))
        if got_error:
            got, want = got[:-1], want[:-1]
        got = [canonical(x) for x in got]
        want = [canonical(x) for x in want]
        if got != want:
            for i, (a, b) in enumerate(zip(got, want)):
                if a != b:
                    raise Mismatch(f"{path} stream {n} operator {i}: {a[:120]!r} != {b[:120]!r}")
            raise Mismatch(f"{path} stream {n}: {len(got)} operators != {len(want)}")


# --- streams ------------------------------------------------------------

def compare_streams(path, limit=12):
    q = qpdf_objects(path)
    if not q:
        raise Mismatch(f"{path}: qpdf cannot open it, so no stream can be compared")
    picked = 0
    for key, v in q.items():
        if "stream" not in v or picked >= limit:
            continue
        f = v["stream"]["dict"].get("/Filter")
        names = f if isinstance(f, list) else [f] if f else []
        # qpdf leaves these encoded.
        if any(x in ("/JPXDecode", "/JBIG2Decode", "/CCITTFaxDecode", "/Crypt") for x in names):
            continue
        n = key.split(":")[1].split()[0]
        qr = run(["qpdf", "--show-object=" + n, "--filtered-stream-data", "--decode-level=all", path])
        if qr.returncode not in (0, 3):
            raise Mismatch(f"{path}: qpdf cannot decode stream {n}: {qr.stderr.decode(errors='replace').strip()[:300]}")
        zr = run([os.environ["ZUVI_DUMP"], "stream", path, n])
        check_exit(zr, path)
        if zr.returncode != 0 or zr.stdout != qr.stdout:
            raise Mismatch(f"{path}: stream {n} differs ({len(zr.stdout)} bytes != {len(qr.stdout)})")
        picked += 1


# --- variants and damage --------------------------------------------------

def classic_xref(path):
    with open(path, "rb") as f:
        f.seek(max(0, os.path.getsize(path) - 1024))
        tail = f.read()
    m = re.findall(rb"startxref\s+(\d+)", tail)
    if not m:
        return False
    with open(path, "rb") as f:
        f.seek(int(m[-1]))
        return f.read(4) == b"xref"


def damaged(path, tmp):
    data = open(path, "rb").read()
    out = {}
    sx = data.rfind(b"startxref")
    out["truncated"] = data[: len(data) * 3 // 4]
    m = re.search(rb"startxref\s+(\d+)", data[sx:])
    if m:
        old = m.group(1)
        new = str(int(old) + 7).encode()
        out["shifted"] = data[:sx] + data[sx:].replace(old, new, 1)
    x = data.rfind(b"\nxref")
    if x > 0 and classic_xref(path):
        t = data.find(b"trailer", x)
        out["noxref"] = data[:x + 1] + data[t:] if t > 0 else data[:x + 1]
    else:
        out["noxref"] = data[:sx]
    out["garbage"] = data + bytes(range(256)) * 8 + b"\n<< /Garbage (\n"
    # An object in the middle whose dictionary is cut open.
    objs = [mm.start() for mm in re.finditer(rb"\n\d+ 0 obj", data)]
    if len(objs) > 4:
        mid = objs[len(objs) // 2] + 1
        end = data.find(b"endobj", mid)
        if end > 0:
            out["brokenobj"] = data[:mid] + data[mid:end].replace(b"<<", b"<< /Broken [ (", 1) + data[end:]
    paths = {}
    for name, content in out.items():
        p = os.path.join(tmp, name + ".pdf")
        open(p, "wb").write(content)
        paths[name] = p
    return paths


def check_damaged(path, tmp):
    classic = classic_xref(path)
    failures = []
    for name, p in damaged(path, tmp).items():
        r = run([os.environ["ZUVI_DUMP"], "objects", p])
        check_exit(r, p)
        if r.returncode != 0:
            # Only a file with nothing left may fail, and with a clear error: a
            # cut that fell into the catalog itself leaves no root for anyone.
            if name not in ("truncated",) and not qpdf_finds_no_root(p):
                failures.append(f"{path} [{name}]: {r.stderr.decode(errors='replace').strip()}")
            continue
        z = json.loads(r.stdout)
        root = z["trailer"]["value"].get("/Root")
        if not root:
            failures.append(f"{path} [{name}]: no Root")
            continue
        rootobj = z.get("obj:" + root[:-2] + " R", {}).get("value")
        if not isinstance(rootobj, dict) or "/Pages" not in rootobj:
            failures.append(f"{path} [{name}]: Root is no catalog")
        if classic:
            q = qpdf_objects(p)
            if q is not None:
                q.pop("trailer")
                z.pop("trailer")
                # qpdf lists objects that are referenced but gone, as null.
                q = {k: v for k, v in q.items() if k in z or v != {"value": None}}
                if set(q) != set(z):
                    failures.append(f"{path} [{name}]: repaired object set differs from qpdf's: "
                                    f"extra {sorted(set(z) - set(q))[:4]} missing {sorted(set(q) - set(z))[:4]}")
    if failures:
        raise Mismatch("\n".join(failures))


def variants(path, tmp):
    out = {}
    for name, args in (("gen", ["--object-streams=generate"]), ("dis", ["--object-streams=disable"]),
                       ("qdf", ["--qdf"]), ("lin", ["--linearize"])):
        p = os.path.join(tmp, name + ".pdf")
        r = run(["qpdf"] + args + [path, p])
        if r.returncode not in (0, 3) or not os.path.exists(p):
            raise Mismatch(f"{path}: qpdf {' '.join(args)} failed: {r.stderr.decode(errors='replace').strip()[:300]}")
        out[name] = p
    return out


def check_doc(path, index):
    with tempfile.TemporaryDirectory(prefix="zuvi-corpus-") as tmp:
        path = oracle.unzipped(path, tmp)
        compare_objects(path)
        compare_xref(path)
        compare_content(path)
        if index % 3 == 0:
            compare_streams(path)
        if os.path.getsize(path) <= VARIANT_MAX_BYTES:
            if index % 2 == 1:
                for name, p in variants(path, tmp).items():
                    compare_objects(p)
                    compare_xref(p)
            if index % 3 == 1:
                check_damaged(path, tmp)


def check_public(path, name):
    """Raises Failed with the exact outcome (known-file-public.txt lists the
    files that fail today): "refuse: LINE", or "differ" and the first difference."""
    r = run([os.environ["ZUVI_DUMP"], "objects", path])
    check_exit(r, path)
    password = PASSWORDS.get(os.path.basename(path))
    if password:
        if r.returncode == 0:
            raise Mismatch(f"{path}: opened without its password")
        compare_objects(path, password=password)
        return
    if r.returncode != 0:
        raise oracle.Failed("refuse: " + r.stderr.decode(errors="replace").strip(), "and not a known refusal")
    # Where qpdf opens the file too, both must read the same; where qpdf had
    # to repair it, the trailer and the objects both read must agree.
    q = run(["qpdf", "--check", path])
    try:
        if q.returncode == 0:
            compare_objects(path)
            compare_xref(path)
            compare_content(path)
        elif q.returncode == 3 and qpdf_objects(path) is not None:
            compare_objects(path, repaired=True)
    except Mismatch as e:
        difference = str(e)[len(path):] if str(e).startswith(path) else str(e)
        raise oracle.Failed("differ" + difference, "differs from qpdf")


# The encrypted fixtures of the security handler: every revision, with a
# user password and with an empty one; compared decrypted.
SECURED_DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "security", "tests", "data")


def secured_files():
    rows = []
    with open(os.path.join(SECURED_DATA, "handlers.txt")) as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            fields = line.split("|")
            rows.append((os.path.join(SECURED_DATA, fields[1]), bytes.fromhex(fields[2]).decode("utf-8")))
    return rows


def check_secured(path, user):
    if user:
        r = run([os.environ["ZUVI_DUMP"], "objects", path])
        check_exit(r, path)
        if r.returncode == 0:
            raise Mismatch(f"{path}: opened without its password")
        wrong = run([os.environ["ZUVI_DUMP"], "objects", path], env=dict(os.environ, ZUVI_PASSWORD="x" + user))
        if wrong.returncode != 2:
            raise Mismatch(f"{path}: opened with a wrong password")
    compare_objects(path, password=user or None)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("set", choices=["docs", "public", "secured"])
    chosen = sys.argv[1] if len(sys.argv) > 1 else ""
    check = oracle.Check("file-" + chosen, known="known-file-public.txt" if chosen == "public" else None)
    a = check.parse(ap)
    for program, variable in (("zuvi-dump", None), ("docmodel-file-content-dump", "CONTENT_DUMP")):
        check.tool(program, variable)
    check.need("qpdf")
    passwords = {}
    if a.set == "secured":
        rows = secured_files()
        passwords = {path: user for path, user in rows}
        listing = check.files([path for path, _ in rows])
    elif a.set == "docs":
        listing = check.docs()
    else:
        listing = check.corpus()
    index = {name: i for i, (_, name) in enumerate(listing)}
    for path, name in check.shard(listing, a):
        with check.file(name):
            try:
                if a.set == "secured":
                    check_secured(path, passwords[path])
                elif a.set == "docs":
                    check_doc(path, index[name])
                else:
                    check_public(path, name)
            except Mismatch as e:
                raise oracle.Failed("differ", str(e))
    return check.finish(a.min_files)


if __name__ == "__main__":
    sys.exit(main())
