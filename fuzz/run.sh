#!/bin/sh
# Runs every fuzz target of a fuzz build for a bounded time, all at once:
#   fuzz/run.sh BUILDDIR SECONDS [TARGET...]
# FUZZJOBS=n runs n fuzzing processes per target on a shared corpus.
# Seeds each target's corpus from examples/ and the kept regression inputs,
# writes logs to BUILDDIR/fuzzlogs and any failing input to BUILDDIR/crashes.
set -eu
build=$(cd "$1" && pwd)
seconds=$2
shift 2
targets=${*:-"fuzz_core fuzz_prep fuzz_prog fuzz_vedump fuzz_lsp"}
top=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$build/fuzzlogs" "$build/crashes"
"$build/fuzz/mkdict" >"$build/vel.dict"

# Seeds: each example source (with its include file where it names one) in
# the input layout of the target; zero bytes separate the parts.
seed() {
    corpus=$build/corpus/$1
    mkdir -p "$corpus"
    for src in "$top"/examples/*.VEL; do
        name=$(basename "$src" .VEL)
        inc=$top/examples/$name.INC
        case $1 in
        fuzz_core) { printf '\000'; cat "$src"; } >"$corpus/seed-$name" ;;
        fuzz_lsp)
            { cat "$src"; printf '\000H\003\004\000K\005\002\000S\000'; } >"$corpus/seed-$name" ;;
        fuzz_prep | fuzz_prog)
            { cat "$src"; printf '\000'; [ -f "$inc" ] && cat "$inc"; printf '\000'; } \
                >"$corpus/seed-$name" ;;
        esac
    done
    if [ "$1" = fuzz_vedump ]; then
        for obj in "$build"/corpus/seedobjects/*; do
            [ -f "$obj" ] && cp "$obj" "$corpus"/
        done
    fi
    if [ "$1" = fuzz_core ]; then
        printf '\0011+2*K' >"$corpus/seed-expr"
        printf '\001SIN(PI/4)**2+$FF+&10000' >"$corpus/seed-expr2"
    fi
    if [ -d "$top/fuzz/regress/$1" ]; then
        cp "$top/fuzz/regress/$1"/* "$corpus"/ 2>/dev/null || true
    fi
}

# Object files for the dumper: the examples translated by the built program.
mkdir -p "$build/corpus/seedobjects"
if [ -x "$top/build/zirivez" ]; then
    scratch=$(mktemp -d /tmp/zvsXXXXXX)
    cp "$top"/examples/*.VEL "$top"/examples/*.INC "$scratch"/
    (cd "$scratch" && "$top/build/zirivez" '*.vel' >/dev/null) || true
    cp "$scratch"/*.VE[OA] "$build/corpus/seedobjects"/ 2>/dev/null || true
    rm -rf "$scratch"
fi

jobs=${FUZZJOBS:-1}
for t in $targets; do
    seed "$t"
    rm -rf "$build/fuzzlogs/$t"
    mkdir -p "$build/fuzzlogs/$t"
    (cd "$build/fuzzlogs/$t" && exec "$build/fuzz/$t" "$build/corpus/$t" -dict="$build/vel.dict" \
        -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -max_len=16384 \
        -close_fd_mask=1 -print_final_stats=1 -jobs="$jobs" -workers="$jobs" \
        -artifact_prefix="$build/crashes/$t-") >"$build/fuzzlogs/$t.log" 2>&1 &
done
status=0
wait || status=$?
# One line a target: its executions (summed over its processes) and whether
# any process met a fault (a crash, a failed check, a timeout, a leak).
for t in $targets; do
    # The jobs' own logs hold their figures (the parent repeats the last).
    joblogs=$(ls "$build/fuzzlogs/$t"/fuzz-*.log 2>/dev/null || echo "$build/fuzzlogs/$t.log")
    # shellcheck disable=SC2086 # the log lists are split on purpose
    runs=$(cat $joblogs | sed -n 's/^stat::number_of_executed_units: *//p' |
        awk '{ n += $1 } END { print n + 0 }')
    # shellcheck disable=SC2086
    if cat "$build/fuzzlogs/$t.log" $joblogs | grep -qE 'ERROR: |fuzz check failed|Test unit written'; then
        echo "$t: $runs executions in $seconds s, FAULT: see $build/fuzzlogs/$t.log and $build/crashes"
        status=1
    else
        echo "$t: $runs executions in $seconds s, no fault"
    fi
done
exit $status
