#!/usr/bin/python3
"""Writes the fixtures of the save and optional-content tests (run from this
folder). Importing make_fixtures writes its own files again, unchanged."""
import zlib

from make_fixtures import pages_file, pdf, stream, write

# Two bookmarks on the first two pages.
write("outlines.pdf", pages_file(2, catalog_extra="/Outlines 90 0 R ", extra_objects=[
    (90, "<< /Type /Outlines /First 91 0 R /Last 92 0 R /Count 2 >>"),
    (91, "<< /Title (One) /Parent 90 0 R /Next 92 0 R /Dest [3 0 R /Fit] >>"),
    (92, "<< /Title (Two) /Parent 90 0 R /Prev 91 0 R /Dest [5 0 R /Fit] >>")]))
# Groups A (on) and B (off) of the document, and C, a group the document
# does not list.
write("oc.pdf", pages_file(1, catalog_extra="/OCProperties << /OCGs [90 0 R 91 0 R] "
                                            "/D << /ON [90 0 R] /OFF [91 0 R] >> >> ", extra_objects=[
    (90, "<< /Type /OCG /Name (A) >>"),
    (91, "<< /Type /OCG /Name (B) >>"),
    (92, "<< /Type /OCG /Name (C) >>"),
    (93, "[90 0 R 91 0 R]")]))
# Small enough that an optimised save, which adds an identifier and the
# document information, would make it larger.
write("tiny.pdf", pdf([(1, "<</Type/Catalog/Pages 2 0 R>>"), (2, "<</Type/Pages/Kids[3 0 R]/Count 1>>"),
                       (3, "<</Type/Page/Parent 2 0 R/MediaBox[0 0 9 9]>>")]))
# Metadata, outlines, an attachment and a structure tree, each of which an
# optimised save may remove; the unreachable objects make any full save
# smaller than the file.
write("optimise.pdf", pages_file(1, catalog_extra="/Metadata 90 0 R /Outlines 91 0 R /StructTreeRoot 93 0 R "
                                                  "/Names << /EmbeddedFiles << /Names [(a.txt) 94 0 R] >> >> ",
                                 extra_objects=[
    (90, "<< /Type /Metadata /Subtype /XML /Length 5 >>\nstream\n<x/>\n\nendstream"),
    (91, "<< /Type /Outlines /First 92 0 R /Last 92 0 R /Count 1 >>"),
    (92, "<< /Title (One) /Parent 91 0 R /Dest [3 0 R /Fit] >>"),
    (93, "<< /Type /StructTreeRoot >>"),
    (94, "<< /Type /Filespec /F (a.txt) /EF << /F 95 0 R >> >>"),
    (95, "<< /Type /EmbeddedFile /Length 5 >>\nstream\nhello\nendstream")]
    + [(100 + i, "(%s)" % ("unused " * 20)) for i in range(40)]))


def image(width, height, extra, sample):
    """A Flate image stream of sample(x, y) -> bytes, rows from the top."""
    data = b"".join(sample(x, y) for y in range(height) for x in range(width))
    return stream(zlib.compress(data, 9), "/Type /XObject /Subtype /Image /Width %d /Height %d /Filter /FlateDecode %s"
                  % (width, height, extra))


def stencil(width, height, painted):
    """A 1-bit image mask whose samples are 0 (painted) where painted(x, y)."""
    rows = []
    for y in range(height):
        bits = [0 if painted(x, y) else 1 for x in range(width)] + [1] * (-width % 8)
        rows.append(bytes(int("".join(map(str, bits[i:i + 8])), 2) for i in range(0, len(bits), 8)))
    data = b"".join(rows)
    return stream(zlib.compress(data, 9), "/Type /XObject /Subtype /Image /Width %d /Height %d /ImageMask true "
                  "/Filter /FlateDecode" % (width, height))


# Images drawn at 300, 100 and 80 samples per inch for a reduced-size save:
# RGB, red on the left and blue on the right, with a soft mask that hides
# its lower half (1 inch); CMYK cyan (1.5 inch); grey (0.75 inch); a red
# stencil mask painting its left half (2 inches).
write("downsample.pdf", pdf([
    (1, "<< /Type /Catalog /Pages 2 0 R >>"),
    (2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"),
    (3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
        "/Resources << /XObject << /Im1 5 0 R /Im2 7 0 R /Im3 8 0 R /Im4 9 0 R >> >> >>"),
    (4, stream("q 72 0 0 72 36 684 cm /Im1 Do Q q 108 0 0 108 200 648 cm /Im2 Do Q "
               "q 54 0 0 54 400 700 cm /Im3 Do Q q 1 0 0 rg 144 0 0 144 36 400 cm /Im4 Do Q")),
    (5, image(300, 300, "/ColorSpace /DeviceRGB /BitsPerComponent 8 /SMask 6 0 R",
              lambda x, y: b"\xff\x00\x00" if x < 150 else b"\x00\x00\xff")),
    (6, image(300, 300, "/ColorSpace /DeviceGray /BitsPerComponent 8",
              lambda x, y: b"\xff" if y < 150 else b"\x00")),
    (7, image(150, 150, "/ColorSpace /DeviceCMYK /BitsPerComponent 8", lambda x, y: b"\xff\x00\x00\x00")),
    (8, image(60, 60, "/ColorSpace /DeviceGray /BitsPerComponent 8", lambda x, y: b"\x40")),
    (9, stencil(600, 600, lambda x, y: x < 300))]))
