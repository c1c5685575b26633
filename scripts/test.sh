#!/usr/bin/env bash
# Sets up a Debian 12 machine, builds everything and runs all tests:
#   1. installs the missing Debian packages (scripts/packages.txt),
#   2. builds with AddressSanitizer and UndefinedBehaviorSanitizer and runs every test (ctest),
#      the saved fuzz corpora included,
#   3. builds Release, the optimised build users get (the library as scripts/demo.sh builds it),
#      with the tests and the benchmarks (built, not run), under build/release-tests: freed
#      memory comes back at once there, where the sanitizers' quarantine keeps it away,
#   4. runs every test in that build while the threaded test programs build with
#      ThreadSanitizer under build/tsan, then runs those.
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

# The benchmarks build in the Release stage, where they are meant to run.
cmake -S . -B build/asan -G Ninja -DKRNX_SANITIZE=ON -DKRNX_BENCH=OFF
cmake --build build/asan -j "$jobs"
# The tests must not depend on the caller's environment.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
(cd build/asan && ctest --output-on-failure -j "$jobs" --timeout 600)

release=build/release-tests
# The test programs themselves compile without optimisation, as in the sanitizer builds: they
# are mostly expanded test macros and tables, and the optimiser takes twice as long over them;
# what they test is the Release build of the libraries.
cmake -S . -B "$release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKRNX_BENCH=ON -DKRNX_TEST_COMPILE_OPTIONS=-O0
cmake --build "$release" -j "$jobs"
# The optimised build's tests mostly wait for their peers: they run while ThreadSanitizer's
# build takes the processors they leave (the build at low priority, so that the tests keep their
# pace). In a session of their own, so that a failure of that build stops them too; never beside
# another ctest run, since both would take the same fixed ports.
release_log="$root/$release/ctest.log"
# shellcheck disable=SC2016  # the inner shell expands its own arguments
setsid bash -c 'cd "$1" && exec ctest --output-on-failure -j "$2" --timeout 600' _ "$release" "$jobs" \
  > "$release_log" 2>&1 &
release_tests=$!
trap 'kill -- -"$release_tests" 2>/dev/null || true' EXIT

cmake -S . -B build/tsan -G Ninja -DKRNX_TSAN=ON -DKRNX_BENCH=OFF
nice -n 10 cmake --build build/tsan -j "$jobs" --target krnx_threaded_tests

release_status=0
wait "$release_tests" || release_status=$?
trap - EXIT
echo "---- tests of the Release build ($release)"
cat "$release_log"
[[ $release_status -eq 0 ]] || exit "$release_status"

export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
# The tests get these and the suppressions file; a probe test checks that both arrive.
export KRNX_CALLER_TSAN_OPTIONS=$TSAN_OPTIONS
(cd build/tsan && ctest --output-on-failure -j "$jobs" --timeout 900 -L threads)
echo "all tests passed"
