#!/usr/bin/python3
"""Writes the document tests' small PDF files (run from this folder).

Each file is plain PDF text with a computed cross-reference table, so that
what a test expects is visible in the file itself."""
import os
import sys
import zlib

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), *[".."] * 6, "tests", "support"))
import orlo_oracle  # noqa: E402


def pdf(objects, root=1, extra_trailer=""):
    """objects: list of (number, body) where body is the text between
    'obj' and 'endobj' (bytes or str)."""
    return orlo_oracle.pdf_bytes(objects, ((("/Root %d 0 R " % root) if root else "") + extra_trailer).strip())


def stream(data, extra=""):
    if isinstance(data, str):
        data = data.encode("latin-1")
    return b"<< /Length %d %s>>\nstream\n" % (len(data), extra.encode()) + data + b"\nendstream"


def write(name, data):
    with open(name, "wb") as f:
        f.write(data)


def pages_file(n_pages, per_node=None, catalog_extra="", page_extra="", extra_objects=(), content=None):
    """A catalog (1), a page tree and n pages, each with its own content
    stream 'BT (page i) Tj ET'. With per_node, the root holds intermediate
    nodes of that many pages each."""
    objs = []
    next_num = [3]

    def new():
        n = next_num[0]
        next_num[0] += 1
        return n

    page_nums = []
    leaves = []
    for i in range(n_pages):
        p, c = new(), new()
        page_nums.append(p)
        leaves.append((p, c, i))
    parents = {}
    kids_of_root = []
    if per_node:
        for start in range(0, n_pages, per_node):
            node = new()
            group = page_nums[start:start + per_node]
            for p in group:
                parents[p] = node
            objs.append((node, "<< /Type /Pages /Parent 2 0 R /Kids [%s] /Count %d >>" % (
                " ".join("%d 0 R" % p for p in group), len(group))))
            kids_of_root.append(node)
    else:
        for p in page_nums:
            parents[p] = 2
        kids_of_root = page_nums
    for p, c, i in leaves:
        objs.append((p, "<< /Type /Page /Parent %d 0 R /MediaBox [0 0 612 792] /Contents %d 0 R "
                        "/Resources << /Font << /F1 %d 0 R >> >> %s>>" % (parents[p], c, next_num[0], page_extra)))
        body = content(i) if content else stream("BT /F1 12 Tf 72 720 Td (page %d) Tj ET" % (i + 1))
        objs.append((c, body))
    font = new()
    objs.append((font, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"))
    objs.append((1, "<< /Type /Catalog /Pages 2 0 R %s>>" % catalog_extra))
    objs.append((2, "<< /Type /Pages /Kids [%s] /Count %d >>" % (
        " ".join("%d 0 R" % k for k in kids_of_root), n_pages)))
    objs.extend(extra_objects)
    return pdf(sorted(objs))


write("three-nested.pdf", pages_file(3, per_node=1))
write("pages-200.pdf", pages_file(200, per_node=20))
# The same trees without text, for tests that set the page text themselves or
# need a search that finds none.
write("three-nested-blank.pdf", pages_file(3, per_node=1, content=lambda i: stream("0 0 1 1 re f")))
write("pages-200-blank.pdf", pages_file(200, per_node=20, content=lambda i: stream("0 0 1 1 re f")))
write("labels-not-dict.pdf", pages_file(2, catalog_extra="/PageLabels 90 0 R ", extra_objects=[(90, "42")]))
write("outlines-direct.pdf", pages_file(1, catalog_extra="/Outlines << /Type /Outlines >> "))
write("outlines-broken.pdf", pages_file(1, catalog_extra="/Outlines 90 0 R ", extra_objects=[(90, "[1 2 3]")]))
write("acroform-int.pdf", pages_file(1, catalog_extra="/AcroForm 7 "))
write("acroform-dict.pdf", pages_file(1, catalog_extra="/AcroForm << /Fields [] >> "))
write("ocproperties-int.pdf", pages_file(1, catalog_extra="/OCProperties 5 "))
write("annots-int.pdf", pages_file(1, page_extra="/Annots 5 "))
write("bad-content.pdf", pages_file(2, content=lambda i: stream(b"not zlib at all" if i == 0 else
                                                                  b"BT (ok) Tj ET", "/Filter /FlateDecode " if i == 0 else "")))
write("content-array.pdf", pdf([
    (1, "<< /Type /Catalog /Pages 2 0 R >>"),
    (2, "<< /Type /Pages /Kids [3 0 R 6 0 R] /Count 2 >>"),
    (3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /CropBox [0 0 300 400] /Rotate 90 "
        "/Contents [4 0 R 5 0 R] /Resources << >> >>"),
    (4, stream(zlib.compress(b"q 1 0 0 1 0 0 cm"), "/Filter /FlateDecode ")),
    (5, stream("Q")),
    (6, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /CropBox [700 800 900 900] >>"),
]))
write("scripts.pdf", pages_file(1, catalog_extra="/Names << /JavaScript << /Names [(a) << /S /JavaScript /JS (1) >> (b) 5] >> >> "))
write("signed.pdf", pages_file(1, catalog_extra="/AcroForm << /Fields [90 0 R] >> ", extra_objects=[
    (90, "<< /FT /Sig /T (parent) /Kids [91 0 R] >>"), (91, "<< /Parent 90 0 R /T (s) /V 92 0 R >>"),
    (92, "<< /Type /Sig /Filter /Adobe.PPKLite >>")]))
write("unsigned.pdf", pages_file(1, catalog_extra="/AcroForm << /Fields [90 0 R 91 0 R] >> ", extra_objects=[
    (90, "<< /FT /Sig /T (s) >>"), (91, "<< /FT /Tx /T (t) /V (text) >>")]))
# Structure failures.
write("no-pages-entry.pdf", pdf([(1, "<< /Type /Catalog >>")]))
write("pages-null.pdf", pdf([(1, "<< /Type /Catalog /Pages 9 0 R >>"), (9, "null")]))
write("pages-not-dict.pdf", pdf([(1, "<< /Type /Catalog /Pages 9 0 R >>"), (9, "[1 2]")]))
write("no-leaves.pdf", pdf([(1, "<< /Type /Catalog /Pages 2 0 R >>"), (2, "<< /Type /Pages /Kids [] /Count 0 >>")]))
write("missing-leaves.pdf", pdf([(1, "<< /Type /Catalog /Pages 2 0 R >>"),
                                 (2, "<< /Type /Pages /Kids [7 0 R 8 0 R] /Count 2 >>")]))
# Leaves typed /Pages that carry content and a page size: the pages other
# readers show there.
write("leaves-typed-pages.pdf", pdf([
    (1, "<< /Type /Catalog /Pages 2 0 R >>"),
    (2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>"),
    (3, "<< /Type /Pages /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 5 0 R >>"),
    (4, "<< /Type /Pages /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 5 0 R >>"),
    (5, stream("0 0 1 rg 10 10 50 50 re f")),
]))
# A source of copied pages: the node carries Rotate, MediaBox and Resources
# that pages 0 and 2 inherit; page 0 links to page 1.
write("inherit.pdf", pdf([
    (1, "<< /Type /Catalog /Pages 2 0 R >>"),
    (2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 /Rotate 90 /MediaBox [0 0 300 500] "
        "/Resources << /Font << /F1 6 0 R >> >> >>"),
    (3, "<< /Type /Page /Parent 2 0 R /Contents 7 0 R /Annots [8 0 R] >>"),
    (4, "<< /Type /Page /Parent 2 0 R /Rotate 0 /MediaBox [0 0 200 200] /Contents 7 0 R >>"),
    (5, "<< /Type /Page /Parent 2 0 R /Contents 7 0 R >>"),
    (6, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"),
    (7, stream("BT /F1 12 Tf 10 10 Td (x) Tj ET")),
    (8, "<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /P 3 0 R /Dest [4 0 R /Fit] >>"),
]))
write("six-pairs.pdf", pages_file(6, per_node=2))
# A form whose field "name" has one widget on each of pages 0 and 1, and a
# field "agree" that is its own widget, on page 2.
write("form.pdf", pdf([
    (1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [10 0 R 13 0 R] >> >>"),
    (2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 /MediaBox [0 0 200 200] >>"),
    (3, "<< /Type /Page /Parent 2 0 R /Contents 6 0 R /Annots [11 0 R] >>"),
    (4, "<< /Type /Page /Parent 2 0 R /Contents 7 0 R /Annots [12 0 R] >>"),
    (5, "<< /Type /Page /Parent 2 0 R /Contents 8 0 R /Annots [13 0 R] >>"),
    (6, stream("0 0 1 rg 10 100 50 50 re f")),
    (7, stream("0 1 0 rg 60 100 50 50 re f")),
    (8, stream("1 0 0 rg 110 100 50 50 re f")),
    (10, "<< /FT /Tx /T (name) /V (hello) /Kids [11 0 R 12 0 R] >>"),
    (11, "<< /Type /Annot /Subtype /Widget /Parent 10 0 R /P 3 0 R /Rect [10 10 100 30] >>"),
    (12, "<< /Type /Annot /Subtype /Widget /Parent 10 0 R /P 4 0 R /Rect [10 50 100 70] >>"),
    (13, "<< /Type /Annot /Subtype /Widget /FT /Btn /T (agree) /P 5 0 R /Rect [10 10 30 30] >>"),
]))
# Pages made into icons: page 0's content is an array of three streams (one
# compressed, the second ends without a newline before the third's first
# token), page 1 has an array that also holds a direct number, page 2 is
# turned by 270 degrees.
write("icon.pdf", pdf([
    (1, "<< /Type /Catalog /Pages 2 0 R >>"),
    (2, "<< /Type /Pages /Kids [3 0 R 4 0 R 8 0 R] /Count 3 >>"),
    (3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents [5 0 R 6 0 R 7 0 R] >>"),
    (4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Rotate 270 /Contents [7 0 R 3] >>"),
    (5, stream(zlib.compress(b"0 0 1 rg 10 10 80 30 re f"), "/Filter /FlateDecode ")),
    (6, stream("1 0 0 rg 100 10 20 80 re")),
    (7, stream("f 0 g 150 60 40 30 re f")),
    (8, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Rotate 270 /Contents 5 0 R >>"),
]))
# Links that come back: a text annotation and its pop-up point at each other
# (/Popup, /Parent), both name their page (/P), and a field is its own parent.
write("cycles.pdf", pdf([
    (1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [7 0 R] >> >>"),
    (2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 200 200] >>"),
    (3, "<< /Type /Page /Parent 2 0 R /Contents 8 0 R /Annots [5 0 R 6 0 R 7 0 R] >>"),
    (4, "<< /Type /Page /Parent 2 0 R /Contents 8 0 R >>"),
    (5, "<< /Type /Annot /Subtype /Text /Rect [10 10 30 30] /P 3 0 R /Popup 6 0 R >>"),
    (6, "<< /Type /Annot /Subtype /Popup /Rect [40 40 90 90] /P 3 0 R /Parent 5 0 R >>"),
    (7, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (self) /Rect [10 100 90 120] /P 3 0 R /Parent 7 0 R >>"),
    (8, stream("0 0 1 rg 10 150 20 20 re f")),
]))
