#!/usr/bin/env python3
"""In an optimised build, the code a module runs only when it is loaded lies
in one place: every static initialiser of each given file is inside its
.text.startup section, none among the functions of .text.

    startup_code_test.py FILE_OR_FOLDER...

A folder stands for the shared objects (*.so) in it.
"""
import os
import re
import subprocess
import sys

# An initialiser's cold part (what runs when it throws) goes with the other
# cold parts to .text.unlikely.
INITIALISER = re.compile(r'^([0-9a-f]+) [tT] (_GLOBAL__sub_I_\S*?)$')
COLD_PART = '.cold'



def sections(path):
    """Each section's name and its [start, end) addresses."""
    out = subprocess.run(['readelf', '-SW', path], capture_output=True, text=True, check=True).stdout
    found = {}
    for line in out.splitlines():
        m = re.match(r'\s*\[\s*\d+\]\s+(\S+)\s+\S+\s+([0-9a-f]+)\s+[0-9a-f]+\s+([0-9a-f]+)', line)
        if m:
            start, size = int(m.group(2), 16), int(m.group(3), 16)
            found[m.group(1)] = (start, start + size)
    return found


def initialisers(path):
    out = subprocess.run(['nm', '--defined-only', path], capture_output=True, text=True, check=True).stdout
    return [(int(m.group(1), 16), m.group(2)) for m in map(INITIALISER.match, out.splitlines())
            if m and not m.group(2).endswith(COLD_PART)]


def main(args):
    files = []
    for arg in args:
        if os.path.isdir(arg):
            files += sorted(os.path.join(arg, n) for n in os.listdir(arg) if n.endswith('.so'))
        else:
            files.append(arg)
    failed = False
    counted = 0
    for path in files:
        found = initialisers(path)
        if not found:
            continue
        counted += len(found)
        startup = sections(path).get('.text.startup')
        if not startup:
            print(f'{path}: {len(found)} static initialisers and no .text.startup section')
            failed = True
            continue
        for address, name in found:
            if not startup[0] <= address < startup[1]:
                print(f'{path}: {name} at {address:#x}, outside .text.startup {startup[0]:#x}-{startup[1]:#x}')
                failed = True
    if not counted:
        print('no static initialiser in any file given: not the files expected')
        return 1
    if not failed:
        print(f'{counted} static initialisers in {len(files)} files, each in its .text.startup')
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
