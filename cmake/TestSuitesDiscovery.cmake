# Run after a test program is built (see TestSuites.cmake): lists its tests and writes one CTest
# test per test suite into CTEST_FILE.
#   TEST_EXECUTABLE  the program
#   POSITIVE         gtest filter of the tests to run (empty: all)
#   NEGATIVE         gtest filter of the tests to leave out (empty: none)
#   PROPERTIES       test properties, name|value|name|value..., for every suite
string(REPLACE "|" ";" PROPERTIES "${PROPERTIES}")
set(filter "${POSITIVE}")
if(NOT filter)
    set(filter "*")
endif()
if(NEGATIVE)
    string(APPEND filter "-${NEGATIVE}")
endif()

execute_process(COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests "--gtest_filter=${filter}"
    OUTPUT_VARIABLE listing RESULT_VARIABLE status TIMEOUT 120)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${TEST_EXECUTABLE} could not list its tests (${status}):\n${listing}")
endif()

# Suite lines start in the first column and end with a dot (a typed suite's comment follows it);
# test lines are indented.
string(REGEX MATCHALL "(^|\n)[^ \n#][^ \n]*\\." suite_lines "${listing}")
set(suites)
foreach(line IN LISTS suite_lines)
    string(STRIP "${line}" line)
    string(REGEX REPLACE "\\.$" "" suite "${line}")
    list(APPEND suites "${suite}")
endforeach()

set(content "")
foreach(suite IN LISTS suites)
    set(suite_filter "${suite}.*")
    if(NEGATIVE)
        string(APPEND suite_filter "-${NEGATIVE}")
    endif()
    string(APPEND content "add_test([==[${suite}]==] [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${suite_filter}]==])\n")
    if(PROPERTIES)
        set(props "")
        foreach(p IN LISTS PROPERTIES)
            string(APPEND props " [==[${p}]==]")
        endforeach()
        string(APPEND content "set_tests_properties([==[${suite}]==] PROPERTIES${props})\n")
    endif()
endforeach()

file(WRITE "${CTEST_FILE}" "${content}")
