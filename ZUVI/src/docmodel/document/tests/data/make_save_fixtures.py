#!/usr/bin/python3
"""Writes the fixtures of the save and optional-content tests (run from this
folder). Importing make_fixtures writes its own files again, unchanged."""
from make_fixtures import pages_file, pdf, write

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
