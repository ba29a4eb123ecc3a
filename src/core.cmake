add_library(clockwren_core STATIC
    common/clock.cpp
    common/text.cpp
    record/stamp.cpp
    record/day_table.cpp
    calendar/month_grid.cpp
    calendar/calendar_view.cpp
    report/month_report.cpp
)
target_include_directories(clockwren_core PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
clockwren_warnings(clockwren_core)
