#!/usr/bin/env python3
"""A 30,000 x 30,000 1-bit image of a few hundred kilobytes of Flate data,
drawn over a whole page by zuvi-render: the run must succeed, cover the page
with the image's stripes and stay below a peak resident size."""

import argparse
import os
import resource
import subprocess
import sys
import tempfile
import zlib

SIDE = 30000


def big_image_pdf():
    # Stripes of 16 black and 16 white samples: a few bytes per row once
    # compressed, 112 MB of samples once decoded.
    row = (b"\x00\x00\xff\xff" * (SIDE // 32 + 1))[:(SIDE + 7) // 8]
    packer = zlib.compressobj(9)
    data = b"".join(packer.compress(row) for _ in range(SIDE)) + packer.flush()
    content = b"q 600 0 0 600 0 0 cm /Im1 Do Q"
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 600] /Contents 4 0 R "
        b"/Resources << /XObject << /Im1 5 0 R >> >> >>",
        b"<< /Length %d >>\nstream\n%s\nendstream" % (len(content), content),
        b"<< /Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceGray /BitsPerComponent 1 "
        b"/Filter /FlateDecode /Length %d >>\nstream\n%s\nendstream" % (SIDE, SIDE, len(data), data),
    ]
    out = b"%PDF-1.7\n"
    offsets = []
    for k, body in enumerate(objects):
        offsets.append(len(out))
        out += b"%d 0 obj\n%s\nendobj\n" % (k + 1, body)
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    out += b"".join(b"%010d 00000 n \n" % o for o in offsets)
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    return out


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    if fields[0] != b"P6" or fields[3] != b"255":
        raise ValueError("not an 8-bit PPM: %s" % path)
    return int(fields[1]), int(fields[2]), data[pos + 1:]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--render", required=True)
    parser.add_argument("--limit-mb", type=int, default=400)
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as work:
        path = os.path.join(work, "big.pdf")
        with open(path, "wb") as f:
            f.write(big_image_pdf())
        before = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
        run = subprocess.run([args.render, "--all", "--format", "ppm", "--dpi", "72", "-o",
                              os.path.join(work, "out"), path], capture_output=True, text=True)
        # The largest resident size of any finished child, in kilobytes: the
        # renderer's, as nothing larger ran before it.
        peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
        if run.returncode != 0:
            print("FAIL zuvi-render exit %d: %s" % (run.returncode, run.stderr.strip()[-400:]))
            return 1
        if peak <= before:
            print("FAIL no resident size was reported for zuvi-render")
            return 1
        width, height, pixels = read_ppm(os.path.join(work, "out-1.ppm"))
    status = 0
    print("peak resident size %.1f MB (limit %d MB)" % (peak / 1024.0, args.limit_mb))
    if peak > args.limit_mb * 1024:
        status = 1
    # The stripes are finer than a pixel at 72 dpi: every tenth of the page
    # comes out a mid grey, none white (the image missing) or black.
    if (width, height) != (600, 600):
        print("FAIL page of %d x %d pixels" % (width, height))
        return 1
    for by in range(10):
        for bx in range(10):
            total = sum(pixels[3 * ((by * 60 + y) * 600 + bx * 60 + x)] for y in range(0, 60, 3) for x in range(0, 60, 3))
            mean = total / 400.0
            if not 64 <= mean <= 192:
                print("FAIL block %d,%d has mean %.0f" % (bx, by, mean))
                status = 1
    print("ok" if status == 0 else "FAIL")
    return status


if __name__ == "__main__":
    sys.exit(main())
