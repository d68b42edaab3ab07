#!/usr/bin/python3
"""scripts/render-report --check: the bar it holds the pooled share to, the
known-list it holds low pages to, and its exit status on a real page drawn
by zuvi-render and by a renderer that paints every page black.

  render_report_test.py   (ZUVI_RENDER names the renderer under test)
"""
import importlib.machinery
import importlib.util
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..", "..", "..", "..")
SCRIPT = os.path.join(ROOT, "scripts", "render-report")
sys.path.insert(0, HERE)
import render_compare  # noqa: E402

loader = importlib.machinery.SourceFileLoader("render_report", SCRIPT)
spec = importlib.util.spec_from_loader("render_report", loader)
report = importlib.util.module_from_spec(spec)
loader.exec_module(report)

# A renderer that answers every page with a black picture larger than any page.
BLACK = """#!/bin/sh
out=
while [ $# -gt 0 ]; do
  case "$1" in -o) out="$2"; shift;; esac
  shift
done
{ printf 'P6\\n2000 2000\\n255\\n'; head -c 12000000 /dev/zero; } > "$out-1.ppm"
"""


class Shortfalls(unittest.TestCase):
    def test_the_pooled_share_and_unlisted_low_pages_fall_short(self):
        files = ["a.pdf", "b.pdf"]
        good_page = (0.9995, "a.pdf", 1, 72, None)
        low_page = (0.90, "b.pdf", 2, 72, None)
        cases = [
            # (pages, sums, listed, how many shortfalls)
            ([good_page], {("a.pdf", 72): [9995, 10000], ("b.pdf", 72): [0, 0]}, {}, 0),
            ([good_page], {("a.pdf", 72): [9980, 10000], ("b.pdf", 72): [0, 0]}, {}, 1),
            ([good_page, low_page], {("a.pdf", 72): [999990, 1000000], ("b.pdf", 72): [90, 100]}, {}, 1),
            ([good_page, low_page], {("a.pdf", 72): [999990, 1000000], ("b.pdf", 72): [90, 100]},
             {os.path.realpath("b.pdf"): ({2}, "why")}, 0),
            # A page at 96% is low too, and one at 97% is not.
            ([good_page, (0.96, "b.pdf", 2, 72, None)], {("a.pdf", 72): [999990, 1000000], ("b.pdf", 72): [96, 100]},
             {}, 1),
            ([good_page, (0.97, "b.pdf", 2, 72, None)], {("a.pdf", 72): [999990, 1000000], ("b.pdf", 72): [97, 100]},
             {}, 0),
            # Nothing agreed at all holds nothing: a shortfall, never a pass.
            ([], {("a.pdf", 72): [0, 0], ("b.pdf", 72): [0, 0]}, {}, 1),
        ]
        for pages, sums, listed, expected in cases:
            with self.subTest(pages=pages, sums=sums, listed=bool(listed)):
                self.assertEqual(len(report.shortfalls([72], files, pages, sums, listed)), expected)

    def test_the_bar_pooled_without_the_known_pages(self):
        # a.pdf page 1 is listed and far below; page 2 is not listed. The
        # listed page's pixels leave the pool only where its sums are given.
        files = ["a.pdf", "b.pdf"]
        listed = {os.path.realpath("a.pdf"): ({1}, "why")}
        pages = [(0.96, "a.pdf", 1, 72, None), (0.9995, "a.pdf", 2, 72, None), (0.9995, "b.pdf", 1, 72, None)]
        sums = {("a.pdf", 72): [96000 + 19990, 100000 + 20000], ("b.pdf", 72): [9995, 10000]}
        known = {("a.pdf", 72): [96000, 100000]}
        cases = [
            # (sums, known sums or None for all pages, shortfalls)
            (sums, None, 1),
            (sums, known, 0),
            (sums, {("a.pdf", 72): [0, 0]}, 1),
            # Without the known page, what is left is still below the bar.
            ({("a.pdf", 72): [96000 + 19900, 120000], ("b.pdf", 72): [9995, 10000]}, known, 1),
            # Every agreed pixel on a known page: nothing left to hold is a shortfall.
            ({("a.pdf", 72): [96000, 100000], ("b.pdf", 72): [0, 0]}, known, 1),
        ]
        for sums_, known_, expected in cases:
            with self.subTest(sums=sums_, known=known_):
                self.assertEqual(len(report.shortfalls([72], files, pages, sums_, listed, known_)), expected)
        self.assertEqual(report.pooled(72, files, sums, known), (29985, 30000))
        self.assertEqual(report.pooled(72, files, sums), (125985, 130000))
        self.assertEqual(report.pooled(96, files, sums, known), (0, 0))


    def test_files_are_ranked_by_the_agreed_pixels_they_miss(self):
        # A small file far below the bar costs the pool less than a large one
        # just under it; files missing nothing are left out; resolutions add.
        sums = {("small.pdf", 72): [50, 100], ("small.pdf", 96): [60, 100],
                ("large.pdf", 72): [99000, 100000], ("large.pdf", 96): [98990, 100000],
                ("clean.pdf", 72): [500, 500], ("clean.pdf", 96): [700, 700]}
        self.assertEqual(report.missed_ranking([72, 96], ["small.pdf", "large.pdf", "clean.pdf"], sums),
                         [(2010, 200000, "large.pdf"), (90, 200, "small.pdf")])
        # A file with nothing drawn at some resolution counts what it has.
        self.assertEqual(report.missed_ranking([72, 150], ["small.pdf"], sums), [(50, 100, "small.pdf")])


class Check(unittest.TestCase):
    def run_report(self, tool, pdf, work):
        build = os.path.join(work, "build")
        os.makedirs(os.path.join(build, "stage", "bin"))
        target = os.path.join(build, "stage", "bin", "zuvi-render")
        if tool == "black":
            with open(target, "w") as f:
                f.write(BLACK)
            os.chmod(target, 0o755)
        else:
            os.symlink(tool, target)
        return subprocess.run([sys.executable, SCRIPT, "--build", build, "--out", os.path.join(work, "out"),
                               "--dpi", "72", "--check", "--annots", pdf], capture_output=True, text=True,
                              timeout=600)

    def test_a_page_drawn_as_the_peers_draw_it_passes_and_a_black_one_fails(self):
        tool = os.environ.get("ZUVI_RENDER")
        if not tool:
            self.fail("ZUVI_RENDER is not set")
        with tempfile.TemporaryDirectory() as work:
            pdf = os.path.join(work, "page.pdf")
            with open(pdf, "wb") as f:
                f.write(render_compare.fixture_bytes("damaged-ends.pdf"))
            for renderer, status in ((tool, 0), ("black", 1)):
                with self.subTest(renderer=renderer):
                    shutil.rmtree(os.path.join(work, "build"), ignore_errors=True)
                    r = self.run_report(renderer, pdf, work)
                    self.assertEqual(r.returncode, status, r.stdout[-2000:] + r.stderr[-2000:])
                    if status:
                        self.assertIn("below the bar", r.stdout)

    def test_a_page_counted_but_missing_from_the_page_tree_is_held_to_no_picture(self):
        # /Count says three pages, the tree holds one: pdftoppm writes the
        # first page's bitmap again for the other two, and mutool draws none.
        tool = os.environ.get("ZUVI_RENDER")
        if not tool:
            self.fail("ZUVI_RENDER is not set")
        with tempfile.TemporaryDirectory() as work:
            pdf = os.path.join(work, "short-tree.pdf")
            render_compare.orlo_oracle.write_pdf(pdf, [
                "<< /Type /Catalog /Pages 2 0 R >>",
                "<< /Type /Pages /Count 3 /Kids [3 0 R] >>",
                "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>",
                render_compare.orlo_oracle.stream("0.2 0.4 0.8 rg 20 20 160 160 re f"),
            ])
            r = self.run_report(tool, pdf, work)
            self.assertEqual(r.returncode, 0, r.stdout[-2000:] + r.stderr[-2000:])
            with open(os.path.join(work, "out", "report.txt")) as f:
                text = f.read()
            self.assertIn("2 page renderings without both peers' pictures", text)

    def test_shards_merged_report_as_one_run_does(self):
        # Two files, one a shard; the merge of what they saved gives the one
        # run's report byte for byte, and a merge missing a shard or holding
        # one twice is refused.
        tool = os.environ.get("ZUVI_RENDER")
        if not tool:
            self.fail("ZUVI_RENDER is not set")
        with tempfile.TemporaryDirectory() as work:
            one, two = os.path.join(work, "one.pdf"), os.path.join(work, "two.pdf")
            with open(one, "wb") as f:
                f.write(render_compare.fixture_bytes("damaged-ends.pdf"))
            render_compare.orlo_oracle.write_pdf(two, [
                "<< /Type /Catalog /Pages 2 0 R >>",
                "<< /Type /Pages /Count 1 /Kids [3 0 R] >>",
                "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>",
                # A light DeviceCMYK box, which goes through the CMYK profile
                # here and arithmetically in the peers: a page that misses
                # pixels, so that leaving it out of the pool shows.
                render_compare.orlo_oracle.stream("0.2 0.4 0.8 rg 20 20 160 160 re f 0 0 0.2 0 k 20 20 80 160 re f"),
            ])
            build = os.path.join(work, "build")
            os.makedirs(os.path.join(build, "stage", "bin"))
            os.symlink(tool, os.path.join(build, "stage", "bin", "zuvi-render"))

            def run(*extra):
                return subprocess.run([sys.executable, SCRIPT, "--build", build, "--dpi", "72", "--dpi", "96",
                                       "--check", "--without-known"] + list(extra),
                                      capture_output=True, text=True, timeout=600)

            whole = run("--out", os.path.join(work, "whole"), one, two)
            saved = [os.path.join(work, "shard-%d.json" % i) for i in range(2)]
            for i in range(2):
                r = run("--out", os.path.join(work, "shards"), "--shard", str(i), "--shards", "2", "--save",
                        saved[i], one, two)
                self.assertEqual(r.returncode, 0, r.stdout[-2000:] + r.stderr[-2000:])
            merged = run("--out", os.path.join(work, "shards"), "--merge", *saved)
            self.assertEqual(merged.returncode, whole.returncode, merged.stdout[-2000:] + merged.stderr[-2000:])
            with open(os.path.join(work, "whole", "report.txt")) as a, \
                    open(os.path.join(work, "shards", "report.txt")) as b:
                self.assertEqual(b.read(), a.read())
            # The known-list is read at the merge: one listing a page the
            # shards drew pools without it as a run drawn with that list does.
            known = os.path.join(work, "known.txt")
            with open(known, "w") as f:
                f.write("%s | 1 | DeviceCMYK through the profile\n" % two)
            listed = run("--out", os.path.join(work, "listed"), "--known", known, one, two)
            relisted = run("--out", os.path.join(work, "relisted"), "--known", known, "--merge", *saved)
            self.assertEqual(relisted.returncode, listed.returncode, relisted.stdout[-2000:] + relisted.stderr[-2000:])
            with open(os.path.join(work, "listed", "report.txt")) as a, \
                    open(os.path.join(work, "relisted", "report.txt")) as b, \
                    open(os.path.join(work, "whole", "report.txt")) as c:
                text = a.read()
                self.assertEqual(b.read(), text)
                self.assertNotEqual(c.read(), text)
            for files in ([saved[0]], [saved[0], saved[0]], [saved[0], os.path.join(work, "none.json")]):
                with self.subTest(files=files):
                    r = run("--out", os.path.join(work, "bad"), "--merge", *files)
                    self.assertNotEqual(r.returncode, 0)


if __name__ == "__main__":
    unittest.main()
