#!/usr/bin/env bash
# Installs the built libraries into a fresh prefix and builds a streaming host against the
# streaming library's package twice: with find_package, and with gcc and pkg-config (the
# client library comes with it both ways). Both must run and print what the library gave them.
# The example hosts' build list makes the streaming example host against the package too, and it
# streams the demo logger's buses (check_streaming.py's example run), in the network namespace
# the test runs in.
# Arguments: build folder, source folder, scratch folder, extra C flags (a sanitizer build's),
# then the build tree's demo logger and its converter of streamed records (check_streaming.py's
# peers).
set -euo pipefail
build=$1 source=$2 work=$3 cflags=${4:-} demologger=$5 convert=$6
rm -rf "$work"
mkdir -p "$work/tmp"
prefix=$work/prefix

cmake --install "$build" --prefix "$prefix" > "$work/install.log"
[[ -f $prefix/include/KRNXOnlineStreamingLib/KRNXOnlineStreamingLib.h ]] || { echo "header not installed"; exit 1; }
pcfile=$(find "$prefix" -name KRNXOnlineStreamingLib.pc)
[[ -n $pcfile ]] || { echo "no pkg-config file installed"; exit 1; }
libdir=$(dirname "$(find "$prefix" -name 'libKRNXOnlineStreamingLib.so' | head -1)")

check() {  # name, program
  LD_LIBRARY_PATH=$libdir TMPDIR=$work/tmp "$2" > "$work/$1.out"
  diff -u "$source/tests/streaming/streaming_consumer.expected" "$work/$1.out"
}

cmake -S "$source/tests/streaming/consumer" -B "$work/cmake-host" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_C_FLAGS="$cflags" -DCMAKE_EXE_LINKER_FLAGS="$cflags" > "$work/cmake-host.log"
cmake --build "$work/cmake-host" >> "$work/cmake-host.log"
check find_package "$work/cmake-host/streaming_consumer"

export PKG_CONFIG_PATH=$(dirname "$pcfile")
# shellcheck disable=SC2046,SC2086
gcc -std=c99 -pedantic -Wall -Werror $cflags $(pkg-config --cflags KRNXOnlineStreamingLib) \
  "$source/tests/streaming/streaming_consumer.c" $(pkg-config --libs KRNXOnlineStreamingLib) -o "$work/pkg-config-host"
check pkg-config "$work/pkg-config-host"

cmake -S "$source/examples" -B "$work/examples" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_C_FLAGS="$cflags" -DCMAKE_EXE_LINKER_FLAGS="$cflags" > "$work/examples.log"
cmake --build "$work/examples" --target krnx_stream_host >> "$work/examples.log"
/usr/bin/python3 "$source/tests/streaming/check_streaming.py" --logger "$demologger" --host "$work/examples/krnx_stream_host" \
  --convert "$convert" --work "$work/streamed" --source "$source" example > "$work/examples.out" 2>&1 ||
  { echo "the streaming example host built against $prefix did not stream:"; cat "$work/examples.out"; exit 1; }
echo "the streaming hosts built against $prefix and ran"
