find_package(JUCE CONFIG REQUIRED)
find_package(PkgConfig REQUIRED)
# Debian's JUCE has its bundled FLAC removed: use the system library.
pkg_check_modules(FLAC REQUIRED IMPORTED_TARGET flac)
# JUCE's own FFT is a slow scalar fallback on Linux; FFTW backs juce::dsp::FFT instead.
pkg_check_modules(FFTW3F REQUIRED IMPORTED_TARGET fftw3f)
# FFTW's planner is one per process and not thread-safe; its threads library makes it so.
find_library(ORVEL_FFTW3F_THREADS fftw3f_threads REQUIRED)

set(ORVEL_JUCE_MODULES_DIR "${JUCE_MODULES_DIR}")
if(NOT ORVEL_JUCE_MODULES_DIR)
    set(ORVEL_JUCE_MODULES_DIR /usr/share/juce/modules)
endif()

# Settings shared by every target that compiles JUCE modules.
function(orvel_juce_definitions target)
    target_compile_definitions(${target} PUBLIC
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=0
        JUCE_USE_MP3AUDIOFORMAT=1
        JUCE_USE_FLAC=1
        JUCE_INCLUDE_FLAC_CODE=0
        JUCE_USE_OGGVORBIS=0
        JUCE_DSP_USE_STATIC_FFTW=1
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_REPORT_APP_USAGE=0
        JUCE_MODAL_LOOPS_PERMITTED=1
        JUCE_STRICT_REFCOUNTEDPOINTER=1)
    # JUCE 7.0.5 itself is not warning-free under g++ 12: treat it as a system header.
    target_include_directories(${target} SYSTEM PRIVATE "${ORVEL_JUCE_MODULES_DIR}")
endfunction()

function(orvel_configure_juce_target target)
    orvel_juce_definitions(${target})
    target_compile_definitions(${target} PUBLIC JUCE_VST3_CAN_REPLACE_VST2=0)
    target_include_directories(${target} PUBLIC "${CMAKE_SOURCE_DIR}")
    target_link_libraries(${target} PRIVATE orvel_juce_common)
    target_link_libraries(${target}
        PRIVATE
            juce::juce_audio_processors
            juce::juce_audio_formats
            juce::juce_dsp
            juce::juce_gui_basics
        PUBLIC
            PkgConfig::FLAC
            PkgConfig::FFTW3F
            ${ORVEL_FFTW3F_THREADS}
            juce::juce_recommended_config_flags)
endfunction()

# A program (tests, benchmarks) that links the plug-in's static library directly:
# it needs the library's include paths and macro settings, but must not compile
# the JUCE modules a second time.
function(orvel_link_core target)
    target_link_libraries(${target} PRIVATE OrvelBrask)
    target_include_directories(${target} SYSTEM PRIVATE
        $<TARGET_PROPERTY:OrvelBrask,INCLUDE_DIRECTORIES>)
    target_compile_definitions(${target} PRIVATE
        $<TARGET_PROPERTY:OrvelBrask,COMPILE_DEFINITIONS>)
    orvel_reuse_precompiled(${target} OrvelBrask)
    orvel_own_code(${target})
endfunction()
