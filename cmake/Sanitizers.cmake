# Builds for CI's sanitizer jobs. ORVEL_SANITIZE instruments every target, the JUCE modules
# compiled into them included, so that a report points at the real place:
#   address  AddressSanitizer with UndefinedBehaviorSanitizer (and LeakSanitizer)
#   thread   ThreadSanitizer
# ORVEL_BUILD_FUZZ adds libFuzzer's coverage instrumentation, in the files FuzzCoverage.txt lists,
# and the fuzz targets (clang only).
set(ORVEL_SANITIZE "" CACHE STRING "Sanitizers for the whole build: address (with undefined) or thread")
option(ORVEL_BUILD_FUZZ "Build the libFuzzer targets (needs clang)" OFF)

set(_orvel_sanitizer_flags)
if(ORVEL_SANITIZE STREQUAL "address")
    # Recoverable checks: the runtime reads its suppressions only for those, and
    # UBSAN_OPTIONS=halt_on_error=1 still ends the run at the first report it keeps.
    list(APPEND _orvel_sanitizer_flags -fsanitize=address,undefined)
elseif(ORVEL_SANITIZE STREQUAL "thread")
    list(APPEND _orvel_sanitizer_flags -fsanitize=thread)
elseif(NOT ORVEL_SANITIZE STREQUAL "")
    message(FATAL_ERROR "ORVEL_SANITIZE must be address, thread or empty, not '${ORVEL_SANITIZE}'")
endif()

if(ORVEL_BUILD_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "ORVEL_BUILD_FUZZ needs clang (libFuzzer)")
    endif()
    list(APPEND _orvel_sanitizer_flags -fsanitize=fuzzer-no-link)
endif()

if(_orvel_sanitizer_flags)
    # Line tables for readable reports; frame pointers for fast and complete stacks.
    add_compile_options(${_orvel_sanitizer_flags} -g1 -fno-omit-frame-pointer)
    add_link_options(${_orvel_sanitizer_flags})
    if(ORVEL_BUILD_FUZZ)
        add_compile_options("-fsanitize-coverage-allowlist=${CMAKE_CURRENT_LIST_DIR}/FuzzCoverage.txt")
        # The list names the source file compiled, so its files stay out of batches.
        file(STRINGS "${CMAKE_CURRENT_LIST_DIR}/FuzzCoverage.txt" _fuzzed REGEX "^src:")
        foreach(_pattern IN LISTS _fuzzed)
            string(REGEX REPLACE "^src:" "" _pattern "${_pattern}")
            string(REPLACE "." "\\." _pattern "${_pattern}")
            string(REPLACE "*" ".*" _pattern "${_pattern}")
            list(APPEND ORVEL_ALONE_PATTERNS "^${_pattern}$")
        endforeach()
    endif()
endif()

# What a sanitizer job leaves out of the unit and validation tests (gtest patterns), each for a
# reason: the code it runs is run there by another case. Release runs all of them.
set(ORVEL_SANITIZER_LEAVES_OUT)
if(ORVEL_SANITIZE)
    # Each repeats a case that stays, on other numbers, for minutes of audio at a tenth of the speed.
    list(APPEND ORVEL_SANITIZER_LEAVES_OUT "*LongRun*")
endif()
if(ORVEL_SANITIZE STREQUAL "thread")
    # Level 3 and the sweep of hostile states over every parameter play minutes of audio on one
    # thread: their code is what levels 1 and 2 run here, and AddressSanitizer runs them whole.
    list(APPEND ORVEL_SANITIZER_LEAVES_OUT "Levels/InProcessValidation.PassesTheLevel/level3"
        "HostileState.EveryParameterStaysInsideItsRange")
endif()

# The tests' time limits are set for the Release build; a sanitizer build at -O1 runs them
# several times slower (level 3 of the validation passed 300 s under AddressSanitizer on a busy
# machine), so its limits are this many times longer.
set(ORVEL_TEST_TIME_FACTOR 1)
if(ORVEL_SANITIZE STREQUAL "address")
    set(ORVEL_TEST_TIME_FACTOR 6)
elseif(ORVEL_SANITIZE STREQUAL "thread")
    set(ORVEL_TEST_TIME_FACTOR 10)
endif()
