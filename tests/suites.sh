#!/bin/sh
# make check's suites one after another, each timed: the first that fails
# ends the run. Prints each suite's time as it ends, and all of them at the
# end.
#
#   sh tests/suites.sh MAKE SUITE...
set -u
make=$1
shift
times=""
status=0
for suite in "$@"; do
  t0=$(date +%s)
  $make --no-print-directory "$suite"
  status=$?
  took=$(( $(date +%s) - t0 ))
  times="$times$(printf '  %-16s %5d s' "$suite" "$took")$( [ $status -eq 0 ] || echo '  FAILED')
"
  echo "check: $suite took $took s"
  [ $status -eq 0 ] || break
done
echo "check: the suites' times"
printf '%s' "$times"
exit $status
