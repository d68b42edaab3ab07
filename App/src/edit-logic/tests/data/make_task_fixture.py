#!/usr/bin/env python3
"""Writes tasks-ten.pdf, the page tasks' fixture, with mutool create.

Ten pages reading "Sheet 1" to "Sheet 10" in Helvetica, each with a second
line in Times; pages 2, 5 and 9 (from 1) also draw an image: an RGB picture
on 2 and 9, a grey one on 5, so a part carries only the images its pages use.
Run with the system python (Pillow paints the pictures).
"""
import os
import subprocess
import tempfile

from PIL import Image

here = os.path.dirname(os.path.abspath(__file__))

with tempfile.TemporaryDirectory() as work:
    rgb = os.path.join(work, "rgb.png")
    grey = os.path.join(work, "grey.png")
    picture = Image.new("RGB", (24, 16))
    picture.putdata([(x * 10, y * 15, 200) for y in range(16) for x in range(24)])
    picture.save(rgb)
    shade = Image.new("L", (12, 12))
    shade.putdata([(x + y) * 10 for y in range(12) for x in range(12)])
    shade.save(grey)
    scripts = []
    for k in range(10):
        body = "%%MediaBox 0 0 400 300\n%%Font F1 Helvetica\n%%Font F2 Times-Roman\n"
        image = {1: rgb, 4: grey, 8: rgb}.get(k)
        if image:
            body += "%%Image Im1 " + image + "\n"
        body += "BT /F1 24 Tf 40 220 Td (Sheet %d) Tj ET\n" % (k + 1)
        body += "BT /F2 14 Tf 40 180 Td (Times line of sheet %d) Tj ET\n" % (k + 1)
        if image:
            body += "q 96 0 0 64 240 40 cm /Im1 Do Q\n"
        scripts.append(os.path.join(work, "page%d.txt" % k))
        with open(scripts[-1], "w") as f:
            f.write(body)
    subprocess.run(["mutool", "create", "-o", os.path.join(here, "tasks-ten.pdf")] + scripts, check=True)
