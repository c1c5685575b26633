#!/usr/bin/env bash
# Sets up a Debian 12 machine, builds everything and runs all tests:
#   1. installs the missing Debian packages (scripts/packages.txt),
#   2. builds with AddressSanitizer and UndefinedBehaviorSanitizer and runs every test (ctest),
#      the saved fuzz corpora included,
#   3. builds the threaded test programs with ThreadSanitizer and runs them.
# The libFuzzer runs themselves are scripts/fuzz.sh, run after a decoder changes.
# Build folders live under build/; ccache keeps rebuilds short.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
scripts/setup.sh

jobs=$(nproc)
# Let fresh clones in other folders reuse the compiler cache; precompiled headers need the
# sloppiness settings to be cached at all.
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime

cmake -S . -B build/asan -G Ninja -DKRNX_SANITIZE=ON
cmake --build build/asan -j "$jobs"
# The tests must not depend on the caller's environment.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
(cd build/asan && ctest --output-on-failure -j "$jobs" --timeout 600)

cmake -S . -B build/tsan -G Ninja -DKRNX_TSAN=ON -DKRNX_BENCH=OFF
cmake --build build/tsan -j "$jobs" --target krnx_threaded_tests
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
# The tests get these and the suppressions file; a probe test checks that both arrive.
export KRNX_CALLER_TSAN_OPTIONS=$TSAN_OPTIONS
(cd build/tsan && ctest --output-on-failure -j "$jobs" --timeout 900 -L threads)
echo "all tests passed"
