# Run by CTest as it starts: stretches every test's limit (krs_test_limits, <test>=<seconds>, as
# tests/CMakeLists.txt sets them) by KRS_TEST_SLOWDOWN, how many times slower than idle the machine
# runs, in percent (scripts/test measures it); without it the limits stay as declared. A test that
# waits for the processor is not hung. Qt Test's own watchdog, which ends a test function after
# five minutes, is given the test's limit: the limit is the one that tells a hang.
set(_slowdown 100)
if("$ENV{KRS_TEST_SLOWDOWN}" MATCHES "^[0-9]+$" AND "$ENV{KRS_TEST_SLOWDOWN}" GREATER 100)
    set(_slowdown "$ENV{KRS_TEST_SLOWDOWN}")
endif()
foreach(_entry IN LISTS krs_test_limits)
    if(_entry MATCHES "^(.+)=([0-9]+)$")
        math(EXPR _limit "${CMAKE_MATCH_2} * ${_slowdown} / 100")
        set_tests_properties(${CMAKE_MATCH_1} PROPERTIES TIMEOUT ${_limit}
            ENVIRONMENT_MODIFICATION "QTEST_FUNCTION_TIMEOUT=set:${_limit}000")
    endif()
endforeach()
