#!/bin/sh
# Installs the extension's npm packages, pinned by package-lock.json, in a copy
# of the extension folder and runs the grammar test there, so the checkout
# gains no node_modules.
#   sh editors/vscode/test/run.sh SOURCE_DIR COPY_DIR MKSYNTAX
set -eu
src=$(cd "$1" && pwd)
copy=$2
mksyntax=$3
for tool in node npm; do
  command -v $tool >/dev/null 2>&1 || { echo "$tool not found: run sh install-deps check" >&2; exit 1; }
done
rm -rf "$copy"
mkdir -p "$copy"
ext=$src/editors/vscode
cp -R "$ext/package.json" "$ext/package-lock.json" "$ext/extension.js" \
  "$ext/language-configuration.json" "$ext/syntaxes" "$ext/test" "$copy/"
cd "$copy"
npm ci --ignore-scripts --no-audit --no-fund --loglevel=error
VEL_SOURCE=$src VEL_MKSYNTAX=$mksyntax node --test test/grammar.test.js
