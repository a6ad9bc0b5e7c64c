#!/bin/sh
# Packs editors/vscode as a .vsix with @vscode/vsce, the extension's runtime
# packages inside (both installed into build-npm/ by tests/vscode/install.sh),
# from a copy of the folder, so the checkout gains no node_modules.
#   sh tests/vscode/vsix.sh OUT.vsix
set -eu
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../.." && pwd)
ext=$src/editors/vscode
npmdir=$src/build-npm
out=$1
case $out in /*) ;; *) out=$(pwd)/$out ;; esac
vsce=$npmdir/vscode-test/node_modules/.bin/vsce
for f in "$vsce" "$npmdir/extension/node_modules/vscode-languageclient/package.json"; do
  [ -e "$f" ] || { echo "vsix.sh: $f is missing: run sh install-deps check" >&2; exit 1; }
done
stage=$(mktemp -d /tmp/zvXXXXXX)
trap 'rm -rf "$stage"' EXIT
cp -R "$ext/package.json" "$ext/package-lock.json" "$ext/extension.js" "$ext/language-configuration.json" \
  "$ext/syntaxes" "$ext/.vscodeignore" "$npmdir/extension/node_modules" "$stage/"
mkdir -p "$(dirname "$out")"
(cd "$stage" && "$vsce" package --allow-missing-repository --skip-license --out "$out" >/dev/null)
echo "vsix.sh: $out"
