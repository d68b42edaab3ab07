#!/usr/bin/env python3
"""Writes the damaged files of the save tests whose objects other readers
still find (run in this folder)."""
import struct
import zlib


def xref_stream(number, entries, extra, damage):
    """entries: list of (object number, type, field 2, field 3); damage is
    'cut' (the data ends before its checksum) or 'pad' (other bytes stand
    where the checksum should, as when a writer padded the data)."""
    entries = sorted(entries)
    index, data = [], bytearray()
    run_start, last = None, None
    for n, t, f2, f3 in entries:
        if run_start is None or n != last + 1:
            if run_start is not None:
                index += [run_start, last - run_start + 1]
            run_start = n
        last = n
        data += struct.pack(">BIH", t, f2, f3)
    index += [run_start, last - run_start + 1]
    packed = zlib.compress(bytes(data))
    if damage == "cut":
        packed = packed[:-4]
    elif damage == "pad":
        packed = packed[:-4] + b"\r\n\r\n  padding after the data\n"
    body = (b"<< /Type /XRef /W [1 4 2] /Index [" + b" ".join(b"%d" % i for i in index) + b"] /Size %d " % (
        max(n for n, *_ in entries) + 1) + extra + b" /Filter /FlateDecode /Length %d >>\nstream\n" % len(packed)
            + packed + b"\nendstream")
    return b"%d 0 obj\n" % number + body + b"\nendobj\n"


def chain(name, damage):
    """Two updates of cross-reference streams: the newer section holds the
    catalog, the page tree and the page, the older (damaged) one the page's
    annotations, which only it names."""
    out = bytearray(b"%PDF-1.5\n%\xe2\xe3\xcf\xd3\n")
    offsets = {}

    def put(n, body):
        offsets[n] = len(out)
        out.extend(b"%d 0 obj\n" % n + body + b"\nendobj\n")

    content = b"0 0 1 rg 100 100 200 200 re f"
    put(1, b"<< /Type /Catalog /Pages 2 0 R >>")
    put(2, b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
    put(3, b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 400] /Contents 6 0 R /Annots [4 0 R 5 0 R] >>")
    put(4, b"<< /Type /Annot /Subtype /Text /Rect [100 300 120 320] /Contents (A note) /Popup 5 0 R >>")
    put(5, b"<< /Type /Annot /Subtype /Popup /Rect [150 250 350 350] /Parent 4 0 R >>")
    put(6, b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream")
    older = len(out)
    entries = [(0, 0, 0, 65535)] + [(n, 1, offsets[n], 0) for n in range(1, 7)] + [(7, 1, older, 0)]
    out += xref_stream(7, entries, b"/Root 1 0 R", damage)
    # The update rewrites the catalog, the page tree and the page.
    for n, body in ((1, b"<< /Type /Catalog /Pages 2 0 R /Lang (en) >>"),
                    (2, b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>"),
                    (3, b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 400] /Contents 6 0 R"
                        b" /Annots [4 0 R 5 0 R] >>")):
        put(n, body)
    newer = len(out)
    entries = [(n, 1, offsets[n], 0) for n in (1, 2, 3)] + [(8, 1, newer, 0)]
    out += xref_stream(8, entries, b"/Root 1 0 R /Prev %d" % older, None)
    out += b"startxref\n%d\n%%%%EOF\n" % newer
    with open(name, "wb") as f:
        f.write(out)


chain("xref-chain-cut.pdf", "cut")
chain("xref-chain-padded.pdf", "pad")


def misplaced(name):
    """A sound table but for the entry of the pop-up, which names a place in
    the middle of the page's content: only the repair scan finds it."""
    out = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
    offsets = {}
    content = b"0 0 1 rg 100 100 200 200 re f"
    objects = [
        (1, b"<< /Type /Catalog /Pages 2 0 R >>"),
        (2, b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>"),
        (3, b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 400] /Contents 6 0 R /Annots [4 0 R 5 0 R] >>"),
        (4, b"<< /Type /Annot /Subtype /Text /Rect [100 300 120 320] /Contents (A note) /Popup 5 0 R >>"),
        (5, b"<< /Type /Annot /Subtype /Popup /Rect [150 250 350 350] /Parent 4 0 R >>"),
        (6, b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream"),
    ]
    for n, body in objects:
        offsets[n] = len(out)
        out += b"%d 0 obj\n" % n + body + b"\nendobj\n"
    offsets[5] = offsets[6] + out[offsets[6]:].index(b"re f")
    xref = len(out)
    out += b"xref\n0 7\n0000000000 65535 f\r\n"
    for n in range(1, 7):
        out += b"%010d 00000 n\r\n" % offsets[n]
    out += b"trailer\n<< /Size 7 /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % xref
    with open(name, "wb") as f:
        f.write(out)


misplaced("popup-by-scan.pdf")


def prev_loop_pages(name):
    """Two updates whose sections name each other as /Prev, so the chain
    never reaches the first table, which alone places the pages."""
    out = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
    offsets = {}

    def put(n, body):
        offsets[n] = len(out)
        out.extend(b"%d 0 obj\n" % n + body + b"\nendobj\n")

    content = b"0 0 1 rg 10 10 50 50 re f"
    page = b"<< /Type /Page /Parent 6 0 R /MediaBox [0 0 200 200] /Contents 5 0 R >>"
    put(1, b"<< /Type /Catalog /Pages 2 0 R >>")
    put(2, b"<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>")
    put(3, page)
    put(4, page)
    put(5, b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream")
    first = len(out)
    out += b"xref\n0 6\n0000000000 65535 f\r\n"
    for n in range(1, 6):
        out += b"%010d 00000 n\r\n" % offsets[n]
    out += b"trailer\n<< /Size 6 /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % first
    put(1, b"<< /Type /Catalog /Pages 6 0 R >>")
    put(6, b"<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>")
    older = len(out)
    newer = older + 200
    section = (b"xref\n1 1\n%010d 00000 n\r\n6 1\n%010d 00000 n\r\ntrailer\n<< /Size 7 /Root 1 0 R /Prev %d >>\n"
               % (offsets[1], offsets[6], newer))
    out += section + b" " * (newer - older - len(section))
    out += (b"xref\n0 1\n0000000000 65535 f\r\ntrailer\n<< /Size 7 /Root 1 0 R /Prev %d >>\nstartxref\n%d\n%%%%EOF\n"
            % (older, newer))
    with open(name, "wb") as f:
        f.write(out)


prev_loop_pages("prev-loop-pages.pdf")
