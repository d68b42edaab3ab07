#!/usr/bin/env python3
"""Writes the fixtures of the search tests with mutool create.

search-ten.pdf: ten pages; page i shows "Page i aaaa" (0-based), and page 4
also the word "Äpfel" (WinAnsi 0xC4), page 7 "APFEL apfel".
search-gaps.pdf: five pages, text on pages 0, 2 and 3 only ("alpha",
"beta", "gamma"), so page 1 leads to page 2 and page 4 to no page.
"""
import os
import subprocess
import tempfile

here = os.path.dirname(os.path.abspath(__file__))


def pages(path, texts):
    with tempfile.TemporaryDirectory() as work:
        scripts = []
        for k, text in enumerate(texts):
            scripts.append(os.path.join(work, "page%d.txt" % k))
            with open(scripts[-1], "wb") as f:
                f.write(b"%%MediaBox 0 0 300 200\n%%Font F1 Helvetica\n")
                if text:
                    f.write(b"BT /F1 18 Tf 20 100 Td (" + text + b") Tj ET\n")
        subprocess.run(["mutool", "create", "-o", path] + scripts, check=True)


ten = [b"Page %d aaaa" % i for i in range(10)]
ten[4] += b" \xc4pfel"
ten[7] += b" APFEL apfel"
pages(os.path.join(here, "search-ten.pdf"), ten)
pages(os.path.join(here, "search-gaps.pdf"), [b"alpha", b"", b"beta", b"gamma", b""])
