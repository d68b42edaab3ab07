#!/usr/bin/env python3
"""The corpus check itself: it must fail when the corpus, a tool or the oracle
is missing, and when the driver refuses every file.

Runs corpus_check.py with the environment of the corpus tests, replacing one
piece at a time with a fake.
"""
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
CHECK = os.path.join(HERE, "corpus_check.py")


def fake(folder, name, body):
    path = os.path.join(folder, name)
    with open(path, "w") as f:
        f.write("#!/bin/sh\n" + body + "\n")
    os.chmod(path, 0o755)
    return path


class CorpusCheckFails(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory(prefix="corpus-check-test-")
        self.dir = self.tmp.name
        # Refuses every file with one clear line, as a broken reader would.
        self.refuser = fake(self.dir, "refuse-all", 'echo "zuvi-dump: File structure is illegal." >&2; exit 2')

    def tearDown(self):
        self.tmp.cleanup()

    def run_check(self, args, **env):
        e = dict(os.environ)
        for k, v in env.items():
            if v is None:
                e.pop(k, None)
            else:
                e[k] = v
        r = subprocess.run([sys.executable, CHECK] + args, env=e, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                           timeout=900)
        return r.returncode, r.stdout.decode(errors="replace")

    # A small shard of each set keeps this quick.
    PUBLIC = ["public", "--shard", "0", "--shards", "40", "--min-files", "5"]
    DOCS = ["docs", "--shard", "0", "--shards", "40", "--min-files", "3"]
    SECURED = ["secured", "--min-files", "12"]

    def test_the_real_tools_pass(self):
        # The control: without it, the failures below prove nothing.
        for args in (self.PUBLIC, self.SECURED):
            with self.subTest(args=args[0]):
                rc, out = self.run_check(args)
                self.assertEqual(rc, 0, out)

    def test_a_driver_that_refuses_every_file_fails(self):
        for args in (self.PUBLIC, self.DOCS, self.SECURED):
            with self.subTest(args=args[0]):
                rc, out = self.run_check(args, ZUVI_DUMP=self.refuser)
                self.assertEqual(rc, 1, out)
                self.assertIn("FAIL", out)

    def test_a_content_dump_that_fails_on_intact_files_fails(self):
        dump = fake(self.dir, "dump-fails", 'echo "docmodel-file-content-dump: broken" >&2; exit 2')
        rc, out = self.run_check(self.DOCS, CONTENT_DUMP=dump)
        self.assertEqual(rc, 1, out)
        self.assertIn("the content dump failed", out)

    def test_a_missing_corpus_fails(self):
        for corpus in (os.path.join(self.dir, "no-such-folder"), None):
            with self.subTest(corpus=corpus):
                rc, out = self.run_check(self.PUBLIC, ORLO_CORPUS_DIR=corpus)
                self.assertEqual(rc, 1, out)
                self.assertIn("ORLO_CORPUS_DIR", out)

    def test_an_empty_corpus_fails(self):
        rc, out = self.run_check(self.PUBLIC, ORLO_CORPUS_DIR=self.dir)
        self.assertEqual(rc, 1, out)

    def test_a_shard_with_too_few_files_fails(self):
        rc, out = self.run_check(["public", "--shard", "0", "--shards", "400", "--min-files", "5"])
        self.assertEqual(rc, 1, out)
        self.assertIn("files compared in this shard", out)

    def test_missing_tools_fail(self):
        for env in ({"ZUVI_DUMP": None}, {"CONTENT_DUMP": os.path.join(self.dir, "none")},
                    {"PATH": self.dir}):  # no qpdf on the path
            with self.subTest(env=env):
                rc, out = self.run_check(self.PUBLIC, **env)
                self.assertEqual(rc, 1, out)
                self.assertIn("FAIL", out)

    def test_an_oracle_that_cannot_read_the_files_fails(self):
        # qpdf that opens nothing: every documentation file must then fail,
        # not pass with nothing compared.
        qpdf = fake(self.dir, "qpdf", 'echo "qpdf: cannot open" >&2; exit 2')
        rc, out = self.run_check(self.DOCS, PATH=self.dir + os.pathsep + os.environ.get("PATH", ""))
        self.assertEqual(rc, 1, out)
        self.assertIn("qpdf cannot open it", out)
        self.assertTrue(os.path.exists(qpdf))


if __name__ == "__main__":
    unittest.main(verbosity=2)
