#!/usr/bin/env bash
# The main job: a whole road through the client library against the simulated logger.
#   ./scripts/demo.sh [OUTPUT_FOLDER]        (default ./demo-output)
#   1. installs the missing Debian packages (scripts/setup.sh),
#   2. builds Release under build/release, only what the demo needs: the client library, the
#      demo logger and the example host of examples/,
#   3. in a network namespace of their own with nothing but loopback (scripts/demo-run.sh),
#      starts the simulated logger with its embedded recording of every bus type and GPS on
#      127.0.0.42 (discovery, keep-alives, bus protocol and FTP where a client finds a logger:
#      UDP 11104 and 11001, TCP 20010 and 21; README lists what it answers), and
#   4. runs the example host: it discovers the logger, connects, downloads all its data as a
#      sorted zip set into OUTPUT_FOLDER/set.zip and converts it into OUTPUT_FOLDER/converted/
#      as BLF, ASC, MDF 4.1 bus logging, pcapng, GPX and the maker's ASCII format, and prints a
#      line per output,
#   5. stops the logger (also when a step failed) and ends with the time of the download and
#      conversion beside the time cp takes to copy the recording's bytes in the same run.
# A second run into the same folder asks nothing and replaces the outputs of the first.
# KRNX_JOBS sets the build's parallel jobs (default: every core).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
output=${1:-./demo-output}
scripts/setup.sh

export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
build=build/release
echo "building the client library, the demo logger and the example host (Release, $build)"
# Release without the tests, with the demo logger; the benchmarks stay as the build has them, so
# that scripts/bench.sh shares it.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKRNX_TESTS=OFF -DKRNX_DEMO=ON > /dev/null
cmake --build "$build" -j "${KRNX_JOBS:-$(nproc)}" --target KRNXClientLib demologger krnx_demo_host > "$build/demo-build.log" ||
  { tail -40 "$build/demo-build.log"; exit 1; }

mkdir -p "$output"
output=$(cd "$output" && pwd)
# The logger and the host run in a network namespace of their own, with nothing but loopback: a
# client looks for loggers on every interface it has, and here nothing may go beyond this
# machine. The namespace also gives the logger its ports (21 is below 1024) without root.
unshare --net --map-root-user -- bash scripts/demo-run.sh "$build" "$output"
