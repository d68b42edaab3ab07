#!/usr/bin/python3
"""Writes StandardEncodings.inc, the four named single-byte encodings of PDF
(ISO 32000-1, Annex D) as code -> glyph name tables. Run by hand:

  tools/standard_encodings.py > StandardEncodings.inc

StandardEncoding comes from the character codes of the Times-Roman AFM,
MacExpertEncoding from Ghostscript's MacExpertEncoding resource, and
WinAnsiEncoding and MacRomanEncoding from the cp1252 and mac_roman codecs
through the glyph names of aglfn, with the assignments of Annex D's notes.
"""
import codecs
import glob
import re
import sys

AFM = "/usr/share/rubygems-integration/all/gems/pdf-reader-2.4.1/lib/pdf/reader/afm/Times-Roman.afm"
AGLFN = "/usr/share/aglfn/aglfn.txt"
AGL = "/usr/share/aglfn/glyphlist.txt"


def standard():
    table = {}
    for line in open(AFM, encoding="latin-1"):
        m = re.match(r"C (\d+) ; WX \S+ ; N (\S+) ;", line)
        if m and int(m.group(1)) >= 0:
            table[int(m.group(1))] = m.group(2)
    return table


def mac_expert():
    path = sorted(glob.glob("/usr/share/ghostscript/*/Resource/Init/gs_mex_e.ps"))[-1]
    text = open(path, encoding="latin-1").read()
    body = text.split("/MacExpertEncoding", 1)[1].split("packedarray", 1)[0]
    names = re.findall(r"/([A-Za-z0-9.]+)", body)
    assert len(names) == 256, len(names)
    return {c: n for c, n in enumerate(names) if n != ".notdef"}


def unicode_names():
    names = {}
    for line in open(AGLFN, encoding="ascii"):
        if line.startswith("#"):
            continue
        code, name, _ = line.strip().split(";")
        names[int(code, 16)] = name
    # Codes that aglfn leaves out take their first name in the full glyph list.
    for line in open(AGL, encoding="ascii"):
        if line.startswith("#"):
            continue
        name, code = line.strip().split(";")
        if " " not in code:
            names.setdefault(int(code, 16), name)
    names.setdefault(0x00B5, "mu")
    names.setdefault(0x00A0, "space")
    names.setdefault(0x00AD, "hyphen")
    return names


def through_codec(codec, names):
    table = {}
    for c in range(0x20, 0x100):
        try:
            u = codecs.decode(bytes([c]), codec)
        except UnicodeDecodeError:
            continue
        if c == 0x7F:
            continue
        table[c] = names[ord(u)]
    return table


def win_ansi(names):
    table = through_codec("cp1252", names)
    for c in (0x7F, 0x81, 0x8D, 0x8F, 0x90, 0x9D):
        table[c] = "bullet"
    table[0xA0] = "space"
    table[0xAD] = "hyphen"
    return table


MAC_OS_ONLY = {"notequal", "infinity", "lessequal", "greaterequal", "partialdiff", "summation", "product",
               "pi", "integral", "Omega", "radical", "approxequal", "Delta", "lozenge", "apple"}


def mac_roman(names):
    names = dict(names)
    names[0x2126] = names[0x03A9] = "Omega"
    names[0x2206] = "Delta"
    names[0xFB01], names[0xFB02] = "fi", "fl"
    names[0xF8FF] = "apple"
    table = through_codec("mac_roman", names)
    table = {c: n for c, n in table.items() if n not in MAC_OS_ONLY}
    table[0xCA] = "space"
    table[0xDB] = "currency"
    return table


def emit(name, table):
    print(f"// {len(table)} codes")
    print(f"const std::pair<std::uint8_t, const char*> {name}[] = {{")
    for c in sorted(table):
        print(f'    {{0x{c:02X}, "{table[c]}"}},')
    print("};")


def main():
    names = unicode_names()
    tables = [("kStandardEncoding", standard()), ("kMacRomanEncoding", mac_roman(names)),
              ("kMacExpertEncoding", mac_expert()), ("kWinAnsiEncoding", win_ansi(names))]
    print("// Written by tools/standard_encodings.py; do not edit.")
    for name, table in tables:
        emit(name, table)
    for name, table in tables:
        print(name, len(table), file=sys.stderr)


main()
