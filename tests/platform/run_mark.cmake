# tests of the run mark and the recovery of departures at start-up
add_executable(run_mark_test ${CMAKE_CURRENT_LIST_DIR}/run_mark_test.cpp)
target_link_libraries(run_mark_test PRIVATE clockwren_platform GTest::gtest_main)
clockwren_warnings(run_mark_test)
clockwren_add_tests(run_mark_test)

# the start's record work on a worker thread against the same work in line
add_executable(start_record_test ${CMAKE_CURRENT_LIST_DIR}/start_record_test.cpp)
target_link_libraries(start_record_test PRIVATE clockwren_platform clockwren_test_clock GTest::gtest_main)
clockwren_warnings(start_record_test)
clockwren_add_tests(start_record_test)

# the mark kept current by the event loop
add_executable(run_mark_keeper_test ${CMAKE_CURRENT_LIST_DIR}/run_mark_keeper_test.cpp)
target_link_libraries(run_mark_keeper_test PRIVATE clockwren_qt_core_test_main clockwren_platform Qt6::Core GTest::gtest)
target_include_directories(run_mark_keeper_test PRIVATE ${PROJECT_SOURCE_DIR}/tests)
clockwren_warnings(run_mark_keeper_test)
clockwren_add_tests(run_mark_keeper_test)
