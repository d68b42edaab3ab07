#!/usr/bin/env python3
"""Writes lowdepth.pdf: one page showing DeviceGray images of 1, 2 and 4 bits
and a DeviceRGB image of 8 bits, uncompressed and Flate-compressed, with rows
that end inside a byte."""
import os
import sys
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "functions", "tests",
                                "data"))
from make_fixtures import write_pdf  # noqa: E402  (the functions fixtures' file writer)

def samples(width, height, bits, comps):
    top = (1 << bits) - 1
    rows = []
    for y in range(height):
        values = [((x * 7 + y * 3 + c * 5) % (top + 1)) for x in range(width) for c in range(comps)]
        acc, n, row = 0, 0, bytearray()
        for v in values:
            acc = (acc << bits) | v
            n += bits
            while n >= 8:
                n -= 8
                row.append((acc >> n) & 0xFF)
        if n:
            row.append((acc << (8 - n)) & 0xFF)
        rows.append(bytes(row))
    return b"".join(rows)

def build():
    images = [(13, 5, 1, "DeviceGray", 1, False), (11, 4, 2, "DeviceGray", 1, True),
              (9, 6, 4, "DeviceGray", 1, False), (7, 3, 8, "DeviceRGB", 3, True)]
    objects = {1: b"<< /Type /Catalog /Pages 2 0 R >>", 2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>"}
    names, content = [], b""
    for i, (w, h, bits, cs, comps, flate) in enumerate(images):
        data = samples(w, h, bits, comps)
        extra = b""
        if flate:
            data = zlib.compress(data)
            extra = b" /Filter /FlateDecode"
        n = 10 + i
        objects[n] = (b"<< /Type /XObject /Subtype /Image /Width %d /Height %d /BitsPerComponent %d "
                      b"/ColorSpace /%s%s /Length %d >>\nstream\n" % (w, h, bits, cs.encode(), extra, len(data))
                      + data + b"\nendstream")
        names.append(b"/Im%d %d 0 R" % (i, n))
        content += b"q %d 0 0 %d %d 10 cm /Im%d Do Q\n" % (w * 4, h * 4, 10 + 60 * i, i)
    objects[4] = b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream"
    objects[3] = (b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 100] /Contents 4 0 R "
                  b"/Resources << /XObject << " + b" ".join(names) + b" >> >> >>")
    return write_pdf(objects)

if __name__ == "__main__":
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "lowdepth.pdf"), "wb") as f:
        f.write(build())
