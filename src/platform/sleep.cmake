# The machine's sleep: logind on the system bus, or the power broadcasts on Windows.
target_sources(clockwren_platform PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/sleep_watcher.cpp
    ${CMAKE_CURRENT_LIST_DIR}/sleep_watcher.h)
if(WIN32)
    target_sources(clockwren_platform PRIVATE ${CMAKE_CURRENT_LIST_DIR}/sleep_watcher_win32.cpp)
else()
    find_package(Qt6 6.4 REQUIRED COMPONENTS DBus)
    target_sources(clockwren_platform PRIVATE ${CMAKE_CURRENT_LIST_DIR}/sleep_watcher_logind.cpp)
    target_link_libraries(clockwren_platform PRIVATE Qt6::DBus)
endif()
