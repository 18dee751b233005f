# The framework's modules that the plug-in's library and our host both use, compiled once and
# archived into both (an object library). Nothing in them depends on the settings that differ
# between the two (the plug-in's own macros, the host's plug-in hosting), so a second copy only
# cost minutes of a cold build. Each still compiles its own juce_audio_processors, whose hosting
# differs, and the plug-in its juce_dsp.
set(ORVEL_JUCE_COMMON_MODULES juce_core juce_events juce_data_structures juce_graphics juce_gui_basics
    juce_gui_extra juce_audio_basics juce_audio_formats)

add_library(orvel_juce_common OBJECT)
orvel_juce_definitions(orvel_juce_common)
# As in the plug-in's own library: the bundle exports only its entry points, never the framework's
# symbols a host's own copy could be confused with.
set_target_properties(orvel_juce_common PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
foreach(module IN LISTS ORVEL_JUCE_COMMON_MODULES)
    get_target_property(sources ${module} INTERFACE_SOURCES)
    target_sources(orvel_juce_common PRIVATE ${sources})
    # Whoever links the module now links its compiled copy instead of compiling it again.
    set_property(TARGET ${module} PROPERTY INTERFACE_SOURCES "")
    target_link_libraries(orvel_juce_common PUBLIC juce::${module})
endforeach()
target_link_libraries(orvel_juce_common
    PUBLIC
        PkgConfig::FLAC
    PRIVATE
        juce::juce_recommended_config_flags)
