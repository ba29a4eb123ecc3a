# One running copy per desktop session; the windows' concern, so not in the Windows cross-build
# of the core.
if(NOT CLOCKWREN_BUILD_UI)
    return()
endif()
target_sources(clockwren_platform PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/single_instance.cpp ${CMAKE_CURRENT_LIST_DIR}/single_instance.h)
if(WIN32)
    target_sources(clockwren_platform PRIVATE ${CMAKE_CURRENT_LIST_DIR}/single_instance_win32.cpp)
else()
    target_sources(clockwren_platform PRIVATE ${CMAKE_CURRENT_LIST_DIR}/single_instance_posix.cpp)
endif()
