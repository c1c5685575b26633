#!/usr/bin/env python3
"""Prints the table of scripts/bench.sh from Google Benchmark JSON files: rate, limit, ratio
and target of every benchmark that reports a limit, a ratio or a target (whether its rate comes
as items or bytes per second or as a counter of its own), its allocations per item (against what
the items need, where a benchmark counts that) and the further targets it names by counters of
their own ("<what>_target[_<unit>]" beside "<what>[_<unit>]", see further_targets), then the
others' rates, the output writers once more by format, and last a line counting the rows that met
and missed their targets. A row is met only when every one of its targets is. A benchmark that
failed is a missed row."""
import json
import math
import sys

WRITER_KINDS = {"BM_TextWriter": "text", "BM_RawWriter": "raw", "BM_PacketWriter": "packet",
                "BM_BinaryWriter": "binary"}


def rate_of(b):
    """The benchmark's rate and its unit: items or bytes per second, else the counter the
    benchmark names its rate by ("rate", or one ending in "_per_s"); of several, the one the
    limit and ratio speak of (closest to limit / ratio)."""
    for key, unit in (("items_per_second", "items/s"), ("bytes_per_second", "B/s")):
        if key in b:
            return b[key], unit
    candidates = [(b["rate"], "/s")] if isinstance(b.get("rate"), (int, float)) else []
    candidates += [(b[key], " " + key[:-len("_per_s")] + "/s") for key in sorted(b)
                   if key.endswith("_per_s") and isinstance(b[key], (int, float))]
    candidates = [c for c in candidates if c[0] > 0]
    if not candidates:
        return None, ""
    if b.get("limit") and b.get("ratio"):
        implied = b["limit"] / b["ratio"]
        return min(candidates, key=lambda c: abs(math.log(c[0] / implied)))
    return candidates[0]


def ratio_of(b, rate):
    """The ratio the target is for: "ratio", else limit / rate, else (a row without a limit,
    such as memory growth) the one counter ending in "_ratio"."""
    if "ratio" in b:
        return b["ratio"]
    if "limit" in b:
        return b["limit"] / rate if rate else None
    named = [key for key in b if key.endswith("_ratio") and isinstance(b[key], (int, float))]
    return b[named[0]] if len(named) == 1 else None


def further_targets(b):
    """The targets a benchmark names beside its ratio's, each as (text, met): a counter
    "<what>_target[_<unit>]" bounds the counter "<what>[_<unit>]", or else the one counter that
    begins with "<what>_" ("resume_target" bounds "resume_over_missing"); "target_<unit>" bounds
    every counter in that unit (latency percentiles). A bound is an upper one, except for a
    counter of how many times faster something runs ("times_..."), which it bounds from below."""
    numbers = {k: v for k, v in b.items() if isinstance(v, (int, float)) and not isinstance(v, bool)}
    found = []
    for key in sorted(numbers):
        head, sep, unit = ("", "target", key[len("target"):]) if key.startswith("target_") \
            else key.partition("_target")
        if not sep or (unit and not unit.startswith("_")):
            continue
        candidates = [k for k in numbers if "target" not in k]
        if not head:
            measured = [k for k in candidates if unit and k.endswith(unit)]
        elif head + unit in numbers:
            measured = [head + unit]
        else:
            measured = [k for k in candidates if k.startswith(head + "_")]
            measured = measured if len(measured) == 1 else []
        if not measured:
            found.append(("%s %g: nothing it bounds" % (key, numbers[key]), False))
        for k in measured:
            floor = k.startswith("times_")
            met = numbers[k] >= numbers[key] if floor else numbers[k] <= numbers[key]
            found.append(("%s %.2f %s %g" % (k, numbers[k], ">=" if floor else "<=", numbers[key]), met))
    return found


def human(value):
    for scale, suffix in ((1e9, "G"), (1e6, "M"), (1e3, "k")):
        if abs(value) >= scale:
            return "%.2f %s" % (value / scale, suffix)
    return "%.2f " % value


def table(rows, head):
    widths = [max(len(str(r[i])) for r in rows + [head]) for i in range(len(head))]
    for r in [head] + rows:
        print("  ".join(str(c).ljust(w) for c, w in zip(r, widths)).rstrip())


def main(arguments):
    rows, others, writers = [], [], []
    paths = [a for a in arguments if not a.startswith("--failed=")]
    for a in arguments:
        if a.startswith("--failed="):
            rows.append((a[len("--failed="):], "", "", "", "", "", "", "MISSED (the program failed)"))
    for path in paths:
        with open(path) as f:
            text = f.read()
        if not text.strip():
            continue  # a program that ran nothing
        for b in json.loads(text).get("benchmarks", []):
            if b.get("run_type") == "aggregate":
                continue
            name = b["name"]
            if b.get("error_occurred"):
                rows.append((name, "", "", "", "", "", "", "MISSED (failed: %s)" % b.get("error_message", "")))
                continue
            rate, unit = rate_of(b)
            further = further_targets(b)
            if "limit" not in b and "target" not in b and "ratio" not in b and not further:
                others.append((name, (human(rate) + unit) if rate else "%.0f ns" % b.get("real_time", 0)))
                continue
            if rate is None and "limit" in b and b.get("ratio"):
                rate, unit = b["limit"] / b["ratio"], "/s"
            ratio = ratio_of(b, rate)
            target = b.get("target") or None
            allocs, needed = b.get("allocs_per_item"), b.get("allocs_needed_per_item")
            checks = []
            if target is not None:
                checks.append(ratio is not None and ratio <= target)
            if allocs is not None and needed is not None:
                # Per item, at the two decimals printed: the few allocations a whole run makes
                # once (a file opened, a buffer grown) are not an item's.
                checks.append(round(allocs, 2) <= needed + 1e-9)
            checks += [met for _, met in further]
            verdict = "" if not checks else ("met" if all(checks) else "MISSED")
            alloc_text = "" if allocs is None else "%.2f" % allocs
            if needed is not None:
                alloc_text += " (needed %.2f)" % needed
            rows.append((name, human(rate) + unit if rate else "", human(b["limit"]) + unit if "limit" in b else "",
                         "" if ratio is None else "%.2f" % ratio, "" if target is None else "%.2f" % target,
                         alloc_text, "; ".join(text for text, _ in further), verdict))
            parts = name.split("/")
            if parts[0] in WRITER_KINDS and len(parts) >= 2:
                writers.append((parts[1], WRITER_KINDS[parts[0]], "%.0f" % (rate or 0), "%.0f" % b.get("limit", 0),
                                "" if ratio is None else "%.2f" % ratio, "" if target is None else "%.2f" % target,
                                verdict))
    table(rows, ("benchmark", "rate", "limit", "ratio", "target", "allocs/item", "further targets", ""))
    if others:
        print("\nwithout a limit:")
        for name, rate in others:
            print("  %s  %s" % (name, rate))
    if writers:
        # The output writers' rows above, gathered where the formats can be compared.
        print("\noutput formats:")
        table(sorted(writers), ("format", "kind", "messages/s", "limit/s", "ratio", "target", ""))
    met = sum(1 for r in rows if r[-1] == "met")
    missed = sum(1 for r in rows if r[-1].startswith("MISSED"))
    print("\n%d rows with a target: %d met, %d missed" % (met + missed, met, missed))
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
