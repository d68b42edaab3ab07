#!/usr/bin/env python3
"""Pages built to strain the renderer, drawn by zuvi-render at 150 dpi: a
hundred thousand tiny paths, one path of a million segments, a form drawn
ten thousand times, a 50,000 x 50,000 image and glyphs at 0.01 and 5,000
points. Each must draw as the peers draw it (the pixels both peers agree on,
within the comparison's tolerance), and may add at most a bound to the peak
resident size of the same renderer drawing an almost empty page."""

import argparse
import math
import os
import random
import subprocess
import sys
import tempfile
import zlib

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "..", "tests", "support"))
sys.path.insert(0, HERE)
import orlo_oracle  # noqa: E402
import render_compare  # noqa: E402

DPI = 150
SIDE = 600


def page(content, resources=b"<<>>", extra=()):
    data = zlib.compress(content)
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %d %d] /Contents 4 0 R /Resources %s >>" %
        (SIDE, SIDE, resources),
        b"<< /Length %d /Filter /FlateDecode >>\nstream\n%s\nendstream" % (len(data), data),
    ]
    objects.extend(extra)
    return orlo_oracle.pdf_bytes(objects, header=b"%PDF-1.7\n")


def nearly_empty():
    return page(b"0 g 10 10 20 20 re f")


def tiny_paths():
    spots = random.Random(7)
    out = [b"0 0 0.6 rg"]
    for _ in range(100000):
        out.append(b"%.2f %.2f 0.4 0.4 re f" % (spots.uniform(0, SIDE - 2), spots.uniform(0, SIDE - 2)))
    return page(b"\n".join(out))


def million_segments():
    # A closed wavy ring of a million lines, and a stroked wave of a tenth
    # as many below it.
    n = 1000000
    out = [b"0.2 0.3 0.7 rg 580 300 m"]
    for i in range(1, n):
        a = 2 * math.pi * i / n
        r = 250 + 30 * math.sin(40 * a)
        out.append(b"%.3f %.3f l" % (300 + r * math.cos(a), 300 + r * math.sin(a)))
    out.append(b"h f 0 0 0 RG 1 w 20 20 m")
    strokes = n // 10
    for i in range(strokes):
        out.append(b"%.3f %.3f l" % (20 + 560.0 * i / strokes, 20 + 10 * math.sin(i / 50.0)))
    out.append(b"S")
    return page(b"\n".join(out))


def form_many_times():
    body = b"1 0 0 rg 0 0 4 4 re f 0 0 1 RG 0.3 w 0 0 m 4 4 l S"
    form = b"<< /Type /XObject /Subtype /Form /BBox [0 0 4 4] /Length %d >>\nstream\n%s\nendstream" % (
        len(body), body)
    out = [b"q 1 0 0 1 %.1f %.1f cm /F1 Do Q" % (10 + (i % 100) * 5.8, 10 + (i // 100) * 5.8) for i in range(10000)]
    return page(b"\n".join(out), b"<< /XObject << /F1 5 0 R >> >>", [form])


def huge_image():
    # A checkerboard of 5,000-sample squares: 312 MB of 1-bit samples, past
    # what one decoded stream may hold, in about a megabyte of Flate.
    side, square = 50000, 5000
    black, white = b"\x00" * (square // 8), b"\xff" * (square // 8)
    rows = ((black + white) * (side // (2 * square)), (white + black) * (side // (2 * square)))
    packer = zlib.compressobj(9)
    data = b"".join(packer.compress(rows[(y // square) % 2]) for y in range(side)) + packer.flush()
    image = (b"<< /Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceGray "
             b"/BitsPerComponent 1 /Filter /FlateDecode /Length %d >>\nstream\n%s\nendstream" %
             (side, side, len(data), data))
    return page(b"0.8 0.2 0.2 rg 0 0 600 600 re f q 580 0 0 580 10 10 cm /Im1 Do Q",
                b"<< /XObject << /Im1 5 0 R >> >>", [image])


def glyph_sizes():
    font = b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"
    out = [b"BT /F1 0.01 Tf %d %d Td (Hello world) Tj ET" % (50 + (i % 20) * 25, 400 + (i // 20) * 10)
           for i in range(200)]
    # The H's left stem and its bar cross the page's lower left corner.
    out.append(b"BT /F1 5000 Tf -600 -1800 Td (H) Tj ET")
    out.append(b"BT /F1 12 Tf 300 560 Td (Glyphs at 0.01 and 5,000 points) Tj ET")
    return page(b"\n".join(out), b"<< /Font << /F1 5 0 R >> >>", [font])


# name: (maker, bar, the most it may add to the nearly empty page's peak in
# MB). The bounds hold the content each page keeps with room to spare
# (about 500 bytes a path, 80 a segment, the image's samples at every other
# row and column: 78 MB).
CASES = {
    "tiny-paths": (tiny_paths, 0.99, 120),
    "million-segments": (million_segments, 0.99, 180),
    "form-many-times": (form_many_times, 0.97, 40),
    "huge-image": (huge_image, 0.99, 140),
    "glyph-sizes": (glyph_sizes, 0.99, 40),
}


def peak_kb(renderer, pdf, out):
    """Exit code, stderr and the peak resident size in kilobytes of one run.
    Measured by time(1): a child forked from this process starts with its
    parent's high-water mark, and the parent holds the peers' pictures."""
    env = dict(os.environ)
    # Freed blocks go straight back under a sanitizer, as without one.
    env["ASAN_OPTIONS"] = ":".join(filter(None, [env.get("ASAN_OPTIONS", ""), "quarantine_size_mb=0"]))
    measure = out + ".peak"
    run = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", measure, renderer, "--all", "--format", "ppm",
                          "--dpi", str(DPI), "-o", out, pdf], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                         env=env, timeout=900)
    err = run.stderr.decode("utf-8", "replace")
    try:
        with open(measure) as f:
            peak = int(f.read().split()[-1])
    except (OSError, ValueError, IndexError):
        peak = 0
    return run.returncode, err, peak


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--render", help="the renderer; ZUVI_RENDER when not given")
    parser.add_argument("--only", action="append", help="a case to draw (all when not given)")
    parser.add_argument("--out", help="where failing pages' pictures go (a scratch folder when not given)")
    args = parser.parse_args()
    renderer = render_compare.renderer(args.render)
    names = args.only or list(CASES)
    unknown = [n for n in names if n not in CASES]
    if unknown:
        sys.exit("FAIL: no such case: %s" % ", ".join(unknown))
    failures = []
    with tempfile.TemporaryDirectory() as work:
        out = args.out or os.path.join(work, "failures")
        empty = os.path.join(work, "empty.pdf")
        with open(empty, "wb") as f:
            f.write(nearly_empty())
        code, err, base = peak_kb(renderer, empty, os.path.join(work, "empty"))
        if code != 0 or base <= 0:
            print("FAIL the nearly empty page: exit %d: %s" % (code, err.strip()[-400:]))
            return 1
        print("the nearly empty page: peak %.1f MB" % (base / 1024.0))
        for name in names:
            make, bar, limit_mb = CASES[name]
            path = os.path.join(work, name + ".pdf")
            with open(path, "wb") as f:
                f.write(make())
            _, line, ok = render_compare.compare_page(renderer, path, DPI, bar, out, name)
            print(line, flush=True)
            if not ok:
                failures.append(line)
            code, err, peak = peak_kb(renderer, path, os.path.join(work, name))
            added = (peak - base) / 1024.0
            report = orlo_oracle.sanitizer_report(err)
            verdict = "ok" if code == 0 and not report and added <= limit_mb else "FAIL"
            line = "%s %s: exit %d, peak %.1f MB, %.1f MB over the empty page (limit %d MB)%s" % (
                verdict, name, code, peak / 1024.0, added, limit_mb, (": " + report) if report else "")
            print(line, flush=True)
            if verdict != "ok":
                failures.append(line)
            for picture in os.listdir(work):
                if picture.endswith(".ppm"):
                    os.remove(os.path.join(work, picture))
    for line in failures:
        print("FAIL render-bad-input: %s" % line[len("FAIL "):] if line.startswith("FAIL ") else line)
    print("render-bad-input: %d cases, %d failing" % (len(names), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
