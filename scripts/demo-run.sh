#!/usr/bin/env bash
# The part of scripts/demo.sh that runs in the demo's network namespace (nothing but loopback):
# starts the demo logger, runs the example host against it, stops the logger (also when a step
# failed) and prints the benchmark line.
#   scripts/demo-run.sh BUILD_FOLDER OUTPUT_FOLDER
set -euo pipefail
build=$1 output=$2
# ip lives in the administrator's folders, which a user's PATH may lack.
PATH=$PATH:/usr/sbin:/sbin
ip link set lo up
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
