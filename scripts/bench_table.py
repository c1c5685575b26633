#!/usr/bin/env python3
"""Prints the table of scripts/bench.sh from Google Benchmark JSON files: rate, limit, ratio
and target of every benchmark that reports a limit, its allocations per item (against what
the items need, where a benchmark counts that), then the others' rates."""
import json
import sys


def rate_of(b):
    for key, unit in (("items_per_second", "items/s"), ("bytes_per_second", "B/s")):
        if key in b:
            return b[key], unit
    return None, ""


def human(value):
    for scale, suffix in ((1e9, "G"), (1e6, "M"), (1e3, "k")):
        if abs(value) >= scale:
            return "%.2f %s" % (value / scale, suffix)
    return "%.2f " % value


def main(paths):
    rows, others = [], []
    for path in paths:
        with open(path) as f:
            text = f.read()
        if not text.strip():
            continue  # a program that ran nothing
        data = json.loads(text)
        for b in data.get("benchmarks", []):
            if b.get("run_type") == "aggregate":
                continue
            rate, unit = rate_of(b)
            if "limit" in b and rate:
                ratio = b.get("ratio", b["limit"] / rate)
                target = b.get("target") or None
                allocs, needed = b.get("allocs_per_item"), b.get("allocs_needed_per_item")
                checks = []
                if target is not None:
                    checks.append(ratio <= target)
                if allocs is not None and needed is not None:
                    checks.append(allocs <= needed + 1e-9)
                verdict = "" if not checks else ("met" if all(checks) else "MISSED")
                allocText = "" if allocs is None else "%.2f" % allocs
                if needed is not None:
                    allocText += " (needed %.2f)" % needed
                rows.append((b["name"], human(rate) + unit, human(b["limit"]) + unit, "%.2f" % ratio,
                             "" if target is None else "%.2f" % target, allocText, verdict))
            else:
                others.append((b["name"], (human(rate) + unit) if rate else "%.0f ns" % b.get("real_time", 0)))
    head = ("benchmark", "rate", "limit", "ratio", "target", "allocs/item", "")
    widths = [max(len(str(r[i])) for r in rows + [head]) for i in range(len(head))]
    print("  ".join(h.ljust(w) for h, w in zip(head, widths)))
    for r in rows:
        print("  ".join(str(c).ljust(w) for c, w in zip(r, widths)))
    if others:
        print("\nwithout a limit:")
        for name, rate in others:
            print("  %s  %s" % (name, rate))
    return 1 if any(r[6] == "MISSED" for r in rows) else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
