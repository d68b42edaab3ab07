#!/usr/bin/python3
"""Where a saved page places its XObjects, as pikepdf reads the content.

  placements.py FILE [PAGE]
      one line per XObject drawn on the page (PAGE from 1, default 1):
      the name, the six numbers of the matrix in force, then the clipping
      rectangles in force, each as page-space left bottom right top, all
      rounded to 3 places
"""
import sys

import pikepdf


def multiply(m, n):
    a, b, c, d, e, f = m
    a2, b2, c2, d2, e2, f2 = n
    return [a * a2 + b * c2, a * b2 + b * d2, c * a2 + d * c2, c * b2 + d * d2, e * a2 + f * c2 + e2,
            e * b2 + f * d2 + f2]


def apply(m, x, y):
    return m[0] * x + m[2] * y + m[4], m[1] * x + m[3] * y + m[5]


def main():
    path = sys.argv[1]
    index = int(sys.argv[2]) - 1 if len(sys.argv) > 2 else 0
    pdf = pikepdf.open(path)
    page = pdf.pages[index]
    ctm = [1, 0, 0, 1, 0, 0]
    clips = []
    stack = []
    pending = []
    clip_next = False
    for operands, operator in pikepdf.parse_content_stream(page):
        op = str(operator)
        if op == "q":
            stack.append((list(ctm), list(clips)))
        elif op == "Q":
            ctm, clips = stack.pop()
        elif op == "cm":
            ctm = multiply([float(v) for v in operands], ctm)
        elif op == "re":
            x, y, w, h = [float(v) for v in operands]
            corners = [apply(ctm, x, y), apply(ctm, x + w, y), apply(ctm, x, y + h), apply(ctm, x + w, y + h)]
            xs = [p[0] for p in corners]
            ys = [p[1] for p in corners]
            pending.append([min(xs), min(ys), max(xs), max(ys)])
        elif op in ("W", "W*"):
            clip_next = True
        elif op in ("n", "f", "F", "f*", "S", "s", "B", "B*", "b", "b*"):
            if clip_next:
                clips.extend(pending)
            clip_next = False
            pending = []
        elif op == "Do":
            numbers = " ".join("%.3f" % v for v in ctm)
            rects = " ".join("[" + " ".join("%.3f" % v for v in r) + "]" for r in clips)
            print(str(operands[0]), numbers, rects)
    return 0


if __name__ == "__main__":
    sys.exit(main())
