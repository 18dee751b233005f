#!/usr/bin/env bash
# Builds everything (Release) and runs every test through CTest; then the library's unit and
# validation tests under AddressSanitizer with UndefinedBehaviorSanitizer and under
# ThreadSanitizer, and a bounded fuzz run of the state restore.
# ORVEL_SANITIZERS=0 leaves the sanitizer jobs out (a quicker local run); ORVEL_JOBS sets the
# parallel jobs (default: all cores).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build="${ORVEL_BUILD_DIR:-$root/build}"
jobs="${ORVEL_JOBS:-$(nproc)}"

"$root/tools/scripts/deps.sh"
export CCACHE_SLOPPINESS=time_macros,pch_defines,include_file_mtime,include_file_ctime
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DORVEL_BUILD_TESTS=ON -DORVEL_BUILD_BENCH=ON
cmake --build "$build" -j"$jobs"

# The sanitizer jobs run even when a Release test failed, so that one run reports everything.
status=0
(cd "$build" && ctest --output-on-failure -j"$jobs" --timeout 1800) || status=1
if [ "${ORVEL_SANITIZERS:-1}" != 0 ]; then
    "$root/tools/scripts/sanitizers.sh" || status=1
fi
exit $status
