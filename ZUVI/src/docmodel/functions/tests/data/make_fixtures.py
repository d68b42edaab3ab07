#!/usr/bin/env python3
"""Writes functions.pdf: functions reached through references, with Flate
data and an indirect Length, as a PDF file stores them."""
import os
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), *[".."] * 6, "tests", "support"))
import orlo_oracle  # noqa: E402
import zlib

def build():
    sampled = zlib.compress(bytes([0, 128, 255]))
    program = zlib.compress(b"{ 2 mul % doubled\n}")
    objects = {
        1: b"<< /Type /Catalog /Pages 2 0 R >>",
        2: b"<< /Type /Pages /Kids [] /Count 0 >>",
        3: b"[0 1]",
        4: (b"<< /FunctionType 0 /Domain 3 0 R /Range [0 1] /Size [3] /BitsPerSample 8 "
            b"/Decode [0 1] /Filter /FlateDecode /Length 5 0 R >>\nstream\n" + sampled + b"\nendstream"),
        5: str(len(sampled)).encode(),
        6: (b"<< /FunctionType 4 /Domain [0 1] /Range [0 2] /Filter /FlateDecode /Length %d >>\nstream\n"
            % len(program) + program + b"\nendstream"),
        7: b"<< /FunctionType 2 /Domain [0 1] /C0 [10] /C1 [20] /N 1 >>",
        8: b"<< /FunctionType 3 /Domain [0 1] /Functions [4 0 R 7 0 R] /Bounds [0.5] /Encode 9 0 R >>",
        9: b"[0 1 0 1]",
    }
    return write_pdf(objects)

def write_pdf(objects):
    """A PDF file of the numbered objects, with a classic cross-reference
    table; numbers left out are free."""
    return orlo_oracle.pdf_bytes({n: objects[n] for n in sorted(objects)})

if __name__ == "__main__":
    import os
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "functions.pdf"), "wb") as f:
        f.write(build())
