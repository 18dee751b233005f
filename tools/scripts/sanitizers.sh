#!/usr/bin/env bash
# The sanitizer jobs: the library with its unit and validation tests, built with clang
#   - under AddressSanitizer + UndefinedBehaviorSanitizer, with libFuzzer's instrumentation,
#     followed by a bounded fuzz run of the state restore;
#   - under ThreadSanitizer.
# The end-to-end tests need the bundle and stay in the Release build. Each phase prints its
# duration (see phases.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
base="${ORVEL_BUILD_DIR:-$root/build}"
jobs="${ORVEL_JOBS:-$(nproc)}"
fuzz_seconds="${ORVEL_FUZZ_SECONDS:-60}"
# shellcheck source=phases.sh
source "$root/tools/scripts/phases.sh"
# shellcheck source=build-config.sh
source "$root/tools/scripts/build-config.sh"

# Every report ends the test that caused it; the suppression files say why each entry is there.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$root/tools/scripts/ubsan.supp"
export LSAN_OPTIONS="suppressions=$root/tools/scripts/lsan.supp"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tools/scripts/tsan.supp"

# Every job runs even when one before it failed, so that one CI run reports them all.
failed=()

build_job() { # <dir> <sanitizer> <targets> [extra cmake args...]
    local dir=$1 sanitizer=$2 targets=$3
    shift 3
    # -O1: the sanitizers' own advice, and a much shorter build than -O3.
    CC=clang CXX=clang++ orvel_configure "$root" "$dir" -DORVEL_BUILD_TESTS=ON -DORVEL_BUILD_BENCH=OFF \
        -DORVEL_WARNINGS_AS_ERRORS=OFF -DORVEL_SANITIZE="$sanitizer" \
        -DCMAKE_CXX_FLAGS_RELEASE="-O1 -DNDEBUG" -DCMAKE_C_FLAGS_RELEASE="-O1 -DNDEBUG" "$@" &&
        cmake --build "$dir" -j"$jobs" --target $targets
}

run_tests() { # <dir> <ctest options...>
    local dir=$1
    shift
    orvel_ctest "$dir" -j"$jobs" "$@"
}

# What each job leaves out, and why, is listed in cmake/Sanitizers.cmake; the tests run there a
# suite to a process (cmake/TestSuites.cmake).
asan="$base-asan"
if orvel_phase "AddressSanitizer: configure and build" build_job "$asan" address \
    "orvel_tests orvel_validation_tests orvel_thread_tests orvel_state_fuzzer" -DORVEL_BUILD_FUZZ=ON; then
    orvel_phase "AddressSanitizer: tests" run_tests "$asan" || failed+=("AddressSanitizer tests")

    # The fuzz run: seeds written by the fuzzer itself and every input that once made it fail,
    # then a bounded search. Its progress goes to a log; a failure shows the report and keeps
    # the input that caused it.
    fuzz_run() {
        local corpus="$asan/fuzz-corpus" log="$asan/fuzz.log"
        rm -rf "$corpus"
        mkdir -p "$corpus"
        ORVEL_FUZZ_SEEDS="$corpus" "$asan/tests/fuzz/orvel_state_fuzzer" -runs=0 "$corpus" &&
            cp "$root"/tests/fuzz/regressions/*.state "$corpus"/ || return 1
        if (cd "$asan" && ./tests/fuzz/orvel_state_fuzzer "$corpus" -max_total_time="$fuzz_seconds" -timeout=20 \
            -rss_limit_mb=4096 -max_len=262144 -dict="$root/tests/fuzz/state.dict" -print_final_stats=1) \
            > "$log" 2>&1; then
            tail -n 8 "$log"
        else
            tail -n 80 "$log"
            return 1
        fi
    }
    orvel_phase "AddressSanitizer: state fuzzing (${fuzz_seconds} s)" fuzz_run ||
        failed+=("state fuzzing (the input that failed is in $asan)")
else
    failed+=("AddressSanitizer build")
fi

# ThreadSanitizer runs what starts or meets other threads: the validation (the editor under Xvfb
# while audio runs, 50 instances, levels 1 and 2, the state) and the unit tests labelled
# "threaded" (see tests/CMakeLists.txt). Level 3 and the sweep of hostile states over every
# parameter play minutes of audio on one thread, which AddressSanitizer already runs.
tsan="$base-tsan"
if orvel_phase "ThreadSanitizer: configure and build" build_job "$tsan" thread \
    "orvel_validation_tests orvel_thread_tests orvel_threaded_tests"; then
    orvel_phase "ThreadSanitizer: tests" run_tests "$tsan" -L "validation|threaded" || failed+=("ThreadSanitizer tests")
else
    failed+=("ThreadSanitizer build")
fi

if [ ${#failed[@]} -gt 0 ]; then
    printf 'Sanitizer jobs failed: %s\n' "${failed[@]}" >&2
    exit 1
fi
