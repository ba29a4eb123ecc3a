# Registry, program start and file lookup for the About dialog.
target_sources(clockwren_platform PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/registry.cpp
    ${CMAKE_CURRENT_LIST_DIR}/registry.h
    ${CMAKE_CURRENT_LIST_DIR}/program_launcher.cpp
    ${CMAKE_CURRENT_LIST_DIR}/program_launcher.h)
if(WIN32)
    target_link_libraries(clockwren_platform PRIVATE advapi32)
endif()
