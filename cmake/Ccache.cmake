# ccache is off by default: on a cold cache it costs every compile more than it saves (it hashes the
# precompiled header, hundreds of megabytes, for each file), and CI builds from a clean clone.
# ORVEL_USE_CCACHE=ON (the scripts: ORVEL_CCACHE=1) turns it on for repeated builds from scratch.
option(ORVEL_USE_CCACHE "Compile through ccache" OFF)
if(ORVEL_USE_CCACHE)
    find_program(ORVEL_CCACHE ccache REQUIRED)
    # JUCE's core expands __DATE__/__TIME__, and the precompiled headers need the other three,
    # which would defeat the cache otherwise.
    set(CMAKE_C_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env CCACHE_SLOPPINESS=time_macros,pch_defines,include_file_mtime,include_file_ctime ${ORVEL_CCACHE})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env CCACHE_SLOPPINESS=time_macros,pch_defines,include_file_mtime,include_file_ctime ${ORVEL_CCACHE})
endif()
