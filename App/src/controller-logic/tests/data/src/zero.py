#!/usr/bin/python3
# Builds zero.pdf: one line "AB\x01CD" in Helvetica whose ToUnicode gives the
# third code the Unicode value 0.
import sys
from pikepdf import Array, Dictionary, Name, Pdf

out = sys.argv[1] if len(sys.argv) > 1 else "zero.pdf"
pdf = Pdf.new()
cmap = b"""/CIDInit /ProcSet findresource begin 12 dict begin begincmap
/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def
/CMapName /Adobe-Identity-UCS def /CMapType 2 def
1 begincodespacerange <00> <FF> endcodespacerange
5 beginbfchar <41> <0041> <42> <0042> <58> <0000> <43> <0043> <44> <0044> endbfchar
endcmap CMapName currentdict /CMap defineresource pop end end"""
font = pdf.make_indirect(Dictionary(Type=Name.Font, Subtype=Name.Type1, BaseFont=Name.Helvetica,
                                    ToUnicode=pdf.make_stream(cmap)))
p = pdf.add_blank_page(page_size=(300, 200))
p.obj.Resources = Dictionary(Font=Dictionary(F1=font))
p.obj.Contents = pdf.make_stream(b"BT /F1 12 Tf 20 160 Td (ABXCD) Tj ET")
pdf.save(out)
