# Where the record file lies: the stored name, taken in the home folder (Windows: the working folder).
target_sources(clockwren_platform PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/record_location.cpp ${CMAKE_CURRENT_LIST_DIR}/record_location.h)
if(WIN32)
    target_sources(clockwren_platform PRIVATE ${CMAKE_CURRENT_LIST_DIR}/record_location_win32.cpp)
else()
    target_sources(clockwren_platform PRIVATE ${CMAKE_CURRENT_LIST_DIR}/record_location_posix.cpp)
endif()
