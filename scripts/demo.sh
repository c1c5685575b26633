#!/usr/bin/env bash
# The main job: a whole road through the client library against the simulated logger.
#   ./scripts/demo.sh [OUTPUT_FOLDER]        (default ./demo-output)
#   1. installs the missing Debian packages (scripts/setup.sh),
#   2. builds Release under build/release, only what the demo needs: the client library, the
#      demo logger and the example host of examples/,
#   3. starts the simulated logger with its embedded recording of every bus type and GPS on
#      127.0.0.42 (discovery, bus protocol and FTP where a client finds a logger: UDP 11104,
#      TCP 20010 and 21, which needs root, as the package installation does),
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
# The same configuration as scripts/bench.sh, so that the two share the build.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKRNX_TESTS=OFF -DKRNX_BENCH=ON > /dev/null
cmake --build "$build" -j "${KRNX_JOBS:-$(nproc)}" --target KRNXClientLib demologger krnx_demo_host > "$build/demo-build.log" ||
  { tail -40 "$build/demo-build.log"; exit 1; }

mkdir -p "$output"
output=$(cd "$output" && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/krnx-demo.XXXXXX")
logger_pid=
stop_logger() {
  if [[ -n $logger_pid ]] && kill -0 "$logger_pid" 2>/dev/null; then
    kill -TERM "$logger_pid" 2>/dev/null || true
    # It stops its FTP server and bus peer before it exits.
    for _ in $(seq 1 100); do kill -0 "$logger_pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$logger_pid" 2>/dev/null || true
    wait "$logger_pid" 2>/dev/null || true
  fi
  logger_pid=
  rm -rf "$scratch"
}
trap stop_logger EXIT
trap 'exit 130' INT TERM

"$build/tests/support/simlogger/demologger" --folder "$scratch/logger" > "$scratch/logger.out" 2> "$scratch/logger.err" &
logger_pid=$!
address=
for _ in $(seq 1 600); do
  address=$(sed -n 's/^LISTENING //p' "$scratch/logger.out")
  [[ -n $address ]] && break
  kill -0 "$logger_pid" 2>/dev/null || break
  sleep 0.1
done
if [[ -z $address ]]; then
  echo "the demo logger did not start:"
  cat "$scratch/logger.err"
  exit 1
fi
read -r _ recorded_bytes recorded_items recording < <(grep '^RECORDING ' "$scratch/logger.out")
echo "simulated logger on $address: $recorded_items recorded items, $((recorded_bytes / 1000000)) MB"

host_out="$scratch/host.out"
"$build/examples/krnx_demo_host" "$address" "$output" | tee "$host_out"

# The limit beside the demo's own time: copying the recording's bytes with cp, in this run.
start=$(date +%s%N)
cp -r "$recording" "$scratch/copy"
cp_nanoseconds=$(($(date +%s%N) - start))
read -r download conversion < <(sed -n 's/^timing: download \([0-9.]*\) s, conversion \([0-9.]*\) s$/\1 \2/p' "$host_out")
/usr/bin/python3 - "$download" "$conversion" "$cp_nanoseconds" "$recorded_bytes" <<'PYTHON'
import sys
download, conversion, cp, size = (float(v) for v in sys.argv[1:])
cp /= 1e9
total = download + conversion
print("demo: download %.2f s + conversion %.2f s = %.2f s for %.1f MB recorded; "
      "cp of the recording's bytes %.3f s in the same run (%.0f times as long)"
      % (download, conversion, total, size / 1e6, cp, total / max(cp, 1e-6)))
PYTHON
