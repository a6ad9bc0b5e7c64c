#!/bin/sh
# Installs what the VS Code test and `make vsix` run, from the npm registry
# alone, pinned by package-lock.json files, into build-npm/ of the checkout
# (outside the sources, kept by make clean): build-npm/vscode-test/ the
# packages of tests/vscode/package.json (code-server, playwright-core,
# @vscode/vsce), build-npm/extension/ the extension's runtime packages
# (vscode-languageclient, of editors/vscode/package.json). Nothing is
# downloaded from elsewhere: install scripts are not run (code-server's would
# install VS Code's modules its own way, and @vscode/ripgrep's fetches rg from
# the internet), so their work is done here: VS Code's modules as its
# npm-shrinkwrap.json has them, the native modules compiled against the
# installed node's headers, Debian's rg put where @vscode/ripgrep expects its
# own. Run by install-deps; does nothing when the installed packages are those
# of the lock files.
#   sh tests/vscode/install.sh
set -eu
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../.." && pwd)
deps=$src/build-npm/vscode-test
ext=$src/build-npm/extension
for tool in node npm rg python3 make g++; do
  command -v $tool >/dev/null 2>&1 || { echo "install.sh: $tool not found: run sh install-deps check" >&2; exit 1; }
done

stamp=$deps/node_modules/.zirivez-installed
extstamp=$ext/node_modules/.zirivez-installed
if cmp -s "$here/package-lock.json" "$stamp" && cmp -s "$src/editors/vscode/package-lock.json" "$extstamp"; then
  exit 0
fi
mkdir -p "$deps" "$ext"
cp "$here/package.json" "$here/package-lock.json" "$deps/"
cp "$src/editors/vscode/package.json" "$src/editors/vscode/package-lock.json" "$ext/"

# code-server's own install script refuses to run as root without this.
export npm_config_unsafe_perm=true
# node-gyp compiles against the headers of the node that runs it (its
# include/node), never ones it would download.
npm_config_nodedir=$(node -p "require('path').resolve(process.execPath, '..', '..')")
export npm_config_nodedir
[ -f "$npm_config_nodedir/include/node/node.h" ] ||
  { echo "install.sh: no node headers in $npm_config_nodedir/include/node" >&2; exit 1; }
gyp=$(dirname "$(readlink -f "$(command -v npm)")")/../node_modules/node-gyp/bin/node-gyp.js
[ -f "$gyp" ] || gyp=$(command -v node-gyp) ||
  { echo "install.sh: node-gyp not found (npm's own, or on PATH)" >&2; exit 1; }
quiet="--no-audit --no-fund --loglevel=error"

echo "install.sh: the extension's packages (build-npm/extension)"
rm -f "$extstamp"
(cd "$ext" && npm ci --omit=dev --ignore-scripts $quiet)
cp "$ext/package-lock.json" "$extstamp"

echo "install.sh: code-server, playwright-core and @vscode/vsce (build-npm/vscode-test)"
rm -f "$stamp"
(cd "$deps" && npm ci --ignore-scripts $quiet)
# argon2 (code-server's password hashing) built from its sources.
(cd "$deps" && npm rebuild argon2 --build-from-source $quiet)

vscode=$deps/node_modules/code-server/lib/vscode
echo "install.sh: VS Code's modules (code-server's lib/vscode)"
# As code-server's own install script does it: npm install, which follows
# their npm-shrinkwrap.json (npm ci refuses it: it lacks an entry or two).
(cd "$vscode" && npm install --omit=dev --ignore-scripts $quiet)
(cd "$vscode/extensions" && npm install --omit=dev --ignore-scripts $quiet)
for m in kerberos node-pty @vscode/spdlog native-watchdog @parcel/watcher @vscode/deviceid; do
  echo "install.sh: compiling $m"
  log=$(mktemp)
  if ! (cd "$vscode/node_modules/$m" && node "$gyp" rebuild -j 4 >"$log" 2>&1); then
    tail -n 30 "$log" >&2
    rm -f "$log"
    echo "install.sh: $m did not compile" >&2
    exit 1
  fi
  rm -f "$log"
done
mkdir -p "$vscode/node_modules/@vscode/ripgrep/bin"
ln -sf "$(command -v rg)" "$vscode/node_modules/@vscode/ripgrep/bin/rg"
# What code-server's install script links: the modules VS Code looks for in
# node_modules.asar, and its command-line helpers.
ln -sfn node_modules "$vscode/node_modules.asar"
ln -sf code-linux.sh "$vscode/bin/remote-cli/code-server"
ln -sf browser-linux.sh "$vscode/bin/helpers/browser.sh"
cp "$here/package-lock.json" "$stamp"
echo "install.sh: done"
