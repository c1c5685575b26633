#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each on its saved corpus. Run it after a
# change to a decoder of outside bytes; CI only replays the saved corpora (ctest, in the
# sanitizer build of scripts/test.sh).
#   scripts/fuzz.sh [SECONDS] [TARGET...]   (default: 60 seconds each, every target)
# New inputs go to build/fuzz/run/NAME; crashes, logs and libFuzzer's own files stay under
# build/fuzz/run as well. A crashing input, once mended, belongs in fuzz/corpus/NAME.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
scripts/setup.sh

seconds=${1:-60}
shift || true
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1

CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DKRNX_FUZZ=ON -DKRNX_TESTS=OFF -DKRNX_BENCH=OFF
cmake --build build/fuzz -j "$(nproc)" --target krnx_fuzzers

targets=("$@")
if ((${#targets[@]} == 0)); then
  for t in build/fuzz/fuzz/fuzz_*; do targets+=("${t##*/fuzz_}"); done
fi
run="$root/build/fuzz/run"
mkdir -p "$run"
failed=()
for name in "${targets[@]}"; do
  target="$root/build/fuzz/fuzz/fuzz_$name"
  [[ -x $target ]] || { echo "no fuzz target $name"; exit 2; }
  mkdir -p "$run/$name"
  echo "fuzzing $name for ${seconds}s"
  # Run from build/fuzz/run so whatever libFuzzer writes to its working folder lands there.
  if ! (cd "$run" && "$target" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=20 \
          -print_final_stats=1 -artifact_prefix="$run/$name-" \
          "$run/$name" "$root/fuzz/corpus/$name" >"$run/$name.log" 2>&1); then
    tail -n 60 "$run/$name.log"
    failed+=("$name")
  fi
done
if ((${#failed[@]})); then
  echo "fuzz targets that failed: ${failed[*]} (inputs and logs in $run)"
  exit 1
fi
echo "all fuzz targets ran clean"
