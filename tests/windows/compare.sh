#!/bin/sh
# Runs the Linux and the Windows build (through wine) on the same cases in
# the same scratch directory and compares everything they leave: the console
# text, the exit status, every file written (object files, .PRP copies) byte
# for byte, and vedump's listing of every object file. The drive is the one
# difference allowed: full names read C: on Linux and Z: (wine's root) on
# Windows, in console lines and in the source name an object file stores.
#
#   sh tests/windows/compare.sh LINUX_BUILD_DIR WINDOWS_BUILD_DIR
#
# Wine runs in the prefix under the Windows build directory (as check.sh sets
# it up) unless WINEPREFIX says otherwise. Prints one line per case and exits
# 1 when any case differs.
set -u
linux=$(cd "$1" && pwd)
windows=$(cd "$2" && pwd)
src=$(cd "$(dirname "$0")/../.." && pwd)
wine=${ZIRIVEZ_WINE:-wine}
export WINEPREFIX="${WINEPREFIX:-$windows/wineprefix}" WINEDEBUG=-all
work=$(mktemp -d /tmp/zvXXXXXX)
[ -n "${ZIRIVEZ_KEEP:-}" ] || trap 'rm -rf "$work"' EXIT
failed=0
caseenv= # more of the environment for one case

# A file with errors in two procedures.
bad='PROC a:\r\n  PRINT 1 +\r\nENDP\r\nPROC b:\r\n  PRINT "b"\r\n  x%% = \r\nENDP\r\n'

# The scratch directory as a case finds it: the examples and the bad file.
setup() {
  rm -rf "$work/run" && mkdir "$work/run"
  cp "$src"/examples/*.VEL "$src"/examples/*.INC "$work/run/"
  printf "$bad" > "$work/run/BAD.VEL"
}

# Every file of the run directory that the setup did not put there.
newfiles() {
  (cd "$work/run" && for f in *; do
    case $f in *.VEL | *.INC) cmp -s "$f" "$src/examples/$f" 2>/dev/null && continue ;; esac
    [ "$f" = BAD.VEL ] && continue
    echo "$f"
  done)
}

# Runs one build on a case: console text, status, new files and their
# listings go to $work/$1. The Windows side's drive is written as C:.
runside() {
  side=$1 jobs=$2; shift 2
  out=$work/$side
  rm -rf "$out" && mkdir "$out"
  setup
  if [ "$side" = linux ]; then
    (cd "$work/run" && env ZIRIVEZ_JOBS=$jobs $caseenv "$linux/zirivez" "$@" \
      > "$out/console" < /dev/null)
  else
    (cd "$work/run" && env ZIRIVEZ_JOBS=$jobs $caseenv "$wine" "$windows/zirivez.exe" "$@" \
      > "$out/console" < /dev/null)
  fi
  echo $? > "$out/status"
  for f in $(newfiles); do
    cp "$work/run/$f" "$out/$f"
    case $f in
      *.VEO | *.VEA)
        # The listing, and the listing with the source lines (the source
        # found again through the name the object file stores).
        if [ "$side" = linux ]; then
          (cd "$work/run" && "$linux/vedump" "$f" > "$out/$f.dump" 2>&1 < /dev/null
           "$linux/vedump" --source "$f" > "$out/$f.source" 2>&1 < /dev/null)
        else
          (cd "$work/run" && "$wine" "$windows/vedump.exe" "$f" > "$out/$f.dump" 2>&1 < /dev/null
           "$wine" "$windows/vedump.exe" --source "$f" > "$out/$f.source" 2>&1 < /dev/null)
        fi ;;
    esac
  done
  if [ "$side" = windows ]; then
    for f in "$out"/*; do
      LC_ALL=C sed 's/LOC::Z:/LOC::C:/g' "$f" > "$f.c" && mv "$f.c" "$f"
    done
  fi
}

# Every console line of the Windows run ends in exactly one CR LF.
crlfonly() {
  LC_ALL=C awk 'BEGIN { bad = 0 } { if ($0 !~ /\r$/ || $0 ~ /\r\r$/) bad = 1 } END { exit bad }' \
    "$work/windows/console"
}

compare() {
  name=$1; shift
  runside linux "$@"
  runside windows "$@"
  if diff -r "$work/linux" "$work/windows" > "$work/diff" && crlfonly; then
    echo "same    $name ($(ls "$work/linux" | wc -l) files, status $(cat "$work/linux/status"))"
  else
    echo "DIFFERS $name (status $(cat "$work/linux/status") on Linux, $(cat "$work/windows/status") on Windows)"
    grep -v '^Only in' "$work/diff" | head -40
    failed=1
  fi
}

for example in "$src"/examples/*.VEL; do
  stem=$(basename "$example" .VEL)
  compare "$stem" 1 "$(echo "$stem" | tr 'A-Z' 'a-z')"
done
compare "wild-card batch, one at a time" 1 '*.vel'
compare "wild-card batch, four workers" 4 '*.vel'
compare "errors in two procedures" 1 bad
compare "-p" 1 game -p
compare "-d" 1 hello -dDEBUG -dLEVEL=3
compare "-p and -d over a batch" 3 '*.VEL' -p -dDEBUG
compare "a drive on neither host" 1 'q:hello'
compare "a pattern that matches nothing" 1 'nothing*.vel'
compare "no arguments" 1
compare "a command tail past 127 characters" 1 hello "-d$(printf '%0120d' 0)"
compare "quoted arguments with blanks" 1 "hello -dA=1" "-dB"
caseenv=ZIRIVEZ_TEST_ARENA=100
compare "no arena" 1 hello
caseenv=ZIRIVEZ_TEST_FAILIO=write:2:ENOSPC
compare "a disk that fills up" 1 game
caseenv=

# The language server, when it is built: the same session (start, a file
# with an error, its diagnostics, shutdown) gives the same protocol bytes.
message() { printf 'Content-Length: %d\r\n\r\n%s' "${#1}" "$1"; }
if [ -x "$linux/zirivez-ls" ] && [ -f "$windows/zirivez-ls.exe" ]; then
  {
    message '{"jsonrpc":"2.0","id":1,"method":"initialize","params":{"processId":null,"rootUri":null,"capabilities":{}}}'
    message '{"jsonrpc":"2.0","method":"initialized","params":{}}'
    message '{"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":{"uri":"file:///tmp/x/BAD.VEL","languageId":"vel","version":1,"text":"PROC a:\r\n  PRINT 1 +\r\nENDP\r\n"}}}'
    message '{"jsonrpc":"2.0","id":2,"method":"shutdown"}'
    message '{"jsonrpc":"2.0","method":"exit"}'
  } > "$work/lsp.in"
  "$linux/zirivez-ls" < "$work/lsp.in" > "$work/lsp.linux"
  echo "status $?" >> "$work/lsp.linux"
  "$wine" "$windows/zirivez-ls.exe" < "$work/lsp.in" > "$work/lsp.windows"
  echo "status $?" >> "$work/lsp.windows"
  if cmp -s "$work/lsp.linux" "$work/lsp.windows" && grep -q publishDiagnostics "$work/lsp.linux"; then
    echo "same    zirivez-ls: a session with diagnostics"
  else
    echo "DIFFERS zirivez-ls: a session with diagnostics"
    cmp "$work/lsp.linux" "$work/lsp.windows"
    failed=1
  fi
fi

# Windows alone: the arguments come from the wide command line through code
# page 850 before the command tail is folded, so `été` names ETE.VEL (read
# in the ANSI code page, e-acute would fold to another letter).
setup
cp "$src/examples/HELLO.VEL" "$work/run/ETE.VEL"
(cd "$work/run" && "$wine" "$windows/zirivez.exe" "$(printf '\303\251t\303\251')" \
  > "$work/accents" < /dev/null)
status=$?
if [ $status -eq 0 ] && grep -q 'ETE.VEL translated ok' "$work/accents" && [ -f "$work/run/ETE.VEO" ]; then
  echo "same    arguments through code page 850 (Windows only)"
else
  echo "DIFFERS arguments through code page 850 (status $status)"
  cat "$work/accents"
  failed=1
fi
exit $failed
