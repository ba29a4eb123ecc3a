# tests of the session-end facility: termination signals through the self-pipe (POSIX signals;
# Windows has none of them for a GUI program)
if(WIN32)
    return()
endif()
add_executable(termination_test ${CMAKE_CURRENT_LIST_DIR}/termination_test.cpp)
target_link_libraries(termination_test PRIVATE clockwren_platform Qt6::Core GTest::gtest)
clockwren_warnings(termination_test)
clockwren_add_tests(termination_test)
