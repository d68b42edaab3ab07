#!/usr/bin/env python3
"""Each page's device box as ZUVI::Page gives it, against pdfinfo and qpdf.

  page_box_check.py files FILE...                   the given files, all of which must open
  page_box_check.py public --shard I --shards N     the public test files (ORLO_CORPUS_DIR)

For every file that opens through the document table, every page's
GetDevSpacePageBox at zoom 1 and 72 dpi must have, within 0.01 x UserUnit,
the size of crop box within media box that "pdfinfo -box" prints, times the
page's /UserUnit (from "qpdf --json"), width and height swapped for a
rotation of 90 or 270 (pdfinfo's "rot"). PAGE_BOXES names the program; a
missing program, corpus or tool fails the check.
"""
import argparse
import json
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..", "tests", "support"))
import orlo_oracle as oracle  # noqa: E402

TIMEOUT = 180


class Mismatch(Exception):
    pass


def run(cmd):
    return subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=TIMEOUT)


def ours(path):
    r = oracle.run([os.environ["PAGE_BOXES"], path], timeout=TIMEOUT)
    if not r.ok:
        raise r.failed("page-boxes")
    lines = r.stdout.decode().split("\n")
    opened = int(lines[0].split()[1])
    pages = {}
    for line in lines[1:]:
        f = line.split()
        if not f:
            continue
        if f[2] == "error":
            raise Mismatch(f"page {f[1]}: error {f[3:]}")
        pages[int(f[1])] = (float(f[2]), float(f[3]), int(f[4]), float(f[5]))
    return opened, pages


def pdfinfo(path, count):
    r = run(["pdfinfo", "-f", "1", "-l", str(max(count, 1)), "-box", path])
    if r.returncode != 0:
        return None
    boxes = {}
    for line in r.stdout.decode(errors="replace").splitlines():
        total = re.match(r"Pages:\s+(\d+)", line)
        if total:
            boxes["count"] = int(total.group(1))
        m = re.match(r"Page\s+(\d+)\s+(rot|MediaBox|CropBox):\s+(.*)", line)
        if m:
            boxes.setdefault(int(m.group(1)), {})[m.group(2)] = [float(v) for v in m.group(3).split()]
    return boxes


def user_units(path):
    r = run(["qpdf", "--json=2", "--json-key=pages", "--json-key=qpdf", path])
    if not r.stdout:
        return None
    try:
        j = json.loads(r.stdout)
    except ValueError:  # qpdf gave up half way through the file
        return None
    objects = j["qpdf"][1]
    units = {}
    for page in j["pages"]:
        value = objects.get("obj:" + page["object"], {}).get("value", {})
        unit = value.get("/UserUnit", 1)
        units[page["pageposfrom1"]] = float(unit) if isinstance(unit, (int, float)) else 1.0
    return units


def expected_size(info):
    media, crop = info["MediaBox"], info["CropBox"]
    left, right = max(min(media[0], media[2]), min(crop[0], crop[2])), min(max(media[0], media[2]), max(crop[0], crop[2]))
    bottom, top = max(min(media[1], media[3]), min(crop[1], crop[3])), min(max(media[1], media[3]), max(crop[1], crop[3]))
    if right <= left or top <= bottom:
        return 0.0, 0.0
    return right - left, top - bottom


def check(path, must_open):
    opened, pages = ours(path)
    info = pdfinfo(path, max(len(pages), 1))
    units = user_units(path)
    if info is None or units is None:
        if must_open:
            raise Mismatch("pdfinfo or qpdf cannot read it")
        raise oracle.Excluded("pdfinfo or qpdf does not read it")
    if opened != 0:
        raise oracle.Failed("refuse", f"open answered {opened:#x}")
    # Where the readers disagree on the page tree, pages cannot be paired.
    if info.get("count") != len(pages) or len(units) != len(pages):
        raise oracle.Failed("differ: page count", f"{len(pages)} pages, pdfinfo {info.get('count')}, qpdf {len(units)}")
    for k, (w, h, _rotate, _unit) in pages.items():
        width, height = expected_size(info[k])
        rot = int(info[k]["rot"][0]) % 360
        unit = units.get(k, 1.0)
        if rot in (90, 270):
            width, height = height, width
        width, height = width * unit, height * unit
        tolerance = 0.01 * unit
        if abs(w - width) > tolerance or abs(h - height) > tolerance:
            raise Mismatch(f"page {k}: {w} x {h}, expected {width} x {height} (rot {rot}, user unit {unit})")
    return len(pages)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("mode", choices=["files", "public"])
    parser.add_argument("files", nargs="*")
    chosen = sys.argv[1] if len(sys.argv) > 1 else ""
    check_ = oracle.Check("page-boxes-" + chosen, known="known-page-boxes.txt" if chosen == "public" else None)
    a = check_.parse(parser)
    check_.need("pdfinfo", "qpdf")
    check_.tool("page-boxes", "PAGE_BOXES")
    listing = check_.corpus() if a.mode == "public" else check_.files(a.files)
    page_count = 0
    for path, name in check_.shard(listing, a):
        with check_.file(name):
            try:
                page_count += check(path, a.mode == "files")
            except (Mismatch, ValueError, KeyError, IndexError) as e:
                raise oracle.Failed("differ", str(e))
    print("%d pages" % page_count)
    return check_.finish(a.min_files)


if __name__ == "__main__":
    sys.exit(main())
