# termination signals through the self-pipe: POSIX signals, which Windows has none of for a GUI
# program
if(WIN32)
    return()
endif()
add_executable(termination_test ${CMAKE_CURRENT_LIST_DIR}/termination_test.cpp)
target_link_libraries(termination_test PRIVATE clockwren_qt_core_test_main clockwren_platform Qt6::Core GTest::gtest)
clockwren_warnings(termination_test)
clockwren_add_tests(termination_test)
