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
