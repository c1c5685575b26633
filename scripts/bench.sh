#!/usr/bin/env bash
# Builds the benchmarks in a Release build (build/release) and runs them, then prints one table:
# each benchmark's rate, the limit it measured in the same process on the same data, their
# ratio (how many times slower than the limit) and, where a benchmark names one, the target
# ratio. Figures are for people; CI builds the benchmarks but does not judge them.
#   scripts/bench.sh [FILTER]   (a Google Benchmark filter regex, default: all)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
scripts/setup.sh

filter=${1:-.}
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKRNX_TESTS=OFF -DKRNX_BENCH=ON
cmake --build build/release -j "$(nproc)"

out="$root/build/release/bench-results"
mkdir -p "$out"
# Results of an earlier run must not show up in this run's table.
rm -f "$out"/*.json "$out"/*.txt
for program in build/release/bench/*_bench; do
  name=${program##*/}
  # A program with nothing matching the filter writes no results; skip it.
  [[ -n $("$program" --benchmark_filter="$filter" --benchmark_list_tests 2>/dev/null) ]] || continue
  echo "running $name"
  "$program" --benchmark_filter="$filter" --benchmark_out="$out/$name.json" \
    --benchmark_out_format=json --benchmark_format=console >"$out/$name.txt" 2>&1 ||
    { cat "$out/$name.txt"; exit 1; }
done
shopt -s nullglob
results=("$out"/*.json)
((${#results[@]})) || { echo "no benchmark matches '$filter'"; exit 1; }
status=0
/usr/bin/python3 scripts/bench_table.py "${results[@]}" || status=$?
# The output writers once more, one row per format (benchmarks BM_TextWriter/<format>,
# BM_RawWriter/<format>, BM_PacketWriter/<format> and BM_BinaryWriter/<format>): the rows above,
# gathered where the formats can be compared.
/usr/bin/python3 - "${results[@]}" <<'PYTHON'
import json, sys
rows = []
for path in sys.argv[1:]:
    text = open(path).read()
    for b in (json.loads(text).get("benchmarks", []) if text.strip() else []):
        parts = b["name"].split("/")
        if b.get("run_type") == "aggregate" or parts[0] not in ("BM_TextWriter", "BM_RawWriter", "BM_PacketWriter", "BM_BinaryWriter") or len(parts) < 2:
            continue
        rate, limit, ratio, target = b.get("items_per_second", 0), b.get("limit", 0), b.get("ratio", 0), b.get("target")
        verdict = "" if not target else ("met" if ratio <= target else "MISSED")
        rows.append((parts[1], {"BM_TextWriter": "text", "BM_PacketWriter": "packet", "BM_BinaryWriter": "binary"}.get(parts[0], "raw"), "%.0f" % rate, "%.0f" % limit,
                     "%.2f" % ratio, "%.2f" % target if target else "", verdict))
if rows:
    head = ("format", "kind", "messages/s", "limit/s", "ratio", "target", "")
    widths = [max(len(r[i]) for r in rows + [head]) for i in range(len(head))]
    print("\noutput formats:")
    for r in [head] + sorted(rows):
        print("  ".join(c.ljust(w) for c, w in zip(r, widths)))
PYTHON
exit $status
