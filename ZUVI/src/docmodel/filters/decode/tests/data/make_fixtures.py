#!/usr/bin/python3
"""Makes the filter fixtures of this folder with standard tools.

Needs ImageMagick (convert), libtiff-tools (tiffcp, tiffinfo), cjpeg
(libjpeg-turbo-progs), opj_compress (libopenjp2-tools) and qpdf. Run it from
this folder; the outputs are committed, so tests never depend on it.
"""
import os
import sys as _sys
_sys.dont_write_bytecode = True
_sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..", "..", "..", "..", "tests", "support"))
import orlo_oracle  # noqa: E402
import random
import re
import subprocess
import zlib

TMP = "/tmp/orlo-filter-fixtures"
os.makedirs(TMP, exist_ok=True)


def run(*args):
    subprocess.run(args, check=True)


def pdf_with_streams(path, streams, draw=False):
    """Writes a PDF whose objects 4.. are the given (dictionary text, data)
    streams, and has qpdf check it. With draw, the streams are images that the
    page draws in order, so that pdfimages finds them."""
    page = b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10]"
    if draw:
        first = 4
        names = b" ".join(b"/Im%d %d 0 R" % (i, i) for i in range(first, first + len(streams)))
        page += b" /Resources << /XObject << " + names + b" >> >> /Contents %d 0 R" % (first + len(streams))
        content = b"".join(b"q 1 0 0 1 0 0 cm /Im%d Do Q\n" % i for i in range(first, first + len(streams)))
        streams = streams + [("", content)]
    objs = [b"<< /Type /Catalog /Pages 2 0 R >>",
            b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            page + b" >>"]
    for d, data in streams:
        objs.append(b"<< " + d.encode() + b" /Length %d >>\nstream\n" % len(data) + data + b"\nendstream")
    orlo_oracle.write_pdf(path, objs, header=b"%PDF-1.7\n")
    run("qpdf", "--check", path)


# --- predictors and LZW -----------------------------------------------------

def png_rows(rows, bpp):
    """PNG-predicts rows with tags cycling 0 to 4."""
    out = bytearray()
    prev = bytes(len(rows[0]))
    for n, row in enumerate(rows):
        tag = n % 5
        enc = bytearray()
        for i, v in enumerate(row):
            a = row[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if tag == 0: p = 0
            elif tag == 1: p = a
            elif tag == 2: p = b
            elif tag == 3: p = (a + b) // 2
            else:
                pp = a + b - c
                pa, pb, pc = abs(pp - a), abs(pp - b), abs(pp - c)
                p = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
            enc.append((v - p) & 255)
        out += bytes([tag]) + enc
        prev = row
    return bytes(out)


def tiff_rows(samples_rows, colors, bpc):
    """TIFF-predicts rows of samples and packs them at bpc bits."""
    out = bytearray()
    mask = (1 << bpc) - 1
    for samples in samples_rows:
        diffs = []
        for i, v in enumerate(samples):
            left = samples[i - colors] if i >= colors else 0
            diffs.append((v - left) & mask)
        acc, nbits, row = 0, 0, bytearray()
        for d in diffs:
            acc = (acc << bpc) | d
            nbits += bpc
            while nbits >= 8:
                nbits -= 8
                row.append((acc >> nbits) & 255)
        if nbits:
            row.append((acc << (8 - nbits)) & 255)
        out += row
    return bytes(out)


def lzw(data, early):
    """LZW as PDF codes it, with a clear code before the table fills. Code
    widths follow the decoder's table, which is one entry behind the
    encoder's."""
    out, acc, nbits = bytearray(), 0, 0

    def put(code, width):
        nonlocal acc, nbits
        acc = (acc << width) | code
        nbits += width
        while nbits >= 8:
            nbits -= 8
            out.append((acc >> nbits) & 255)

    def width(dec_next):
        n = dec_next + early
        return 9 if n < 512 else 10 if n < 1024 else 11 if n < 2048 else 12

    table = {bytes([i]): i for i in range(256)}
    next_code, dec_next, first = 258, 258, True
    put(256, 9)
    w = b""
    for byte in data:
        wc = w + bytes([byte])
        if wc in table:
            w = wc
            continue
        put(table[w], width(dec_next))
        if not first:
            dec_next += 1
        first = False
        table[wc] = next_code
        next_code += 1
        w = bytes([byte])
        if next_code >= 4000:
            put(256, width(dec_next))
            table = {bytes([i]): i for i in range(256)}
            next_code, dec_next, first = 258, 258, True
    if w:
        put(table[w], width(dec_next))
        if not first:
            dec_next += 1
    put(257, width(dec_next))
    if nbits:
        out.append((acc << (8 - nbits)) & 255)
    return bytes(out)


random.seed(7)
text = b"".join(random.choice([b"stream ", b"filter ", b"decode ", b"PDF ", b"\n", b"0123 "])
                for _ in range(6000))
rgb_rows = [bytes((x * 9 + y * 5 + c * 40) & 255 for x in range(7) for c in range(3)) for y in range(9)]
gray4 = [[(x * 3 + y) & 15 for x in range(9)] for y in range(6)]
gray16 = [[(x * 4099 + y * 77 + c * 1000) & 0xFFFF for x in range(4) for c in range(2)] for y in range(3)]
rgb8 = [[(x * 17 + y * 3 + c * 80) & 255 for x in range(5) for c in range(3)] for y in range(4)]

streams = [
    ("/Filter /FlateDecode /DecodeParms << /Predictor 15 /Colors 3 /Columns 7 >>",
     zlib.compress(png_rows(rgb_rows, 3))),
    ("/Filter /FlateDecode /DecodeParms << /Predictor 2 /Colors 3 /BitsPerComponent 8 /Columns 5 >>",
     zlib.compress(tiff_rows(rgb8, 3, 8))),
    ("/Filter /FlateDecode /DecodeParms << /Predictor 2 /Colors 1 /BitsPerComponent 4 /Columns 9 >>",
     zlib.compress(tiff_rows(gray4, 1, 4))),
    ("/Filter /FlateDecode /DecodeParms << /Predictor 2 /Colors 2 /BitsPerComponent 16 /Columns 4 >>",
     zlib.compress(tiff_rows(gray16, 2, 16))),
    ("/Filter /LZWDecode /DecodeParms << /EarlyChange 0 >>", lzw(text, 0)),
    ("/Filter /LZWDecode", lzw(text, 1)),
    ("/Filter /LZWDecode /DecodeParms << /Predictor 12 /Colors 3 /Columns 7 >>",
     lzw(png_rows(rgb_rows, 3), 1)),
    ("/Filter [/ASCII85Decode /FlateDecode] /DecodeParms [null << /Predictor 12 /Columns 21 >>]",
     b"", ),
]
# The ASCII85 layer over the PNG-predicted Flate data of the first stream.
import base64
inner = zlib.compress(png_rows(rgb_rows, 3))
streams[-1] = (streams[-1][0], base64.a85encode(inner, wrapcol=60) + b"~>")
pdf_with_streams("predictors.pdf", streams)

# --- CCITT ------------------------------------------------------------------

run("convert", "-size", "203x37", "xc:white", "-fill", "black",
    "-draw", "rectangle 3,3 40,30", "-draw", "circle 90,18 100,30",
    "-draw", "line 0,36 202,0", "-draw", "rectangle 150,5 152,33",
    "-draw", "point 202,36", os.path.join(TMP, "fax.pbm"))


def strip(tif):
    info = subprocess.run(["tiffinfo", "-s", tif], capture_output=True, text=True).stdout
    m = re.search(r"0: \[\s*(\d+),\s*(\d+)\]", info)
    off, n = int(m.group(1)), int(m.group(2))
    return open(tif, "rb").read()[off:off + n]


run("convert", os.path.join(TMP, "fax.pbm"), "-compress", "None", os.path.join(TMP, "fax.tif"))
fax = []
for name, comp, parms in [("g4", "g4", "/K -1"),
                          ("g3-1d", "g3:1d", "/K 0"),
                          ("g3-2d", "g3:2d", "/K 4"),
                          ("g3-fill", "g3:1d:fill", "/K 0 /EncodedByteAlign true")]:
    tif = os.path.join(TMP, name + ".tif")
    run("tiffcp", "-c", comp, "-r", "1000", os.path.join(TMP, "fax.tif"), tif)
    fax.append(("/Type /XObject /Subtype /Image /Width 203 /Height 37 /BitsPerComponent 1 "
                "/ColorSpace /DeviceGray /Filter /CCITTFaxDecode /DecodeParms << /Columns 203 /Rows 37 "
                + parms + " >>", strip(tif)))
pdf_with_streams("ccitt.pdf", fax, draw=True)

# --- JPEG -------------------------------------------------------------------

run("convert", "-size", "37x23", "gradient:red-blue", os.path.join(TMP, "rgb.ppm"))
run("convert", os.path.join(TMP, "rgb.ppm"), "-colorspace", "Gray", os.path.join(TMP, "gray.pgm"))
run("cjpeg", "-quality", "85", "-outfile", "rgb.jpg", os.path.join(TMP, "rgb.ppm"))
run("cjpeg", "-quality", "85", "-progressive", "-outfile", "progressive.jpg", os.path.join(TMP, "rgb.ppm"))
run("cjpeg", "-grayscale", "-outfile", "gray.jpg", os.path.join(TMP, "gray.pgm"))
run("convert", os.path.join(TMP, "rgb.ppm"), "-colorspace", "CMYK", "-quality", "90", "cmyk.jpg")
run("convert", "-size", "16x16", "xc:#FF0000", "-quality", "100", "-sampling-factor", "1x1", "red.jpg")

# --- JPEG 2000 ---------------------------------------------------------------

run("convert", "-size", "29x17", "gradient:white-black", "-depth", "16", os.path.join(TMP, "g16.pgm"))
run("opj_compress", "-i", os.path.join(TMP, "g16.pgm"), "-o", "gray16.jp2", "-n", "3")
run("opj_compress", "-i", os.path.join(TMP, "rgb.ppm"), "-o", "rgb.jp2", "-n", "3")
run("opj_compress", "-i", os.path.join(TMP, "gray.pgm"), "-o", "gray.j2k", "-n", "3")
run("opj_compress", "-i", os.path.join(TMP, "rgb.ppm"), "-o", "rgb.j2k", "-n", "3")
run("opj_compress", "-i", os.path.join(TMP, "gray.pgm"), "-o", "offset.jp2", "-d", "5,3", "-n", "3")
# Four components (RGB and alpha: the tools write no CMYK JPEG 2000).
run("convert", os.path.join(TMP, "rgb.ppm"), "-alpha", "set", "-channel", "A", "-evaluate", "set",
    "50%", "-depth", "8", os.path.join(TMP, "rgba.png"))
run("opj_compress", "-i", os.path.join(TMP, "rgba.png"), "-o", "four.jp2", "-n", "3")
# sYCC with its chroma at half the resolution both ways (4:2:0), of an odd
# size so that the last chroma column and row cover one pixel only.
W, H = 31, 23
CW, CH = (W + 1) // 2, (H + 1) // 2
with open(os.path.join(TMP, "ycc420.raw"), "wb") as f:
    f.write(bytes((x * 8 + y * 3) % 256 for y in range(H) for x in range(W)))
    f.write(bytes(40 + x * 11 for y in range(CH) for x in range(CW)))
    f.write(bytes(220 - y * 13 for y in range(CH) for x in range(CW)))
run("opj_compress", "-i", os.path.join(TMP, "ycc420.raw"), "-o", "ycc420.jp2", "-n", "2",
    "-F", "%d,%d,3,8,u@1x1:2x2:2x2" % (W, H))


def box(kind, payload):
    return (len(payload) + 8).to_bytes(4, "big") + kind + payload


def rewrite_header(src, dst, edit):
    """Copies a JP2, passing each box of its header box (jp2h) through
    edit(kind, box), which gives the bytes to put in its place, and then
    edit(None, None) for boxes to add at the header's end."""
    data = open(src, "rb").read()
    pos = 0
    out = bytearray()
    while pos < len(data):
        n = int.from_bytes(data[pos:pos + 4], "big")
        kind = data[pos + 4:pos + 8]
        if kind == b"jp2h":
            body = data[pos + 8:pos + n]
            sub, p = bytearray(), 0
            while p < len(body):
                m = int.from_bytes(body[p:p + 4], "big")
                sub += edit(body[p + 4:p + 8], body[p:p + m])
                p += m
            sub += edit(None, None)
            out += box(b"jp2h", bytes(sub))
        else:
            out += data[pos:pos + n]
        pos += n
    open(dst, "wb").write(out)


def with_palette(src, dst, palette):
    """Adds a palette (pclr) and component mapping (cmap) box to the header
    box of a one-component JP2 and marks it sRGB."""
    def edit(kind, whole):
        if kind is None:
            pclr = len(palette).to_bytes(2, "big") + bytes([3, 7, 7, 7])
            for r, g, b in palette:
                pclr += bytes([r, g, b])
            return box(b"pclr", pclr) + box(b"cmap", bytes([0, 0, 1, 0, 0, 0, 1, 1, 0, 0, 1, 2]))
        if kind == b"colr":
            return box(b"colr", bytes([1, 0, 0]) + (16).to_bytes(4, "big"))
        return whole
    rewrite_header(src, dst, edit)


idx = bytes([(x // 2) for y in range(4) for x in range(8)])
open(os.path.join(TMP, "idx.pgm"), "wb").write(b"P5\n8 4\n255\n" + idx)
run("opj_compress", "-i", os.path.join(TMP, "idx.pgm"), "-o", os.path.join(TMP, "idx.jp2"), "-n", "2")
with_palette(os.path.join(TMP, "idx.jp2"), "palette.jp2",
             [(255, 0, 0), (0, 255, 0), (0, 0, 255), (10, 20, 30)])


def four_colours(src, dst):
    """four.jp2 without its channel definitions and marked CMYK: four colour
    components, none of them opacity."""
    def edit(kind, whole):
        if kind == b"colr":
            return box(b"colr", bytes([1, 0, 0]) + (12).to_bytes(4, "big"))
        if kind is None or kind == b"cdef":
            return b""
        return whole
    rewrite_header(src, dst, edit)


four_colours("four.jp2", "cmyk.jp2")
