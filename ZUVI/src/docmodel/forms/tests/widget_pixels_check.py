#!/usr/bin/env python3
"""Checks the appearances `zuvi-dump fields --set` builds, as the peers draw them.

  widget_pixels_check.py made FORM.PDF     the form of tests/data (made-form.pdf)
  widget_pixels_check.py hyperref          a form pdfTeX's hyperref makes here
  widget_pixels_check.py reportlab         a form python3-reportlab makes here

The form's fields are set and the file saved in full, with NeedAppearances
false so that the peers draw our appearances. Then pdftoppm and mutool draw
each render the page, and for every widget: its border is inked on each side
(round radio buttons: somewhere inside), what its value shows is inked inside
the border, and a band round its rectangle is blank; a radio button that is
off shows no mark; a list box's selected row is (255, 160, 160) within 3
between its glyphs (red at alpha 0.371 over white); a combo box's text ends
left of the 12-unit strip at its right. pdftotext -bbox finds each value's
words inside its widget, a multi-line value's rows its font size apart (12
when automatic) and asterisks for a password. Every DA saved names a font of
the form's DR (da_check.py), also when the made form, with a text field of
two widgets added, is set with its widgets given an installed font.

ZUVI_DUMP names zuvi-dump. A tool missing is a failure.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "..", "..", "tests", "support"))
sys.path.insert(0, HERE)
import orlo_oracle as oracle  # noqa: E402
import da_check  # noqa: E402
import orlo_pnm  # noqa: E402

import pikepdf  # noqa: E402

TIMEOUT = 300
DPI = 144
SCALE = DPI / 72.0
# A pixel is ink when a channel is this far below white.
INK = 96
# The band round each rectangle that must stay blank, in points.
BAND_NEAR = 1.5
BAND_FAR = 4.0
SELECTED = (255, 160, 160)
SELECTED_SLACK = 3
COMBO_STRIP = 12.0
# The row pitch of a multi-line value: its DA's size, 12 when automatic.
AUTOMATIC_PITCH = 12.0
PITCH_SLACK = 0.5

# The values set in made-form.pdf: field, value, and what shows.
MADE_VALUES = [
    ("name", "Hello"),
    ("multi", "line one\nline two"),
    ("comb", "12345"),
    ("pw", "secret"),
    ("cb", "Yes"),
    ("rg", "B"),
    ("lb", "two"),
    ("cbx", "a long value for the box"),
]

HYPERREF_TEX = r"""\documentclass{article}
\usepackage{hyperref}
\pagestyle{empty}
\begin{document}
\begin{Form}
\noindent\TextField[name=single,width=6cm,height=0.7cm,bordercolor=0 0 0]{}\par\vspace{1cm}
\noindent\TextField[name=lines,multiline=true,width=6cm,height=2cm,bordercolor=0 0 0]{}\par\vspace{1cm}
\noindent\TextField[name=secret,password=true,width=4cm,height=0.7cm,bordercolor=0 0 0]{}\par\vspace{1cm}
\noindent\CheckBox[name=tick,width=0.6cm,height=0.6cm,bordercolor=0 0 0]{}\par\vspace{1cm}
\noindent\ChoiceMenu[name=menu,combo=true,width=5cm,height=0.7cm,bordercolor=0 0 0]{}{Red,Green,Blue}\par\vspace{1cm}
\noindent\ChoiceMenu[name=rows,width=5cm,height=2cm,bordercolor=0 0 0]{}{First,Second,Third}
\end{Form}
\end{document}
"""
HYPERREF_VALUES = [
    ("single", "Hello"),
    ("lines", "line one\nline two"),
    ("secret", "secret"),
    ("tick", None),
    ("menu", "a long value for the box"),
    ("rows", "Second"),
]


# The values set in the form python3-reportlab makes.
REPORTLAB_VALUES = [
    ("who", "Hello"),
    ("lines", "line one\nline two"),
    ("digits", "12345"),
    ("secret", "secret"),
    ("agree", "Yes"),
    ("colour", "blue"),
    ("list", "Z"),
    ("pick", "a long value for the box"),
]


class Mismatch(Exception):
    pass


def run(cmd, env=None, cwd=None):
    return subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=TIMEOUT, env=env, cwd=cwd)


def need(tool):
    if not shutil.which(tool):
        sys.exit(f"widget_pixels_check: {tool} is missing")


class Image:
    def __init__(self, path, page_height):
        self.width, self.height, self.data = orlo_pnm.read_ppm(path)
        self.page_height = page_height

    def pixel(self, x, y):
        o = (y * self.width + x) * 3
        return tuple(self.data[o:o + 3])

    def box(self, left, bottom, right, top):
        """The pixels whose centres lie in a box given in points."""
        x0 = max(0, int(left * SCALE + 0.5))
        x1 = min(self.width, int(right * SCALE + 0.5))
        y0 = max(0, int((self.page_height - top) * SCALE + 0.5))
        y1 = min(self.height, int((self.page_height - bottom) * SCALE + 0.5))
        for y in range(y0, y1):
            for x in range(x0, x1):
                yield x, y, self.pixel(x, y)

    def inked(self, left, bottom, right, top):
        return [(x, y) for x, y, p in self.box(left, bottom, right, top) if min(p) < 255 - INK]


def widgets_of(path):
    """(field name, rect, kind, flags, on-state or None, border width) per widget."""
    out = []
    with pikepdf.open(path) as pdf:
        for annot in pdf.pages[0].get("/Annots", []):
            if annot.get("/Subtype") != "/Widget":
                continue
            field = annot if "/T" in annot else annot.get("/Parent")
            name = str(field.get("/T"))
            kind = str(field.get("/FT", annot.get("/FT", "")))
            flags = int(field.get("/Ff", 0))
            rect = [float(v) for v in annot.Rect]
            rect = [min(rect[0], rect[2]), min(rect[1], rect[3]), max(rect[0], rect[2]), max(rect[1], rect[3])]
            on = None
            ap = annot.get("/AP")
            if kind == "/Btn" and ap is not None and isinstance(ap.get("/N"), pikepdf.Dictionary):
                names = [str(k)[1:] for k in ap.N.keys() if k != "/Off" and not k.startswith("/Type")]
                on = names[0] if names else None
            state = str(annot.get("/AS", "/Off"))[1:]
            bs = annot.get("/BS")
            width = float(bs.get("/W", 1)) if bs is not None else 1.0
            da = str(annot.get("/DA", field.get("/DA", pdf.Root.AcroForm.get("/DA", ""))))
            size = AUTOMATIC_PITCH
            parts = da.split()
            if "Tf" in parts and parts.index("Tf") >= 1:
                try:
                    size = float(parts[parts.index("Tf") - 1]) or AUTOMATIC_PITCH
                except ValueError:
                    pass
            out.append(dict(name=name, rect=rect, kind=kind, flags=flags, on=on, state=state, border=width,
                            pitch=size))
    return out


def check_image(image, widgets, values, tool):
    for w in widgets:
        l, b, r, t = w["rect"]
        what = f"{tool}: {w['name']} at {w['rect']}"
        inner = (l + w["border"] + 1, b + w["border"] + 1, r - w["border"] - 1, t - w["border"] - 1)
        round_radio = w["kind"] == "/Btn" and w["flags"] & 0x8000
        # The frame: each side inked, a round button anywhere in its box.
        if round_radio:
            if not image.inked(l, b, r, t):
                raise Mismatch(f"{what}: no border drawn")
        else:
            for side, box in (("left", (l, b, l + w["border"] + 0.5, t)), ("right", (r - w["border"] - 0.5, b, r, t)),
                              ("bottom", (l, b, r, b + w["border"] + 0.5)), ("top", (l, t - w["border"] - 0.5, r, t))):
                if not image.inked(*box):
                    raise Mismatch(f"{what}: no border on the {side}")
        # Nothing drawn round the rectangle.
        for box in ((l - BAND_FAR, b - BAND_FAR, r + BAND_FAR, b - BAND_NEAR),
                    (l - BAND_FAR, t + BAND_NEAR, r + BAND_FAR, t + BAND_FAR),
                    (l - BAND_FAR, b - BAND_FAR, l - BAND_NEAR, t + BAND_FAR),
                    (r + BAND_NEAR, b - BAND_FAR, r + BAND_FAR, t + BAND_FAR)):
            if image.inked(*box):
                raise Mismatch(f"{what}: ink outside the rectangle, in {box}")
        # What the value shows, inside the border.
        ink = image.inked(*inner)
        if w["kind"] == "/Btn":
            shown = w["on"] is not None and w["state"] == w["on"]
            cx, cy = (l + r) / 2, (b + t) / 2
            centre = image.inked(cx - 2, cy - 2, cx + 2, cy + 2)
            if shown and not centre:
                raise Mismatch(f"{what}: state {w['state']} shows no mark")
            if not shown and centre:
                raise Mismatch(f"{what}: state {w['state']} shows a mark")
            continue
        if values.get(w["name"]) and not ink:
            raise Mismatch(f"{what}: the value shows no ink inside the border")
        if w["kind"] == "/Ch" and not w["flags"] & 0x20000:
            near = [p for _, _, p in image.box(*inner)
                    if all(abs(c - s) <= SELECTED_SLACK for c, s in zip(p, SELECTED))]
            if not near:
                raise Mismatch(f"{what}: no selected row of {SELECTED}")
        if w["kind"] == "/Ch" and w["flags"] & 0x20000 and ink:
            rightmost = max(x for x, _ in ink) / SCALE
            strip = r - w["border"] - COMBO_STRIP
            if rightmost > strip + 1 / SCALE:
                raise Mismatch(f"{what}: the text reaches {rightmost:.2f}, into the strip from {strip:.2f}")


def words_of(path, page_height):
    r = run(["pdftotext", "-bbox", path, "-"])
    if r.returncode != 0:
        raise Mismatch(f"pdftotext -bbox failed: {r.stderr.decode(errors='replace')}")
    text = r.stdout.decode("utf-8", errors="replace")
    root = ET.fromstring(text[text.index("<html"):].replace("&nbsp;", " "))
    words = []
    for e in root.iter():
        if e.tag.endswith("word"):
            x0, y0, x1, y1 = (float(e.get(k)) for k in ("xMin", "yMin", "xMax", "yMax"))
            # In page space, y up.
            words.append((e.text or "", x0, page_height - y1, x1, page_height - y0))
    return words


def check_words(path, widgets, values, page_height):
    words = words_of(path, page_height)
    for w in widgets:
        value = values.get(w["name"])
        if w["kind"] != "/Tx" or not value:
            continue
        l, b, r, t = w["rect"]
        inside = [wd for wd in words if wd[1] >= l - 0.5 and wd[3] <= r + 0.5 and wd[2] >= b - 0.5 and wd[4] <= t + 0.5]
        shown = " ".join(wd[0] for wd in inside)
        if w["flags"] & 0x2000:
            if shown != "*" * len(value):
                raise Mismatch(f"{w['name']}: the password shows {shown!r}")
            continue
        if w["flags"] & 0x1000000:
            if shown.replace(" ", "") != value:
                raise Mismatch(f"{w['name']}: the comb shows {shown!r}")
            continue
        expected = " ".join(value.split())
        if shown != expected:
            raise Mismatch(f"{w['name']}: pdftotext finds {shown!r} inside the widget, not {expected!r}")
        if w["flags"] & 0x1000:
            rows = sorted({round(wd[2], 1) for wd in inside}, reverse=True)
            for upper, lower in zip(rows, rows[1:]):
                if abs(upper - lower - w["pitch"]) > PITCH_SLACK:
                    raise Mismatch(f"{w['name']}: rows {upper} and {lower} are not {w['pitch']} apart")


def set_fields(source, values, work, font=None, stem="set"):
    # NeedAppearances false: the peers draw the appearances we write.
    quiet = os.path.join(work, stem + "-input.pdf")
    with pikepdf.open(source) as pdf:
        pdf.Root.AcroForm.NeedAppearances = False
        pdf.save(quiet)
    out = os.path.join(work, stem + ".pdf")
    args = [os.environ["ZUVI_DUMP"], "fields"]
    for name, value in values:
        if value is not None:
            args += ["--set", f"{name}={value}"]
    if font:
        args += ["--font", font]
    args += ["--out", out, quiet]
    r = run(args, env=oracle.sanitizer_environment(full_stacks=True))
    if r.returncode != 0:
        raise Mismatch(f"zuvi-dump fields --set failed: {r.stderr.decode(errors='replace')[-2000:]}")
    check = run(["qpdf", "--check", out])
    if check.returncode not in (0, 3):
        raise Mismatch(f"qpdf --check fails: {check.stdout.decode(errors='replace')[-1000:]}")
    found = da_check.problems(out)
    if found:
        raise Mismatch("pikepdf: " + "; ".join(found))
    return out


# An installed family the widgets are given in the font pass.
INSTALLED_FAMILY = "Liberation Sans"


def font_pass(source, work):
    """The form with a text field of two widgets added, set with every widget
    given an installed font: its DAs still name fonts of the form's DR, in
    each widget of the field of two and in the shared dictionary of the
    others."""
    two = os.path.join(work, "two-widgets.pdf")
    with pikepdf.open(source) as pdf:
        page = pdf.pages[0]
        field = pdf.make_indirect(pikepdf.Dictionary(FT=pikepdf.Name.Tx, T=pikepdf.String("twice"),
                                                     DA=pikepdf.String("/Helv 10 Tf 0 g"), Kids=pikepdf.Array()))
        for left in (10, 120):
            widget = pdf.make_indirect(pikepdf.Dictionary(
                Type=pikepdf.Name.Annot, Subtype=pikepdf.Name.Widget, F=4, Parent=field, P=page.obj,
                Rect=pikepdf.Array([left, 5, left + 100, 25])))
            field.Kids.append(widget)
            page.obj.Annots.append(widget)
        pdf.Root.AcroForm.Fields.append(field)
        pdf.save(two)
    saved = set_fields(two, [("name", "Hello"), ("twice", "Both"), ("lb", "two")], work, font=INSTALLED_FAMILY,
                       stem="font")
    with pikepdf.open(saved) as pdf:
        fonts = pdf.Root.AcroForm.DR.Font
        if not any(str(f.get("/BaseFont", "")).lstrip("/").split("+")[-1].startswith("LiberationSans")
                   for _, f in fonts.items()):
            raise Mismatch(f"the font pass: no {INSTALLED_FAMILY} in /DR /Font {list(fonts.keys())}")


def check_file(source, values, work):
    saved = set_fields(source, values, work)
    with pikepdf.open(saved) as pdf:
        page_height = float(pdf.pages[0].MediaBox[3]) - float(pdf.pages[0].MediaBox[1])
    widgets = widgets_of(saved)
    if not widgets:
        raise Mismatch("no widgets on the first page")
    shown = dict(values)
    # A check box set by its on-state: the hyperref one is set to its own.
    for w in widgets:
        if w["kind"] == "/Btn" and shown.get(w["name"], "") is None:
            shown[w["name"]] = w["on"]
    pop = os.path.join(work, "pop")
    r = run(["pdftoppm", "-r", str(DPI), "-f", "1", "-l", "1", "-singlefile", saved, pop])
    if r.returncode != 0:
        raise Mismatch(f"pdftoppm failed: {r.stderr.decode(errors='replace')}")
    check_image(Image(pop + ".ppm", page_height), widgets, shown, "pdftoppm")
    mu = os.path.join(work, "mu.pnm")
    r = run(["mutool", "draw", "-q", "-r", str(DPI), "-c", "rgb", "-o", mu, saved, "1"])
    if r.returncode != 0:
        raise Mismatch(f"mutool draw failed: {r.stderr.decode(errors='replace')}")
    check_image(Image(mu, page_height), widgets, shown, "mutool draw")
    check_words(saved, widgets, shown, page_height)
    return len(widgets)


def reportlab_form(work):
    from reportlab.lib.colors import black, white
    from reportlab.pdfgen import canvas
    path = os.path.join(work, "reportlab-form.pdf")
    c = canvas.Canvas(path, pagesize=(400, 500))
    form = c.acroForm
    frame = dict(borderColor=black, fillColor=white, borderWidth=1, borderStyle="solid")
    form.textfield(name="who", value="", x=20, y=440, width=200, height=24, **frame)
    form.textfield(name="lines", value="", x=20, y=360, width=200, height=60, fieldFlags="multiline", **frame)
    form.textfield(name="digits", value="", x=240, y=440, width=120, height=24, maxlen=5, fieldFlags="comb",
                   **frame)
    form.textfield(name="secret", value="", x=240, y=390, width=120, height=24, fieldFlags="password", **frame)
    form.checkbox(name="agree", x=20, y=320, size=20, checked=False, buttonStyle="check", **frame)
    form.radio(name="colour", value="red", selected=True, x=60, y=320, size=20, buttonStyle="circle",
               shape="square", **frame)
    form.radio(name="colour", value="blue", selected=False, x=100, y=320, size=20, buttonStyle="circle",
               shape="square", **frame)
    form.listbox(name="list", value="X", options=["X", "Y", "Z"], x=20, y=200, width=120, height=60, **frame)
    form.choice(name="pick", value="A", options=["A", "B", "C"], x=160, y=230, width=150, height=24, **frame)
    c.showPage()
    c.save()
    return path


def hyperref_form(work):
    tex = os.path.join(work, "form.tex")
    open(tex, "w").write(HYPERREF_TEX)
    r = run(["pdflatex", "-interaction=nonstopmode", "-halt-on-error", "form.tex"], cwd=work)
    if r.returncode != 0:
        raise Mismatch(f"pdflatex failed: {r.stdout.decode(errors='replace')[-2000:]}")
    return os.path.join(work, "form.pdf")


def main():
    if len(sys.argv) < 2 or sys.argv[1] not in ("made", "hyperref", "reportlab"):
        sys.exit(__doc__)
    for tool in ("pdftoppm", "mutool", "pdftotext", "qpdf"):
        need(tool)
    if "ZUVI_DUMP" not in os.environ:
        sys.exit("widget_pixels_check: ZUVI_DUMP is not set")
    with tempfile.TemporaryDirectory() as work:
        try:
            if sys.argv[1] == "made":
                source, values = sys.argv[2], MADE_VALUES
            elif sys.argv[1] == "reportlab":
                source, values = reportlab_form(work), REPORTLAB_VALUES
            else:
                need("pdflatex")
                source, values = hyperref_form(work), HYPERREF_VALUES
                # The check box gets its own on-state.
                tick = [w for w in widgets_of(source) if w["name"] == "tick"]
                if not tick or not tick[0]["on"]:
                    raise Mismatch("hyperref's check box has no on-state")
                values = [(n, tick[0]["on"] if n == "tick" else v) for n, v in values]
            count = check_file(source, values, work)
            if sys.argv[1] == "made":
                font_pass(source, work)
        except Mismatch as e:
            print(f"FAIL {sys.argv[1]}: {e}")
            return 1
    print(f"ok: {count} widgets drawn as set by pdftoppm and mutool draw")
    return 0


if __name__ == "__main__":
    sys.exit(main())
