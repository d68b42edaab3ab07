#!/usr/bin/env python3
"""Runs zuvi-actions on a page of three links (a destination, a web address
followed by a page turn, a print command) and checks what each click does,
with a recording launcher in place of the desktop's."""
import argparse
import os
import subprocess
import sys
import tempfile
import time


def pdf(path):
    objects = [
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [6 0 R 7 0 R 8 0 R] >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
        "<< /Type /Annot /Subtype /Link /Rect [10 10 50 50] /Dest [5 0 R /Fit] >>",
        "<< /Type /Annot /Subtype /Link /Rect [60 10 100 50] /A << /S /URI /URI (https://example.org/a?b=1)"
        " /Next << /S /Named /N /NextPage >> >> >>",
        "<< /Type /Annot /Subtype /Link /Rect [110 10 150 50] /A << /S /Named /N /Print >> >>",
    ]
    out = b"%PDF-1.7\n"
    offsets = []
    for i, o in enumerate(objects):
        offsets.append(len(out))
        out += f"{i + 1} 0 obj\n{o}\nendobj\n".encode()
    xref = len(out)
    out += f"xref\n0 {len(objects) + 1}\n0000000000 65535 f \n".encode()
    for o in offsets:
        out += f"{o:010d} 00000 n \n".encode()
    out += f"trailer\n<< /Size {len(objects) + 1} /Root 1 0 R >>\nstartxref\n{xref}\n%%EOF\n".encode()
    with open(path, "wb") as f:
        f.write(out)


def lines(text):
    return [l for l in text.splitlines() if l and not l.startswith(("---", "Suppressions", "  count", "    "))]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--actions", required=True)
    args = parser.parse_args()
    failures = []
    with tempfile.TemporaryDirectory() as work:
        path = os.path.join(work, "links.pdf")
        pdf(path)
        log = os.path.join(work, "launched.txt")
        launcher = os.path.join(work, "launcher")
        with open(launcher, "w") as f:
            f.write('#!/bin/sh\nprintf "%s|%s\\n" "$#" "$1" >> "' + log + '"\n')
        os.chmod(launcher, 0o700)
        env = dict(os.environ, ORLO_SHELL_LAUNCHER=launcher)
        asked = "ask: This document wants to open:  https://example.org/a?b=1  Do you want to open it?"
        cases = [
            ([], ["link 1 10 10 50 50 destination", "link 2 60 10 100 50 action", "link 3 110 10 150 50 action"]),
            (["--click", "1"], ["page 3"]),
            (["--click", "2"], [asked, "page 1"]),
            (["--click", "2", "--answer", "yes"], [asked, "page 2"]),
            (["--click", "3"], ["print", "page 1"]),
        ]
        for extra, expected in cases:
            run = subprocess.run([args.actions] + extra + [path], capture_output=True, text=True, env=env, timeout=120)
            got = lines(run.stdout)
            if run.returncode != 0 or got != expected:
                failures.append(f"{extra}: exit {run.returncode}, {got} instead of {expected}; {run.stderr[-500:]}")
        for _ in range(500):
            if os.path.exists(log):
                break
            time.sleep(0.01)
        launched = open(log).read().splitlines() if os.path.exists(log) else []
        if launched != ["1|https://example.org/a?b=1"]:
            failures.append(f"launcher calls {launched}")
        bad = subprocess.run([args.actions, "--click", "4", path], capture_output=True, text=True, env=env, timeout=120)
        if bad.returncode != 2:
            failures.append(f"a missing link exits {bad.returncode}")
    for f in failures:
        print("FAIL", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
