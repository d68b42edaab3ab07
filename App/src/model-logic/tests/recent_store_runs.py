#!/usr/bin/env python3
"""The recent-documents store across two runs of model-logic-recent-runs.

The first run adds three documents; the settings file is then read here and
checked value by value; a second run lists what the first stored, and after
one file is deleted a third run drops it.
"""
import glob
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

INT, STRING, BINARY = 1, 3, 4


def run(tool, home, *args):
    env = dict(os.environ, ORLO_TEST_HOME=home)
    done = subprocess.run([tool] + list(args), env=env, capture_output=True, text=True, timeout=300)
    if done.returncode != 0:
        sys.exit("%s %s failed (%d): %s" % (tool, " ".join(args), done.returncode, done.stderr))
    return done.stdout


def section(tree, path):
    for name in path:
        found = [s for s in tree["sections"] if s["name"] == name]
        if not found:
            return None
        tree = found[0]
    return tree


def values(node):
    return {v["key"]: (v["type"], v["value"]) for v in node["values"]}


def check(condition, message):
    if not condition:
        sys.exit("FAIL: " + message)


def pdfinfo(path):
    out = subprocess.run(["pdfinfo", "-rawdates", path], capture_output=True, text=True, check=True).stdout
    return dict(line.split(":", 1) for line in out.splitlines() if ":" in line)


def main():
    tool, fixtures = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory() as work:
        home = os.path.join(work, "home")
        os.mkdir(home)
        files = []
        for k, name in enumerate(["search-ten.pdf", "search-gaps.pdf", "search-ten.pdf"]):
            files.append(os.path.join(work, "doc%d.pdf" % k))
            shutil.copy(os.path.join(fixtures, name), files[-1])
        run(tool, home, "add", *files)

        stored = glob.glob(os.path.join(home, ".orlopdf", "settings-user.json"))
        check(stored, "no settings-user.json under HOME")
        with open(stored[0]) as f:
            tree = json.load(f)
        store = None
        for top in tree["sections"]:
            store = store or section(top, ["Options", "RecentDocuments"])
        check(store is not None, "no Options/RecentDocuments node")
        check(values(store).get("Capacity") == (INT, 10), "Capacity: %r" % (values(store).get("Capacity"),))
        entries = section(store, ["List"])
        check(entries is not None, "no List node")
        names = [s["name"] for s in entries["sections"]]
        check(sorted(names) == ["000", "001", "002"], "entry names %r" % names)
        for k, name in enumerate(["000", "001", "002"]):
            v = values(section(entries, [name]))
            path = files[2 - k]
            check(v["Path"] == (STRING, path), "%s Path %r" % (name, v["Path"]))
            check(v["FileSize"] == (INT, os.path.getsize(path)), "%s FileSize %r" % (name, v["FileSize"]))
            for key in ("DateCreated", "DateModified"):
                check(v[key][0] == BINARY and len(v[key][1]) == 28, "%s %s %r" % (name, key, v[key]))
            # No dates in the files' information: creation none, modification
            # the file's own time in UTC fields with offset 0.
            created = bytes.fromhex(v["DateCreated"][1])
            check(created == bytes(14), "%s DateCreated %r" % (name, created.hex()))
            modified = bytes.fromhex(v["DateModified"][1])
            fields = [int.from_bytes(modified[2 * i:2 * i + 2], "little", signed=True) for i in range(7)]
            t = time.gmtime(os.path.getmtime(path))
            want = [t.tm_year, t.tm_mon, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, 0]
            check(fields == want, "%s DateModified %r, file time %r" % (name, fields, want))
            check("CreationDate" not in pdfinfo(path), "the fixture has a creation date")
            for absent in ("Author", "Thumbnail", "ThumbnailDimensions", "Owner"):
                check(absent not in v, "%s has %s" % (name, absent))

        first = run(tool, home, "list")
        lines = first.splitlines()
        check(lines[0] == "count 3 capacity 10", "first list: %r" % lines[0])
        listed = [line.split("\t") for line in lines[1:]]
        check([row[1] for row in listed] == files[::-1], "order %r" % [row[1] for row in listed])
        check(all(int(row[2]) == os.path.getsize(row[1]) for row in listed), "sizes %r" % listed)
        check(run(tool, home, "list") == first, "a second run lists something else")

        os.remove(files[1])
        third = run(tool, home, "list").splitlines()
        check(third[0] == "count 2 capacity 10", "after a deletion: %r" % third[0])
        check([row.split("\t")[1] for row in third[1:]] == [files[2], files[0]], "after a deletion: %r" % third)
    print("ok")


if __name__ == "__main__":
    main()
