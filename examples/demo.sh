#!/bin/sh
# Translates the bundled example in a scratch directory and shows the result.
set -eu
prog=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d /tmp/zvXXXXXX)
trap 'rm -rf "$work"' EXIT
cp "$here/GAME.VEL" "$here/GAME.INC" "$work/"
cd "$work"
echo "\$ zirivez game.vel"
"$prog" game.vel || true
if [ -f GAME.VEO ]; then
  echo
  echo "GAME.VEO ($(wc -c < GAME.VEO) bytes):"
  if [ -x "$(dirname "$prog")/vedump" ]; then
    "$(dirname "$prog")/vedump" GAME.VEO
  else
    od -A x -t x1z GAME.VEO
  fi
fi
