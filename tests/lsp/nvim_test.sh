#!/bin/sh
# Runs the Neovim client test against zirivez-ls in a scratch directory, with
# Neovim's own configuration and state kept out (no user config, a scratch
# HOME and XDG directories), every wait bounded.
#   nvim_test.sh ZIRIVEZ-LS SOURCE-DIR
set -u
ls=$1
here=$2/tests/lsp
command -v nvim >/dev/null 2>&1 || { echo "nvim is not installed (sh install-deps check)"; exit 1; }
work=$(mktemp -d /tmp/zvXXXXXX) || exit 1
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/src" "$work/home" "$work/config" "$work/data" "$work/state" "$work/cache"
cp "$here/MAIN.VEL" "$here/BODY.INC" "$work/src/"
HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data \
XDG_STATE_HOME=$work/state XDG_CACHE_HOME=$work/cache \
ZIRIVEZ_LS=$ls WORKDIR=$work/src \
  timeout 120 nvim --headless --clean -u NONE -i NONE -n -c "luafile $here/nvim_client.lua" </dev/null
status=$?
if [ $status -ne 0 ]; then
  [ $status -eq 124 ] && echo "FAIL: Neovim did not finish within 120 seconds"
  for log in "$work"/cache/nvim/lsp.log "$work"/state/nvim/lsp.log; do
    [ -f "$log" ] && { echo "--- $log (last lines)"; tail -n 40 "$log"; }
  done
fi
exit $status
