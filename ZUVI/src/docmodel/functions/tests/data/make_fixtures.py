#!/usr/bin/env python3
"""Writes functions.pdf: functions reached through references, with Flate
data and an indirect Length, as a PDF file stores them."""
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
    out = bytearray(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
    offsets = {}
    for n in sorted(objects):
        offsets[n] = len(out)
        out += b"%d 0 obj\n" % n + objects[n] + b"\nendobj\n"
    xref = len(out)
    size = max(objects) + 1
    out += b"xref\n0 %d\n0000000000 65535 f \n" % size
    for n in range(1, size):
        out += b"%010d 00000 n \n" % offsets[n] if n in offsets else b"0000000000 65535 f \n"
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (size, xref)
    return bytes(out)

if __name__ == "__main__":
    import os
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "functions.pdf"), "wb") as f:
        f.write(build())
