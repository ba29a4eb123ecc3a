# tests of the registry, launcher and file lookup
add_executable(sysinfo_platform_test ${CMAKE_CURRENT_LIST_DIR}/registry_test.cpp
                                     ${CMAKE_CURRENT_LIST_DIR}/program_launcher_test.cpp)
target_link_libraries(sysinfo_platform_test PRIVATE clockwren_platform GTest::gtest GTest::gtest_main)
clockwren_warnings(sysinfo_platform_test)
clockwren_add_tests(sysinfo_platform_test)
