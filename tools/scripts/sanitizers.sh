#!/usr/bin/env bash
# The sanitizer jobs: the library with its unit and validation tests, built with clang
#   - under AddressSanitizer + UndefinedBehaviorSanitizer, with libFuzzer's instrumentation,
#     followed by a bounded fuzz run of the state restore;
#   - under ThreadSanitizer.
# The end-to-end tests need the bundle and stay in the Release build.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
base="${ORVEL_BUILD_DIR:-$root/build}"
jobs="${ORVEL_JOBS:-$(nproc)}"
fuzz_seconds="${ORVEL_FUZZ_SECONDS:-60}"
export CCACHE_SLOPPINESS=time_macros,pch_defines,include_file_mtime,include_file_ctime

# Every report ends the test that caused it; the suppression files say why each entry is there.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$root/tools/scripts/ubsan.supp"
export LSAN_OPTIONS="suppressions=$root/tools/scripts/lsan.supp"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tools/scripts/tsan.supp"

targets=(orvel_tests orvel_validation_tests orvel_thread_tests)
# Every job runs even when one before it failed, so that one CI run reports them all.
failed=()

run_job() { # <name> <sanitizer> [extra cmake args...]
    local name=$1 sanitizer=$2
    shift 2
    local dir="$base-$name"
    # -O1: the sanitizers' own advice, and a much shorter build than -O3.
    CC=clang CXX=clang++ cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=Release -DORVEL_BUILD_TESTS=ON \
        -DORVEL_BUILD_BENCH=OFF -DORVEL_SANITIZE="$sanitizer" \
        -DCMAKE_CXX_FLAGS_RELEASE="-O1 -DNDEBUG" -DCMAKE_C_FLAGS_RELEASE="-O1 -DNDEBUG" "$@"
    cmake --build "$dir" -j"$jobs" --target "${targets[@]}" "${extra_targets[@]}"
    local selection options
    for selection in "${selections[@]}"; do
        read -r -a options <<<"$selection" # split on spaces, never expanded as file names
        (cd "$dir" && ctest --output-on-failure -j"$jobs" --timeout 600 "${options[@]}") ||
            failed+=("$name tests ($selection)")
    done
}

# Cases left out under the sanitizers, each the same code as a case that stays, on other numbers
# for minutes of audio at a tenth of the speed: the grid-rate estimate's other candidate rates
# (the 46.875 Hz cases at both file rates stay) and the frame-grid analysis of two 60-second
# songs (the same passes run on shorter songs in the other analysis cases).
repeats='GridRateOfComb\.ReturnsTheCombRate/[0-9]+Hz_(100000|150000|21533|23437|25000|43066|50000|75000|86132|93750)mHz'
repeats+='|FrameGridAnalysis\.FindsTheCombAndFlattensTheBuzz'

extra_targets=(orvel_state_fuzzer)
selections=("-E $repeats")
run_job asan address -DORVEL_BUILD_FUZZ=ON

# The fuzz run: seeds written by the fuzzer itself, then a bounded search.
corpus="$base-asan/fuzz-corpus"
rm -rf "$corpus"
mkdir -p "$corpus"
# Seeds: valid states written by the fuzzer itself, and every input that once made it fail.
ORVEL_FUZZ_SEEDS="$corpus" "$base-asan/tests/fuzz/orvel_state_fuzzer" -runs=0 "$corpus"
cp "$root"/tests/fuzz/regressions/*.state "$corpus"/
# Its progress goes to a log; a failure shows the report and keeps the input that caused it.
fuzz_log="$base-asan/fuzz.log"
if (cd "$base-asan" && ./tests/fuzz/orvel_state_fuzzer "$corpus" -max_total_time="$fuzz_seconds" -timeout=20 \
    -rss_limit_mb=4096 -max_len=262144 -dict="$root/tests/fuzz/state.dict" -print_final_stats=1) > "$fuzz_log" 2>&1; then
    tail -n 8 "$fuzz_log"
else
    tail -n 80 "$fuzz_log"
    failed+=("state fuzzing (the input that failed is in $base-asan)")
fi

# ThreadSanitizer runs what starts or meets other threads: the validation (the editor under Xvfb
# while audio runs, 50 instances, levels 1 and 2, the state) and the unit tests of the classes
# with threads of their own (orvel_threaded_tests, listed in tests/CMakeLists.txt). Level 3 and
# the sweep of hostile states over every parameter play minutes of audio on one thread, which
# AddressSanitizer already runs.
targets=(orvel_validation_tests orvel_thread_tests orvel_threaded_tests)
extra_targets=()
selections=("-L validation -E PassesTheLevel/3|EveryParameterStaysInsideItsRange" "-L threaded")
run_job tsan thread

if [ ${#failed[@]} -gt 0 ]; then
    printf 'Sanitizer jobs failed: %s\n' "${failed[@]}" >&2
    exit 1
fi
