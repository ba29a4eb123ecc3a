# The system calls the sender makes: its wake-ups and the local time zone one file per system, the
# host names one file for both.
if(WIN32)
    target_sources(clockwren_server_sender PRIVATE ${CMAKE_CURRENT_LIST_DIR}/wake_signal_win32.cpp
        ${CMAKE_CURRENT_LIST_DIR}/local_offset_win32.cpp
        ${CMAKE_CURRENT_LIST_DIR}/winsock_win32.cpp ${CMAKE_CURRENT_LIST_DIR}/winsock_win32.h)
    target_link_libraries(clockwren_server_sender PRIVATE ws2_32)
else()
    target_sources(clockwren_server_sender PRIVATE ${CMAKE_CURRENT_LIST_DIR}/wake_signal_posix.cpp
        ${CMAKE_CURRENT_LIST_DIR}/local_offset_posix.cpp)
endif()
target_sources(clockwren_server_sender PRIVATE ${CMAKE_CURRENT_LIST_DIR}/wake_signal.h
    ${CMAKE_CURRENT_LIST_DIR}/host_names.cpp ${CMAKE_CURRENT_LIST_DIR}/host_names.h ${CMAKE_CURRENT_LIST_DIR}/local_offset.h)
