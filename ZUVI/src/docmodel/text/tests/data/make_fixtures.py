#!/usr/bin/python3
"""Writes the text-block fixtures with `mutool create` from the .txt pages.
Courier: every advance is 0.6 of the size, so positions are exact in float.
In sizes, lines of other sizes touch the line above (each line's top on the
bottom of the one above), so only their heights keep them apart. The .json
beside each names the blocks it must give.

  make_fixtures.py   (run in this folder)
"""
import subprocess

for name in ("paragraphs", "sizes"):
    subprocess.run(["mutool", "create", "-o", name + ".pdf", name + ".txt"], check=True)
