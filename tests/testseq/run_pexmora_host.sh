#!/usr/bin/env bash
# Runs a test-sequence host (examples/pexmora_host.c, built in the project or against an
# installed package) through one session with the simulated server and compares what the host
# printed, and then the requests the server read, with pexmora_host.expected.
# Arguments: the server program, the host program, a scratch folder, the expected file.
set -euo pipefail
server=$1 host=$2 work=$3 expected=$4
rm -rf "$work"
mkdir -p "$work"
mkfifo "$work/server.fifo"
"$server" --timeout 60 > "$work/server.fifo" &
server_pid=$!
exec 3< "$work/server.fifo"
# The first line tells the port; the rest comes when the session ends.
read -r -t 30 listening port <&3 || { echo "the server did not start"; kill "$server_pid" 2>/dev/null; exit 1; }
[[ $listening == LISTENING ]] || { echo "unexpected first line: $listening $port"; exit 1; }
cat <&3 > "$work/server.out" &
reader_pid=$!
status=0
timeout 60 "$host" "$port" > "$work/session.out" 2> "$work/host.err" || status=$?
server_status=0
wait "$server_pid" || server_status=$?
wait "$reader_pid" || true
cat "$work/server.out" >> "$work/session.out"
[[ $status -eq 0 ]] || { echo "the host ended with $status:"; cat "$work/host.err" "$work/session.out"; exit 1; }
[[ $server_status -eq 0 ]] || { echo "the server ended with $server_status"; cat "$work/session.out"; exit 1; }
diff -u "$expected" "$work/session.out"
echo "the test-sequence host ran its session against the simulated server"
