#!/usr/bin/env python3
"""The book at rest as zuvi-flip draws it against zuvi-render's pages.

Inside each slot, away from the spine shade and the outline, every pixel of
the flipper view equals zuvi-render's drawing of that slot's page at the
fitted zoom (96 dpi at zoom 1) within 2 per channel. Exits non-zero on the
first mismatch or a tool that fails."""
import argparse
import os
import struct
import subprocess
import sys
import zlib

TOLERANCE = 2
SHADE = 50      # the spine shade's width in book units
EDGE = 2        # outline and antialiased borders left out


def read_png(path):
    """Width, height and rows of RGB triples of an 8-bit RGB or RGBA PNG."""
    data = open(path, 'rb').read()
    pos, idat, width, height, kind_of_colour = 8, b'', 0, 0, 2
    while pos < len(data):
        n, kind = struct.unpack('>I4s', data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + n]
        if kind == b'IHDR':
            width, height, depth, kind_of_colour = struct.unpack('>IIBB', body[:10])
            if depth != 8 or kind_of_colour not in (2, 6):
                raise SystemExit(f'{path}: not an 8-bit RGB or RGBA PNG')
        elif kind == b'IDAT':
            idat += body
        pos += 12 + n
    bpp = 3 if kind_of_colour == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * bpp
    rows, prior = [], bytearray(stride)
    for y in range(height):
        line = raw[y * (stride + 1):(y + 1) * (stride + 1)]
        kind, cur = line[0], bytearray(line[1:])
        for i in range(stride):
            a = cur[i - bpp] if i >= bpp else 0
            b = prior[i]
            c = prior[i - bpp] if i >= bpp else 0
            if kind == 1:
                cur[i] = (cur[i] + a) & 0xFF
            elif kind == 2:
                cur[i] = (cur[i] + b) & 0xFF
            elif kind == 3:
                cur[i] = (cur[i] + (a + b) // 2) & 0xFF
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                cur[i] = (cur[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        prior = cur
        rows.append(bytes(cur) if bpp == 3 else bytes(v for k, v in enumerate(cur) if k % 4 != 3))
    return width, height, rows


def read_ppm(path):
    data = open(path, 'rb').read()
    parts = data.split(maxsplit=4)
    width, height = int(parts[1]), int(parts[2])
    pixels = parts[4] if len(parts) > 4 else b''
    pixels = data[len(data) - width * height * 3:]
    return width, height, [pixels[y * width * 3:(y + 1) * width * 3] for y in range(height)]


def compare(flip_rows, page, left, top, skip_left, skip_right, name):
    width, height, rows = page
    bad = 0
    for y in range(EDGE, height - EDGE):
        for x in range(EDGE + skip_left, width - EDGE - skip_right):
            a = flip_rows[top + y][3 * (left + x):3 * (left + x) + 3]
            b = rows[y][3 * x:3 * x + 3]
            if any(abs(p - q) > TOLERANCE for p, q in zip(a, b)):
                if bad < 3:
                    print(f'{name}: ({x}, {y}) flip {tuple(a)} render {tuple(b)}')
                bad += 1
    return bad


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--flip', required=True)
    ap.add_argument('--render', required=True)
    ap.add_argument('--data', required=True)
    ap.add_argument('--work', required=True)
    args = ap.parse_args()
    os.makedirs(args.work, exist_ok=True)
    failures = 0
    # (file, page to open from 1, view size, pages in the left and right slot, cell W x H)
    cases = [
        ('book8.pdf', 2, (804, 204), 2, 3, (400, 200)),
        ('book8-r2l.pdf', 2, (804, 204), 3, 2, (400, 200)),
        ('book8.pdf', 4, (404, 104), 4, 5, (400, 200)),        # fitted at zoom 0.5
        ('mixed-sizes.pdf', 2, (804, 404), 2, 3, (400, 400)),  # centred in their cells
    ]
    for name, page, size, left_page, right_page, cell in cases:
        stem = os.path.join(args.work, f'{os.path.splitext(name)[0]}-{page}-{size[0]}')
        out = stem + '.png'
        subprocess.run([args.flip, '--steps', '0', '--page', str(page), '--size', str(size[0]), str(size[1]),
                        '-o', out, os.path.join(args.data, name)], check=True)
        fw, fh, flip_rows = read_png(out)
        zoom = min((size[0] - 4) / (2 * cell[0]), (size[1] - 4) / cell[1])
        off_x = (size[0] - 4 - 2 * cell[0] * zoom) / 2 + 2
        off_y = (size[1] - 4 - cell[1] * zoom) / 2 + 2
        for slot, index in ((0, left_page), (1, right_page)):
            prefix = f'{stem}-render-{index}'
            subprocess.run([args.render, '--dpi', str(96 * zoom), '--page', str(index), '--format', 'ppm',
                            '-o', prefix, os.path.join(args.data, name)], check=True)
            rendered = read_ppm(f'{prefix}-{index}.ppm')
            pw, ph = rendered[0], rendered[1]
            left = round(off_x + slot * cell[0] * zoom + (cell[0] * zoom - pw) / 2)
            top = round(off_y + (cell[1] * zoom - ph) / 2)
            # The spine shade covers SHADE units of the cell beside the spine.
            cell_left = off_x + slot * cell[0] * zoom
            shade_px = SHADE * zoom
            skip_left = max(0, int(cell_left + shade_px - left) + 1) if slot == 1 else 0
            skip_right = max(0, int(left + pw - (cell_left + cell[0] * zoom - shade_px)) + 1) if slot == 0 else 0
            bad = compare(flip_rows, rendered, left, top, skip_left, skip_right, f'{name} page {index}')
            print(f'{name} page {index} at zoom {zoom:g}: {bad} pixels differ')
            failures += bad > 0
    # Bad arguments and a page past the end are refused with exit code 2.
    book = os.path.join(args.data, 'book8.pdf')
    for bad in (['--steps', '-1', book], ['--size', '0', '10', book], ['--page', '9', book], ['--pull', '1', book]):
        got = subprocess.run([args.flip, '-o', os.path.join(args.work, 'bad.png')] + bad,
                             capture_output=True).returncode
        if got != 2:
            print(f'zuvi-flip {" ".join(bad)}: exit code {got}, not 2')
            failures += 1
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
