#!/bin/sh
# make check-cross: the program on other Linux hosts gives the same bytes.
# For each host (big-endian s390x, aarch64, i686 by default) it
#   1. cross-builds the tree in build-HOST/ with Debian's cross compiler
#      (cmake/HOST-linux-gnu.cmake), linked statically;
#   2. runs every test of that build with ctest, through qemu-user (i686
#      runs on this x86-64 kernel itself);
#   3. compares it with the native build on bench/samebytes's cases (the
#      examples, the bench corpus, the fuzz corpora, damaged copies and
#      generated modules): console, status, every file written and
#      vedump's listings and JSON of every object, the host's programs run
#      through the same emulator.
# Prints a line per step, the sample sizes, a table of the hosts and the
# time each took, and exits 1 when a test fails or a case differs.
#
#   sh tests/cross/check.sh NATIVE_BUILD_DIR [HOST...]
#
# JOBS (default: the processors) bounds the build's and the tests' jobs;
# CROSS_DAMAGES and CROSS_MODULES set how many damaged copies and
# generated modules samebytes compares on each host.
set -u
native=$(cd "$1" && pwd)
shift
src=$(cd "$(dirname "$0")/../.." && pwd)
hosts=${*:-s390x aarch64 i686}
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
damages=${CROSS_DAMAGES:-200}
modules=${CROSS_MODULES:-2000}
failed=0
table=""
started=$(date +%s)

# The emulator that runs a host's programs here (none: this kernel runs them).
emulator() {
  case $1 in
    s390x) echo qemu-s390x ;;
    aarch64) echo qemu-aarch64 ;;
    *) echo "" ;;
  esac
}

# samebytes knows --modules once it compares generated modules.
sample="--damages $damages"
if grep -q -- '--modules' "$src/bench/samebytes"; then
  sample="$sample --modules $modules"
  echo "check-cross: on each host every test, and samebytes with $damages damaged copies and $modules generated modules"
else
  echo "check-cross: on each host every test, and samebytes with $damages damaged copies"
fi

for host in $hosts; do
  t0=$(date +%s)
  dir=$src/build-$host
  run=$(emulator "$host")
  mkdir -p "$dir"
  if [ ! -f "$dir/CMakeCache.txt" ]; then
    cmake -S "$src" -B "$dir" -DCMAKE_TOOLCHAIN_FILE="$src/cmake/$host-linux-gnu.cmake" \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo > "$dir/configure.log" 2>&1 ||
      { cat "$dir/configure.log"; echo "FAILED  configuring build-$host"; failed=1; continue; }
  fi
  if ! cmake --build "$dir" -j "$jobs" > "$dir/build.log" 2>&1; then
    grep -v "statically linked applications requires" "$dir/build.log" | tail -40
    echo "FAILED  building build-$host"
    failed=1
    table="$table$host|build failed|-|$(( $(date +%s) - t0 )) s
"
    continue
  fi
  (cd "$dir" && ctest -j "$jobs" --output-on-failure > ctest.log 2>&1)
  tests=$?
  summary=$(grep -o '[0-9]* tests failed out of [0-9]*' "$dir/ctest.log")
  total=${summary##* }
  bad=${summary%% *}
  if [ "$tests" -eq 0 ] && [ -n "$total" ]; then
    echo "passed  the $total tests of build-$host${run:+ under $run}"
  else
    grep -A3 -E '\(Failed\)|\(Timeout\)|\(SEGFAULT\)|\*\*\*' "$dir/ctest.log" | tail -60
    echo "FAILED  ${bad:-?} of ${total:-?} tests of build-$host${run:+ under $run}"
    failed=1
  fi
  python3 "$src/bench/samebytes" "$native" "$dir" --after-prefix "$run" --jobs "$jobs" $sample \
    > "$dir/samebytes.log" 2>&1
  same=$?
  grep '^cases: ' "$dir/samebytes.log"
  verdict=$(grep -E '^[0-9]+ cases: ' "$dir/samebytes.log" | tail -1)
  cases=$(echo "$verdict" | sed -n 's/^\([0-9]*\) cases: .*/\1/p')
  differ=$(echo "$verdict" | sed -n 's/.*: \([0-9]*\) differ$/\1/p')
  if [ "$same" -eq 0 ]; then
    echo "passed  build-$host against $native: $verdict"
    identical="$cases of $cases"
  else
    grep DIFFERENT "$dir/samebytes.log" | head -40
    grep '^generated modules that differ' "$dir/samebytes.log"
    [ -n "$cases" ] || tail -20 "$dir/samebytes.log"
    echo "FAILED  build-$host against $native: $verdict"
    identical="$(( ${cases:-0} - ${differ:-${cases:-0}} )) of ${cases:-?}"
    failed=1
  fi
  table="$table$host|$(( ${total:-0} - ${bad:-0} )) of ${total:-?}|$identical|$(( $(date +%s) - t0 )) s
"
done

echo "host | unit tests passed | cases identical | time"
printf '%s' "$table" | sed 's/|/ | /g'
echo "check-cross took $(( $(date +%s) - started )) s"
exit $failed
