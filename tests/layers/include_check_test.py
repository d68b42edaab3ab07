#!/usr/bin/env python3
"""The include check fails where the tree breaks its rules.

    include_check_test.py BUILD_DIR

Copies BUILD_DIR's target graph or the layer table, breaks one rule in
each copy and expects scripts/check-includes to fail naming the fault; the
tree as configured must pass.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..'))
CHECK = os.path.join(ROOT, 'scripts', 'check-includes')
KNOWN = os.path.join(ROOT, 'tests', 'layers', 'known-include-violations.txt')
LAYERS = os.path.join(ROOT, 'cmake', 'Layers.txt')
BUILD = None


def run(build_dir, layers=LAYERS):
    p = subprocess.run([sys.executable, CHECK, build_dir, '--known', KNOWN, '--layers', layers],
                       capture_output=True, text=True)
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

    def layers_copy(self, edit):
        tmp = tempfile.mkdtemp(prefix='layers-')
        self.addCleanup(shutil.rmtree, tmp)
        with open(LAYERS, encoding='utf-8') as f:
            lines = f.read().splitlines()
        path = os.path.join(tmp, 'Layers.txt')
        with open(path, 'w', encoding='utf-8') as f:
            f.write('\n'.join(edit(lines)) + '\n')
        return path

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

    def test_link_up_one_rank_is_named(self):
        rc, out = run(self.graph_copy(lambda lines: lines + ['docmodel-util\tLINK_LIBRARIES\trender-service-objects']))
        self.assertEqual(rc, 1, out)
        self.assertIn('docmodel-util (rank 2) links render-service-objects (rank 3)', out)

    def test_angle_include_without_link_is_named(self):
        # The render service includes <Graphics/…> headers: without its link
        # to Graphics each such include is a violation.
        def drop(lines):
            return [l for l in lines
                    if not (l.startswith('render-service-objects\t') and l.endswith('\tGraphics'))]
        rc, out = run(self.graph_copy(drop))
        self.assertEqual(rc, 1, out)
        self.assertRegex(out, r'App/src/render-service/bitmap\.cpp:\d+: <Graphics/Bitmap\.h> of render-service-objects '
                              r'is a header of Graphics\b.*, which render-service-objects does not link')

    def test_include_up_a_rank_is_named(self):
        layers = self.layers_copy(lambda lines: [l.replace('3 App/include/graphics', '5 App/include/graphics')
                                                 for l in lines])
        rc, out = run(BUILD, layers)
        self.assertEqual(rc, 1, out)
        self.assertRegex(out, r'App/src/render-service/\S+:\d+: "graphics/internal/\S+" of render-service-objects '
                              r'\(rank 3\) is a header of rank 5')

    def test_header_in_a_folder_of_another_rank_is_named(self):
        # The window kit's headers sit in a folder of its own rank.
        layers = self.layers_copy(lambda lines: lines + ['4 src/window-kit/include'])
        rc, out = run(BUILD, layers)
        self.assertEqual(rc, 1, out)
        self.assertIn('src/window-kit/include/ui/PageRenderWindow.h: a header of window-kit (rank 6) '
                      'in a folder of rank 4', out)

    def test_target_without_rank_is_named(self):
        rc, out = run(BUILD, self.layers_copy(lambda lines: [l for l in lines if l != '2 Graphics']))
        self.assertEqual(rc, 1, out)
        self.assertIn('graphics-core in Graphics/source/Graphics has no rank', out)


if __name__ == '__main__':
    BUILD = os.path.abspath(sys.argv.pop(1))
    unittest.main()
