# Our own files compile in batches of a folder's neighbours (a unity build): each batch parses
# the framework's headers and instantiates the templates they share once, where each file alone
# would. That takes about half off a cold build. ORVEL_UNITY_BUILD=OFF compiles every file alone
# (the quickest rebuild after editing one file).
#
# The options our files take (warnings, the test code's optimisation) go on the batch files,
# not on the files in them: a file with options of its own would leave its batch. The framework's
# module sources, which set their own macros, never join a batch.
option(ORVEL_UNITY_BUILD "Compile our own files in batches of neighbours" ON)
set(ORVEL_UNITY_BATCH_SIZE 8 CACHE STRING "At most this many files in one batch")

# orvel_own_code(<target> [OPTIONS <options...>] [FILES <files...>]): the target's files in this
# project are ours and take the given options, in batches where ORVEL_UNITY_BUILD is on. Called
# again for one target, the options and files add up. The batches are made once every folder
# has been read.
function(orvel_own_code target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "OPTIONS;FILES")
    set_property(TARGET ${target} APPEND PROPERTY ORVEL_OWN_OPTIONS ${arg_OPTIONS})
    foreach(f IN LISTS arg_FILES)
        get_filename_component(abs "${f}" ABSOLUTE)
        set_property(TARGET ${target} APPEND PROPERTY ORVEL_OWN_FILES "${abs}")
    endforeach()
    get_property(known GLOBAL PROPERTY ORVEL_OWN_CODE_TARGETS)
    if(NOT target IN_LIST known)
        set_property(GLOBAL APPEND PROPERTY ORVEL_OWN_CODE_TARGETS ${target})
    endif()
endfunction()

# ORVEL_ALONE_PATTERNS: regular expressions on absolute paths of files that stay out of batches
# in every target (the fuzz build's coverage list names files, see Sanitizers.cmake).

# orvel_alone(<target> <files...>): files that must compile on their own, e.g. one that asks
# for declarations (X11's) whose macros would break its neighbours.
function(orvel_alone target)
    foreach(f IN LISTS ARGN)
        get_filename_component(abs "${f}" ABSOLUTE)
        set_property(TARGET ${target} APPEND PROPERTY ORVEL_ALONE_FILES "${abs}")
    endforeach()
endfunction()

# The target's own files: those named through orvel_own_code and every C++ file of the target
# that lies in this project.
function(_orvel_own_files target out)
    get_target_property(binary_dir ${target} BINARY_DIR)
    get_target_property(source_dir ${target} SOURCE_DIR)
    get_target_property(sources ${target} SOURCES)
    get_property(named TARGET ${target} PROPERTY ORVEL_OWN_FILES)
    set(files ${named})
    foreach(s IN LISTS sources)
        if(NOT s MATCHES "\\.(cpp|cc|cxx)$")
            continue()
        endif()
        get_filename_component(abs "${s}" ABSOLUTE BASE_DIR "${source_dir}")
        string(FIND "${abs}" "${PROJECT_SOURCE_DIR}/" in_project)
        string(FIND "${abs}" "${PROJECT_BINARY_DIR}/" in_build)
        if(in_project EQUAL 0 AND NOT in_build EQUAL 0)
            list(APPEND files "${abs}")
        endif()
    endforeach()
    list(REMOVE_DUPLICATES files)
    list(SORT files)
    set(${out} ${files} PARENT_SCOPE)
endfunction()

function(_orvel_make_batches target)
    _orvel_own_files(${target} files)
    get_property(options TARGET ${target} PROPERTY ORVEL_OWN_OPTIONS)
    list(REMOVE_DUPLICATES options)
    get_property(alone TARGET ${target} PROPERTY ORVEL_ALONE_FILES)
    get_target_property(binary_dir ${target} BINARY_DIR)
    set(unity_dir "${binary_dir}/CMakeFiles/${target}.dir/Unity")

    set(singles)
    set(batched)
    foreach(f IN LISTS files)
        # A file that sets the framework's macros before its includes (and so skips the
        # precompiled headers) would set them for its neighbours too.
        get_source_file_property(skip "${f}" TARGET_DIRECTORY ${target} SKIP_UNITY_BUILD_INCLUSION)
        get_source_file_property(no_pch "${f}" TARGET_DIRECTORY ${target} SKIP_PRECOMPILE_HEADERS)
        if(no_pch)
            set(skip ON)
        endif()
        foreach(pattern IN LISTS ORVEL_ALONE_PATTERNS)
            if(f MATCHES "${pattern}")
                set(skip ON)
            endif()
        endforeach()
        if(NOT ORVEL_UNITY_BUILD OR f IN_LIST alone OR skip)
            list(APPEND singles "${f}")
        else()
            list(APPEND batched "${f}")
        endif()
    endforeach()

    if(options AND singles)
        set_source_files_properties(${singles} TARGET_DIRECTORY ${target} PROPERTIES COMPILE_OPTIONS "${options}")
    endif()
    if(NOT batched)
        return()
    endif()

    # A batch holds neighbours: files of one folder below the project's root (tests/core and
    # core are two folders), at most ORVEL_UNITY_BATCH_SIZE of them. A file that another target
    # of the same folder batched already keeps its batch's name, so targets sharing files agree.
    set(groups)
    set(previous_folder "")
    set(count 0)
    set(index 0)
    foreach(f IN LISTS batched)
        get_source_file_property(group "${f}" TARGET_DIRECTORY ${target} UNITY_GROUP)
        if(NOT group)
            file(RELATIVE_PATH rel "${PROJECT_SOURCE_DIR}" "${f}")
            string(REGEX MATCH "^(tests/[^/]+|[^/]+)" folder "${rel}")
            string(MAKE_C_IDENTIFIER "${target}_${folder}" folder_id)
            if(NOT folder_id STREQUAL previous_folder OR count EQUAL ORVEL_UNITY_BATCH_SIZE)
                if(folder_id STREQUAL previous_folder)
                    math(EXPR index "${index} + 1")
                else()
                    set(index 0)
                endif()
                set(previous_folder "${folder_id}")
                set(count 0)
            endif()
            math(EXPR count "${count} + 1")
            set(group "${folder_id}_${index}")
            set_source_files_properties("${f}" TARGET_DIRECTORY ${target} PROPERTIES UNITY_GROUP "${group}")
        endif()
        list(APPEND groups "${group}")
    endforeach()
    list(REMOVE_DUPLICATES groups)

    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
    if(options)
        foreach(group IN LISTS groups)
            set_source_files_properties("${unity_dir}/unity_${group}_cxx.cxx" TARGET_DIRECTORY ${target}
                PROPERTIES COMPILE_OPTIONS "${options}")
        endforeach()
    endif()
endfunction()

function(orvel_make_all_batches)
    get_property(targets GLOBAL PROPERTY ORVEL_OWN_CODE_TARGETS)
    foreach(target IN LISTS targets)
        _orvel_make_batches(${target})
    endforeach()
endfunction()

cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL orvel_make_all_batches)
