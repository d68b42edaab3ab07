#!/usr/bin/env python3
"""`zuvi-dump fonts` on data/nested-fonts.pdf: the fonts check's comparison
with pdffonts and mutool (every font pdffonts lists is listed), then each
font by the resource path to it, an appearance's fonts after their
annotation's number, and names as UTF-8 text with blanks, "#", "/" and bytes
that form no character as #XX. Each resource dictionary is listed once,
though one form's resources lead back to another's.
"""
import argparse
import os
import shutil
import sys

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import fonts_check  # noqa: E402
from fonts_check import oracle  # noqa: E402

FIXTURE = os.path.join(HERE, "data", "nested-fonts.pdf")

# (annotation, path below the resources, base name) of every font listed.
EXPECTED = sorted([
    (None, "F1", "Helvetica"),
    (None, "T3", "Glyphs3"),
    (None, "T3/F4", "Times-Roman"),           # a Type 3 glyph's own resources
    (None, "Fm0/F2", "\u7b49\u7ebf"),          # a form's; a name in UTF-8
    (None, "Fm0/Fm1/F6", "Bad#FFName"),       # a form in a form; a byte of no character
    (None, "P0/F#203", "Courier"),            # a tiling pattern's, named with a blank
    ("1", "F5", "Helvetica-Bold"),            # the annotation's normal appearance
    ("1", "F#2F7", "Courier-Bold"),           # and its down appearance, under a name with "/"
], key=str)


def main():
    check = oracle.Check("fonts-nested")
    args = check.parse(argparse.ArgumentParser())
    dump = check.tool("zuvi-dump")
    check.need("pdffonts", "mutool")
    listing = check.files([FIXTURE])
    workdir = fonts_check.private_font_config()
    try:
        for path, name in listing:
            with check.file(name):
                fonts_check.check_file(check, dump, path, name)
                pages = fonts_check.zuvi_fonts(dump, path)
                listed = sorted(((f["annot"], f["name"], f["base"]) for f in pages.get(1, []) if "error" not in f),
                                key=str)
                if listed != EXPECTED:
                    raise oracle.Failed("differ", "listed %s, expected %s" % (listed, EXPECTED))
    finally:
        shutil.rmtree(workdir, ignore_errors=True)
    return check.finish(args.min_files)


if __name__ == "__main__":
    sys.exit(main())
