# What every test program stands on, with Qt or without: the stand-in
# transcoder and the shared helpers. Included by tests/CMakeLists.txt and
# tests/core_only.cmake.
#
# The stand-in transcoder: prints scripted console text in scripted chunks,
# records its command line, writes the output file named last, exits with a
# chosen code.
add_executable(standin_transcoder standin/standin_transcoder.cpp)
target_include_directories(standin_transcoder PRIVATE ${CMAKE_SOURCE_DIR})
if(WIN32)
    # wmain: the arguments as the C runtime splits the wide command line.
    target_link_options(standin_transcoder PRIVATE -municode)
endif()

# Shared helpers of the tests (temporary folders, application directories,
# generated clips).
file(GLOB _support CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/support/*.cpp)
add_library(quillon_test_support STATIC ${_support})
target_include_directories(quillon_test_support PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(quillon_test_support PUBLIC quillon_core GTest::gtest)
target_compile_definitions(quillon_test_support PUBLIC
    QUILLON_STANDIN="$<TARGET_FILE:standin_transcoder>"
    QUILLON_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    QUILLON_APPDIR_BUILT="${QUILLON_APPDIR}")
add_dependencies(quillon_test_support standin_transcoder)

# A program holding one child process as the programs hold their transcoders:
# the tests end it from outside and look for the child.
add_executable(child_holder holder/child_holder.cpp)
target_link_libraries(child_holder PRIVATE quillon_core)
target_compile_definitions(quillon_test_support PUBLIC
    QUILLON_CHILD_HOLDER="$<TARGET_FILE:child_holder>")
add_dependencies(quillon_test_support child_holder)
