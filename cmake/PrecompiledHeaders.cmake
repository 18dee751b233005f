# Parsing the JUCE module headers costs every one of our files seconds, far more than its own
# code: each target precompiles them once. JUCE's module sources set their own macros before
# they include those headers, so they never get the precompiled copy.
option(ORVEL_PRECOMPILED_HEADERS "Precompile the JUCE (and test framework) headers per target" ON)

set(ORVEL_PRECOMPILED
    <juce_audio_processors/juce_audio_processors.h>
    <juce_audio_formats/juce_audio_formats.h>
    <juce_dsp/juce_dsp.h>
    <algorithm> <array> <atomic> <cmath> <functional> <memory> <vector>)

file(GLOB _orvel_juce_module_sources "${ORVEL_JUCE_MODULES_DIR}/*/*.cpp")
# Module sources compiled from fixed copies in the build tree are module sources too.
list(APPEND _orvel_juce_module_sources ${ORVEL_FIXED_JUCE_MODULE_SOURCES})

# orvel_precompile(<target>): the target precompiles the headers for its own files.
function(orvel_precompile target)
    if(NOT ORVEL_PRECOMPILED_HEADERS)
        return()
    endif()
    target_precompile_headers(${target} PRIVATE ${ORVEL_PRECOMPILED})
    set_source_files_properties(${_orvel_juce_module_sources} TARGET_DIRECTORY ${target}
        PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    # A header compiled without -Wpedantic is refused by files compiled with it (the option
    # changes a predefined macro): build the header with our files' warning flags.
    get_target_property(binary_dir ${target} BINARY_DIR)
    set_source_files_properties("${binary_dir}/CMakeFiles/${target}.dir/cmake_pch.hxx.cxx"
        TARGET_DIRECTORY ${target} PROPERTIES COMPILE_OPTIONS "${ORVEL_WARNING_FLAGS}")
endfunction()

# orvel_reuse_precompiled(<target> <from>): a program compiled with the same macros and options as
# the library <from> uses that library's precompiled headers. Building them takes as long as ten
# batches of files gain from them, which most programs don't have.
function(orvel_reuse_precompiled target from)
    if(NOT ORVEL_PRECOMPILED_HEADERS)
        return()
    endif()
    target_precompile_headers(${target} REUSE_FROM ${from})
    # The library's header is built for position-independent code, and a header is refused by
    # files compiled for a position-independent executable (-fPIE) instead.
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
        target_compile_options(${target} PRIVATE -fPIC)
    endif()
    # Classes declared in the header carry the library's symbol visibility; the program's own
    # classes derived from them must not be more visible than their bases.
    foreach(property CXX_VISIBILITY_PRESET VISIBILITY_INLINES_HIDDEN)
        get_target_property(value ${from} ${property})
        if(value)
            set_target_properties(${target} PROPERTIES ${property} "${value}")
        endif()
    endforeach()
endfunction()
