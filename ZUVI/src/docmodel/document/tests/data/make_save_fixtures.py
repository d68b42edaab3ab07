#!/usr/bin/python3
"""Writes the fixtures of the save and optional-content tests (run from this
folder). Importing make_fixtures writes its own files again, unchanged."""
from make_fixtures import pages_file, write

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
