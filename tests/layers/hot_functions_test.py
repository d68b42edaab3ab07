#!/usr/bin/env python3
"""scripts/hot-functions reads callgrind's output as callgrind writes it.

    hot_functions_test.py

A function's own instructions leave out what its calls cost, names given once
by number stay known by that number, functions of the system's libraries are
left out (also when our modules are reached through a link), and the list puts
what more runs executed first; a kept list can have what most runs executed
gathered at its front.
"""
import collections
import importlib.machinery
import importlib.util
import os
import tempfile
import unittest

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..'))


def load_script():
    path = os.path.join(ROOT, 'scripts', 'hot-functions')
    loader = importlib.machinery.SourceFileLoader('hot_functions', path)
    spec = importlib.util.spec_from_loader('hot_functions', loader)
    module = importlib.util.module_from_spec(spec)
    loader.exec_module(module)
    return module


HOT = load_script()

# Two functions of a module of ours, one of which calls the C library's
# memcpy, and memcpy's own block; names after their first use are numbers.
PROFILE = """version: 1
creator: callgrind-3.19.0
positions: line
events: Ir
summary: 12151

ob=(1) {stage}/Frameworks/docmodel.so
fl=(1) ???
fn=(1) _ZN4Core4ReadEv
0 100
cob=(2) /usr/lib/x86_64-linux-gnu/libc.so.6
cfn=(2) memcpy
calls=3 0
0 5000
+2 20

ob=(2)
fl=(2) ???
fn=(2)
0 7000

ob=(1)
fl=(1)
fn=(3) _ZN4Core5ParseEv
0 30
fn=(1)
* 1
"""


class SelfCosts(unittest.TestCase):
    def test_profile_read_as_written(self):
        with tempfile.TemporaryDirectory() as tmp:
            stage = os.path.join(tmp, 'stage')
            os.makedirs(os.path.join(stage, 'Frameworks'))
            # The build folder is reached through a link, as a copied stage is.
            linked = os.path.join(tmp, 'linked')
            os.symlink(tmp, linked)
            profile = os.path.join(tmp, 'cg.out')
            with open(profile, 'w') as f:
                f.write(PROFILE.format(stage=os.path.join(linked, 'stage')))
            costs = HOT.self_costs(profile, os.path.join(os.path.realpath(stage), ''))
        self.assertEqual(costs, collections.Counter({'_ZN4Core4ReadEv': 121, '_ZN4Core5ParseEv': 30}))


# A function that calls itself: callgrind names its deeper levels with a
# quote and the level, a name no object file has.
RECURSIVE = """version: 1
creator: callgrind-3.19.0
events: Ir

ob=(1) {stage}/Frameworks/docmodel.so
fl=(1) ???
fn=(1) _ZN4Core4WalkEv
0 40
cfn=(2) _ZN4Core4WalkEv'2
calls=1 0
0 900
fn=(2)
0 25
cfn=(3) _ZN4Core4WalkEv'3
calls=1 0
0 10
fn=(3)
0 10
"""


class RecursionLevels(unittest.TestCase):
    def test_levels_count_as_the_function(self):
        with tempfile.TemporaryDirectory() as tmp:
            stage = os.path.join(os.path.realpath(tmp), 'stage')
            os.makedirs(os.path.join(stage, 'Frameworks'))
            profile = os.path.join(tmp, 'cg.out')
            with open(profile, 'w') as f:
                f.write(RECURSIVE.format(stage=stage))
            costs = HOT.self_costs(profile, os.path.join(stage, ''))
        self.assertEqual(costs, collections.Counter({'_ZN4Core4WalkEv': 75}))


class Order(unittest.TestCase):
    def test_more_runs_first_then_instructions(self):
        runs = [
            collections.Counter({'_Z1fv': 10, '_Z1gv': 1000, '0x000000000001a2b0': 99999}),
            collections.Counter({'_Z1fv': 5, '_Z1hv': 1}),
            collections.Counter({'_Z1hv': 2, '_Z1kv': 2000}),
        ]
        # f and h ran in two files (f the more instructions), g and k in one.
        self.assertEqual(HOT.ordered(runs), ['_Z1fv', '_Z1hv', '_Z1kv', '_Z1gv'])


class Keep(unittest.TestCase):
    def test_kept_order_stays_and_new_names_follow(self):
        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, 'list.txt')
            with open(path, 'w') as f:
                f.write("# made by the script\n_Z1gv\n_Z1fv'2\n_Z1fv\n_Z1gone\n_Z1gv\n")
            kept = HOT.read_list(path)
        self.assertEqual(kept, ['_Z1gv', '_Z1fv', '_Z1gone', '_Z1gv'])
        # f ran the most now and k is new: the kept order holds, k comes after it.
        self.assertEqual(HOT.extended(kept, ['_Z1fv', '_Z1kv', '_Z1gv', '_Z1hv']),
                         ['_Z1gv', '_Z1fv', '_Z1gone', '_Z1kv', '_Z1hv'])


class Gather(unittest.TestCase):
    def test_widely_run_names_come_first_each_part_in_its_order(self):
        runs = [
            collections.Counter({'_Z1av': 1, '_Z1cv': 1, '_Z1dv': 1, '_Z1bv': 9}),
            collections.Counter({'_Z1av': 1, '_Z1cv': 1, '_Z1dv': 1}),
            collections.Counter({'_Z1av': 1, '_Z1dv': 1, '_Z1ev': 1}),
            collections.Counter({'_Z1cv': 1, '_Z1ev': 1}),
        ]
        # d was added after the kept list and runs in three files of four; b and
        # e in one or two; a name no run executed (gone) counts as run by none.
        names = ['_Z1cv', '_Z1gone', '_Z1bv', '_Z1av', '_Z1ev', '_Z1dv']
        cases = [
            (0.75, ['_Z1cv', '_Z1av', '_Z1dv', '_Z1gone', '_Z1bv', '_Z1ev']),
            (0.5, ['_Z1cv', '_Z1av', '_Z1ev', '_Z1dv', '_Z1gone', '_Z1bv']),
            (0.0, names),
        ]
        for share, expected in cases:
            with self.subTest(share=share):
                self.assertEqual(HOT.gathered(names, runs, share), expected)


if __name__ == '__main__':
    unittest.main()
