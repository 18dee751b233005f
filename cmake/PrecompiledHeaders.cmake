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

# orvel_precompile(<target> [extra headers...])
function(orvel_precompile target)
    if(NOT ORVEL_PRECOMPILED_HEADERS)
        return()
    endif()
    target_precompile_headers(${target} PRIVATE ${ORVEL_PRECOMPILED} ${ARGN})
    set_source_files_properties(${_orvel_juce_module_sources} TARGET_DIRECTORY ${target}
        PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    # A header compiled without -Wpedantic is refused by files compiled with it (the option
    # changes a predefined macro): build the header with our files' warning flags.
    get_target_property(binary_dir ${target} BINARY_DIR)
    set_source_files_properties("${binary_dir}/CMakeFiles/${target}.dir/cmake_pch.hxx.cxx"
        TARGET_DIRECTORY ${target} PROPERTIES COMPILE_OPTIONS "${ORVEL_WARNING_FLAGS}")
endfunction()
