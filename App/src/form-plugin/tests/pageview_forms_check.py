#!/usr/bin/env python3
"""Form widgets as a page view draws them with the form plug-in entered, read
back from zuvi-pageview's image at four pixels a unit: the field highlight
over every field widget and not over a widget of no field; push buttons held
down drawn half a unit off, in place or inverted by their highlight mode,
the outline mode's inverted band; the banner of an empty signature field,
none on a signed one; the drop-down strip of combo boxes, upright and turned.

    pageview_forms_check.py --pageview ZUVI-PAGEVIEW --data DIR --work DIR"""
import argparse
import os
import subprocess
import sys

ZOOM = 3            # 288 pixels per inch: four pixels a unit
SCALE = 4
PAGE_HEIGHT = 792
TOLERANCE = 3

WHITE = (255, 255, 255)
BLACK = (0, 0, 0)
RED = (255, 0, 0)
CYAN = (0, 255, 255)
BANNER = (0x4D, 0x82, 0xB8)
HIGHLIGHT = (0, 0, 0, 0x3F)   # the forms highlight colour's default, RGB and alpha
BLUE = (0, 0, 255)
BUTTON_FILL = (255, 255, 255, 0x8F)   # a combo box's drop-down strip
CHEVRON = (0, 0, 0, 0x8F)

# The centres of the fixture's four push buttons, in page units.
BUTTONS = [(x + 15, 575) for x in (10, 50, 90, 130)]


def over(colour, under):
    """`colour` (RGB and alpha) blended onto the opaque `under`."""
    a = colour[3]
    return tuple((c * a + u * (255 - a) + 127) // 255 for c, u in zip(colour[:3], under))


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    fields = []
    pos = 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        start = pos
        while not data[pos:pos + 1].isspace():
            pos += 1
        fields.append(data[start:pos])
    assert fields[0] == b"P6" and fields[3] == b"255", path
    return int(fields[1]), int(fields[2]), data[pos + 1:]


class Image:
    def __init__(self, path):
        self.width, self.height, self.pixels = read_ppm(path)

    def at(self, x, y):
        """The pixel that holds page point (x, y)."""
        px, py = int(x * SCALE), int((PAGE_HEIGHT - y) * SCALE)
        if not (0 <= px < self.width and 0 <= py < self.height):
            return None
        i = 3 * (py * self.width + px)
        return tuple(self.pixels[i:i + 3])

    def count(self, x1, y1, x2, y2, colour):
        """How many pixels of the page rectangle are near `colour`."""
        n = 0
        for py in range(int((PAGE_HEIGHT - y2) * SCALE), int((PAGE_HEIGHT - y1) * SCALE)):
            for px in range(int(x1 * SCALE), int(x2 * SCALE)):
                i = 3 * (py * self.width + px)
                n += near(tuple(self.pixels[i:i + 3]), colour)
        return n


def near(a, b, tolerance=TOLERANCE):
    return a is not None and all(abs(x - y) <= tolerance for x, y in zip(a, b))


class Checks:
    def __init__(self):
        self.failures = []

    def pixel(self, what, image, x, y, colour, tolerance=TOLERANCE):
        got = image.at(x, y)
        if not near(got, colour, tolerance):
            self.failures.append("%s: (%g, %g) is %s, not %s" % (what, x, y, got, colour))

    def count(self, what, image, rect, colour, expected):
        got = image.count(*rect, colour)
        if got != expected:
            self.failures.append("%s: %d pixels of %s in %s, not %d" % (what, got, colour, rect, expected))

    def more(self, what, image, rect, colour, least):
        got = image.count(*rect, colour)
        if got <= least:
            self.failures.append("%s: %d pixels of %s in %s, not more than %d" % (what, got, colour, rect, least))


def show(pageview, pdf, out, *options):
    # The page's top 780 units by 420, which hold every widget of the fixtures.
    args = [pageview, "--zoom", str(ZOOM), "--viewport", "0", "0", str(420 * SCALE), str(780 * SCALE),
            *options, "-o", out, pdf]
    got = subprocess.run(args, capture_output=True, text=True, timeout=300)
    if got.returncode != 0:
        raise SystemExit("zuvi-pageview failed (%d): %s\n%s" % (got.returncode, " ".join(args), got.stderr))
    return Image(out)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--pageview", required=True)
    parser.add_argument("--data", required=True)
    parser.add_argument("--work", required=True)
    a = parser.parse_args()
    os.makedirs(a.work, exist_ok=True)
    form = os.path.join(a.data, "pageview-form.pdf")
    signed = os.path.join(a.data, "signed-form.pdf")
    checks = Checks()

    # The highlight: the check box and every other field widget darkened
    # over its own drawing, the widget of no field left as it is.
    lit = show(a.pageview, form, os.path.join(a.work, "highlight.ppm"), "--highlight-fields")
    checks.count("highlighted check box", lit, (10, 740, 40, 770), over(HIGHLIGHT, RED), 120 * 120)
    checks.pixel("beside the check box", lit, 9.9, 755, WHITE)
    checks.count("widget of no field", lit, (50, 740, 80, 770), RED, 120 * 120)
    checks.pixel("push button's bar", lit, 15, 575, BLACK)
    checks.pixel("push button's rest", lit, 30, 575, over(HIGHLIGHT, WHITE))
    checks.pixel("signature field", lit, 100, 670, over(HIGHLIGHT, WHITE))

    # Without the highlight flag the plug-in's handler draws the widgets as
    # they are, and the banner of the empty signature field in its colour.
    plain = show(a.pageview, form, os.path.join(a.work, "plain.ppm"), "--form-fields")
    checks.count("check box unhighlighted", plain, (10, 740, 40, 770), RED, 120 * 120)
    for left in (10, 50, 90):
        checks.pixel("bar in place at %d" % left, plain, left + 0.1, 575, BLACK)
        checks.pixel("right of the bar at %d" % left, plain, left + 10.1, 575, WHITE)
    checks.count("outline button not pressed", plain, (130, 560, 160, 590), RED, 120 * 120)
    # The banner over x 50..80 and y 693..700, solid right of its text; its
    # point down to (78, 691); white text from x 50.5 on.
    checks.count("banner right of the text", plain, (74, 693, 80, 700), BANNER, 24 * 28)
    checks.pixel("banner's right edge", plain, 79.9, 693.1, BANNER)
    checks.pixel("right of the banner", plain, 80.1, 696, WHITE)
    checks.pixel("below the banner", plain, 65, 692.9, WHITE)
    checks.pixel("banner's point", plain, 78.0, 692.0, BANNER, 40)
    checks.pixel("below the point", plain, 78.0, 690.8, WHITE)
    checks.pixel("left of the point", plain, 76.2, 691.5, WHITE)
    checks.more("banner's text", plain, (50.5, 693, 74, 700), WHITE, 20)
    checks.count("left of the text", plain, (50, 693, 50.5, 700), WHITE, 0)
    checks.count("banner within its band", plain, (50, 660, 150, 691), BANNER, 0)

    # The combo boxes' drop-down strip, placed inside the border and one
    # unit more: 12 units at the right end of the upright one (x 286..298,
    # y 702..718), at the top end of the turned one (x 322..338, y
    # 726..738); the half-white fill over the blue, the half-black chevron
    # at its middle, pointing down the widget's text.
    strip = over(BUTTON_FILL, BLUE)
    chevron = over(CHEVRON, strip)
    for what, inside, beside, ink, blank in (
            ("upright", (286.5, 702.5), (285.5, 702.5), (292, 708.8), (292, 713.5)),
            ("turned", (322.5, 726.5), (322.5, 725.5), (331.2, 732), (326.5, 732))):
        checks.pixel("%s combo: strip's fill" % what, plain, *inside, strip)
        checks.pixel("%s combo: beside the strip" % what, plain, *beside, BLUE)
        checks.pixel("%s combo: chevron" % what, plain, *ink, chevron, 40)
        checks.pixel("%s combo: beside the chevron" % what, plain, *blank, strip)
    checks.count("upright combo: strip", plain, (286.25, 702.25, 297.75, 705.5), strip, 46 * 13)
    checks.count("turned combo: strip", plain, (322.25, 736, 337.75, 737.75), strip, 62 * 7)

    # Held down: the push button without a down appearance half a unit (two
    # pixels) right and up, the one with a down appearance in place, the
    # inverting one inverted in place, the outline one with a one-unit band
    # inverted round its red inside.
    held = show(a.pageview, form, os.path.join(a.work, "pressed.ppm"), "--form-fields",
                *[arg for x, y in BUTTONS for arg in ("--press", str(x), str(y))])
    checks.pixel("pressed push: left edge left bare", held, 10.1, 575, WHITE)
    checks.pixel("pressed push: bar half a unit right", held, 10.6, 575, BLACK)
    checks.pixel("pressed push: bar's right edge moved", held, 20.3, 575, BLACK)
    checks.pixel("pressed push: right of the moved bar", held, 20.6, 575, WHITE)
    checks.pixel("pressed push: bottom left bare", held, 15, 560.1, WHITE)
    checks.pixel("pressed push: bar above the top", held, 15, 590.4, BLACK)
    checks.pixel("pressed with a down appearance: in place", held, 50.1, 575, BLACK)
    checks.pixel("pressed with a down appearance: right of the bar", held, 60.1, 575, WHITE)
    checks.pixel("pressed invert: bar white", held, 90.1, 575, WHITE)
    checks.pixel("pressed invert: rest black", held, 100.1, 575, BLACK)
    checks.pixel("pressed invert: nothing left of it", held, 89.9, 575, WHITE)
    checks.count("pressed outline: band", held, (130, 560, 160, 590), CYAN, 120 * 120 - 112 * 112)
    checks.pixel("pressed outline: band", held, 130.9, 575, CYAN)
    checks.pixel("pressed outline: inside", held, 131.1, 575, RED)

    # The signed form: the banner on its empty field (x 300..400, top 640),
    # none on the field signed (x 300..400, y 520..560).
    sig = show(a.pageview, signed, os.path.join(a.work, "signed.ppm"), "--form-fields")
    checks.count("banner of the empty field", sig, (322, 633, 330, 640), BANNER, 32 * 28)
    checks.count("no banner on the signed field", sig, (300, 520, 400, 560), BANNER, 0)

    for f in checks.failures:
        print("FAIL " + f)
    print("%d failures" % len(checks.failures))
    return 1 if checks.failures else 0


if __name__ == "__main__":
    sys.exit(main())
