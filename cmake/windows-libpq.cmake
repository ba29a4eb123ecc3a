# libpq for the Windows build, to record to a PostgreSQL server: the cross-build finds the one
# scripts/build-libpq-windows made (on CMAKE_PREFIX_PATH, as scripts/test-windows passes it), a
# build on Windows the one vcpkg or an installer put there. The program's folder then carries
# libpq.dll and the OpenSSL DLLs beside it.
find_path(CLOCKWREN_LIBPQ_INCLUDE_DIR libpq-fe.h)
# The import library: libpq.a for mingw's build of PostgreSQL, libpq.lib for Visual C++.
find_library(CLOCKWREN_LIBPQ_IMPLIB NAMES libpq.a pq libpq)
find_file(CLOCKWREN_LIBPQ_DLL libpq.dll PATH_SUFFIXES bin)
if(CLOCKWREN_LIBPQ_INCLUDE_DIR AND CLOCKWREN_LIBPQ_IMPLIB AND CLOCKWREN_LIBPQ_DLL)
    set(libpqFound ON)
else()
    set(libpqFound OFF)
endif()
option(CLOCKWREN_WINDOWS_LIBPQ "Record to a PostgreSQL server through libpq (on when libpq is found)"
       ${libpqFound})
if(NOT CLOCKWREN_WINDOWS_LIBPQ)
    return()
endif()
if(NOT libpqFound)
    message(FATAL_ERROR "CLOCKWREN_WINDOWS_LIBPQ is on, but no libpq for Windows was found "
                        "(libpq-fe.h, its import library and libpq.dll): scripts/build-libpq-windows "
                        "builds one; add its prefix to CMAKE_PREFIX_PATH")
endif()

add_library(Clockwren::libpq SHARED IMPORTED GLOBAL)
set_target_properties(Clockwren::libpq PROPERTIES
    IMPORTED_LOCATION ${CLOCKWREN_LIBPQ_DLL}
    IMPORTED_IMPLIB ${CLOCKWREN_LIBPQ_IMPLIB}
    INTERFACE_INCLUDE_DIRECTORIES ${CLOCKWREN_LIBPQ_INCLUDE_DIR})
# By the name the server's build knows libpq by on Linux (pkg-config's), so it builds the sender
# and its module here alike.
add_library(PkgConfig::LIBPQ ALIAS Clockwren::libpq)

# The DLLs libpq.dll needs, from the same folder: OpenSSL's (libssl-3-x64.dll, libcrypto-3-x64.dll)
# when it was built with TLS.
get_filename_component(CLOCKWREN_LIBPQ_DLL_DIR ${CLOCKWREN_LIBPQ_DLL} DIRECTORY)
file(GLOB CLOCKWREN_LIBPQ_DLLS ${CLOCKWREN_LIBPQ_DLL_DIR}/libpq.dll ${CLOCKWREN_LIBPQ_DLL_DIR}/libssl-*.dll
     ${CLOCKWREN_LIBPQ_DLL_DIR}/libcrypto-*.dll)
