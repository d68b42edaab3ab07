#!/usr/bin/env python3
"""Every program in stage/bin answers --help, and docs/tools.md shows it.

    program_help_test.py STAGE_BIN

For each program in the folder (listed, so a new one is covered without a
change here): --help and -h exit 0 with the usage on standard output, read no
display and write no file; every option literal its sources compare
arguments against appears in that usage; docs/tools.md has a section for it
whose usage block holds the --help text as it stands; each script of
scripts/ and bench/ has a section with its usage too.
"""
import os
import re
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..'))
TOOLS_PAGE = os.path.join(ROOT, 'docs', 'tools.md')
STAGE_BIN = None
# libFuzzer programs (an ORLO_FUZZ build only) take libFuzzer's own flags
# (-help=1): given --help they would start fuzzing.
FUZZ_SUFFIX = '-fuzz'
OPTION = r'-{1,2}[A-Za-z][-A-Za-z0-9]*'
# An argument compared against an option literal: a == "--x", a != "-x",
# strcmp(a, "--x"), "--x" == a.
COMPARED = [re.compile(r'[!=]=\s*"(' + OPTION + r')"'),
            re.compile(r'"(' + OPTION + r')"\s*[!=]='),
            re.compile(r'strcmp\([^;()]*,\s*"(' + OPTION + r')"\)')]


def environment():
    env = {k: v for k, v in os.environ.items() if k not in ('DISPLAY', 'WAYLAND_DISPLAY', 'ZUVI_PASSWORD')}
    env['QT_QPA_PLATFORM'] = 'xcb'  # with no display this fails: --help must not reach it
    return env


def run(program, *args):
    with tempfile.TemporaryDirectory() as cwd:
        p = subprocess.run([program, *args], capture_output=True, text=True, timeout=120, cwd=cwd, env=environment())
        p.written = sorted(os.listdir(cwd))
    return p


def executable_sources():
    """Program name -> the source files its add_executable lists."""
    found = {}
    for folder, dirs, files in os.walk(ROOT):
        dirs[:] = [d for d in dirs if not d.startswith('.') and d != 'build' and not d.startswith('build-')]
        if 'CMakeLists.txt' not in files:
            continue
        with open(os.path.join(folder, 'CMakeLists.txt'), encoding='utf-8') as f:
            text = f.read()
        for name, body in re.findall(r'add_executable\(\s*([\w.+-]+)\s+([^)]*)\)', text):
            paths = []
            for word in body.split():
                word = word.replace('${CMAKE_SOURCE_DIR}', ROOT).replace('${CMAKE_CURRENT_SOURCE_DIR}', folder)
                if '$' in word or not re.search(r'\.(c|cc|cpp)$', word):
                    continue
                paths.append(word if os.path.isabs(word) else os.path.join(folder, word))
            found.setdefault(name, []).extend(paths)
    return found


def compared_options(paths):
    options = set()
    for path in paths:
        with open(path, encoding='utf-8') as f:
            source = f.read()
        for pattern in COMPARED:
            options.update(pattern.findall(source))
    return options


def listed(option, text):
    return re.search(r'(?<![\w-])' + re.escape(option) + r'(?![\w-])', text) is not None


def tool_sections():
    """Section title -> the text of its first fenced block."""
    with open(TOOLS_PAGE, encoding='utf-8') as f:
        page = f.read()
    sections = {}
    for title, body in re.findall(r'^## (\S+)\n(.*?)(?=^## |\Z)', page, re.M | re.S):
        block = re.search(r'^```[a-z]*\n(.*?)^```$', body, re.M | re.S)
        sections[title] = block.group(1) if block else ''
    return sections


class ProgramHelp(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.programs = sorted(
            name for name in os.listdir(STAGE_BIN)
            if os.access(os.path.join(STAGE_BIN, name), os.X_OK) and os.path.isfile(os.path.join(STAGE_BIN, name))
            and not name.endswith(FUZZ_SUFFIX))
        cls.sources = executable_sources()
        cls.helps = {}

    def help_of(self, name):
        if name not in self.helps:
            self.helps[name] = run(os.path.join(STAGE_BIN, name), '--help')
        return self.helps[name]

    def test_stage_holds_the_programs(self):
        # An empty or half-built folder would let every other check pass.
        for name in ('zuvi-dump', 'zuvi-render', 'OrloPDF'):
            self.assertIn(name, self.programs)

    def test_help_answers_on_standard_output(self):
        for name in self.programs:
            for flag in ('--help', '-h'):
                with self.subTest(program=name, flag=flag):
                    p = self.help_of(name) if flag == '--help' else run(os.path.join(STAGE_BIN, name), flag)
                    self.assertEqual(p.returncode, 0, p.stdout + p.stderr)
                    self.assertRegex(p.stdout, r'(?i)usage', p.stderr)
                    self.assertIn(name, p.stdout)
                    self.assertEqual(p.written, [], 'files written')

    def test_help_names_every_option_the_parser_accepts(self):
        for name in self.programs:
            with self.subTest(program=name):
                self.assertIn(name, self.sources, 'no add_executable names it')
                text = self.help_of(name).stdout
                missing = sorted(o for o in compared_options(self.sources[name]) if not listed(o, text))
                self.assertEqual(missing, [], text)

    def test_tools_page_shows_each_help(self):
        sections = tool_sections()
        for name in self.programs:
            with self.subTest(program=name):
                self.assertTrue(name in sections, 'docs/tools.md has no section "## ' + name + '"')
                self.assertIn(self.help_of(name).stdout.strip(), sections[name],
                              'docs/tools.md does not show the --help of ' + name)

    def test_tools_page_names_each_script(self):
        sections = tool_sections()
        for folder in ('scripts', 'bench'):
            for name in sorted(os.listdir(os.path.join(ROOT, folder))):
                path = os.path.join(ROOT, folder, name)
                if os.path.isfile(path) and os.access(path, os.X_OK):
                    with self.subTest(script=folder + '/' + name):
                        title = folder + '/' + name
                        self.assertTrue(title in sections, 'docs/tools.md has no section "## ' + title + '"')
                        self.assertIn(title, sections[title], 'no usage block')


class OptionScan(unittest.TestCase):
    """The scan that the option check rests on finds the comparisons."""

    def test_compared_literals(self):
        with tempfile.NamedTemporaryFile('w', suffix='.cpp', delete=False) as f:
            f.write('if (a == "--page") {} else if (std::strcmp(argv[i], "-o") == 0) {}\n'
                    'if ("--all" == a) {} puts("--not-compared");\n')
        try:
            self.assertEqual(compared_options([f.name]), {'--page', '-o', '--all'})
        finally:
            os.unlink(f.name)
        self.assertTrue(listed('--page', '  --page N  the page'))
        self.assertFalse(listed('--page', '  --pages N'))
        self.assertFalse(listed('-o', '  --out FILE'))


if __name__ == '__main__':
    STAGE_BIN = os.path.abspath(sys.argv.pop(1))
    unittest.main()
