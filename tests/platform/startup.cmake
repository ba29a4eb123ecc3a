# tests of what is decided before the toolkit starts: the command line and the window system
add_executable(startup_platform_test ${CMAKE_CURRENT_LIST_DIR}/command_line_test.cpp)
target_link_libraries(startup_platform_test PRIVATE clockwren_platform GTest::gmock GTest::gtest GTest::gtest_main)
if(CLOCKWREN_BUILD_UI)
    target_sources(startup_platform_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/display_platform_test.cpp)
    target_link_libraries(startup_platform_test PRIVATE clockwren_display)
endif()
clockwren_warnings(startup_platform_test)
clockwren_add_tests(startup_platform_test)
