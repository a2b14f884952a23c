#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs the libFuzzer targets of the "fuzz" preset (clang, ASan + UBSan).
#
#   scripts/fuzz.sh smoke [RUNS]  each target for a short fixed number of runs (default 4,000, the
#                                 plot target 1,000; CI), new inputs kept in a temporary folder
#   scripts/fuzz.sh long [RUNS]   each target for RUNS executions (default 10,000,000), one
#                                 after the other, with the growing corpus kept in
#                                 fuzz-corpus/<target>/ (not committed)
#   scripts/fuzz.sh one TARGET [RUNS]   a single target, as "long"
#
# Build first: scripts/setup.sh fuzz (make fuzz-smoke does both). Starting inputs are in
# fuzz/corpus/<target>/. A finding stops the run and leaves crash-*/leak-*/timeout-* files in
# fuzz-findings/; replay one with: build-fuzz/bin/<target> fuzz-findings/<file>
set -euo pipefail
cd "$(dirname "$0")/.."

TARGETS=(fuzz_feed_intake fuzz_web_request fuzz_plot_file fuzz_settings_file fuzz_blacklist_file)
BIN=build-fuzz/bin
mode="${1:-smoke}"
# The file targets write their scratch files for every input: memory is much faster than disk.
if [ -z "${TMPDIR:-}" ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi

run_target() {
    local target="$1" runs="$2" work="$3"
    local binary="$BIN/$target"
    if [ ! -x "$binary" ]; then
        echo "fuzz: $binary is missing (run scripts/setup.sh fuzz)" >&2
        return 1
    fi
    mkdir -p fuzz-findings
    # New inputs go to the first folder only; the committed corpus is never written.
    mkdir -p "$work/$target"
    local corpora=("$work/$target" "fuzz/corpus/$target")
    echo "fuzz: $target, $runs runs"
    # -max_len bounds the input (the feed target needs room for many lines); -timeout catches
    # hangs; leaks are findings too (ASan's leak check at exit).
    ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}" \
    UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}" \
        "$binary" -runs="$runs" -max_len=65536 -timeout=25 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix=fuzz-findings/ "${corpora[@]}"
}

case "$mode" in
smoke)
    scratch="$(mktemp -d)"
    trap 'rm -rf "$scratch"' EXIT
    for t in "${TARGETS[@]}"; do
        runs="${2:-4000}"
        # The plot target works through 34 KB inputs: fewer runs keep the smoke run short.
        if [ -z "${2:-}" ] && [ "$t" = fuzz_plot_file ]; then runs=1000; fi
        run_target "$t" "$runs" "$scratch"
    done
    ;;
long)
    for t in "${TARGETS[@]}"; do run_target "$t" "${2:-10000000}" fuzz-corpus; done
    ;;
one)
    run_target "${2:?target name}" "${3:-10000000}" fuzz-corpus
    ;;
*)
    echo "usage: scripts/fuzz.sh smoke [RUNS] | long [RUNS] | one TARGET [RUNS]" >&2
    exit 2
    ;;
esac
echo "fuzz: done, no findings"
