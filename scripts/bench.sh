#!/usr/bin/env bash
# Builds the benchmarks in a Release build (build/release) and runs them, then prints one table:
# each benchmark's rate, the limit it measured in the same process on the same data, their
# ratio (how many times slower than the limit) and, where a benchmark names one, the target
# ratio, every benchmark with a limit, ratio or target included whatever counters it reports
# its rate by; the last line counts the rows that met and missed their targets (a program that
# failed counts as missed). Figures are for people; CI builds the benchmarks but does not judge them.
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
failed=()
for program in build/release/bench/*_bench; do
  name=${program##*/}
  # A program with nothing matching the filter writes no results; skip it.
  [[ -n $("$program" --benchmark_filter="$filter" --benchmark_list_tests 2>/dev/null) ]] || continue
  echo "running $name"
  # What the last program left for the disk to write back must not fall into this one's timings.
  sync
  # A program that fails is reported and counted as a missed row; the others still run.
  "$program" --benchmark_filter="$filter" --benchmark_out="$out/$name.json" \
    --benchmark_out_format=json --benchmark_format=console >"$out/$name.txt" 2>&1 ||
    { tail -40 "$out/$name.txt"; rm -f "$out/$name.json"; failed+=("--failed=$name"); }
done
shopt -s nullglob
results=("$out"/*.json)
((${#results[@]} + ${#failed[@]})) || { echo "no benchmark matches '$filter'"; exit 1; }
# One table of every benchmark, the output writers once more by format, and a closing line that
# counts the rows that met and missed their targets.
/usr/bin/python3 scripts/bench_table.py "${results[@]}" "${failed[@]}"
