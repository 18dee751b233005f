#!/usr/bin/env bash
# Builds everything (Release) and runs every test through CTest.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build="${ORVEL_BUILD_DIR:-$root/build}"
jobs=$(nproc)

"$root/tools/scripts/deps.sh"
export CCACHE_SLOPPINESS=time_macros
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DORVEL_BUILD_TESTS=ON -DORVEL_BUILD_BENCH=ON
cmake --build "$build" -j"$jobs"
cd "$build"
ctest --output-on-failure -j"$jobs" --timeout 600
