#!/usr/bin/python3
"""bench.sh's table from small result files made here: every benchmark with a target is a row
whatever counters carry its rate, a row is met only when each of its targets is, failures are
missed rows, and the closing line counts them."""

import contextlib
import io
import json
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
import bench_table  # noqa: E402


def run_table(benchmarks, failed=()):
    """The printed table and the exit code for one result file holding the benchmarks."""
    with tempfile.TemporaryDirectory() as root:
        path = os.path.join(root, "results.json")
        with open(path, "w", encoding="utf-8") as f:
            json.dump({"benchmarks": benchmarks}, f)
        out = io.StringIO()
        with contextlib.redirect_stdout(out):
            code = bench_table.main([path] + ["--failed=" + name for name in failed])
        return out.getvalue(), code


def verdict_of(text, name):
    """The last column of the benchmark's row in the main table ("" when it has none)."""
    for line in text.splitlines():
        if line.startswith(name + " "):
            return line.split("  ")[-1].strip()
    raise AssertionError("no row for %s in:\n%s" % (name, text))


class BenchTableTest(unittest.TestCase):
    def test_verdicts(self):
        # (benchmark counters, verdict)
        cases = [
            # The ratio's target alone.
            ({"items_per_second": 100.0, "limit": 120.0, "ratio": 1.2, "target": 1.3}, "met"),
            ({"items_per_second": 100.0, "limit": 150.0, "ratio": 1.5, "target": 1.3}, "MISSED"),
            # A rate through a counter of its own, the ratio from the limit.
            ({"records_per_s": 50.0, "limit": 100.0, "target": 1.5}, "MISSED"),
            # Met by its ratio, missed by a floor beside it: how many times faster than a peer.
            ({"frames_per_s": 10.0, "limit": 11.0, "ratio": 1.1, "target": 1.3,
              "times_python_can": 8.0, "times_python_can_target": 10.0}, "MISSED"),
            ({"frames_per_s": 10.0, "limit": 11.0, "ratio": 1.1, "target": 1.3,
              "times_python_can": 12.0, "times_python_can_target": 10.0}, "met"),
            # No limit, only a growth bound in a unit.
            ({"rss_growth_MiB": 3.0, "rss_growth_target_MiB": 1.0}, "MISSED"),
            ({"rss_growth_MiB": 0.5, "rss_growth_target_MiB": 1.0}, "met"),
            # A target that names the start of the counter it bounds.
            ({"ratio": 1.0, "target": 1.1, "resume_over_missing": 1.2, "resume_target": 1.05}, "MISSED"),
            ({"memory_ratio": 2.0, "memory_target": 4.0}, "met"),
            # A bound in a unit holds for every counter in it (the slow percentile misses).
            ({"p50_ms": 2.0, "p99_ms": 14.0, "target_ms": 10.0}, "MISSED"),
            # A target with nothing it could bound is not met.
            ({"ratio": 1.0, "target": 1.1, "speed_target": 3.0}, "MISSED"),
            # Allocations beyond what the items need.
            ({"items_per_second": 1.0, "limit": 1.0, "target": 2.0, "allocs_per_item": 1.0,
              "allocs_needed_per_item": 0.0}, "MISSED"),
        ]
        benchmarks = [dict(counters, name="BM_Case%d" % i, run_type="iteration")
                      for i, (counters, _) in enumerate(cases)]
        text, code = run_table(benchmarks)
        for i, (counters, verdict) in enumerate(cases):
            with self.subTest(counters=counters):
                self.assertEqual(verdict_of(text, "BM_Case%d" % i), verdict)
        met = sum(1 for _, v in cases if v == "met")
        self.assertIn("%d rows with a target: %d met, %d missed" % (len(cases), met, len(cases) - met), text)
        self.assertEqual(code, 1)

    def test_failures_are_missed_rows(self):
        text, code = run_table(
            [{"name": "BM_Broken", "run_type": "iteration", "error_occurred": True, "error_message": "no peer"},
             {"name": "BM_Fine", "run_type": "iteration", "items_per_second": 1.0, "limit": 1.0, "target": 2.0}],
            failed=["crashing_bench"])
        self.assertIn("MISSED (failed: no peer)", verdict_of(text, "BM_Broken"))
        self.assertIn("MISSED (the program failed)", verdict_of(text, "crashing_bench"))
        self.assertIn("3 rows with a target: 1 met, 2 missed", text)
        self.assertEqual(code, 1)

    def test_rows_without_a_target(self):
        # A plain rate is listed apart; a row with a limit and no target counts neither way.
        text, code = run_table(
            [{"name": "BM_Plain", "run_type": "iteration", "items_per_second": 5e6},
             {"name": "BM_Limited", "run_type": "iteration", "items_per_second": 1.0, "limit": 2.0}])
        main_table, others = text.split("without a limit:")
        self.assertIn("BM_Plain  5.00 Mitems/s", others)
        self.assertNotIn("BM_Plain", main_table)
        self.assertNotIn(verdict_of(main_table, "BM_Limited"), ("met", "MISSED"))
        self.assertIn("0 rows with a target: 0 met, 0 missed", text)
        self.assertEqual(code, 0)


if __name__ == "__main__":
    unittest.main()
