# Registry, program start and file lookup for the About dialog.
target_sources(clockwren_platform PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/registry_portable.cpp
    ${CMAKE_CURRENT_LIST_DIR}/registry.h
    ${CMAKE_CURRENT_LIST_DIR}/program_launcher.cpp
    ${CMAKE_CURRENT_LIST_DIR}/program_launcher.h)
if(WIN32)
    target_sources(clockwren_platform PRIVATE ${CMAKE_CURRENT_LIST_DIR}/registry_win32.cpp)
    target_link_libraries(clockwren_platform PRIVATE advapi32)
else()
    target_sources(clockwren_platform PRIVATE ${CMAKE_CURRENT_LIST_DIR}/registry_posix.cpp)
endif()
