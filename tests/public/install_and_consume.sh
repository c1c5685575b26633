#!/usr/bin/env bash
# Installs the built client library into a fresh prefix and builds the C host against it twice:
# as a CMake project with find_package, and with gcc and pkg-config. Each host must run and print
# what the library gave it. The example hosts of examples/ build against it too.
# Arguments: build folder, source folder, scratch folder, extra C flags (the sanitizers of the
# build, which the hosts need to load an instrumented library).
set -euo pipefail
build=$1 source=$2 work=$3 cflags=${4:-}
rm -rf "$work"
mkdir -p "$work/tmp"
prefix=$work/prefix

cmake --install "$build" --prefix "$prefix" > "$work/install.log"
for f in include/KRNXClientLib/KRNXClientLib.h include/KRNXClientLib/KRNXRecords.h include/KRNXClientLib/KRNXDataOperations.h; do
  [[ -f $prefix/$f ]] || { echo "not installed: $f"; exit 1; }
done
pcfile=$(find "$prefix" -name KRNXClientLib.pc)
[[ -n $pcfile ]] || { echo "no pkg-config file installed"; exit 1; }
libdir=$(dirname "$(find "$prefix" -name 'libKRNXClientLib.so' | head -1)")
# The version the hosts must read is the one the installed library's file carries.
version=$(basename "$(readlink -f "$libdir/libKRNXClientLib.so")")
version=${version#libKRNXClientLib.so.}
sed "s/@LIBRARY_FILE_VERSION@/$version/" "$source/tests/public/host_check.expected" > "$work/host_check.expected"

check() {  # name, program
  TMPDIR=$work/tmp "$2" > "$work/$1.out"
  diff -u "$work/host_check.expected" "$work/$1.out"
}

# CMake package.
cmake -S "$source/tests/public/consumer" -B "$work/cmake-host" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_C_FLAGS="$cflags" -DCMAKE_EXE_LINKER_FLAGS="$cflags" > "$work/cmake-host.log"
cmake --build "$work/cmake-host" >> "$work/cmake-host.log"
check find_package "$work/cmake-host/host_check"

# pkg-config, with the installed tree only.
export PKG_CONFIG_PATH=$(dirname "$pcfile")
# shellcheck disable=SC2046,SC2086
gcc -std=c99 -pedantic -Wall -Werror $cflags $(pkg-config --cflags KRNXClientLib) \
  "$source/tests/public/host_check.c" $(pkg-config --libs KRNXClientLib) -o "$work/pkg-config-host"
LD_LIBRARY_PATH=$libdir check pkg-config "$work/pkg-config-host"

# The example hosts' own build list, against the installed package alone; the demo host (made
# when the installed headers have the data exports) answers a call without arguments with its
# usage (status 2), so it was linked and loaded.
cmake -S "$source/examples" -B "$work/examples" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_C_FLAGS="$cflags" -DCMAKE_EXE_LINKER_FLAGS="$cflags" > "$work/examples.log"
cmake --build "$work/examples" >> "$work/examples.log"
if [[ -f $prefix/include/KRNXClientLib/KRNXDataOperations.h ]]; then
  status=0
  "$work/examples/krnx_demo_host" 2> "$work/examples.out" || status=$?
  [[ $status -eq 2 ]] && grep -q "^usage: krnx_demo_host" "$work/examples.out" ||
    { echo "the example host built against $prefix did not run:"; cat "$work/examples.out"; exit 1; }
fi
echo "both hosts and the example hosts built against $prefix and ran"
