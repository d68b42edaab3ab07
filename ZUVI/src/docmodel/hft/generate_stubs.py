#!/usr/bin/env python3
"""Writes NotBuilt.inc and Stubs.inc from the table lists.

The table headers mark each slot with its kind: N (its group is not built
yet) and S (a stub that answers "not implemented" whatever it is given) get
their functions from the two files written here, so a slot's kind and its
function never disagree. Usage: generate_stubs.py OUT_DIR HEADER...
"""

import os
import re
import sys

# X(slot, return type, name, (parameter types)) \
ENTRY = re.compile(r"^\s+([A-Z])\((\d+), (.+?), (\w+), (\(.*\))\) \\$")
TABLE = re.compile(r"^#define (ZUVI_\w+)_TABLE\(")
KINDS = {"X", "N", "S", "C"}

# The tables' own names, as the headers' first lines give them.
TITLE = re.compile(r"^/\* The (.+?) table:")


def read_table(path):
    title = None
    entries = []
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            if title is None and (m := TITLE.match(line)):
                title = m.group(1)
            m = ENTRY.match(line)
            if not m:
                if re.match(r"^\s+[A-Z]\(", line) and line.rstrip().endswith("\\"):
                    sys.exit(f"{path}:{number}: an entry this script cannot read")
                continue
            kind, slot, ret, name, params = m.groups()
            if kind not in KINDS:
                sys.exit(f"{path}:{number}: unknown kind {kind}")
            entries.append((kind, int(slot), ret, name, params))
    if title is None or not entries:
        sys.exit(f"{path}: no table found")
    return title, entries


def write_if_changed(path, text):
    # An unchanged file keeps its time, so nothing that includes it rebuilds.
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except FileNotFoundError:
        pass
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def main():
    if len(sys.argv) < 3:
        sys.exit("usage: generate_stubs.py OUT_DIR HEADER...")
    out_dir = sys.argv[1]
    tables = [read_table(p) for p in sys.argv[2:]]
    not_built = [
        "// Generated from the table lists (kind N): functions whose group is not",
        "// built yet. Each answers \"not implemented\" (or no handle) and touches",
        "// nothing. ZUVI_NOT_BUILT(return type, name, parameter types)",
        "#pragma once",
    ]
    stubs = [
        "// Generated from the table lists (kind S): slots that answer \"not",
        "// implemented\" whatever they are given.",
        "// ZUVI_STUB(return type, name, parameter types)",
        "#pragma once",
    ]
    for title, entries in tables:
        for lines, kind, macro in ((not_built, "N", "ZUVI_NOT_BUILT"), (stubs, "S", "ZUVI_STUB")):
            chosen = [e for e in entries if e[0] == kind]
            if not chosen:
                continue
            lines.append("")
            lines.append(f"// {title} table")
            lines.extend(f"{macro}({ret}, {name}, {params})" for _, _, ret, name, params in chosen)
    for _, entries in tables:
        for kind, slot, ret, name, _ in entries:
            if kind == "S" and ret != "int32_t":
                sys.exit(f"{name}: a stub answers a result code, not {ret}")
    os.makedirs(out_dir, exist_ok=True)
    write_if_changed(os.path.join(out_dir, "NotBuilt.inc"), "\n".join(not_built) + "\n")
    write_if_changed(os.path.join(out_dir, "Stubs.inc"), "\n".join(stubs) + "\n")


if __name__ == "__main__":
    main()
