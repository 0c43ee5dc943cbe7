# Run by CTest as it starts: stretches every test's limit (krs_test_limits, <test>=<seconds>, as
# tests/CMakeLists.txt sets them) by KRS_TEST_SLOWDOWN, how many times slower than idle the machine
# runs, in percent (scripts/test measures it). A test that waits for the processor is not hung;
# without the variable the limits stay as declared.
set(_slowdown "$ENV{KRS_TEST_SLOWDOWN}")
if(_slowdown MATCHES "^[0-9]+$" AND _slowdown GREATER 100)
    foreach(_entry IN LISTS krs_test_limits)
        if(_entry MATCHES "^(.+)=([0-9]+)$")
            math(EXPR _limit "${CMAKE_MATCH_2} * ${_slowdown} / 100")
            set_tests_properties(${CMAKE_MATCH_1} PROPERTIES TIMEOUT ${_limit})
        endif()
    endforeach()
endif()
