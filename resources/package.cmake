# The Debian package (make package): CPack's DEB generator over this project's own install rules,
# from a Release build, stripped, with the files Debian asks of every package. Included from
# resources/CMakeLists.txt when CLOCKWREN_DEB is on; the prefix is /usr.
if(NOT CMAKE_INSTALL_PREFIX STREQUAL "/usr")
    message(FATAL_ERROR "the Debian package installs under /usr: configure with -DCMAKE_INSTALL_PREFIX=/usr")
endif()
find_program(CLOCKWREN_GZIP gzip REQUIRED)
set(pkgdoc ${CMAKE_INSTALL_DATADIR}/doc/clockwren)

# Compressed as Debian wants them: best compression, no name or time stamp in the header.
set(gzipped "")
foreach(source IN ITEMS man/clockwren.1 man/en/clockwren.1 changelog)
    if(source STREQUAL "changelog")
        set(input ${CMAKE_CURRENT_SOURCE_DIR}/debian/changelog)
    else()
        set(input ${CMAKE_CURRENT_BINARY_DIR}/${source})
    endif()
    set(output ${CMAKE_CURRENT_BINARY_DIR}/deb/${source}.gz)
    get_filename_component(dir ${output} DIRECTORY)
    add_custom_command(OUTPUT ${output}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
        COMMAND ${CLOCKWREN_GZIP} -9nc ${input} > ${output}
        DEPENDS ${input} VERBATIM)
    list(APPEND gzipped ${output})
endforeach()
add_custom_target(clockwren_deb_files ALL DEPENDS ${gzipped})

install(FILES ${CMAKE_CURRENT_BINARY_DIR}/deb/man/clockwren.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/deb/man/en/clockwren.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/en/man1)
install(FILES debian/copyright ${CMAKE_CURRENT_BINARY_DIR}/deb/changelog.gz DESTINATION ${pkgdoc})

# The start at every login, for every user: the same entry in the system's autostart folder. A
# file under /etc is a conffile: kept on remove, deleted on purge, a user's edit kept on upgrade.
set(autostart /etc/xdg/autostart)
install(FILES ${entry} DESTINATION ${autostart})
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/deb/conffiles "${autostart}/clockwren.desktop\n")

# The changelog names the version it describes; a package must not carry another one.
file(STRINGS debian/changelog head LIMIT_COUNT 1)
if(NOT head MATCHES "^clockwren \\(${PROJECT_VERSION}\\) ")
    message(FATAL_ERROR "resources/debian/changelog does not begin with version ${PROJECT_VERSION}: ${head}")
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME clockwren)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Clockwren developers <maintainers@users.noreply.c-seed-80e48931.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "records the times you arrive at and leave work")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Started at login, the program stamps the arrival in a plain text record
file; closed at the end of the day, also at log-off or shut-down, it stamps
the departure. A month calendar shows each day's first arrival and last
departure, and one command copies the month to the clipboard for a
timesheet. The interface is Japanese.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries from the binary itself; the Japanese font and Qt's Japanese texts are loaded at
# run time, so no library dependency brings them. The Wayland platform serves only a desktop
# without Xwayland (elsewhere the program runs through X11): recommended, not required.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-ipafont-gothic, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_BINARY_DIR}/deb/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
# /etc lies outside the prefix: install into a staging root as a system install would.
set(CPACK_SET_DESTDIR ON)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR})
include(CPack)
