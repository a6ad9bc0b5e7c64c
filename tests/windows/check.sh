#!/bin/sh
# make check-windows: the Windows build's tests under wine, from Linux.
#   1. every unit-level test program of build-win (tests/windows/CMakeLists.txt);
#   2. tests/windows/compare.sh: the Windows and the Linux programs on the same
#      cases give the same objects, listings, console lines and statuses;
#   3. wine_robust_test: a fault at every host call of one file's translation.
#
#   sh tests/windows/check.sh LINUX_BUILD_DIR WINDOWS_BUILD_DIR
#
# One wine prefix under the Windows build directory, set up once; wine says
# nothing of itself (WINEDEBUG=-all) and installs no add-ons.
set -u
linux=$(cd "$1" && pwd)
windows=$(cd "$2" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
export WINEPREFIX="$windows/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "check-windows: setting up the wine prefix $WINEPREFIX"
  wineboot -i > "$windows/wineboot.log" 2>&1 < /dev/null || { cat "$windows/wineboot.log"; exit 1; }
  wineserver -w
fi
failed=0
for test in "$windows"/*_test.exe; do
  name=$(basename "$test" .exe)
  if wine "$test" --gtest_brief=1 > "$windows/$name.log" 2>&1 < /dev/null; then
    echo "passed  $name under wine ($(grep -o '[0-9]* tests\? from [0-9]* test suites\? ran' "$windows/$name.log"))"
  else
    echo "FAILED  $name under wine"
    cat "$windows/$name.log"
    failed=1
  fi
done
sh "$here/compare.sh" "$linux" "$windows" || failed=1
ZIRIVEZ_TEST_PROGRAM="$windows/zirivez.exe" "$linux/wine_robust_test" --gtest_brief=1 \
  > "$windows/wine_robust_test.log" 2>&1 < /dev/null
if [ $? -eq 0 ]; then
  echo "passed  the fault walk of zirivez.exe under wine"
else
  echo "FAILED  the fault walk of zirivez.exe under wine"
  cat "$windows/wine_robust_test.log"
  failed=1
fi
exit $failed
