#!/usr/bin/env bash
# Sets up a Debian 12 machine, builds everything and runs all tests:
#   1. installs the missing Debian packages (scripts/packages.txt),
#   2. builds with AddressSanitizer and UndefinedBehaviorSanitizer and runs every test (ctest),
#      the saved fuzz corpora included,
#   3. meanwhile builds Release, the optimised build users get (the library as scripts/demo.sh
#      builds it), with the tests and the benchmarks (built, not run), under build/release-tests:
#      freed memory comes back at once there, where the sanitizers' quarantine keeps it away
#      (the benchmarks' own code unoptimised: bench.sh measures a build of its own),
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

# Test programs mostly wait for their peers (a simulated logger, its time-outs, a network
# namespace): ctest runs more of them at once than there are processors.
test_jobs=$((jobs + (jobs + 1) / 2))
# A ctest run in a session of its own in the background, its output in a log, so that a build
# can take the processors it leaves (the build at low priority, so that the tests keep their
# pace), and so that a failure of that build stops the tests too. Never two runs at once: both
# would take the same fixed ports.
background_tests() {  # folder, ctest arguments...
  local folder=$1
  shift
  # shellcheck disable=SC2016  # the inner shell expands its own arguments
  setsid bash -c 'cd "$1" && shift && exec ctest --output-on-failure "$@"' _ "$folder" "$@" \
    > "$root/$folder/ctest.log" 2>&1 &
  tests_pid=$!
  trap 'kill -- -"$tests_pid" 2>/dev/null || true' EXIT
}
wait_for_tests() {  # folder, title
  local status=0
  wait "$tests_pid" || status=$?
  trap - EXIT
  echo "---- $2 ($1)"
  cat "$root/$1/ctest.log"
  [[ $status -eq 0 ]] || exit "$status"
}

# The benchmarks build in the Release stage, where they are meant to run.
cmake -S . -B build/asan -G Ninja -DKRNX_SANITIZE=ON -DKRNX_BENCH=OFF
cmake --build build/asan -j "$jobs"
# The tests must not depend on the caller's environment.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
background_tests build/asan -j "$test_jobs" --timeout 600

release=build/release-tests
# The test programs themselves compile without optimisation, as in the sanitizer builds: they
# are mostly expanded test macros and tables, and the optimiser takes twice as long over them;
# what they test is the Release build of the libraries. So do the benchmarks' own sources here,
# where they are only built (scripts/bench.sh measures a build of its own).
cmake -S . -B "$release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKRNX_BENCH=ON -DKRNX_BENCH_BUILD_ONLY=ON \
  -DKRNX_TEST_COMPILE_OPTIONS=-O0
nice -n 10 cmake --build "$release" -j "$jobs"
wait_for_tests build/asan "tests under AddressSanitizer and UndefinedBehaviorSanitizer"

background_tests "$release" -j "$test_jobs" --timeout 600
cmake -S . -B build/tsan -G Ninja -DKRNX_TSAN=ON -DKRNX_BENCH=OFF
nice -n 10 cmake --build build/tsan -j "$jobs" --target krnx_threaded_tests
wait_for_tests "$release" "tests of the Release build"

export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
# The tests get these and the suppressions file; a probe test checks that both arrive.
export KRNX_CALLER_TSAN_OPTIONS=$TSAN_OPTIONS
(cd build/tsan && ctest --output-on-failure -j "$test_jobs" --timeout 900 -L threads)
echo "all tests passed"
