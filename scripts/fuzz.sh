#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs the libFuzzer targets of the "fuzz" preset (clang, ASan + UBSan).
#
#   scripts/fuzz.sh smoke [RUNS]  each target for a short fixed number of runs (default 4,000, the
#                                 plot target 1,000; CI), new inputs kept in a temporary folder
#   scripts/fuzz.sh rate [SECONDS]  each target for SECONDS (default 60) from its committed
#                                 corpus, one after the other, new inputs thrown away
#   scripts/fuzz.sh long [RUNS]   each target for RUNS executions (default 1,000,000), two at a
#                                 time (both cores), with the growing corpus kept in
#                                 fuzz-corpus/<target>/ (not committed)
#   scripts/fuzz.sh one TARGET [RUNS]   a single target, as "long"
#   scripts/fuzz.sh merge         minimises fuzz-corpus/<target>/ and fuzz/corpus/<target>/ into
#                                 the committed fuzz/corpus/<target>/ (-merge=1)
#
# FUZZ_TARGETS="a b" limits a run to those targets; FUZZ_MAX_TIME=SECONDS also ends each
# target of "long" and "one" after that many seconds (the summary tells the inputs reached).
#
# Every run ends with a line per target: inputs, wall-clock seconds, CPU seconds, and the rate
# both per wall-clock second and per CPU second (the second does not depend on what else the
# machine is doing), plus the coverage reached.
#
# Build first: scripts/setup.sh fuzz (make fuzz-smoke does both). Starting inputs are in
# fuzz/corpus/<target>/. A finding stops the run and leaves crash-*/leak-*/timeout-* files in
# fuzz-findings/; replay one with: build-fuzz/bin/<target> fuzz-findings/<file>
set -euo pipefail
cd "$(dirname "$0")/.."

# The slowest targets first: in a long run two at a time, the quick ones fill the gaps at the
# end.
TARGETS=(${FUZZ_TARGETS:-fuzz_range_paths fuzz_plot_file fuzz_web_request fuzz_range_windows
    fuzz_settings_file fuzz_feed_intake fuzz_beast_feed fuzz_blacklist_file
    fuzz_theoretical_range fuzz_command_line})
BIN=build-fuzz/bin
mode="${1:-smoke}"
# The file targets write their scratch files for every input: memory is much faster than disk.
if [ -z "${TMPDIR:-}" ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi
LOGS="$(mktemp -d)"
trap 'rm -rf "$LOGS"' EXIT

# The longest input per target: the feed target needs room for many lines, the windows target
# for one whole hour record of the file (34,592 bytes); the others take short texts.
max_len() {
    case "$1" in
    fuzz_feed_intake | fuzz_beast_feed) echo 65536 ;;
    fuzz_range_windows | fuzz_plot_file) echo 40000 ;;
    fuzz_web_request | fuzz_settings_file | fuzz_blacklist_file | fuzz_theoretical_range) echo 8192 ;;
    *) echo 4096 ;;
    esac
}

# run_target TARGET ARGS...: runs the target with the common options; its output goes to
# $LOGS/TARGET.log, and a summary line to $LOGS/TARGET.summary.
run_target() {
    local target="$1"
    shift
    local binary="$BIN/$target"
    if [ ! -x "$binary" ]; then
        echo "fuzz: $binary is missing (run scripts/setup.sh fuzz)" >&2
        return 1
    fi
    mkdir -p fuzz-findings
    local log="$LOGS/$target.log"
    local started ended cpu status=0
    started=$(date +%s.%N)
    # -timeout catches hangs; leaks are findings too (ASan's leak check at exit). The CPU time
    # is the process's own (user + system), read by bash's `times` of the subshell.
    (
        ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}" \
        UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}" \
            "$binary" -max_len="$(max_len "$target")" -timeout=25 -rss_limit_mb=2048 \
            -print_final_stats=1 -artifact_prefix=fuzz-findings/ "$@" >"$log" 2>&1
        code=$?
        times >"$LOGS/$target.times"
        exit $code
    ) || status=$?
    ended=$(date +%s.%N)
    cpu=$(awk 'NR == 2 { split($1, u, /[ms]/); split($2, s, /[ms]/);
        print u[1] * 60 + u[2] + s[1] * 60 + s[2] }' "$LOGS/$target.times")
    local runs cov ft
    runs=$(awk '/stat::number_of_executed_units/ { print $2 }' "$log")
    cov=$(grep -Eo 'cov: [0-9]+ ft: [0-9]+' "$log" | tail -1 || true)
    awk -v t="$target" -v n="${runs:-0}" -v a="$started" -v b="$ended" -v c="$cpu" -v cov="$cov" \
        'BEGIN { w = b - a; printf "%-24s %10d inputs  %7.1f s  %7.1f CPU s  %7.0f /s  %7.0f /CPU s  %s\n",
                 t, n, w, c, (w > 0 ? n / w : 0), (c > 0 ? n / c : 0), cov }' \
        | tee "$LOGS/$target.summary"
    if [ "$status" -ne 0 ]; then
        echo "fuzz: $target FAILED (exit $status); its output:" >&2
        tail -n 40 "$log" >&2
        return 1
    fi
}

summary() {
    echo "fuzz: target                       inputs     wall         CPU          rate     rate/CPU  coverage"
    for t in "${TARGETS[@]}"; do
        if [ -f "$LOGS/$t.summary" ]; then cat "$LOGS/$t.summary"; fi
    done
}

case "$mode" in
smoke)
    scratch="$(mktemp -d)"
    trap 'rm -rf "$scratch" "$LOGS"' EXIT
    for t in "${TARGETS[@]}"; do
        runs="${2:-4000}"
        # The plot target works through 34 KB inputs: fewer runs keep the smoke run short.
        if [ -z "${2:-}" ] && [ "$t" = fuzz_plot_file ]; then runs=1000; fi
        mkdir -p "$scratch/$t"
        # New inputs go to the first folder only; the committed corpus is never written.
        run_target "$t" -runs="$runs" "$scratch/$t" "fuzz/corpus/$t"
    done
    summary
    ;;
rate)
    scratch="$(mktemp -d)"
    trap 'rm -rf "$scratch" "$LOGS"' EXIT
    for t in "${TARGETS[@]}"; do
        mkdir -p "$scratch/$t"
        run_target "$t" -max_total_time="${2:-60}" "$scratch/$t" "fuzz/corpus/$t"
    done
    summary
    ;;
long)
    # Two targets at a time, one per core. A finding in either starts no further target; the
    # one still running ends at its own limit, and the summary shows how far each got.
    runs="${2:-1000000}"
    running=0
    failed=0
    for t in "${TARGETS[@]}"; do
        [ "$failed" -eq 0 ] || break
        mkdir -p "fuzz-corpus/$t"
        run_target "$t" -runs="$runs" ${FUZZ_MAX_TIME:+-max_total_time="$FUZZ_MAX_TIME"} \
            "fuzz-corpus/$t" "fuzz/corpus/$t" &
        running=$((running + 1))
        if [ "$running" -ge 2 ]; then
            wait -n || failed=1
            running=$((running - 1))
        fi
    done
    while [ "$running" -gt 0 ]; do
        wait -n || failed=1
        running=$((running - 1))
    done
    summary
    if [ "$failed" -ne 0 ]; then
        echo "fuzz: a target FAILED (see above); findings are in fuzz-findings/" >&2
        exit 1
    fi
    ;;
one)
    t="${2:?target name}"
    mkdir -p "fuzz-corpus/$t"
    run_target "$t" -runs="${3:-1000000}" ${FUZZ_MAX_TIME:+-max_total_time="$FUZZ_MAX_TIME"} \
        "fuzz-corpus/$t" "fuzz/corpus/$t"
    ;;
merge)
    for t in "${TARGETS[@]}"; do
        [ -d "fuzz-corpus/$t" ] || continue
        merged="$(mktemp -d)"
        "$BIN/$t" -merge=1 -max_len="$(max_len "$t")" "$merged" "fuzz/corpus/$t" "fuzz-corpus/$t" \
            >"$LOGS/$t.merge" 2>&1
        rm -rf "fuzz/corpus/$t"
        mkdir -p "fuzz/corpus/$t"
        cp "$merged"/* "fuzz/corpus/$t/"
        rm -rf "$merged"
        echo "fuzz: $t corpus $(find "fuzz/corpus/$t" -type f | wc -l) inputs," \
            "$(du -sk "fuzz/corpus/$t" | cut -f1) KB"
    done
    exit 0
    ;;
*)
    echo "usage: scripts/fuzz.sh smoke [RUNS] | rate [SECONDS] | long [RUNS] | one TARGET [RUNS] | merge" >&2
    exit 2
    ;;
esac
echo "fuzz: done, no findings"
