#!/usr/bin/python3
"""Writes the text-block fixtures with `mutool create` from the .txt pages.
Courier at 10 pt: every advance is 6 and lines set 8 apart, so positions are
exact in float. The .json beside each names the blocks it must give.

  make_fixtures.py   (run in this folder)
"""
import subprocess

for name in ("paragraphs",):
    subprocess.run(["mutool", "create", "-o", name + ".pdf", name + ".txt"], check=True)
