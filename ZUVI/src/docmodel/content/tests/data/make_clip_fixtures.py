#!/usr/bin/python3
"""Writes the fixtures of text used as a clip and of bitmap Type 3 text:

  text-clips.pdf    a gradient (and plain fills) painted through text in each
                    clipping render mode, through a clip that several showing
                    operators of one text object make, nested with path clips
                    inside and outside q ... Q, and the damaged and extreme
                    forms (a text clip still open where its stream ends, Tr 7
                    with no text, a form drawn through the clip, ten thousand
                    glyphs in one clip), and a page with text to edit below
                    a text clip
  type3-bitmap.pdf  bitmap Type 3 glyphs (image masks) under a mirrored font
                    matrix with d1 boxes, with text rise, horizontal scaling
                    and character spacing, and a glyph that clips itself

  make_clip_fixtures.py   (run in this folder)
"""
import os
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), *[".."] * 6, "tests", "support"))
import orlo_oracle  # noqa: E402

PAGES = 12
# Objects after the pages: the fonts, the shading and the form.
FIRST_EXTRA = 3 + 2 * PAGES
FONT, FONT2, SHADING, FORM, PATTERN = range(FIRST_EXTRA, FIRST_EXTRA + 5)
RESOURCES = ("<< /Font << /F1 %d 0 R /F2 %d 0 R >> /Shading << /Sh %d 0 R >> /XObject << /Fm %d 0 R >> "
             "/Pattern << /P %d 0 R >> >>" % (FONT, FONT2, SHADING, FORM, PATTERN))

# What each page paints through its clip: the gradient over the whole page,
# then a plain fill, so that both kinds of painting are seen clipped.
THROUGH = "/Sh sh 0 0 1 rg 0 0 300 120 re f "
# After the clip's level closes: a fill that must not be clipped any more.
AFTER = "0 0.6 0 rg 230 20 50 50 re f "
WORD = "BT /F1 96 Tf 10 170 Td (%s) Tj ET "


def mode_page(mode):
    # Fill and stroke colours that differ from the gradient, a wide line.
    return ("1 0 0 rg 0 0.5 0 RG 3 w q BT /F1 96 Tf %d Tr 10 170 Td (Wave) Tj ET " % mode) + THROUGH + "Q " + AFTER


def pages():
    result = [mode_page(m) for m in (4, 5, 6, 7)]
    # One clip from several showing operators: Tj, a move, a kerned TJ, a
    # font change, a quote with spacing.
    result.append("q BT /F1 72 Tf 7 Tr 10 220 Td (Ab) Tj 0 -80 Td [(C) 300 (d)] TJ /F2 60 Tf (ef) Tj "
                  "80 TL 4 Tc (gh) ' ET " + THROUGH + "Q " + AFTER)
    # Nested: a path clip outside the text clip's q ... Q, one inside it
    # after the text, and painting at each level.
    result.append("q 30 30 200 240 re W n q BT /F1 96 Tf 7 Tr 10 170 Td (Nest) Tj ET 0 100 300 200 re W n "
                  + THROUGH + "Q 0.8 0.8 0 rg 0 0 300 50 re f Q " + AFTER)
    # Modes mixed in one text object: the glyphs shown before the clipping
    # mode paint and do not clip (what a painting mode after it does, the
    # renderers draw differently: each is compared with itself); a second
    # text clip narrows the first.
    result.append("q BT /F1 96 Tf 10 170 Td 0 Tr (A) Tj 7 Tr (B) Tj 0 Tr (C) Tj ET "
                  "BT /F2 150 Tf 7 Tr 60 150 Td (O) Tj ET " + THROUGH + "Q " + AFTER)
    # A form drawn through the clip, then the clip with no q around it at
    # all, still in force where the stream ends.
    result.append("q BT /F1 96 Tf 7 Tr 10 170 Td (Form) Tj ET /Fm Do Q "
                  "BT /F1 72 Tf 7 Tr 10 40 Td (Open) Tj ET 0 0.6 0 rg 0 0 300 120 re f")
    # Tr 7 with no text: the clip is empty and nothing after it paints.
    result.append("q BT 7 Tr ET " + THROUGH + "Q " + AFTER)
    # Ten thousand glyphs in one clip.
    line = "(" + "ABCDEFGHIJ" * 10 + ") Tj T* "
    # Leading and start are binary fractions: the tree keeps matrices in
    # single precision, and a hundred T* moves of 2.9 drift by 3e-4, enough
    # to move a row of 3-point glyphs across a pixel boundary in pdftoppm.
    result.append("q BT /F1 3 Tf 2.875 TL 7 Tr 1.125 296.75 Td " + line * 100 + "ET " + THROUGH + "Q " + AFTER)
    # Text to edit below a text clip: typing into it must leave the clip and
    # what it draws as they were.
    result.append("q BT /F1 96 Tf 7 Tr 10 170 Td (Wave) Tj ET " + THROUGH + "Q "
                  "0 g BT /F2 36 Tf 20 40 Td (Edit me) Tj ET")
    # Upside-down page space, as some writers set it up, and a text matrix
    # that turns the text back; the clip then fills with a shading pattern
    # and a shading under a cm of its own.
    result.append("q 1 0 0 -1 0 300 cm BT /F1 96 Tf 5 Tr 3 w 1 0 0 -1 10 130 Tm (Wave) Tj ET "
                  "/Pattern cs /P scn 0 0 300 300 re f 0.5 0 0 0.5 0 0 cm /Sh sh Q " + AFTER)
    assert len(result) == PAGES
    return result


orlo_oracle.write_pdf("text-clips.pdf", [
    b"<< /Type /Catalog /Pages 2 0 R >>",
    b"<< /Type /Pages /Kids [" + b" ".join(b"%d 0 R" % (3 + 2 * k) for k in range(PAGES)) + b"] /Count %d >>" % PAGES,
    *[x for k, content in enumerate(pages()) for x in (
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents %d 0 R /Resources %s >>"
        % (4 + 2 * k, RESOURCES.encode()),
        orlo_oracle.stream(content))],
    b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold >>",
    b"<< /Type /Font /Subtype /Type1 /BaseFont /Times-Bold >>",
    b"<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 300 300] /Extend [true true] "
    b"/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0.8 0] /C1 [0.6 0 0.8] /N 1 >> >>",
    orlo_oracle.stream("/Sh sh 1 0 0 rg 0 150 300 20 re f",
                       "/Type /XObject /Subtype /Form /BBox [0 0 300 300] /Resources << /Shading << /Sh %d 0 R >> >>"
                       % SHADING),
    b"<< /PatternType 2 /Shading %d 0 R /Matrix [1 0 0 1 0 0] >>" % SHADING,
])


# Bitmap glyphs as TeX's bitmap fonts draw them: a font matrix that turns
# the y axis over, a d1 box, and in each glyph an image mask scaled to it.
def bitmap(rows):
    return bytes(int(r.replace(".", "0").replace("#", "1"), 2) for r in rows)


GLYPHS = {
    "a": ["11111111", "10000001", "10111101", "10100101", "10100101", "10111101", "10000001", "11111111"],
    "b": ["00011000", "00111100", "01111110", "11111111", "00011000", "00011000", "00011000", "00011000"],
    "c": ["10000000", "11000000", "11100000", "11110000", "11111000", "11111100", "11111110", "11111111"],
}


def glyph(rows):
    # 8 by 8 bits over a box 40 wide and 40 high in glyph space, lying below
    # the baseline in the font's turned-over space.
    return (b"50 0 0 -40 40 0 d1 40 0 0 -40 0 0 cm BI /IM true /W 8 /H 8 /BPC 1 /D [1 0] ID "
            + bitmap(rows) + b" EI")


T3 = 3 + 2 * 2
type3_pages = [
    b"BT /T 20 Tf 10 250 Td (abcabc) Tj 0 -40 Td 5 Ts (abc) Tj 0 Ts 150 Tz 0 -40 Td (cab) Tj 100 Tz "
    b"3 Tc 0 -40 Td [(ab) -400 (cd)] TJ ET "
    b"q 0.5 0 0 0.5 150 100 cm BT 1 0 0.5 rg /T 30 Tf 20 60 Td -8 Ts 70 Tz [(bc) 300 (ad)] TJ ET Q "
    # Turned a quarter, with scaling and rise.
    b"q 0 1 -1 0 290 20 cm BT /T 16 Tf 0 0 Td 120 Tz 2 Ts (abcd) Tj ET Q",
    # The same at a size that places glyphs at fractions of a pixel.
    b"BT /T 7.3 Tf 10.4 280.7 Td 1.3 Ts (abcdabcdabcd) Tj 0 -20 Td 85 Tz (dcba) Tj ET",
]
orlo_oracle.write_pdf("type3-bitmap.pdf", [
    b"<< /Type /Catalog /Pages 2 0 R >>",
    b"<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>",
    *[x for k, content in enumerate(type3_pages) for x in (
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents %d 0 R "
        b"/Resources << /Font << /T %d 0 R >> >> >>" % (4 + 2 * k, T3),
        orlo_oracle.stream(content))],
    b"<< /Type /Font /Subtype /Type3 /FontBBox [0 -40 40 0] /FontMatrix [0.025 0 0 -0.025 0 0] "
    b"/CharProcs << /a %d 0 R /b %d 0 R /c %d 0 R /d %d 0 R >> "
    b"/Encoding << /Type /Encoding /Differences [97 /a /b /c /d] >> /FirstChar 97 /LastChar 100 "
    b"/Widths [50 50 50 45] /Resources << >> >>" % (T3 + 1, T3 + 2, T3 + 3, T3 + 4),
    orlo_oracle.stream(glyph(GLYPHS["a"])),
    orlo_oracle.stream(glyph(GLYPHS["b"])),
    orlo_oracle.stream(glyph(GLYPHS["c"])),
    # A glyph that clips itself: a rectangle through a triangle.
    orlo_oracle.stream(b"45 0 0 -40 40 0 d1 0 0 m 20 -40 l 40 0 l h W n 0 -40 40 40 re f"),
])
