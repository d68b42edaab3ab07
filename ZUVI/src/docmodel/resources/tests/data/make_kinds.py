#!/usr/bin/env python3
"""Writes kinds.pdf: one page whose /Resources name every resource kind but
fonts, indirect and inline, with a few entries that must load as nothing."""
import os
import sys as _sys
_sys.dont_write_bytecode = True
_sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..", "..", "..", "tests", "support"))
import orlo_oracle  # noqa: E402

objs = {}
objs[1] = b"<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [19 0 R] /D << /ON [19 0 R] >> >> >>"
objs[2] = b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>"
res = (b"<< /ColorSpace << /CSp [/Pattern /DeviceRGB] >> /ExtGState << /GS0 10 0 R /GS1 << /Type /ExtGState /CA 0.5 >> >>"
       b" /XObject << /Im0 11 0 R /Fm0 12 0 R /PS0 13 0 R >>"
       b" /Pattern << /P0 14 0 R /P1 15 0 R /Bad0 20 0 R >>"
       b" /Shading << /Sh0 16 0 R /Sh1 17 0 R"
       b" /Sh2 << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 200 0] /Function 18 0 R >>"
       b" /Bad1 << /ShadingType 4 /ColorSpace /DeviceRGB >> >>"
       b" /Properties << /OC0 19 0 R /OC1 21 0 R >> >>")
objs[3] = b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources " + res + b" /Contents 4 0 R >>"
content = (b"q /GS0 gs /GS1 gs 0 0 200 40 re W n /Sh0 sh Q\n"
           b"q 0 40 200 20 re W n /Sh2 sh Q\n"
           b"q /Pattern cs /P1 scn 20 70 40 40 re f Q\n"
           b"q /CSp cs 0 0 1 /P0 scn 0 120 100 50 re f Q\n"
           b"q 40 0 0 40 100 100 cm /Im0 Do Q\n"
           b"/OC /OC0 BDC q 1 0 0 1 100 50 cm /Fm0 Do Q EMC\n"
           b"q 1 0 0 1 150 150 cm /Sh1 sh Q\n")


def stream(d, data):
    return d[:-2] + b"/Length %d >>\nstream\n" % len(data) + data + b"\nendstream"


objs[4] = stream(b"<< >>", content)
objs[10] = b"<< /Type /ExtGState /LW 2 >>"
objs[11] = stream(b"<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8 >>",
                  bytes([255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0]))
objs[12] = stream(b"<< /Type /XObject /Subtype /Form /BBox [0 0 40 40] /Resources << >> >>", b"0 0 1 rg 0 0 40 40 re f")
objs[13] = stream(b"<< /Type /XObject /Subtype /PS >>", b"% nothing")
objs[14] = stream(b"<< /Type /Pattern /PatternType 1 /PaintType 2 /TilingType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10"
                  b" /Resources << >> >>", b"0 0 5 5 re f")
objs[15] = b"<< /Type /Pattern /PatternType 2 /Shading 16 0 R >>"
objs[16] = b"<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 200 0] /Function 18 0 R >>"
objs[17] = stream(b"<< /ShadingType 4 /ColorSpace /DeviceRGB /BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8"
                  b" /Decode [0 40 0 40 0 1 0 1 0 1] >>",
                  bytes([0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 255, 0, 0, 0, 255, 0, 0, 255]))
objs[18] = b"<< /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >>"
objs[19] = b"<< /Type /OCG /Name (Layer) >>"
# PatternType 1.0 is a real: not a tiling pattern.
objs[20] = stream(b"<< /Type /Pattern /PatternType 1.0 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10"
                  b" /Resources << >> >>", b"0 0 5 5 re f")
objs[21] = b"<< /Type /OCMD /OCGs [19 0 R] /P /AnyOn >>"

orlo_oracle.write_pdf(os.path.join(os.path.dirname(os.path.abspath(__file__)), "kinds.pdf"),
                      {i: objs[i] for i in sorted(objs)}, free_generation=0)
