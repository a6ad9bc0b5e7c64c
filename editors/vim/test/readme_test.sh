#!/bin/sh
# Runs the Neovim set-up of README.md, taken from README.md itself, as a new
# user would: the first ```lua block becomes ~/.config/nvim/init.lua of a
# scratch HOME, its '/path/to/zirivez' a checkout made of this source's
# editor files and the zirivez-ls under test; then Neovim opens a VEL source
# and readme_check.lua tries what the set-up promises.
#   sh editors/vim/test/readme_test.sh SOURCE_DIR ZIRIVEZ-LS
set -u
src=$(cd "$1" && pwd)
ls=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
command -v nvim >/dev/null 2>&1 || { echo "nvim not found: run sh install-deps check" >&2; exit 1; }
tmp=$(mktemp -d /tmp/zvXXXXXX) || exit 1
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/zirivez/build" "$tmp/home/.config/nvim" "$tmp/work"
ln -s "$src/editors" "$tmp/zirivez/editors"
ln -s "$ls" "$tmp/zirivez/build/zirivez-ls"
awk '/^```lua$/ && !seen { inside = 1; seen = 1; next } inside && /^```$/ { inside = 0 } inside' \
  "$src/README.md" >"$tmp/snippet.lua"
[ -s "$tmp/snippet.lua" ] || { echo "FAIL: README.md holds no \`\`\`lua block"; exit 1; }
placeholder=0
grep -q "'/path/to/zirivez'" "$tmp/snippet.lua" || {
  echo "FAIL: the README's set-up names no '/path/to/zirivez' (it runs as written)"
  placeholder=1
}
sed "s|'/path/to/zirivez'|'$tmp/zirivez'|" "$tmp/snippet.lua" >"$tmp/home/.config/nvim/init.lua"
cp "$src/editors/vim/test/readme_check.lua" "$tmp/check.lua"
# The module, its include file and a sound procedure, all with lower-case names.
printf 'PROC game:\n  LOCAL n%%\n#include "defs.inc"\n  n%% = helper%%:(1)\n  PRINT n%%\nENDP\n\nPROC helper%%:(a%%)\n  LOCAL b%%\n  b%% = = 1\n  RETURN a%%\nENDP\n' \
  >"$tmp/work/game.vel"
printf '  PRINT = 1\n' >"$tmp/work/defs.inc"
cd "$tmp/work" || exit 1
env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_STATE_HOME -u XDG_CACHE_HOME -u VIMINIT -u MYVIMRC \
  HOME="$tmp/home" WORKDIR="$tmp/work" \
  timeout 120 nvim --headless -i NONE -n game.vel -c "luafile $tmp/check.lua" </dev/null
status=$?
[ $status -eq 124 ] && echo "FAIL: Neovim did not finish within 120 seconds"
[ $placeholder -eq 0 ] || status=1
exit $status
