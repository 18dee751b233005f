# Warnings apply to our own sources only; JUCE's module sources in the same
# targets keep their own flags.
set(ORVEL_WARNING_FLAGS -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
    -Woverloaded-virtual -Wno-unused-parameter
    # A class of a .cpp file whose members use that file's unnamed namespace is sound; GCC
    # objects only because, batched (cmake/Batches.cmake), the file is included.
    $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
# The test command turns them into errors, so that a warning never lands unseen.
option(ORVEL_WARNINGS_AS_ERRORS "Treat warnings in our own sources as errors" OFF)
if(ORVEL_WARNINGS_AS_ERRORS)
    list(APPEND ORVEL_WARNING_FLAGS -Werror)
endif()

# GCC notes, on every function that takes an eight-float vector by value, that GCC 4.6 changed how
# such values are passed. That matters only when linking code built by a GCC older than 4.6, which
# nothing here does. The note is on by default, so it goes for every target, JUCE's sources included.
add_compile_options($<$<COMPILE_LANG_AND_ID:CXX,GNU>:-Wno-psabi> $<$<COMPILE_LANG_AND_ID:C,GNU>:-Wno-psabi>)

# orvel_sources(<target> <files...>): add our own files to a target with warnings on.
function(orvel_sources target)
    target_sources(${target} PRIVATE ${ARGN})
    orvel_own_code(${target} OPTIONS ${ORVEL_WARNING_FLAGS} FILES ${ARGN})
endfunction()

# orvel_folder_sources(<target>): every .cpp file below the calling folder, found again
# whenever a file is added, so that parallel work on one folder never edits a shared list.
function(orvel_folder_sources target)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
    list(SORT found)
    orvel_sources(${target} ${found})
endfunction()
