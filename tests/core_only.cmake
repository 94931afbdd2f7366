# The tests of quillon_core alone, for a build without Qt: the Windows
# cross-build, whose programs run under wine64. Included by tests/CMakeLists.txt.
#
# GoogleTest is built from its sources for the target (Debian's googletest
# package puts them in /usr/src/googletest) unless the target has its own.
find_package(GTest QUIET)
if(NOT GTest_FOUND)
    set(QUILLON_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's sources")
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory(${QUILLON_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
    if(NOT TARGET GTest::gtest)
        add_library(GTest::gtest ALIAS gtest)
        add_library(GTest::gtest_main ALIAS gtest_main)
    endif()
endif()

include(${CMAKE_CURRENT_SOURCE_DIR}/support.cmake)

file(GLOB _unit CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/unit/*.cpp)
add_executable(unit_tests ${_unit})
target_link_libraries(unit_tests PRIVATE quillon_test_support GTest::gtest_main)

if(NOT WIN32)
    add_test(NAME core_unit_tests COMMAND unit_tests)
    return()
endif()

# The child process of Windows against the Windows stand-in.
file(GLOB _win32 CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/win32/*.cpp)
add_executable(win32_tests ${_win32})
target_link_libraries(win32_tests PRIVATE quillon_test_support GTest::gtest_main)

# Wine runs headless in a prefix of its own inside the build folder, made
# once at build time (the first start of Wine takes some 20 s). No display:
# nothing may open a window, and Wine's own dialogs (Mono, Gecko) are off.
set(QUILLON_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
set(_wine_env WINEPREFIX=${QUILLON_WINEPREFIX} WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
    DISPLAY= WAYLAND_DISPLAY=)
if(CMAKE_CROSSCOMPILING_EMULATOR)
    get_filename_component(_wine_dir ${CMAKE_CROSSCOMPILING_EMULATOR} DIRECTORY)
    find_program(QUILLON_WINESERVER NAMES wineserver64 wineserver PATHS ${_wine_dir} /usr/lib/wine
                 NO_CMAKE_FIND_ROOT_PATH)
    add_custom_command(OUTPUT ${QUILLON_WINEPREFIX}/system.reg
        COMMAND ${CMAKE_COMMAND} -E env ${_wine_env} ${CMAKE_CROSSCOMPILING_EMULATOR} wineboot --init
        COMMAND ${CMAKE_COMMAND} -E env ${_wine_env} ${QUILLON_WINESERVER} --wait
        COMMENT "Making the Wine prefix of the tests"
        VERBATIM)
    add_custom_target(wine_prefix ALL DEPENDS ${QUILLON_WINEPREFIX}/system.reg)
endif()

# Two entries only: each starts Wine once and runs every test of its program.
foreach(_t unit_tests win32_tests)
    add_test(NAME windows_${_t} COMMAND ${_t} --gtest_brief=1)
    set_tests_properties(windows_${_t} PROPERTIES LABELS windows TIMEOUT 600
        ENVIRONMENT "${_wine_env}")
endforeach()
