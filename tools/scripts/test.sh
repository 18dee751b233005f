#!/usr/bin/env bash
# Checks the formatting, builds everything (Release, warnings as errors) and runs every test
# through CTest; then the library's unit and validation tests under AddressSanitizer with
# UndefinedBehaviorSanitizer and under ThreadSanitizer, and a bounded fuzz run of the state
# restore. Each phase prints its duration as it ends, and all of them again at the end.
# ORVEL_SANITIZERS=0 leaves the sanitizer jobs out (a quicker local run); ORVEL_JOBS sets the
# parallel jobs (default: all cores).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build="${ORVEL_BUILD_DIR:-$root/build}"
jobs="${ORVEL_JOBS:-$(nproc)}"
# shellcheck source=phases.sh
source "$root/tools/scripts/phases.sh"
# shellcheck source=build-config.sh
source "$root/tools/scripts/build-config.sh"
ORVEL_PHASE_LOG=$(mktemp)
ORVEL_FAILURE_LOG=$(mktemp)
export ORVEL_PHASE_LOG ORVEL_FAILURE_LOG
run_start=$SECONDS

summary() {
    if [ -s "$ORVEL_FAILURE_LOG" ]; then
        echo "== Failed tests, with their output:"
        cat "$ORVEL_FAILURE_LOG"
    fi
    rm -f "$ORVEL_FAILURE_LOG"
    echo "== Phases:"
    cat "$ORVEL_PHASE_LOG"
    printf '%-44s %8s\n' "whole run" "$(orvel_format_seconds $((SECONDS - run_start)))"
    rm -f "$ORVEL_PHASE_LOG"
}
trap summary EXIT

orvel_phase "packages" "$root/tools/scripts/deps.sh" build test

# Every later phase runs even when one before it failed, so that one run reports everything;
# only a failed configure or build stops the run.
status=0
orvel_phase "formatting check" "$root/tools/scripts/format-check.sh" || status=1
orvel_phase "include order" "$root/tools/scripts/include-order.sh" || status=1
orvel_phase "Release: configure" orvel_configure "$root" "$build" -DORVEL_BUILD_TESTS=ON -DORVEL_BUILD_BENCH=ON
orvel_phase "Release: build" cmake --build "$build" -j"$jobs"
orvel_phase "Release: tests" orvel_ctest "$build" -j"$jobs" || status=1
if [ "${ORVEL_SANITIZERS:-1}" != 0 ]; then
    "$root/tools/scripts/sanitizers.sh" || status=1
fi
exit $status
