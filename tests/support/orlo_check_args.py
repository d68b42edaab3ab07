"""The command line of a window-check script: which of its checks to run,
the programs and files that check needs, and a work folder made empty for
that check alone."""

import argparse
import os
import shutil


def parse_check(checks, *options):
    """Parses `check` and the required `options` (and --work); returns the
    arguments and the check's own empty folder under --work."""
    parser = argparse.ArgumentParser()
    parser.add_argument("check", choices=sorted(checks))
    for option in options:
        parser.add_argument(option, required=True)
    parser.add_argument("--work", required=True)
    args = parser.parse_args()
    work = os.path.join(args.work, args.check)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    return args, work


def run_file_check(checks, prepare=None):
    """The main of a script whose checks take the program, a copy of --file in
    the check's folder (saves go to the copy, the fixture stays as
    committed), that folder and a list to add failures to. prepare runs
    before the copy is made. Returns the exit status: 1 with the failures
    printed, 0 with an "ok" line."""
    import pyatspi

    args, work = parse_check(checks, "--app", "--file")
    if prepare:
        prepare()
    target = os.path.join(work, os.path.basename(args.file))
    shutil.copy(args.file, target)
    # The accessibility registry answers before the program starts.
    pyatspi.Registry.getDesktop(0)
    failures = []
    checks[args.check](args.app, target, work, failures)
    if failures:
        print("\n".join(failures))
        return 1
    print("ok:", args.check)
    return 0
