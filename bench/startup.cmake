# benchmark of the main window start-up: an empty record file against forty years of stamps
add_executable(startup_bench ${CMAKE_CURRENT_LIST_DIR}/startup_bench.cpp)
target_link_libraries(startup_bench PRIVATE clockwren_ui_main benchmark::benchmark Qt6::Widgets)
clockwren_warnings(startup_bench)
