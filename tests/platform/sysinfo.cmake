# tests of the registry, launcher and file lookup
add_executable(sysinfo_platform_test ${CMAKE_CURRENT_LIST_DIR}/registry_test.cpp
                                     ${CMAKE_CURRENT_LIST_DIR}/program_launcher_test.cpp)
target_link_libraries(sysinfo_platform_test PRIVATE clockwren_platform GTest::gtest GTest::gtest_main)
clockwren_warnings(sysinfo_platform_test)
clockwren_add_tests(sysinfo_platform_test)
if(WIN32)
    # Windows starts programs by their suffix, not a mode bit: the launcher test starts a copy of this.
    add_executable(start_marker ${CMAKE_CURRENT_LIST_DIR}/start_marker.cpp)
    clockwren_warnings(start_marker)
    add_dependencies(sysinfo_platform_test start_marker)
    target_compile_definitions(sysinfo_platform_test PRIVATE
        CLOCKWREN_START_MARKER="$<TARGET_FILE:start_marker>")
endif()
