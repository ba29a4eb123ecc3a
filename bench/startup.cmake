# The whole start-up as a user waits for it: the real binary from exec to its window shown, with
# record files of 0 to 5,000,000 stamps, against a bare Qt window of the same make-up.
add_executable(bare_window ${CMAKE_CURRENT_LIST_DIR}/bare_window.cpp)
target_link_libraries(bare_window PRIVATE Qt6::Widgets)
clockwren_warnings(bare_window)

find_package(PkgConfig REQUIRED)
pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb)
add_executable(startup_bench ${CMAKE_CURRENT_LIST_DIR}/startup_bench.cpp)
target_link_libraries(startup_bench PRIVATE clockwren_core PkgConfig::XCB)
target_compile_definitions(startup_bench PRIVATE CLOCKWREN_BINARY="$<TARGET_FILE:clockwren>"
                                                 BARE_WINDOW_BINARY="$<TARGET_FILE:bare_window>")
add_dependencies(startup_bench clockwren bare_window)
clockwren_warnings(startup_bench)
