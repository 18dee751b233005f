find_program(ORVEL_CCACHE ccache)
if(ORVEL_CCACHE)
    # JUCE's core expands __DATE__/__TIME__, which would defeat the cache otherwise.
    set(CMAKE_C_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env CCACHE_SLOPPINESS=time_macros ${ORVEL_CCACHE})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env CCACHE_SLOPPINESS=time_macros ${ORVEL_CCACHE})
endif()
