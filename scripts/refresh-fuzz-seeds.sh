#!/usr/bin/env bash
# Refreshes the record seeds of the record-factory fuzz target from the message tests' round-trip
# fixtures: every record that a test decodes, writes back and prints lands in
# fuzz/corpus/message_factory/ under the name of its test. Hand-made seeds there stay.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/asan}
out=$root/fuzz/corpus/message_factory
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# The ctest entry runs the message tests' own suites of the executable they are built into.
KRNX_FUZZ_SEED_DIR=$scratch ctest --test-dir "$build" -R '^messages_tests$' --output-on-failure >/dev/null
rm -f "$out"/fixture-*
for f in "$scratch"/*; do
  [[ -e $f ]] || continue
  cp "$f" "$out/fixture-$(basename "$f")"
done
echo "$(ls "$scratch" | wc -l) seeds in $out"
