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
