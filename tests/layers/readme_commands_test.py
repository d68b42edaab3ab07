#!/usr/bin/env python3
"""Every command the README shows runs as written.

    readme_commands_test.py STAGE_DIR

Reads the README's command blocks (lines indented by four spaces) and runs
each command's program with --help: it must answer with status 0. The
installed name `orlopdf` stands for the staged program. Every document the
README points developers to exists.
"""
import os
import re
import shutil
import subprocess
import sys
import unittest

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..'))
STAGE = None


def readme():
    with open(os.path.join(ROOT, 'README.md'), encoding='utf-8') as f:
        return f.read()


def commands():
    found = []
    for line in readme().splitlines():
        if not line.startswith('    ') or not line.strip():
            continue
        words = line.split('#')[0].split()
        if words:
            found.append(words[0])
    return found


class ReadmeCommands(unittest.TestCase):
    def test_every_command_answers_help(self):
        names = commands()
        for wanted in ('scripts/run', 'scripts/test', 'orlopdf', 'cmake', 'cpack', 'xdg-mime'):
            self.assertIn(wanted, names)
        for name in sorted(set(names)):
            with self.subTest(command=name):
                if name == 'orlopdf':
                    program = os.path.join(STAGE, 'bin', 'OrloPDF')
                elif '/' in name:
                    program = os.path.join(ROOT, name)
                else:
                    program = shutil.which(name)
                self.assertTrue(program and os.access(program, os.X_OK), name)
                env = {k: v for k, v in os.environ.items() if k not in ('DISPLAY', 'WAYLAND_DISPLAY')}
                p = subprocess.run([program, '--help'], capture_output=True, text=True, timeout=120, env=env,
                                   cwd=ROOT)
                self.assertEqual(p.returncode, 0, p.stderr)
                self.assertTrue(p.stdout.strip(), name)

    def test_the_documents_it_names_exist(self):
        for doc in re.findall(r'`(docs/[\w.-]+)`', readme()):
            with self.subTest(doc=doc):
                self.assertTrue(os.path.isfile(os.path.join(ROOT, doc)), doc)


if __name__ == '__main__':
    STAGE = sys.argv.pop(1)
    unittest.main()
