#!/usr/bin/env python3
"""Graphics knows no PDF: its shared object defines no symbol of the
document model, and its link line names no docmodel library.

    graphics_symbols_test.py GRAPHICS_SO BUILD_DIR
"""
import os
import re
import subprocess
import sys

# The document model's namespace.
MODEL_SYMBOL = re.compile(r'\bCore::')


def main(argv):
    graphics, build = argv[1], argv[2]
    symbols = subprocess.run(['nm', '-C', '--defined-only', graphics], capture_output=True, text=True, check=True)
    lines = symbols.stdout.splitlines()
    if len(lines) < 1000:
        print(f'{graphics}: only {len(lines)} symbols: not the library expected')
        return 1
    model = [l for l in lines if MODEL_SYMBOL.search(l)]
    failed = False
    for l in model[:20]:
        print(f'{graphics}: model symbol {l}')
        failed = True
    with open(os.path.join(build, 'target-graph.txt'), encoding='utf-8') as f:
        graph = [l.rstrip('\n').split('\t', 2) for l in f]
    graphics_targets = {t for t, p, v in graph if p == 'SOURCE_DIR' and '/Graphics/' in v + '/'}
    for t, p, v in graph:
        if t in graphics_targets and p in ('LINK_LIBRARIES', 'INTERFACE_LINK_LIBRARIES') and 'docmodel' in v:
            print(f'{t} links {v}')
            failed = True
    if not failed:
        print(f'{graphics}: {len(lines)} symbols, none of the document model; no Graphics target links it')
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
