#!/usr/bin/env python3
"""Checks that the ctest entries of a test bundle run each of its tests once.

    check_test_bundle.py BUNDLE --member NAME=FILTER ... [--entry NAME=FILTER ...]

BUNDLE is the executable; each --member is a test program built into it with the filter of
its own entry, each --entry a further entry over one of them. Every test that BUNDLE lists must
be selected by exactly one member's filter, or else by an entry (a member may leave tests to an
entry of their own); every entry must select a test. Filters are read as GoogleTest reads
--gtest_filter: ':'-separated patterns with '*' and '?', then after a '-' the patterns that are
left out.
"""

import argparse
import re
import subprocess
import sys


def pattern_regex(patterns):
    """One regular expression for a ':'-separated list of GoogleTest patterns."""
    parts = []
    for pattern in patterns.split(":"):
        parts.append("".join(".*" if c == "*" else "." if c == "?" else re.escape(c) for c in pattern))
    return re.compile("(?:" + "|".join(parts) + r")\Z", re.DOTALL)


class Filter:
    def __init__(self, text):
        positive, _, negative = text.partition("-")
        self.positive = pattern_regex(positive or "*")
        self.negative = pattern_regex(negative) if negative else None

    def selects(self, name):
        if not self.positive.match(name):
            return False
        return self.negative is None or not self.negative.match(name)


def listed_tests(bundle):
    """The full names BUNDLE --gtest_list_tests prints: "Suite." lines, then indented tests."""
    result = subprocess.run([bundle, "--gtest_list_tests"], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            text=True, check=False)
    if result.returncode != 0:
        sys.exit(f"{bundle} --gtest_list_tests failed with status {result.returncode}:\n{result.stderr}")
    tests = []
    suite = None
    for line in result.stdout.splitlines():
        name = line.split("#", 1)[0].strip()
        if not name or line.startswith("Running main() from "):  # gtest_main's greeting
            continue
        if not line[0].isspace():
            if not name.endswith("."):
                sys.exit(f"unexpected line in the test list of {bundle}: {line!r}")
            suite = name
        elif suite is None:
            sys.exit(f"test before any suite in the test list of {bundle}: {line!r}")
        else:
            tests.append(suite + name)
    return tests


def named_filter(text):
    name, sep, value = text.partition("=")
    if not sep or not name or not value:
        raise argparse.ArgumentTypeError(f"expected NAME=FILTER, got {text!r}")
    return name, Filter(value)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("bundle")
    parser.add_argument("--member", type=named_filter, action="append", default=[])
    parser.add_argument("--entry", type=named_filter, action="append", default=[])
    args = parser.parse_args()
    if not args.member:
        sys.exit("no member named")

    tests = listed_tests(args.bundle)
    if not tests:
        sys.exit(f"{args.bundle} lists no tests")
    faults = []
    entry_counts = {name: 0 for name, _ in args.entry}
    for test in tests:
        members = [name for name, f in args.member if f.selects(test)]
        entries = [name for name, f in args.entry if f.selects(test)]
        for name in entries:
            entry_counts[name] += 1
        if len(members) > 1:
            faults.append(f"{test}: run by {' and '.join(members)}")
        elif not members and not entries:
            faults.append(f"{test}: run by no entry")
    for name, count in entry_counts.items():
        if count == 0:
            faults.append(f"entry {name} runs no test")
    for fault in faults:
        print(fault)
    print(f"{len(tests)} tests of {args.bundle} in {len(args.member)} programs' entries "
          f"and {len(args.entry)} further entries: {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
