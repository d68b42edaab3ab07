#!/usr/bin/env python3
"""Writes the fixtures of the text-command tests with mutool create.

three-pages.pdf: page 0 one Helvetica line; page 1 two Helvetica blocks and
a third one turned by 30 degrees; page 2 no text.
gap.pdf: three pages, text on the first and the last only.
"""
import os
import subprocess
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
HEAD = "%%MediaBox 0 0 400 300\n%%Font F1 Helvetica\n"


def create(path, pages):
    with tempfile.TemporaryDirectory() as work:
        scripts = []
        for k, body in enumerate(pages):
            scripts.append(os.path.join(work, "page%d.txt" % k))
            with open(scripts[-1], "w") as f:
                f.write(HEAD + body)
        subprocess.run(["mutool", "create", "-o", path] + scripts, check=True)


create(os.path.join(here, "three-pages.pdf"), [
    "BT /F1 14 Tf 40 250 Td (First page words) Tj ET\n",
    "BT /F1 14 Tf 40 250 Td (Alpha beta gamma) Tj ET\n"
    "BT /F1 14 Tf 40 150 Td (Delta epsilon) Tj ET\n"
    "BT /F1 12 Tf 0.866 0.5 -0.5 0.866 250 60 Tm (Turned words) Tj ET\n",
    "",
])
create(os.path.join(here, "gap.pdf"), [
    "BT /F1 14 Tf 40 250 Td (Start here) Tj ET\n",
    "",
    "BT /F1 14 Tf 40 250 Td (End there) Tj ET\n",
])
