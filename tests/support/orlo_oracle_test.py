#!/usr/bin/python3
"""The oracle harness's own rules: what fails a check and what does not."""
import argparse
import contextlib
import io
import os
import subprocess
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import orlo_oracle as oracle  # noqa: E402


def verdict(check, min_files=1):
    out = io.StringIO()
    with contextlib.redirect_stdout(out):
        code = check.finish(min_files)
    return code, out.getvalue()


class Corpus(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory(prefix="oracle-test-")
        self.dir = self.tmp.name
        self.env = dict(os.environ)

    def tearDown(self):
        os.environ.clear()
        os.environ.update(self.env)
        self.tmp.cleanup()

    def listing(self, root, known=None):
        os.environ["ORLO_CORPUS_DIR"] = root
        check = oracle.Check("probe", known=known)
        files = check.shard(check.corpus(), argparse.Namespace(shard=0, shards=1))
        return check, files

    def test_a_corpus_that_cannot_be_read_fails(self):
        others = os.path.join(self.dir, "others")
        os.makedirs(others)
        open(os.path.join(others, "README.md"), "w").write("no PDF here\n")
        empty = os.path.join(self.dir, "empty")
        os.makedirs(empty)
        for root, said in ((os.path.join(self.dir, "none"), "does not exist"), (empty, "holds no PDF"),
                           (others, "holds no PDF file (1 other files)")):
            with self.subTest(root=root):
                check, files = self.listing(root)
                code, out = verdict(check)
                self.assertEqual((code, files), (1, []))
                self.assertIn("FAIL probe: cannot run", out)
                self.assertIn(said, out)

    def test_an_unset_corpus_fails_under_ci(self):
        os.environ.pop("ORLO_CORPUS_DIR", None)
        os.environ["CI"] = "1"
        check = oracle.Check("probe")
        check.corpus()
        self.assertIn("ORLO_CORPUS_DIR is not set", verdict(check)[1])

    def make_corpus(self, count):
        for k in range(count):
            oracle.write_pdf(os.path.join(self.dir, "f%02d.pdf" % k), ["<< /Type /Catalog >>"])

    def test_shards_are_disjoint_and_cover_the_corpus(self):
        self.make_corpus(10)
        os.environ["ORLO_CORPUS_DIR"] = self.dir
        check = oracle.Check("probe")
        listing = check.corpus()
        parts = [check.shard(listing, argparse.Namespace(shard=k, shards=3)) for k in range(3)]
        self.assertEqual(sorted(sum(parts, [])), listing)
        self.assertEqual([len(p) for p in parts], [4, 3, 3])
        self.assertEqual(parts[1], check.shard(listing, argparse.Namespace(shard=1, shards=3)))

    def test_a_shard_with_every_file_excluded_fails(self):
        self.make_corpus(3)
        check, files = self.listing(self.dir)
        for _, name in files:
            with check.file(name):
                raise oracle.Excluded("the peer does not read it")
        code, out = verdict(check, min_files=0)
        self.assertEqual(code, 1)
        self.assertIn("only 0 files compared in this shard (3 excluded", out)

    def known_list(self, text):
        path = os.path.join(self.dir, "known.txt")
        open(path, "w").write(text)
        return path

    def test_the_known_list_holds_only_what_happens(self):
        self.make_corpus(4)
        known = self.known_list("# name | outcome | reason\n"
                                "f00.pdf | refuse | it has no catalog\n"
                                "f01.pdf | refuse | it has no catalog\n"
                                "f02.pdf | differ | the peer reads it otherwise\n")
        check, files = self.listing(self.dir, known)
        outcomes = {"f00.pdf": "refuse", "f01.pdf": None, "f02.pdf": "crash", "f03.pdf": None}
        for _, name in files:
            with check.file(name):
                if outcomes[name]:
                    raise oracle.Failed(outcomes[name], "as it happened")
        code, out = verdict(check)
        self.assertEqual(code, 1)
        self.assertIn("known f00.pdf: refuse", out)
        self.assertIn("f01.pdf: passes now, but is listed as 'refuse'", out)
        self.assertIn("f02.pdf: crash: as it happened (listed as 'differ'", out)
        self.assertIn("1 compared, 0 excluded, 1 known, 2 failing", out)

    def test_a_known_list_entry_naming_a_missing_file_fails(self):
        self.make_corpus(2)
        check, files = self.listing(self.dir, self.known_list("gone.pdf | refuse | it was damaged\n"))
        for _, name in files:
            with check.file(name):
                pass
        code, out = verdict(check)
        self.assertEqual(code, 1)
        self.assertIn("gone.pdf: listed in known.txt but not among the files checked", out)

    def test_a_malformed_or_missing_known_list_fails(self):
        self.make_corpus(1)
        for known in (self.known_list("f00.pdf | refuse\n"), os.path.join(self.dir, "no-such-list.txt")):
            with self.subTest(known=known):
                check, _ = self.listing(self.dir, known)
                self.assertIn("FAIL probe: cannot run: ", verdict(check)[1])


class Tools(unittest.TestCase):
    def test_a_missing_tool_fails(self):
        os.environ["NO_SUCH_TOOL"] = "/nonexistent/no-such-tool"
        check = oracle.Check("probe")
        check.tool("no-such-tool")
        check.need("no-such-reference-tool")
        out = verdict(check)[1]
        self.assertIn("no-such-tool (NO_SUCH_TOOL=/nonexistent/no-such-tool) is not an executable", out)
        self.assertIn("no-such-reference-tool is not installed", out)
        del os.environ["NO_SUCH_TOOL"]

    def test_outcomes_of_a_run(self):
        sh = "/bin/sh"
        cases = [("exit 0", None), ("exit 1", "raise"), ("exit 2", "refuse"), ("exit 3", "crash"),
                 ("kill -SEGV $$", "crash"), ("sleep 5", "timeout"),
                 ("echo '==1==ERROR: AddressSanitizer: heap-use-after-free' >&2; exit 0", "sanitizer"),
                 ("echo 'a.cpp:3:5: runtime error: signed integer overflow' >&2", "sanitizer"),
                 ("echo '==1==ERROR: LeakSanitizer: detected memory leaks' >&2; exit 2", "sanitizer")]
        for script, outcome in cases:
            with self.subTest(script=script):
                self.assertEqual(oracle.run([sh, "-c", script], timeout=1).outcome, outcome)

    def test_a_timeout_keeps_what_was_written_in_the_mode_asked(self):
        script = "echo out; echo err >&2; sleep 5"
        for text, kind in ((True, str), (False, bytes)):
            with self.subTest(text=text):
                r = oracle.run(["/bin/sh", "-c", script], timeout=1, text=text)
                self.assertEqual(r.outcome, "timeout")
                self.assertIsInstance(r.stderr, kind)
                self.assertEqual(r.text.strip(), "out")

    def test_what_a_stopped_or_crashing_tool_made_in_its_temporary_folder_goes(self):
        saved = os.environ.get("TMPDIR"), tempfile.tempdir
        with tempfile.TemporaryDirectory() as root:
            os.environ["TMPDIR"], tempfile.tempdir = root, root
            try:
                for script, outcome in (("mktemp -d; sleep 5", "timeout"), ("mktemp; kill -SEGV $$", "crash")):
                    with self.subTest(outcome=outcome):
                        r = oracle.run(["/bin/sh", "-c", script], timeout=1, text=True)
                        self.assertEqual(r.outcome, outcome)
                        self.assertTrue(r.text.strip().startswith(root + "/"), r.text)
                        self.assertEqual(os.listdir(root), [])
            finally:
                if saved[0] is None:
                    del os.environ["TMPDIR"]
                else:
                    os.environ["TMPDIR"] = saved[0]
                tempfile.tempdir = saved[1]

    def test_a_failed_leak_check_runs_again_and_a_lasting_one_fails(self):
        with tempfile.TemporaryDirectory() as work:
            count = os.path.join(work, "count")
            # The first call's leak check fails to run, the second's works.
            once = ("echo x >> %s; [ $(wc -l < %s) -gt 1 ] && exit 0; "
                    "echo '==1==LeakSanitizer has encountered a fatal error.' >&2; exit 1" % (count, count))
            self.assertIsNone(oracle.run(["/bin/sh", "-c", once], timeout=5).outcome)
            with open(count) as f:
                self.assertEqual(len(f.readlines()), 2)
        always = "echo '==1==LeakSanitizer has encountered a fatal error.' >&2; exit 1"
        self.assertEqual(oracle.run(["/bin/sh", "-c", always], timeout=5).outcome, "sanitizer")
        # A lasting failure gets a last call that leaves thread storage unscanned.
        unscanned = ('case "$LSAN_OPTIONS" in *use_tls=0*) exit 0;; esac; '
                     "echo '==1==LeakSanitizer has encountered a fatal error.' >&2; exit 1")
        self.assertIsNone(oracle.run(["/bin/sh", "-c", unscanned], timeout=5).outcome)
        self.assertEqual(oracle.run(["/bin/sh", "-c", unscanned], timeout=5, thread_storage=False).outcome, None)

    def test_a_report_is_judged_by_a_run_that_names_its_frames(self):
        # Runs go unsymbolized; a reporting one is made again with names, and
        # that run's report is the one shown (and a clean second run passes).
        named_only = ('case "$ASAN_OPTIONS" in *symbolize=0*) '
                      "echo '==1==ERROR: LeakSanitizer: detected memory leaks' >&2; exit 1;; esac; exit 0")
        self.assertIsNone(oracle.run(["/bin/sh", "-c", named_only], timeout=5).outcome)
        report = ('case "$ASAN_OPTIONS" in *symbolize=0*) echo \'==1==ERROR: AddressSanitizer: unnamed\' >&2;; '
                  "*) echo '==1==ERROR: AddressSanitizer: in Named()' >&2;; esac; exit 1")
        r = oracle.run(["/bin/sh", "-c", report], timeout=5)
        self.assertEqual((r.outcome, r.detail), ("sanitizer", "==1==ERROR: AddressSanitizer: in Named()"))

    def test_a_reference_tool_timing_out_fails_the_file(self):
        check = oracle.Check("probe")
        with check.file("slow.pdf"):
            subprocess.run(["sleep", "5"], timeout=0.5)
        self.assertIn("slow.pdf: timeout: sleep timed out", verdict(check)[1])


class Writer(unittest.TestCase):
    def test_the_written_file_passes_qpdf(self):
        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, "a.pdf")
            open(path, "wb").write(oracle.pages_pdf([("0 g 0 0 10 10 re f", "<<>>")] * 2))
            r = subprocess.run(["qpdf", "--check", path], capture_output=True, text=True)
            self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
            self.assertIn("2", subprocess.run(["qpdf", "--show-npages", path], capture_output=True,
                                              text=True).stdout)
            # Numbers left out are free entries.
            oracle.write_pdf(path, {1: "<< /Type /Catalog /Pages 3 0 R >>",
                                    3: "<< /Type /Pages /Kids [] /Count 0 >>"})
            data = open(path, "rb").read()
            self.assertIn(b"xref\n0 4\n0000000000 65535 f \n", data)
            self.assertEqual(data.count(b"0000000000 65535 f \n"), 2)
            r = subprocess.run(["qpdf", "--check", path], capture_output=True, text=True)
            self.assertEqual(r.returncode, 0, r.stdout + r.stderr)


if __name__ == "__main__":
    unittest.main()
