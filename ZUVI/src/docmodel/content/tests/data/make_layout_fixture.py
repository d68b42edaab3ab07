#!/usr/bin/python3
"""Writes layout-page.pdf (run from this folder): one empty 400 x 400 page
whose resources name Helvetica, for laid-out text to be written into."""
import os
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..", "..", "..",
                                "tests", "support"))
import orlo_oracle  # noqa: E402

objects = [
    "<< /Type /Catalog /Pages 2 0 R >>",
    "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 400 400] >>",
    "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 4 0 R >> >> >>",
    "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
]
orlo_oracle.write_pdf("layout-page.pdf", objects)
