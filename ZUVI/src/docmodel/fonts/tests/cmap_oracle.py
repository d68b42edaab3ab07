#!/usr/bin/python3
"""Reads every predefined CMap below a folder on its own terms and prints, per
CMap, the number of code-to-CID and code-to-Unicode entries (usecmap bases
included) and a checksum of each table:

  NAME CIDS CIDSUM UNICODES UNISUM

CIDSUM is the sum of all CIDs, UNISUM the sum of the first character of each
Unicode text, both modulo 2^32. Ranges are expanded byte by byte, each byte
between its bounds; a later CID entry for a code wins, the first Unicode entry
stays.
"""
import itertools
import os
import re
import sys

TOKEN = re.compile(rb"%[^\r\n]*|<([0-9A-Fa-f\s]*)>|\[|\]|/([^\s/<>\[\]()%{}]*)|\(([^)]*)\)|([^\s/<>\[\]()%{}]+)")


def tokens(data):
    for m in TOKEN.finditer(data):
        text = m.group(0)
        if text.startswith(b"%"):
            continue
        if m.group(1) is not None:
            yield ("hex", bytes.fromhex(m.group(1).decode().replace(" ", "").replace("\n", "").replace("\r", "")))
        elif text in (b"[", b"]"):
            yield (text.decode(), None)
        elif m.group(2) is not None:
            yield ("name", m.group(2).decode())
        elif m.group(3) is not None:
            yield ("string", m.group(3))
        elif re.fullmatch(rb"-?\d+", text):
            yield ("int", int(text))
        else:
            yield ("kw", text.decode())


def codes(low, high):
    return (bytes(c) for c in itertools.product(*[range(low[i], high[i] + 1) for i in range(len(low))]))


def units(b):
    out = []
    i = 0
    if len(b) % 2:
        out.append(b[0])
        i = 1
    while i + 1 < len(b):
        out.append(b[i] * 256 + b[i + 1])
        i += 2
    return out


def load(folder, name, cids, unis, depth=0):
    assert depth < 16, name
    toks = list(tokens(open(os.path.join(folder, name), "rb").read()))
    i = 0
    section = None
    while i < len(toks):
        kind, value = toks[i]
        if kind == "name" and i + 1 < len(toks) and toks[i + 1] == ("kw", "usecmap"):
            load(folder, value, cids, unis, depth + 1)
            i += 2
            continue
        if kind == "kw" and value.startswith("begin") and value != "begincmap" and value != "begin":
            section = value[5:]
            i += 1
            continue
        if kind == "kw" and section and value == "end" + section:
            section = None
            i += 1
            continue
        if section in ("cidrange", "notdefrange"):
            low, high, cid = toks[i][1], toks[i + 1][1], toks[i + 2][1]
            for n, code in enumerate(codes(low, high)):
                cids[code] = cid + n if section == "cidrange" else cid
            i += 3
        elif section in ("cidchar", "notdefchar"):
            cids[toks[i][1]] = toks[i + 1][1]
            i += 2
        elif section == "bfchar":
            unis.setdefault(toks[i][1], units(toks[i + 1][1]))
            i += 2
        elif section == "bfrange":
            low, high = toks[i][1], toks[i + 1][1]
            if toks[i + 2][0] == "[":
                j = i + 3
                dests = []
                while toks[j][0] != "]":
                    dests.append(units(toks[j][1]))
                    j += 1
                for code, dest in zip(codes(low, high), dests):
                    unis.setdefault(code, dest)
                i = j + 1
            else:
                text = units(toks[i + 2][1])
                for code in codes(low, high):
                    unis.setdefault(code, list(text))
                    text[-1] = (text[-1] + 1) & 0xFFFFFFFF
                i += 3
        elif section == "codespacerange":
            i += 2
        else:
            i += 1


def main():
    folder = sys.argv[1]
    for name in sorted(os.listdir(folder)):
        if name == "NOTICE":
            continue
        cids, unis = {}, {}
        load(folder, name, cids, unis)
        print(name, len(cids), sum(cids.values()) & 0xFFFFFFFF, len(unis),
              sum(t[0] if t else 0 for t in unis.values()) & 0xFFFFFFFF)


main()
