if(WIN32)
    target_sources(clockwren_platform PRIVATE ${CMAKE_CURRENT_LIST_DIR}/termination_win32.cpp)
else()
    target_sources(clockwren_platform PRIVATE ${CMAKE_CURRENT_LIST_DIR}/termination_posix.cpp)
endif()
target_sources(clockwren_platform PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/termination.h
    ${CMAKE_CURRENT_LIST_DIR}/exit_guard.cpp
    ${CMAKE_CURRENT_LIST_DIR}/exit_guard.h)
target_sources(clockwren_platform PRIVATE ${CMAKE_CURRENT_LIST_DIR}/session_end.h)
