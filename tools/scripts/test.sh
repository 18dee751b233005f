#!/usr/bin/env bash
# Builds everything (Release) and runs every test through CTest; then the library's unit and
# validation tests under AddressSanitizer with UndefinedBehaviorSanitizer and under
# ThreadSanitizer, and a bounded fuzz run of the state restore.
# The sanitizer jobs run only with ORVEL_SANITIZERS=1: with every stage of the sound built they
# do not yet fit the CI time. ORVEL_JOBS sets the parallel jobs (default: all cores).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build="${ORVEL_BUILD_DIR:-$root/build}"
jobs="${ORVEL_JOBS:-$(nproc)}"

"$root/tools/scripts/deps.sh"
export CCACHE_SLOPPINESS=time_macros
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DORVEL_BUILD_TESTS=ON -DORVEL_BUILD_BENCH=ON
cmake --build "$build" -j"$jobs"

# The sanitizer jobs run even when a Release test failed, so that one run reports everything.
status=0
(cd "$build" && ctest --output-on-failure -j"$jobs" --timeout 1800) || status=1
if [ "${ORVEL_SANITIZERS:-0}" = 1 ]; then
    "$root/tools/scripts/sanitizers.sh" || status=1
fi
exit $status
