#!/bin/sh
# The extension in a real VS Code: packs it as a .vsix and runs vscode_test.js
# with code-server and the system's Chromium (installed by install-deps, never
# here). Fails, never skips, when a tool is missing.
#   sh tests/vscode/run.sh SOURCE_DIR OUT_DIR ZIRIVEZ-LS
set -eu
src=$(cd "$1" && pwd)
out=$2
ls=$3
command -v node >/dev/null 2>&1 || { echo "FAIL: node not found: run sh install-deps check"; exit 1; }
[ -x /usr/bin/chromium ] || { echo "FAIL: /usr/bin/chromium not found: run sh install-deps check"; exit 1; }
rm -rf "$out"
mkdir -p "$out"
sh "$src/tests/vscode/vsix.sh" "$out/zirivez-vel.vsix"
exec node "$src/tests/vscode/vscode_test.js" --server "$ls" --vsix "$out/zirivez-vel.vsix" --out "$out" \
  --chromium /usr/bin/chromium
