# The Windows build's libpq under Wine against a real PostgreSQL 15: wine_pg_host, built for the
# build machine, starts the server on loopback and runs the Windows test beside it.
# A file of the build tree as a Windows program under Wine names it: on drive Z:.
if(CMAKE_CROSSCOMPILING)
    set(CLOCKWREN_TEST_FILE_PREFIX "Z:")
endif()
if(NOT CMAKE_CROSSCOMPILING OR NOT TARGET Clockwren::libpq)
    return()
endif()

include(ExternalProject)
# No toolchain file: the compilers and libraries of the build machine.
ExternalProject_Add(wine_pg_host
    SOURCE_DIR ${CMAKE_CURRENT_SOURCE_DIR}/wine_host
    BINARY_DIR ${CMAKE_CURRENT_BINARY_DIR}/wine_host
    CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DCLOCKWREN_SOURCE_DIR=${PROJECT_SOURCE_DIR}
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON)
set(CLOCKWREN_WINE_PG_HOST ${CMAKE_CURRENT_BINARY_DIR}/wine_host/wine_pg_host)

add_executable(libpq_wine_test libpq_wine_test.cpp)
target_link_libraries(libpq_wine_test PRIVATE Clockwren::libpq GTest::gtest_main)
clockwren_warnings(libpq_wine_test)
add_test(NAME LibpqUnderWine COMMAND ${CLOCKWREN_WINE_PG_HOST} ${CMAKE_CROSSCOMPILING_EMULATOR}
                                     $<TARGET_FILE:libpq_wine_test>)
# One test for all its cases: they share a server, and libpq's files in %APPDATA%\postgresql.
set_tests_properties(LibpqUnderWine PROPERTIES TIMEOUT 300 RESOURCE_LOCK wine_appdata_postgresql)

# The sender itself under Wine, against the same kind of server.
if(TARGET clockwren_server_sender)
    add_executable(sender_wine_test sender_wine_test.cpp)
    target_link_libraries(sender_wine_test PRIVATE clockwren_server_sender Clockwren::libpq GTest::gtest_main)
    clockwren_warnings(sender_wine_test)
    add_test(NAME SenderUnderWine COMMAND ${CLOCKWREN_WINE_PG_HOST} ${CMAKE_CROSSCOMPILING_EMULATOR}
                                          $<TARGET_FILE:sender_wine_test>)
    set_tests_properties(SenderUnderWine PROPERTIES TIMEOUT 300 RESOURCE_LOCK wine_appdata_postgresql)
endif()
