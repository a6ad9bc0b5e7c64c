#!/bin/sh
# make dist: the Linux and the Windows package, each holding the programs,
# README, the manual pages and the examples.
#
#   sh tools/dist.sh LINUX_BUILD_DIR WINDOWS_BUILD_DIR NAME
#
# Writes NAME-linux-x86_64.tar.gz (bin/, man/man1/ with the pages as
# written) and NAME-windows-x86_64.zip (the .exe programs, and README and the
# manual pages as text with CR LF line ends) in the current directory.
set -eu
linux=$(cd "$1" && pwd)
windows=$(cd "$2" && pwd)
name=$3
src=$(cd "$(dirname "$0")/.." && pwd)
stage=$(mktemp -d /tmp/zvdistXXXXXX)
trap 'rm -rf "$stage"' EXIT

programs="zirivez vedump"
[ -x "$linux/zirivez-ls" ] && programs="$programs zirivez-ls"

# Linux
top="$stage/$name-linux-x86_64"
mkdir -p "$top/bin" "$top/man/man1" "$top/examples"
for p in $programs; do cp "$linux/$p" "$top/bin/"; done
cp "$src/README.md" "$top/"
cp "$src"/man/*.1 "$top/man/man1/"
cp "$src"/examples/* "$top/examples/"
tar -C "$stage" -czf "$name-linux-x86_64.tar.gz" "$name-linux-x86_64"

# Windows
top="$stage/$name-windows-x86_64"
mkdir -p "$top/man" "$top/examples"
for p in $programs; do cp "$windows/$p.exe" "$top/"; done
crlf() { sed 's/\r$//; s/$/\r/'; }
crlf < "$src/README.md" > "$top/README.txt"
for page in "$src"/man/*.1; do
  groff -man -Tutf8 -P-c "$page" 2> /dev/null | col -bx | crlf > "$top/man/$(basename "$page" .1).txt"
done
cp "$src"/examples/*.VEL "$src"/examples/*.INC "$top/examples/"
rm -f "$name-windows-x86_64.zip"
(cd "$stage" && zip -qr - "$name-windows-x86_64") > "$name-windows-x86_64.zip"
echo "dist: $name-linux-x86_64.tar.gz $name-windows-x86_64.zip"
