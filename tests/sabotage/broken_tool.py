#!/usr/bin/python3
"""A stand-in for one of our programs that fails as a broken build would.

  broken_tool.py refuse PROGRAM ARGS...   says the file does not open, exit 2
  broken_tool.py wrong PROGRAM ARGS...    valid but wrong output, exit 0: zuvi-render
                                          writes white pages of the right size, every
                                          other program prints an empty JSON object
"""
import os
import re
import struct
import subprocess
import sys
import zlib

POINTS_PER_INCH = 72
DEFAULT_DPI = 150
MAX_PAGES = 20


def option(args, name, default=None):
    return args[args.index(name) + 1] if name in args[:-1] else default


def page_sizes(pdf):
    """Each page's size in points, as pdfinfo reads it (US Letter where it reads none)."""
    r = subprocess.run(["pdfinfo", "-f", "1", "-l", str(MAX_PAGES), pdf], capture_output=True, text=True,
                       errors="replace")
    sizes = [(float(w), float(h)) for w, h in re.findall(r"Page\s+\d+ size:\s+([\d.]+) x ([\d.]+)", r.stdout)]
    if not sizes:
        one = re.search(r"Page size:\s+([\d.]+) x ([\d.]+)", r.stdout)
        sizes = [(float(one.group(1)), float(one.group(2)))] if one else [(612.0, 792.0)]
    return sizes


def white(width, height, fmt):
    if fmt == "pam":
        return b"P7\nWIDTH %d\nHEIGHT %d\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n" % (width, height) + \
            b"\xff" * (width * height * 4)
    if fmt == "png":
        def chunk(kind, data):
            return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
        rows = (b"\x00" + b"\xff" * (width * 3)) * height
        return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) + \
            chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"")
    return b"P6\n%d %d\n255\n" % (width, height) + b"\xff" * (width * height * 3)


def white_pages(args):
    pdf = args[-1]
    if "--bench" in args:
        print("pages 1 seconds 0.01\npage 1 0000000000000000")
        return
    dpi = int(option(args, "--dpi", DEFAULT_DPI))
    fmt = option(args, "--format", "png")
    prefix = option(args, "-o", os.path.splitext(pdf)[0])
    sizes = page_sizes(pdf)
    pages = range(1, len(sizes) + 1) if "--all" in args else [int(option(args, "--page", "1"))]
    for page in pages:
        w, h = sizes[min(page, len(sizes)) - 1]
        with open("%s-%d.%s" % (prefix, page, fmt), "wb") as f:
            f.write(white(max(1, round(w * dpi / POINTS_PER_INCH)), max(1, round(h * dpi / POINTS_PER_INCH)), fmt))


def main():
    mode, program, args = sys.argv[1], sys.argv[2], sys.argv[3:]
    if mode == "refuse":
        print("%s: File structure is illegal." % program, file=sys.stderr)
        return 2
    if program == "zuvi-render" and args:
        white_pages(args)
    else:
        print("{}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
