#!/usr/bin/env python3
"""The drivers' --help lists what they accept.

    driver_help_test.py ZUVI_DUMP ZUVI_RENDER

zuvi-render: every option its parser compares against appears in --help.
zuvi-dump: every command --help lists answers "help COMMAND", runs without
arguments to a usage failure (never a crash), and an unknown command fails.
"""
import os
import re
import subprocess
import sys
import unittest

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..'))
RENDER_SOURCE = os.path.join(ROOT, 'App/src/page-render/driver/zuvi-render.cpp')
ZUVI_DUMP = ZUVI_RENDER = None
NO_PASSWORD = {k: v for k, v in os.environ.items() if k != 'ZUVI_PASSWORD'}


def run(*args):
    return subprocess.run(list(args), capture_output=True, text=True, timeout=120, env=NO_PASSWORD)


class RenderHelp(unittest.TestCase):
    def test_every_option_is_listed(self):
        with open(RENDER_SOURCE, encoding='utf-8') as f:
            source = f.read()
        options = set(re.findall(r'a == "(-[-a-z]+)"', source))
        self.assertGreaterEqual(len(options), 14, options)
        p = run(ZUVI_RENDER, '--help')
        self.assertEqual(p.returncode, 0, p.stderr)
        listed = set(re.findall(r'(?<![\w-])(-[-a-z]+)', p.stdout))
        self.assertEqual(options - listed, set(), p.stdout)

    def test_bad_option_points_to_help(self):
        p = run(ZUVI_RENDER, '--frobnicate', 'x.pdf')
        self.assertEqual(p.returncode, 2)
        self.assertIn('unknown option: --frobnicate', p.stderr)
        self.assertIn('--help', p.stderr)


class DumpHelp(unittest.TestCase):
    def commands(self):
        p = run(ZUVI_DUMP, '--help')
        self.assertEqual(p.returncode, 0, p.stderr)
        return re.findall(r'^  zuvi-dump (\S+)', p.stdout, re.M)

    def test_every_command_is_listed_and_answers(self):
        names = self.commands()
        for name in ('objects', 'xref', 'stream', 'save', 'docsave', 'doc', 'elements', 'text', 'chars', 'pages',
                     'rewrite', 'blocks', 'structure', 'annots', 'fonts', 'glyphs', 'resources', 'images', 'shadings',
                     'gstates', 'tables'):
            self.assertIn(name, names)
        for name in names:
            with self.subTest(command=name):
                h = run(ZUVI_DUMP, 'help', name)
                self.assertEqual(h.returncode, 0, h.stderr)
                self.assertTrue(h.stdout.startswith('  zuvi-dump ' + name), h.stdout)
                if name == 'tables':
                    continue  # takes no arguments: it prints the tables
                p = run(ZUVI_DUMP, name)
                self.assertIn(p.returncode, (1, 2), p.stdout + p.stderr)

    def test_unknown_command_fails(self):
        p = run(ZUVI_DUMP, 'frobnicate')
        self.assertEqual(p.returncode, 2)
        self.assertIn('no command "frobnicate"', p.stderr)
        self.assertEqual(run(ZUVI_DUMP).returncode, 2)


if __name__ == '__main__':
    ZUVI_DUMP, ZUVI_RENDER = sys.argv.pop(1), sys.argv.pop(1)
    unittest.main()
