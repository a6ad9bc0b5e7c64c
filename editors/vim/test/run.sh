#!/bin/sh
# Runs vim_test.lua in a headless Neovim that sees only the files of editors/vim.
#   sh editors/vim/test/run.sh SOURCE_DIR
set -eu
src=$(cd "$1" && pwd)
command -v nvim >/dev/null 2>&1 || { echo "nvim not found: run sh install-deps check" >&2; exit 1; }
tmp=$(mktemp -d /tmp/zvXXXXXX)
trap 'rm -rf "$tmp"' EXIT
mkdir "$tmp/home"
HOME=$tmp/home XDG_CONFIG_HOME=$tmp/home XDG_DATA_HOME=$tmp/home XDG_STATE_HOME=$tmp/home \
VEL_SOURCE=$src VEL_TMP=$tmp \
  nvim --headless -u NONE -i NONE -n --cmd "set rtp^=$src/editors/vim" \
    -c 'filetype plugin indent on' -c 'syntax on' -c "luafile $src/editors/vim/test/vim_test.lua" </dev/null
