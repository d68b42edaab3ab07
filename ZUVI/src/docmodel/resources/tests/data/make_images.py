#!/usr/bin/env python3
"""Writes images.pdf: one page drawing image XObjects of every depth and
filter the reader handles (raw, Flate, RunLength, DCT, JPEG 2000), with
Decode arrays, colour keys, masks and soft masks, and a few damaged ones
that must load without samples. Needs ImageMagick's convert (JPEG) and
OpenJPEG's opj_compress (JPEG 2000)."""
import os
import sys as _sys
_sys.dont_write_bytecode = True
_sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..", "..", "..", "tests", "support"))
import orlo_oracle  # noqa: E402
import subprocess
import tempfile
import zlib

here = os.path.dirname(os.path.abspath(__file__))
tmp = tempfile.mkdtemp()


def pattern(w, h, n, seed):
    return bytes(((x * 37 + y * 91 + c * 53 + seed) * 7) % 256 for y in range(h) for x in range(w) for c in range(n))


def photo(w, h):
    # Smooth gradients, so that JPEG keeps the samples close.
    return bytes(min(255, (x * 255 // (w - 1) if c == 0 else y * 255 // (h - 1) if c == 1 else (x + y) * 255 // (w + h - 2)))
                 for y in range(h) for x in range(w) for c in range(3))


def pnm(w, h, n, data, name):
    path = os.path.join(tmp, name)
    with open(path, "wb") as f:
        f.write(b"P%d\n%d %d\n255\n" % (6 if n == 3 else 5, w, h) + data)
    return path


def runlength(data):
    out = bytearray()
    for i in range(0, len(data), 128):
        chunk = data[i:i + 128]
        out += bytes([len(chunk) - 1]) + chunk
    return bytes(out + b"\x80")


def jpeg(w, h, data):
    src = pnm(w, h, 3, data, "p.ppm")
    dst = os.path.join(tmp, "p.jpg")
    subprocess.run(["convert", src, "-quality", "95", dst], check=True)
    return open(dst, "rb").read()


def jpx(w, h, n, data, name):
    src = pnm(w, h, n, data, name + (".ppm" if n == 3 else ".pgm"))
    dst = os.path.join(tmp, name + ".jp2")
    subprocess.run(["opj_compress", "-n", "2", "-i", src, "-o", dst], check=True, stdout=subprocess.DEVNULL)
    return open(dst, "rb").read()


objs = {}


def stream(d, data):
    return d[:-2] + b" /Length %d >>\nstream\n" % len(data) + data + b"\nendstream"


def image(num, entries, data):
    objs[num] = stream(b"<< /Type /XObject /Subtype /Image " + entries + b" >>", data)


# Raw, Flate and RunLength data at every depth.
image(10, b"/Width 17 /Height 5 /ColorSpace /DeviceGray /BitsPerComponent 8 /Metadata 31 0 R", pattern(17, 5, 1, 1))
objs[31] = stream(b"<< /Type /Metadata /Subtype /XML >>", b"<x:xmpmeta xmlns:x='adobe:ns:meta/'/>")
image(11, b"/Width 13 /Height 7 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /FlateDecode /Decode [1 0 1 0 1 0]"
          b" /StructParent 7",
      zlib.compress(pattern(13, 7, 3, 2)))
image(12, b"/Width 10 /Height 3 /ColorSpace /DeviceGray /BitsPerComponent 1 /Decode [1 0]", pattern(2, 3, 1, 3))
image(13, b"/Width 5 /Height 3 /ColorSpace /DeviceGray /BitsPerComponent 4", pattern(3, 3, 1, 4))
image(14, b"/Width 3 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 16 /Filter /FlateDecode",
      zlib.compress(pattern(18, 2, 1, 5)))
image(15, b"/Width 6 /Height 4 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Mask [10 20 30 40 50 60]", pattern(6, 4, 3, 6))
# A soft mask with a matte, and a stencil mask.
image(16, b"/Width 4 /Height 4 /ColorSpace /DeviceRGB /BitsPerComponent 8 /SMask 17 0 R", pattern(4, 4, 3, 7))
image(17, b"/Width 4 /Height 4 /ColorSpace /DeviceGray /BitsPerComponent 8 /Matte [0.5 0.25 1]", pattern(4, 4, 1, 8))
image(18, b"/Width 4 /Height 4 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Mask 19 0 R", pattern(4, 4, 3, 9))
image(19, b"/Width 8 /Height 2 /ImageMask true", bytes([0xA5, 0x3C]))
image(20, b"/Width 9 /Height 4 /ColorSpace /DeviceGray /BitsPerComponent 2 /Filter /RunLengthDecode",
      runlength(pattern(3, 4, 1, 10)))
# Indexed, with an intent and interpolation.
image(21, b"/Width 4 /Height 2 /ColorSpace [/Indexed /DeviceRGB 3 <FF000000FF000000FFFFFFFF>] /BitsPerComponent 2"
          b" /Intent /AbsoluteColorimetric /Interpolate true", bytes([0x1B, 0xE4]))
# DCT and JPEG 2000: no BitsPerComponent, and a wrong one.
image(22, b"/Width 32 /Height 24 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode", jpeg(32, 24, photo(32, 24)))
image(23, b"/Width 20 /Height 10 /ColorSpace /DeviceGray /Filter /JPXDecode", jpx(20, 10, 1, pattern(20, 10, 1, 11), "g"))
image(24, b"/Width 12 /Height 9 /BitsPerComponent 16 /Filter /JPXDecode", jpx(12, 9, 3, photo(12, 9), "c"))
# Damage: short data, a soft mask that is its own image, bad depths and sizes,
# JPEG 2000 that does not decode.
image(25, b"/Width 8 /Height 8 /ColorSpace /DeviceGray /BitsPerComponent 8", pattern(8, 3, 1, 12))
image(26, b"/Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8 /SMask 26 0 R", bytes(4))
image(27, b"/Width 4 /Height 4 /ColorSpace /DeviceGray /BitsPerComponent 3", bytes(8))
image(28, b"/Width -4 /Height 4 /ColorSpace /DeviceGray /BitsPerComponent 8", bytes(16))
image(29, b"/Width 2 /Height 2 /ColorSpace /DeviceGray /Filter /JPXDecode", b"not a JPEG 2000 stream")

names = sorted(n for n in objs if n != 31)
objs[1] = b"<< /Type /Catalog /Pages 2 0 R >>"
objs[2] = b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>"
xobjects = b" ".join(b"/Im%d %d 0 R" % (n, n) for n in names if n not in (17, 19))
objs[3] = (b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 400] /Resources << /XObject << " + xobjects +
           b" >> >> /Contents 4 0 R >>")
content = b"".join(b"q 20 0 0 20 %d %d cm /Im%d Do Q\n" % (20 + 60 * (i % 6), 20 + 60 * (i // 6), n)
                   for i, n in enumerate(n for n in names if n not in (17, 19)))
objs[4] = stream(b"<< >>", content)

orlo_oracle.write_pdf(os.path.join(here, "images.pdf"), {i: objs[i] for i in sorted(objs)}, free_generation=0)
