#!/usr/bin/env bash
# Sets up a Debian 12 machine, builds everything and runs all tests:
#   1. installs the missing Debian packages (scripts/packages.txt),
#   2. builds with AddressSanitizer and UndefinedBehaviorSanitizer and runs the tests (ctest),
#   3. builds the libFuzzer targets with clang and runs each briefly on its saved corpus.
# Build folders live under build/; ccache keeps rebuilds short.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
scripts/setup.sh

jobs=$(nproc)
# Let fresh clones in other folders reuse the compiler cache.
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
fuzz_seconds=${KRNX_FUZZ_SECONDS:-10}

cmake -S . -B build/asan -G Ninja -DKRNX_SANITIZE=ON
cmake --build build/asan -j "$jobs"
# The tests must not depend on the caller's environment.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
(cd build/asan && ctest --output-on-failure -j "$jobs" --timeout 600)

CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DKRNX_FUZZ=ON -DKRNX_TESTS=OFF -DKRNX_BENCH=OFF
shopt -s nullglob
# Only the fuzz targets are built here (krnx_fuzzers exists once there is one).
if cmake --build build/fuzz --target help | grep -q '^krnx_fuzzers'; then
  cmake --build build/fuzz -j "$jobs" --target krnx_fuzzers
fi
for target in build/fuzz/fuzz/fuzz_*; do
  name=${target##*/fuzz_}
  # New inputs go to a scratch copy; the saved corpus in the source tree stays as it is.
  work="build/fuzz/run/$name"
  mkdir -p "$work"
  echo "fuzzing $name for ${fuzz_seconds}s"
  "$target" -max_total_time="$fuzz_seconds" -rss_limit_mb=2048 -print_final_stats=0 \
    "$work" "$root/fuzz/corpus/$name" 2>"build/fuzz/run/$name.log" ||
    { tail -n 60 "build/fuzz/run/$name.log"; exit 1; }
done
echo "all tests passed"
