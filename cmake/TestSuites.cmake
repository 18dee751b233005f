# How the unit and validation programs' tests reach CTest.
#
# The Release build runs every test in a process of its own (gtest_discover_tests). Under a
# sanitizer a process costs about 0.4 s before its first test runs (the sanitizer's own start and
# the leak check at its end), which over a thousand tests is minutes on two cores: there each
# test suite runs in one process, a CTest test named after the suite. A report still names the
# test it came from.
#
# Tests a sanitizer job leaves out are listed in cmake/Sanitizers.cmake
# (ORVEL_SANITIZER_LEAVES_OUT), each with its reason.
include(GoogleTest)

# orvel_discover_tests(<target> [TEST_FILTER <gtest filter>] [PROPERTIES <test properties...>])
function(orvel_discover_tests target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "TEST_FILTER" "PROPERTIES")
    if(NOT ORVEL_SANITIZE)
        if(arg_TEST_FILTER)
            gtest_discover_tests(${target} DISCOVERY_TIMEOUT 120 TEST_FILTER "${arg_TEST_FILTER}"
                PROPERTIES ${arg_PROPERTIES})
        else()
            gtest_discover_tests(${target} DISCOVERY_TIMEOUT 120 PROPERTIES ${arg_PROPERTIES})
        endif()
        return()
    endif()

    # The gtest filter: what the caller selects, less what this sanitizer job leaves out.
    set(positive "${arg_TEST_FILTER}")
    set(negative)
    if(positive MATCHES "^-(.*)$")
        set(negative "${CMAKE_MATCH_1}")
        set(positive "")
    elseif(positive MATCHES "^([^-]*)-(.*)$")
        set(positive "${CMAKE_MATCH_1}")
        set(negative "${CMAKE_MATCH_2}")
    endif()
    foreach(pattern IN LISTS ORVEL_SANITIZER_LEAVES_OUT)
        if(negative)
            string(APPEND negative ":")
        endif()
        string(APPEND negative "${pattern}")
    endforeach()

    get_target_property(binary_dir ${target} BINARY_DIR)
    set(ctest_file "${binary_dir}/${target}_suites.cmake")
    # The properties travel as one argument; the script splits them again.
    string(REPLACE ";" "|" properties "${arg_PROPERTIES}")
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND "${CMAKE_COMMAND}"
            -D "TEST_EXECUTABLE=$<TARGET_FILE:${target}>"
            -D "CTEST_FILE=${ctest_file}"
            -D "POSITIVE=${positive}"
            -D "NEGATIVE=${negative}"
            -D "PROPERTIES=${properties}"
            -P "${PROJECT_SOURCE_DIR}/cmake/TestSuitesDiscovery.cmake"
        WORKING_DIRECTORY "${binary_dir}"
        VERBATIM)
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${ctest_file}")
    # Until the program is built, CTest finds an empty list rather than a missing file.
    if(NOT EXISTS "${ctest_file}")
        file(WRITE "${ctest_file}" "")
    endif()
endfunction()
