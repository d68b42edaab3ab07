#!/usr/bin/env python3
"""The include check fails where the tree breaks its rules.

    include_check_test.py BUILD_DIR

Copies BUILD_DIR's target graph, breaks one rule in each copy and expects
scripts/check-includes to fail naming the fault; the graph as configured
must pass.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..'))
CHECK = os.path.join(ROOT, 'scripts', 'check-includes')
BUILD = None


def run(build_dir):
    p = subprocess.run([sys.executable, CHECK, build_dir], capture_output=True, text=True)
    return p.returncode, p.stdout + p.stderr


class IncludeCheck(unittest.TestCase):
    def graph_copy(self, edit):
        tmp = tempfile.mkdtemp(prefix='include-check-')
        self.addCleanup(shutil.rmtree, tmp)
        with open(os.path.join(BUILD, 'target-graph.txt'), encoding='utf-8') as f:
            lines = f.read().splitlines()
        with open(os.path.join(tmp, 'target-graph.txt'), 'w', encoding='utf-8') as f:
            f.write('\n'.join(edit(lines)) + '\n')
        shutil.copy(os.path.join(BUILD, 'compile_commands.json'), tmp)
        return tmp

    def test_configured_tree_passes(self):
        rc, out = run(BUILD)
        self.assertEqual(rc, 0, out)

    def test_missing_link_is_named(self):
        # The resources include the functions' headers: without the link
        # each such include is a violation naming both targets.
        def drop(lines):
            return [l for l in lines
                    if not (l.startswith('docmodel-resources\t') and l.endswith('\tdocmodel-functions'))]
        rc, out = run(self.graph_copy(drop))
        self.assertEqual(rc, 1, out)
        self.assertRegex(out, r'ZUVI/src/docmodel/resources/\S+:\d+: "functions/Function.h" of docmodel-resources '
                              r'is a header of docmodel-functions, which docmodel-resources does not link')

    def test_link_cycle_is_named(self):
        rc, out = run(self.graph_copy(lambda lines: lines + ['docmodel-util\tLINK_LIBRARIES\tdocmodel-file']))
        self.assertEqual(rc, 1, out)
        self.assertIn('link cycle: docmodel-util -> docmodel-file', out)

    def test_source_of_another_folder_is_named(self):
        source = os.path.join(ROOT, 'ZUVI/src/docmodel/util/PDFDate.cpp')
        rc, out = run(self.graph_copy(lambda lines: lines + [f'graphics-core\tSOURCES\t{source}']))
        self.assertEqual(rc, 1, out)
        self.assertIn('ZUVI/src/docmodel/util/PDFDate.cpp: compiled into graphics-core, but a source of docmodel-util',
                      out)


if __name__ == '__main__':
    BUILD = os.path.abspath(sys.argv.pop(1))
    unittest.main()
