#!/usr/bin/env bash
# Installs the built deliverables into a fresh prefix and uses each from the installed tree alone
# (the hosts are built against the prefix, with no path into the source or build tree):
#   - the client library: a C host built twice, as a CMake project with find_package and with
#     gcc and pkg-config, must print what the library gave it; the example hosts' own build list
#     builds against the package, and the demo host downloads and converts the demo logger's
#     recording; a complex-filter run and a CCP/XCP DBC run find their schemas in the prefix,
#     also once the prefix has been moved;
#   - the test-sequence client library: the example host (find_package) and the same host built
#     with pkg-config, each through a session with the simulated server;
#   - Unwender: run from the prefix's bin/ with a stand-in uninstaller beside it.
# Runs in a network namespace of its own (the demo logger's fixed ports).
# Arguments: build folder, source folder, scratch folder, extra C flags (the sanitizers of the
# build, which the hosts need to load an instrumented library), then the test peers of the build
# tree: the demo logger, the simulated test-sequence server and the stand-in uninstaller.
set -euo pipefail
build=$1 source=$2 work=$3 cflags=${4:-} demologger=$5 testseq_server=$6 fake_uninstaller=$7
python=/usr/bin/python3
rm -rf "$work"
mkdir -p "$work/tmp"
prefix=$work/prefix

cmake --install "$build" --prefix "$prefix" > "$work/install.log"
for f in include/KRNXClientLib/KRNXClientLib.h include/KRNXClientLib/KRNXRecords.h include/KRNXClientLib/KRNXDataOperations.h \
         include/Pexmora/Pexmora.h lib/cmake/Pexmora/PexmoraConfig.cmake bin/Unwender; do
  [[ -f $prefix/$f ]] || { echo "not installed: $f"; exit 1; }
done
for schema in "$source"/data/xsd/*.xsd; do
  cmp -s "$schema" "$prefix/share/KRNXClientLib/xsd/$(basename "$schema")" || { echo "schema not installed: $schema"; exit 1; }
done
# The package files name the prefix relative to themselves, never the trees it was made in.
if grep -rlF -e "$source" -e "$(cd "$build" && pwd)" "$prefix/lib/cmake" "$prefix/lib/pkgconfig"; then
  echo "installed package files name the source or build tree"; exit 1
fi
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

# The demo host against the demo logger: a small recording, downloaded as a sorted set and
# converted; zipfile reads the set and python-can the BLF file.
mkfifo "$work/logger.fifo"
"$demologger" --items 3000 --folder "$work/logger" < /dev/null > "$work/logger.fifo" &
logger_pid=$!
trap 'kill $logger_pid 2>/dev/null || true' EXIT
exec 3< "$work/logger.fifo"
listening=no
while read -r -t 120 word _ <&3; do
  if [[ $word == LISTENING ]]; then listening=yes; break; fi
done
[[ $listening == yes ]] || { echo "the demo logger did not come up"; exit 1; }
cat <&3 > /dev/null &
TMPDIR=$work/tmp "$work/examples/krnx_demo_host" 127.0.0.42 "$work/demo" < /dev/null > "$work/demo.out" 2>&1 ||
  { echo "the demo host built against $prefix failed:"; cat "$work/demo.out"; exit 1; }
kill "$logger_pid"
wait "$logger_pid" || true
trap - EXIT
"$python" "$source/tests/public/installed_outputs.py" demo "$work/demo" > /dev/null

# A complex-filter run (pkg-config) and a CCP/XCP DBC run (find_package) whose inputs carry no
# schema: the library takes its own from the prefix.
gcc -std=c99 -pedantic -Wall -Werror $cflags $(pkg-config --cflags KRNXClientLib) \
  "$source/tests/public/filter_host.c" $(pkg-config --libs KRNXClientLib) -o "$work/filter-host"
mkdir -p "$work/set"
(cd "$work/set" && unzip -q "$work/demo/set.zip")
"$python" "$source/tests/public/installed_outputs.py" filter "$work/logger/expected.json" "$work/settings" > /dev/null
filter() {  # target folder, then the environment of the run
  local target=$1
  shift
  env "$@" TMPDIR="$work/tmp" "$work/filter-host" "$work/set" "$work/settings" "$target" "$work/tmp" \
    > "$target.out" 2>&1 || true
}
filter "$work/filtered" LD_LIBRARY_PATH="$libdir"
grep -q "^filter 1 error 0" "$work/filtered.out" || { echo "complex filter:"; cat "$work/filtered.out"; exit 1; }
"$python" "$source/tests/public/installed_outputs.py" csv "$work/logger/expected.json" "$work/filtered" > /dev/null
# The prefix's schemas are what made it work: without them the run names the one it missed.
mkdir -p "$work/no-schemas"
filter "$work/unfiltered" LD_LIBRARY_PATH="$libdir" KRNX_SCHEMA_DIR="$work/no-schemas"
grep -q "^filter 0 error 88 " "$work/unfiltered.out" && grep -qxF "schema not found: ComplexFilter.xsd, looked in \
$work/settings/etc/ (No such file or directory), $work/no-schemas/ (No such file or directory)" "$work/unfiltered.out" ||
  { echo "complex filter without schemas:"; cat "$work/unfiltered.out"; exit 1; }

mkdir -p "$work/ccpxcp-xml" "$work/ccpxcp-dbc"
"$python" "$source/tests/support/ccpxcpsetup.py" write "$work/ccpxcp-xml" mixed
TMPDIR=$work/tmp "$work/cmake-host/ccpxcp_dbc_host" "$work/ccpxcp-xml" "$work/ccpxcp-dbc" "$work/tmp" \
  > "$work/ccpxcp.out" 2>&1 || { echo "CCP/XCP DBC files:"; cat "$work/ccpxcp.out"; exit 1; }
[[ $("$python" "$source/tests/support/ccpxcpsetup.py" dbc "$work/ccpxcp-xml" "$work/ccpxcp-dbc") == ok ]]

# The test-sequence client library: the example host (its package) and the same host built with
# pkg-config, each through one session with the simulated server.
gcc -std=c99 -pedantic -Wall -Werror $cflags $(pkg-config --cflags Pexmora) "$source/examples/pexmora_host.c" \
  $(pkg-config --libs Pexmora) -o "$work/pexmora-host"
bash "$source/tests/testseq/run_pexmora_host.sh" "$testseq_server" "$work/examples/krnx_pexmora_host" \
  "$work/pexmora-cmake" "$source/tests/testseq/pexmora_host.expected" > /dev/null
LD_LIBRARY_PATH=$libdir bash "$source/tests/testseq/run_pexmora_host.sh" "$testseq_server" "$work/pexmora-host" \
  "$work/pexmora-pkg-config" "$source/tests/testseq/pexmora_host.expected" > /dev/null

# Unwender from bin/, with a stand-in uninstaller beside it that writes a log and its marker.
cp "$fake_uninstaller" "$prefix/bin/uninst.exe"
printf 'uninstalled the product\r\n' > "$prefix/bin/uninst.log"
printf 'log=uninst.log\nmarker=now\n' > "$prefix/bin/uninst.cfg"
TMPDIR=$work/tmp "$prefix/bin/Unwender" 2> "$work/unwender.err" || { echo "Unwender:"; cat "$work/unwender.err"; exit 1; }
[[ $(cat "$work/unwender.err") == "uninstalled the product" ]] || { echo "Unwender echoed:"; cat "$work/unwender.err"; exit 1; }
rm "$prefix/bin/uninst.exe" "$prefix/bin/uninst.log" "$prefix/bin/uninst.cfg" "$prefix/bin/args.bin"

# A moved package still finds its schemas beside its library.
mv "$prefix" "$work/moved"
filter "$work/filtered-moved" LD_LIBRARY_PATH="$work/moved/${libdir#"$prefix"/}"
grep -q "^filter 1 error 0" "$work/filtered-moved.out" || { echo "moved prefix:"; cat "$work/filtered-moved.out"; exit 1; }
mv "$work/moved" "$prefix"
echo "every deliverable was used from $prefix: hosts built against it and ran"
