# benchmark of the core: loading record files of ten thousand to a million stamps into the day table
add_executable(core_bench ${CMAKE_CURRENT_LIST_DIR}/core_bench.cpp)
target_link_libraries(core_bench PRIVATE clockwren_core benchmark::benchmark)
clockwren_warnings(core_bench)
