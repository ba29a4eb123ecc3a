# Windows: the program's resources and, in a cross-build, running the tests under Wine.

# A Windows program, not a console one: no console window opens beside it. Its icon and its
# version resource come from the project version and the program's own texts.
# cmake --install then also copies Qt's DLLs, plugins and translations beside it (windeployqt).
function(clockwren_windows_program target)
    set_target_properties(${target} PROPERTIES WIN32_EXECUTABLE ON)
    target_sources(${target} PRIVATE ${CLOCKWREN_VERSION_RC})
    if(NOT CMAKE_CROSSCOMPILING)
        qt_generate_deploy_app_script(TARGET ${target} FILENAME_VARIABLE deployScript)
        install(SCRIPT ${deployScript})
    endif()
    # libpq.dll and the OpenSSL DLLs it needs, for the server method (cmake/windows-libpq.cmake).
    if(CLOCKWREN_LIBPQ_DLLS)
        install(FILES ${CLOCKWREN_LIBPQ_DLLS} DESTINATION ${CMAKE_INSTALL_BINDIR})
    endif()
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/windows-libpq.cmake)

enable_language(RC)
# "1.01.0001": the file version text of version 1.1.1.
string(LENGTH "${PROJECT_VERSION_MINOR}" minorLength)
string(LENGTH "${PROJECT_VERSION_PATCH}" patchLength)
math(EXPR minorPad "2 - ${minorLength}")
math(EXPR patchPad "4 - ${patchLength}")
string(REPEAT "0" ${minorPad} minorZeros)
string(REPEAT "0" ${patchPad} patchZeros)
set(CLOCKWREN_FILE_VERSION_TEXT
    "${PROJECT_VERSION_MAJOR}.${minorZeros}${PROJECT_VERSION_MINOR}.${patchZeros}${PROJECT_VERSION_PATCH}")
set(CLOCKWREN_ICON ${PROJECT_SOURCE_DIR}/resources/clockwren.ico)
set(CLOCKWREN_VERSION_RC ${PROJECT_BINARY_DIR}/clockwren_version.rc)
configure_file(${PROJECT_SOURCE_DIR}/resources/clockwren.rc.in ${CLOCKWREN_VERSION_RC} @ONLY)

if(CMAKE_CROSSCOMPILING)
    find_program(CLOCKWREN_WINE NAMES wine wine64 REQUIRED)
    # Wine looks for DLLs on WINEPATH: the compiler's runtime (libstdc++, libgcc, winpthread),
    # Qt's, and libpq's with OpenSSL's.
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libstdc++-6.dll
                    OUTPUT_VARIABLE runtimeDll OUTPUT_STRIP_TRAILING_WHITESPACE)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libwinpthread-1.dll
                    OUTPUT_VARIABLE threadDll OUTPUT_STRIP_TRAILING_WHITESPACE)
    get_target_property(qtCoreDll Qt6::Core IMPORTED_LOCATION_RELEASE)
    set(CLOCKWREN_WINEPATH "")
    foreach(dll ${runtimeDll} ${threadDll} ${qtCoreDll})
        # As Wine names them: the Unix root is drive Z:.
        get_filename_component(dir ${dll} REALPATH)
        get_filename_component(dir ${dir} DIRECTORY)
        string(REPLACE "/" "\\" dir "Z:${dir}")
        list(APPEND CLOCKWREN_WINEPATH "${dir}")
    endforeach()
    if(CLOCKWREN_LIBPQ_DLL_DIR)
        string(REPLACE "/" "\\" dir "Z:${CLOCKWREN_LIBPQ_DLL_DIR}")
        list(APPEND CLOCKWREN_WINEPATH "${dir}")
    endif()
    list(JOIN CLOCKWREN_WINEPATH ";" CLOCKWREN_WINEPATH)
    configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.in ${PROJECT_BINARY_DIR}/wine-run
                   @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                   WORLD_READ WORLD_EXECUTE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${PROJECT_BINARY_DIR}/wine-run)
endif()
