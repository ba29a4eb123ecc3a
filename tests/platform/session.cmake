# Windows: the log-off and the shut-down as the system sends them to the program's windows.
if(WIN32)
    add_executable(termination_win32_test ${CMAKE_CURRENT_LIST_DIR}/termination_win32_test.cpp)
    target_link_libraries(termination_win32_test PRIVATE clockwren_qt_core_test_main clockwren_platform Qt6::Core
                                                         GTest::gtest)
    clockwren_warnings(termination_win32_test)
    clockwren_add_tests(termination_win32_test)
    return()
endif()
# termination signals through the self-pipe: POSIX signals, which Windows has none of for a GUI
# program
add_executable(termination_test ${CMAKE_CURRENT_LIST_DIR}/termination_test.cpp)
target_link_libraries(termination_test PRIVATE clockwren_qt_core_test_main clockwren_platform Qt6::Core GTest::gtest)
clockwren_warnings(termination_test)
clockwren_add_tests(termination_test)
