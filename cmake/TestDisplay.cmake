# The X display of every test: none, or an Xvfb of its own (tools/scripts/with-xvfb.sh).
# The value of "none" is kept in tools/scripts/no-display.sh, which says why it is what it is.
file(STRINGS "${PROJECT_SOURCE_DIR}/tools/scripts/no-display.sh" _no_display REGEX "^ORVEL_NO_DISPLAY=")
string(REGEX REPLACE "^ORVEL_NO_DISPLAY=" "" ORVEL_NO_DISPLAY "${_no_display}")
if(NOT ORVEL_NO_DISPLAY)
    message(FATAL_ERROR "tools/scripts/no-display.sh sets no ORVEL_NO_DISPLAY")
endif()
set(ORVEL_WITH_XVFB "${PROJECT_SOURCE_DIR}/tools/scripts/with-xvfb.sh")

# orvel_tests_without_display(): CTest sets DISPLAY to no server as it reads the tests of the
# calling directory, before it runs any of them. It so holds for every test however it is added
# (discovered from a test program, a script) and when CTest runs that directory alone;
# with-xvfb.sh replaces it for its own command.
function(orvel_tests_without_display)
    set(script "${CMAKE_CURRENT_BINARY_DIR}/no-display.cmake")
    file(WRITE "${script}" "set(ENV{DISPLAY} [==[${ORVEL_NO_DISPLAY}]==])\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${script}")
endfunction()

# orvel_add_display_test(<name> <target> <gtest filter> [test properties...]): the target's tests
# that need a display, in one process on an Xvfb of its own. They say "no X display" when they
# skip for the lack of one, and that fails the test: a display test never passes unrun.
# Leave them out of the target's discovered tests (TEST_FILTER), which have no display.
function(orvel_add_display_test name target filter)
    add_test(NAME ${name} COMMAND "${ORVEL_WITH_XVFB}" $<TARGET_FILE:${target}> "--gtest_filter=${filter}")
    set_tests_properties(${name} PROPERTIES FAIL_REGULAR_EXPRESSION "no X display" ${ARGN})
endfunction()
