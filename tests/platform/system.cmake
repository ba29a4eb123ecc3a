# tests of the clock and, on Windows, the real registry and the version resource
add_executable(system_platform_test ${CMAKE_CURRENT_LIST_DIR}/system_clock_test.cpp)
if(WIN32)
    # With the program's own version resource and icon, which the test reads back.
    target_sources(system_platform_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/windows_registry_test.cpp
                   ${CMAKE_CURRENT_LIST_DIR}/version_resource_test.cpp ${CLOCKWREN_VERSION_RC})
    target_link_libraries(system_platform_test PRIVATE advapi32 version)
endif()
target_link_libraries(system_platform_test PRIVATE clockwren_platform GTest::gtest GTest::gtest_main)
clockwren_warnings(system_platform_test)
clockwren_add_tests(system_platform_test)
# where the record file lies, and the names the Options dialog takes for it
add_executable(record_location_test ${CMAKE_CURRENT_LIST_DIR}/record_location_test.cpp)
target_include_directories(record_location_test PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(record_location_test PRIVATE clockwren_platform GTest::gtest_main)
clockwren_warnings(record_location_test)
clockwren_add_tests(record_location_test)
# one running copy per desktop session (the Linux side; Windows has its own)
if(CLOCKWREN_BUILD_UI AND NOT WIN32)
    add_executable(single_instance_test ${CMAKE_CURRENT_LIST_DIR}/single_instance_test.cpp)
    target_link_libraries(single_instance_test PRIVATE clockwren_platform clockwren_qt_core_test_main Qt6::Test GTest::gtest)
    clockwren_warnings(single_instance_test)
    clockwren_add_tests(single_instance_test)
endif()
