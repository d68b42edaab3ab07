#!/usr/bin/env python3
"""Writes images.pdf, the image-extraction fixture, with pikepdf.

Page 1: an RGB image (20x10), then a grey one (12x12) drawn over it.
Page 2: an Indexed 8-bit image (16x16) inside a marked-content group, and a
form XObject that draws an image of its own (5x7, never written).
Page 3: an RGB image with a soft mask (16x8), then an inline grey image
(4x3) drawn after it.
Page 4: text only.
Page 5: an image whose Flate data is damaged (8x8).
Page 6: an image of 30000x30000 pixels, past the decoder's cap.
Every image has a size of its own, so a written file finds its pdfimages
twin by its size. Run with the system python.
"""
import os
import zlib

import pikepdf
from pikepdf import Array, Dictionary, Name

here = os.path.dirname(os.path.abspath(__file__))
pdf = pikepdf.new()
font = pdf.make_indirect(Dictionary(Type=Name.Font, Subtype=Name.Type1, BaseFont=Name.Helvetica))


def image(width, height, space, data, **extra):
    return pikepdf.Stream(pdf, zlib.compress(bytes(data)), Type=Name.XObject, Subtype=Name.Image,
                          Width=width, Height=height, ColorSpace=space, BitsPerComponent=8,
                          Filter=Name.FlateDecode, **extra)


def rgb(width, height, seed):
    return [((x * 13 + seed) % 256, (y * 29 + seed) % 256, ((x + y) * 7) % 256)[c]
            for y in range(height) for x in range(width) for c in range(3)]


def page(content, xobjects=None):
    resources = Dictionary(Font=Dictionary(F1=font))
    if xobjects:
        resources.XObject = Dictionary(xobjects)
    p = pdf.add_blank_page(page_size=(300, 200))
    p.obj.Resources = resources
    p.obj.Contents = pdf.make_stream(content.encode("latin-1"))


im_rgb = image(20, 10, Name.DeviceRGB, rgb(20, 10, 3))
im_gray = image(12, 12, Name.DeviceGray, [(x * 20 + y * 3) % 256 for y in range(12) for x in range(12)])
page("BT /F1 12 Tf 20 180 Td (Two images) Tj ET\n"
     "q 100 0 0 50 20 100 cm /Im1 Do Q\nq 60 0 0 60 150 100 cm /Im2 Do Q\n",
     {"/Im1": im_rgb, "/Im2": im_gray})

palette = bytes(sum(([(k * 60) % 256, (255 - k * 40) % 256, (k * 90) % 256] for k in range(4)), []))
# One palette entry per 8x8 block: a lossy writer meets no edge inside its
# blocks, so its error stays small.
im_indexed = image(16, 16, Array([Name.Indexed, Name.DeviceRGB, 3, pikepdf.String(palette)]),
                   [(x // 8 + 2 * (y // 8)) % 4 for y in range(16) for x in range(16)])
im_in_form = image(5, 7, Name.DeviceGray, [(x * 40 + y * 9) % 256 for y in range(7) for x in range(5)])
form = pikepdf.Stream(pdf, b"q 5 0 0 7 0 0 cm /Inner Do Q\n", Type=Name.XObject, Subtype=Name.Form,
                      BBox=[0, 0, 5, 7], Resources=Dictionary(XObject=Dictionary(Inner=im_in_form)))
page("/Figure <</MCID 0>> BDC\nq 90 0 0 60 20 100 cm /Im3 Do Q\nEMC\n"
     "q 10 0 0 10 200 40 cm /Fm1 Do Q\n",
     {"/Im3": im_indexed, "/Fm1": form})

mask = image(16, 8, Name.DeviceGray, [(x * 16) % 256 for y in range(8) for x in range(16)])
im_masked = image(16, 8, Name.DeviceRGB, rgb(16, 8, 77), SMask=mask)
inline = "".join("%02x" % ((x * 60 + y * 20) % 256) for y in range(3) for x in range(4))
page("q 80 0 0 40 20 100 cm /Im4 Do Q\n"
     "q 40 0 0 30 150 100 cm BI /W 4 /H 3 /CS /G /BPC 8 /F /AHx ID " + inline + "> EI Q\n",
     {"/Im4": im_masked})

page("BT /F1 12 Tf 20 180 Td (No image here) Tj ET\n")

damaged = pikepdf.Stream(pdf, b"\x78\x9c this is not deflate data at all", Type=Name.XObject,
                         Subtype=Name.Image, Width=8, Height=8, ColorSpace=Name.DeviceGray,
                         BitsPerComponent=8, Filter=Name.FlateDecode)
page("q 40 0 0 40 20 100 cm /Im5 Do Q\n", {"/Im5": damaged})

huge = pikepdf.Stream(pdf, zlib.compress(bytes(64)), Type=Name.XObject, Subtype=Name.Image,
                      Width=30000, Height=30000, ColorSpace=Name.DeviceGray, BitsPerComponent=8,
                      Filter=Name.FlateDecode)
page("q 40 0 0 40 20 100 cm /Im6 Do Q\n", {"/Im6": huge})

pdf.save(os.path.join(here, "images.pdf"))
