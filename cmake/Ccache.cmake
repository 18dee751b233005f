find_program(ORVEL_CCACHE ccache)
if(ORVEL_CCACHE)
    # JUCE's core expands __DATE__/__TIME__, and the precompiled headers need the other three,
    # which would defeat the cache otherwise.
    set(CMAKE_C_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env CCACHE_SLOPPINESS=time_macros,pch_defines,include_file_mtime,include_file_ctime ${ORVEL_CCACHE})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env CCACHE_SLOPPINESS=time_macros,pch_defines,include_file_mtime,include_file_ctime ${ORVEL_CCACHE})
endif()
