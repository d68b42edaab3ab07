#!/usr/bin/env python3
"""A 30,000 x 30,000 1-bit image of a few hundred kilobytes of Flate data,
drawn over a whole page by zuvi-render: the run must succeed, cover the page
with the image's stripes, and the image may add at most a bound to the peak
resident size of the same renderer drawing an empty page."""

import argparse
import os
import subprocess
import sys
import tempfile
import zlib

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..", "tests", "support"))
import orlo_oracle  # noqa: E402
from orlo_pnm import read_ppm  # noqa: E402

SIDE = 30000


def one_page_pdf(content, image=None):
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 600] /Contents 4 0 R "
        b"/Resources << /XObject << /Im1 5 0 R >> >> >>",
        b"<< /Length %d >>\nstream\n%s\nendstream" % (len(content), content),
    ]
    if image:
        objects.append(image)
    return orlo_oracle.pdf_bytes(objects, header=b"%PDF-1.7\n")


def big_image_pdf():
    # Stripes of 16 black and 16 white samples: a few bytes per row once
    # compressed, 112 MB of samples once decoded.
    row = (b"\x00\x00\xff\xff" * (SIDE // 32 + 1))[:(SIDE + 7) // 8]
    packer = zlib.compressobj(9)
    data = b"".join(packer.compress(row) for _ in range(SIDE)) + packer.flush()
    return one_page_pdf(b"q 600 0 0 600 0 0 cm /Im1 Do Q",
                        b"<< /Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceGray "
                        b"/BitsPerComponent 1 /Filter /FlateDecode /Length %d >>\nstream\n%s\nendstream" %
                        (SIDE, SIDE, len(data), data))


def render(renderer, pdf, out):
    """Exit code, stderr and the peak resident size in kilobytes of one run."""
    child = subprocess.Popen([renderer, "--all", "--format", "ppm", "--dpi", "72", "-o", out, pdf],
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    err = child.stderr.read().decode("utf-8", "replace")
    _, status, usage = os.wait4(child.pid, 0)
    child.returncode = os.waitstatus_to_exitcode(status)
    return child.returncode, err, usage.ru_maxrss


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--render", required=True)
    # The decoded samples (112 MB, held by the document model) and a bitmap
    # of at most 2^26 pixels, with room to spare; a second full copy of the
    # samples would pass it.
    parser.add_argument("--limit-mb", type=int, default=200)
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as work:
        empty, big = os.path.join(work, "empty.pdf"), os.path.join(work, "big.pdf")
        with open(empty, "wb") as f:
            f.write(one_page_pdf(b"0 g 0 0 600 600 re f"))
        with open(big, "wb") as f:
            f.write(big_image_pdf())
        results = {}
        for name, path in (("empty", empty), ("big", big)):
            code, err, peak = render(args.render, path, os.path.join(work, name))
            if code != 0 or peak <= 0:
                print("FAIL zuvi-render on the %s page: exit %d, peak %d kB: %s" % (name, code, peak, err[-400:]))
                return 1
            results[name] = peak
        width, height, pixels = read_ppm(os.path.join(work, "big-1.ppm"))
    status = 0
    added = results["big"] - results["empty"]
    print("peak resident size %.1f MB, %.1f MB for an empty page: the image adds %.1f MB (limit %d MB)" %
          (results["big"] / 1024.0, results["empty"] / 1024.0, added / 1024.0, args.limit_mb))
    if added > args.limit_mb * 1024:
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
