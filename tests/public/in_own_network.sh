#!/usr/bin/env bash
# Runs a test program in a network namespace of its own with only its loopback up, so that
# whatever the library under test sends (discovery broadcasts, keep-alive pings) stays inside.
# Exits 77, which ctest counts as skipped, when the system gives no such namespace.
# Arguments: the program and its arguments.
set -euo pipefail
if ! command -v ip > /dev/null || ! unshare --user --map-root-user --net true 2> /dev/null; then
  echo "no network namespace of our own here: skipped"
  exit 77
fi
exec unshare --user --map-root-user --net sh -c 'ip link set lo up && exec "$@"' sh "$@"
