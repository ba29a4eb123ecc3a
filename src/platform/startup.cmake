# Before the toolkit starts: the command line, and the choice of window system.
target_sources(clockwren_platform PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/command_line.cpp
    ${CMAKE_CURRENT_LIST_DIR}/command_line.h)
target_compile_definitions(clockwren_platform PUBLIC CLOCKWREN_VERSION="${PROJECT_VERSION}")

# The window system is the windows' concern: without them (the Windows cross-build) it stays out.
if(NOT CLOCKWREN_BUILD_UI)
    return()
endif()
if(NOT CLOCKWREN_BUILD_UI)
    return()
endif()
add_library(clockwren_display STATIC
    ${CMAKE_CURRENT_LIST_DIR}/display_platform.cpp
    ${CMAKE_CURRENT_LIST_DIR}/display_platform.h)
target_link_libraries(clockwren_display PUBLIC clockwren_core Qt6::Gui)
clockwren_warnings(clockwren_display)
# Whether a display can be opened at all, asked before the toolkit would abort without one: of the
# X server through libxcb, of a Wayland compositor at its socket.
if(WIN32)
    target_sources(clockwren_display PRIVATE ${CMAKE_CURRENT_LIST_DIR}/display_open_win32.cpp)
else()
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb)
    target_sources(clockwren_display PRIVATE ${CMAKE_CURRENT_LIST_DIR}/display_open_posix.cpp)
    target_link_libraries(clockwren_display PRIVATE PkgConfig::XCB)
endif()
