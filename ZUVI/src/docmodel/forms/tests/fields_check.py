#!/usr/bin/env python3
"""Checks `zuvi-dump fields` against qpdf and pikepdf on files with forms.

  fields_check.py corpus     the public files that hold /AcroForm (ORLO_CORPUS_DIR)
  fields_check.py packages   cups-filters' form_english.pdf and forms reportlab makes

Per file: every widget qpdf lists (qpdf --json=2 --json-key=acroform) belongs to
one field of the dump, with qpdf's full name and kind; partial name, TU, TM,
flags, values, defaults and Q agree where the field's own dictionary holds
them; options agree with pikepdf's /Opt. Then one field of each kind is set
(`--set`), full and incremental: qpdf shows the new values (none for password
fields), qpdf --check passes as it did on the input, the incremental output
begins with the input, pikepdf finds every entry of every field and widget
dictionary it read (values aside), each button widget's /AP /N and /D state
names (a widget that had none may gain them), the input's /DR fonts and no /XFA. An XFA file saved with a caret added
keeps its /XFA as read.

ZUVI_DUMP names zuvi-dump. A file qpdf or pikepdf does not open is excluded;
any other failure fails unless known-fields.txt lists the file with its reason.
"""
import glob
import json
import os
import subprocess
import sys
import tempfile

TIMEOUT = 300
# The entries a --set may change: values, selections, states and dates.
VALUE_KEYS = {"V", "DV", "AS", "I", "M"}
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "..", "..", "tests", "support"))
import orlo_oracle as oracle  # noqa: E402


class Mismatch(Exception):
    pass


def run(cmd, env=None):
    return subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=TIMEOUT, env=env)


def zuvi(*args):
    # Setting values draws appearances, which starts the font catalogue:
    # lsan.supp matches its fontconfig leak by module.
    return run([os.environ["ZUVI_DUMP"], *args], env=oracle.sanitizer_environment())


def qpdf_fields(path):
    r = run(["qpdf", "--json=2", "--json-key=acroform", path])
    if r.returncode not in (0, 3):
        return None
    return json.loads(r.stdout)["acroform"]["fields"]


def number(ref):
    return int(ref.split()[0]) if ref else None


def text_of(value):
    # qpdf writes strings as "u:TEXT" (or "b:HEX"), names as "/NAME".
    if not isinstance(value, str):
        return None
    if value.startswith("u:"):
        return value[2:]
    return value


def own_dict(pdf, num):
    try:
        return pdf.get_object((num, 0))
    except Exception:
        return None


def check_dump(path, dump, pdf):
    fields = {f["object"]: f for f in dump["fields"]}
    by_widget = {}
    for f in dump["fields"]:
        for w in f["widgets"]:
            by_widget.setdefault(w, f)
    for q in qpdf_fields(path) or []:
        annot = number(q["annotation"]["object"])
        ours = by_widget.get(annot)
        if ours is None:
            raise Mismatch(f"widget {annot} of {q['fullname']!r} belongs to no field")
        # An unnamed level adds an empty component to our full names (A..B);
        # qpdf leaves it out.
        if q["fullname"] != ".".join(p for p in ours["full_name"].split(".") if p):
            raise Mismatch(f"widget {annot}: full name {ours['full_name']!r}, qpdf {q['fullname']!r}")
        if q["fieldtype"] and ours["type"] and q["fieldtype"] != "/" + ours["type"]:
            raise Mismatch(f"{q['fullname']!r}: kind {ours['type']}, qpdf {q['fieldtype']}")
        if number(q["object"]) not in (ours["object"], annot):
            raise Mismatch(f"{q['fullname']!r}: field {ours['object']}, qpdf {q['object']}")
        d = own_dict(pdf, ours["object"])
        if d is None:
            continue
        if "/T" in d and q["partialname"] != ours["name"] and number(q["object"]) == ours["object"]:
            raise Mismatch(f"{q['fullname']!r}: partial name {ours['name']!r}, qpdf {q['partialname']!r}")
        # qpdf takes a nameless kid that repeats its field's /FT for a field
        # of its own, whose TU and TM fall back to the full name; we take it
        # for a widget of its parent. The names compare where both agree on
        # which dictionary is the field.
        same_field = number(q["object"]) == ours["object"]
        if "/TU" in d and same_field and q["alternativename"] != ours.get("TU"):
            raise Mismatch(f"{q['fullname']!r}: TU {ours.get('TU')!r}, qpdf {q['alternativename']!r}")
        if "/TM" in d and same_field and q["mappingname"] != ours.get("TM"):
            raise Mismatch(f"{q['fullname']!r}: TM {ours.get('TM')!r}, qpdf {q['mappingname']!r}")
        if "/Ff" in d and q["fieldflags"] != ours["flags"] and q["fieldflags"] == q["fieldflags"] & 0xFFFFFFFF:
            raise Mismatch(f"{q['fullname']!r}: flags {ours['flags']}, qpdf {q['fieldflags']}")
        if "/Q" in d and "Q" in ours and q["quadding"] != ours["Q"]:
            raise Mismatch(f"{q['fullname']!r}: Q {ours['Q']}, qpdf {q['quadding']}")
        for key, name in (("/V", "value"), ("/DV", "default")):
            if key not in d or name not in ours:
                continue
            theirs = q["value" if key == "/V" else "defaultvalue"]
            mine = ours[name]
            if ours["type"] == "Btn":
                mine = "/" + "".join(c if 0x21 <= ord(c) < 0x7F and c not in "#/()<>[]{}%" else
                                     "#%02x" % ord(c) for c in mine)
                theirs = theirs.lower() if theirs else theirs
                mine = mine.lower()
            else:
                theirs = text_of(theirs)
            if isinstance(theirs, str) and theirs != mine:
                raise Mismatch(f"{q['fullname']!r}: {name} {mine!r}, qpdf {theirs!r}")
        if ours["type"] == "Ch" and "/Opt" in d:
            import pikepdf

            def text(x):
                return str(x) if isinstance(x, pikepdf.String) else ""
            opt = []
            for e in d.Opt:
                if isinstance(e, pikepdf.Array):
                    items = [text(x) for x in e]
                    opt.append([items[0] if items else "", items[1] if len(items) > 1 else ""])
                else:
                    opt.append([text(e), text(e)])
            if opt != ours["options"]:
                raise Mismatch(f"{q['fullname']!r}: options {ours['options']!r}, pikepdf {opt!r}")


def entries(pdf, num):
    d = own_dict(pdf, num)
    return {} if d is None else {k: d[k] for k in d.keys()}


def state_names(pdf, num):
    """The state names of a widget's /AP /N and /D (None where the entry is no dictionary of states)."""
    import pikepdf
    d = own_dict(pdf, num)
    ap = d.get("/AP") if isinstance(d, pikepdf.Dictionary) else None
    if not isinstance(ap, pikepdf.Dictionary):
        return None
    names = {}
    for key in ("/N", "/D"):
        v = ap.get(key)
        names[key] = sorted(v.keys()) if isinstance(v, pikepdf.Dictionary) else None
    return names


def pick_sets(dump):
    sets, expected, kinds = [], {}, set()
    for f in dump["fields"]:
        kind = f["type"]
        if kind in kinds or not f["widgets"] or kind not in ("Tx", "Ch", "Btn") or f["flags"] & 1:
            continue
        full = f["full_name"]
        if not full or "=" in full or any(g["full_name"] == full and g is not f for g in dump["fields"]):
            continue
        if kind == "Tx":
            value = "Orlo set"
            expected[full] = None if f["flags"] & 0x2000 else "u:" + value
        elif kind == "Ch":
            if not f["options"]:
                continue
            value = f["options"][-1][1]
            expected[full] = "u:" + value
        else:
            if f["flags"] & 0x10000:
                continue
            value = "Off"
            expected[full] = "/Off"
        kinds.add(kind)
        sets += ["--set", f"{full}={value}"]
    return sets, expected


def check_set(path, dump, pdfmod, work):
    sets, expected = pick_sets(dump)
    if not sets:
        return
    src = open(path, "rb").read()
    before_check = run(["qpdf", "--check", path]).returncode
    with pdfmod.open(path) as pdf:
        loaded, states = {}, {}
        for f in dump["fields"]:
            for num in [f["object"], *f["widgets"]]:
                if num is not None:
                    loaded[num] = set(entries(pdf, num)) - {"/" + k for k in VALUE_KEYS}
            if f["type"] == "Btn":
                for num in f["widgets"]:
                    states[num] = state_names(pdf, num)
        acro = pdf.Root.get("/AcroForm")
        dr = acro.get("/DR") if acro is not None else None
        fonts = set(dr.get("/Font").keys()) if dr is not None and dr.get("/Font") is not None else set()
    for incremental in (False, True):
        out = os.path.join(work, "inc.pdf" if incremental else "full.pdf")
        r = zuvi("fields", *sets, "--out", out, *(["--incremental"] if incremental else []), path)
        if r.returncode != 0:
            raise Mismatch(f"--set failed: {r.stderr.decode(errors='replace').strip()}")
        # An update of a file that qpdf warns about is written in full (its
        # damaged bytes are not copied): only a sound input must stay a prefix.
        if incremental and before_check == 0 and not open(out, "rb").read().startswith(src):
            raise Mismatch("the incremental save does not begin with the input")
        after_check = run(["qpdf", "--check", out]).returncode
        if before_check in (0, 3) and after_check not in (0, 3):
            raise Mismatch(f"qpdf --check fails after --set ({'incremental' if incremental else 'full'})")
        got = {}
        for q in qpdf_fields(out) or []:
            got.setdefault(q["fullname"], q["value"])
        for name, value in expected.items():
            if name in got and got[name] != value:
                raise Mismatch(f"after --set {name!r} shows {got[name]!r}, not {value!r}")
        with pdfmod.open(out) as pdf:
            for num, keys in loaded.items():
                missing = keys - set(entries(pdf, num))
                if missing:
                    raise Mismatch(f"object {num} lost {sorted(missing)} after --set")
            for num, names in states.items():
                after = state_names(pdf, num)
                # A widget the file gave no states gains those its value is drawn in.
                if after != names and names is not None:
                    raise Mismatch(f"widget {num}: appearance states {names} became {after} after --set")
            acro = pdf.Root.get("/AcroForm")
            if acro is None:
                raise Mismatch("no /AcroForm after --set")
            if "/XFA" in acro:
                raise Mismatch("/XFA is still there after --set")
            dr = acro.get("/DR")
            have = set(dr.get("/Font").keys()) if dr is not None and dr.get("/Font") is not None else set()
            if fonts - have:
                raise Mismatch(f"/DR lost fonts {sorted(fonts - have)}")


def check_xfa(path, pdfmod, work):
    with pdfmod.open(path) as pdf:
        acro = pdf.Root.get("/AcroForm")
        if acro is None or "/XFA" not in acro:
            return
        before = repr(acro.XFA.unparse()) if hasattr(acro.XFA, "unparse") else repr(acro.XFA)
    out = os.path.join(work, "caret.pdf")
    r = zuvi("annots", "--add-caret", path, out)
    if r.returncode != 0:
        raise Mismatch(f"--add-caret failed: {r.stderr.decode(errors='replace').strip()}")
    with pdfmod.open(out) as pdf:
        acro = pdf.Root.get("/AcroForm")
        after = None if acro is None or "/XFA" not in acro else (
            repr(acro.XFA.unparse()) if hasattr(acro.XFA, "unparse") else repr(acro.XFA))
    if before != after:
        raise Mismatch("/XFA changed when a caret was added")


def has_form(path):
    """Whether the catalog has /AcroForm. The bytes tell unless the catalog may sit in an object stream,
    where pikepdf is asked."""
    import pikepdf
    with open(path, "rb") as f:
        data = f.read()
    if b"AcroForm" in data:
        return True
    if b"ObjStm" not in data:
        return False
    try:
        with pikepdf.open(path) as pdf:
            return "/AcroForm" in pdf.Root
    except Exception:  # noqa: BLE001
        return False


def reportlab_forms(folder):
    from reportlab.lib.colors import black
    from reportlab.pdfgen import canvas
    path = os.path.join(folder, "reportlab-form.pdf")
    c = canvas.Canvas(path)
    form = c.acroForm
    form.checkbox(name="agree", tooltip="Agree", x=50, y=700, checked=True, buttonStyle="check")
    form.radio(name="colour", value="red", selected=True, x=50, y=650)
    form.radio(name="colour", value="blue", selected=False, x=80, y=650)
    form.textfield(name="who", tooltip="Name", value="Ann", x=50, y=600, width=200, height=20, borderColor=black)
    form.choice(name="pick", value="B", options=["A", ("Bee", "B"), "C"], x=50, y=550, width=100, height=20)
    form.listbox(name="list", value="Y", options=["X", "Y", "Z"], x=50, y=450, width=100, height=60)
    c.showPage()
    c.save()
    return [path]


def main():
    with tempfile.TemporaryDirectory(prefix="fields-check-") as work_root:
        return check_all(work_root)


def check_all(work_root):
    import pikepdf
    which = sys.argv[1] if len(sys.argv) > 1 else "corpus"
    if which == "corpus":
        corpus = os.environ.get("ORLO_CORPUS_DIR", "")
        files = [p for p in sorted(glob.glob(os.path.join(corpus, "**", "*.pdf"), recursive=True)) if has_form(p)]
        if len(files) < 20:
            print(f"only {len(files)} files with forms under {corpus!r}")
            return 1
    else:
        files = ["/usr/share/cups/data/form_english.pdf"] + reportlab_forms(work_root)
    known = {}
    known_path = os.path.join(HERE, "known-fields.txt")
    if os.path.exists(known_path):
        for line in open(known_path):
            line = line.strip()
            if line and not line.startswith("#"):
                name, _, reason = line.partition(" ")
                known[name] = reason
    failed = 0
    checked = 0
    for path in files:
        name = os.path.relpath(path, os.environ.get("ORLO_CORPUS_DIR", "/")) if which == "corpus" else path
        if not os.path.exists(path):
            print(f"FAIL {name}: missing")
            failed += 1
            continue
        try:
            if qpdf_fields(path) is None:
                print(f"skip {name}: qpdf does not read it")
                continue
            pikepdf.open(path).close()
        except Exception as e:  # noqa: BLE001
            print(f"skip {name}: a reference tool does not open it ({e})")
            continue
        work = tempfile.mkdtemp(dir=work_root)
        try:
            r = zuvi("fields", path)
            if r.returncode != 0:
                raise Mismatch(f"zuvi-dump fields failed: {r.stderr.decode(errors='replace').strip()}")
            dump = json.loads(r.stdout)
            with pikepdf.open(path) as pdf:
                check_dump(path, dump, pdf)
            check_set(path, dump, pikepdf, work)
            check_xfa(path, pikepdf, work)
            checked += 1
            if name in known:
                print(f"FAIL {name}: passes but is listed as known ({known[name]})")
                failed += 1
        except (Mismatch, subprocess.TimeoutExpired, json.JSONDecodeError) as e:
            if name in known:
                print(f"known {name}: {e} ({known[name]})")
            else:
                print(f"FAIL {name}: {e}")
                failed += 1
    print(f"{checked} files checked, {failed} failures")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
