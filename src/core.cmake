add_library(clockwren_core STATIC
    common/clock.cpp
    common/text.cpp
    common/notice.cpp
    record/stamp.cpp
    record/record_file.cpp
    record/durable_file.cpp
    record/day_table.cpp
    calendar/month_grid.cpp
    calendar/calendar_view.cpp
    calendar/arrival_text.cpp
    report/month_report.cpp
)
# The record file's system calls: one implementation per system.
if(WIN32)
    target_sources(clockwren_core PRIVATE record/file_ops_win32.cpp)
else()
    target_sources(clockwren_core PRIVATE record/file_ops_posix.cpp)
endif()
target_include_directories(clockwren_core PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
clockwren_warnings(clockwren_core)
# The load reads a large record file in parts on several threads.
find_package(Threads REQUIRED)
target_link_libraries(clockwren_core PUBLIC Threads::Threads)
# Also linked into the server module, a shared library.
set_target_properties(clockwren_core PROPERTIES POSITION_INDEPENDENT_CODE ON)
