# The folders' rule: windows and dialogs live in app/, and no folder below it
# reaches up. A file outside app/ (tests and benchmarks aside, which build the
# windows) that includes a header of app/ fails this check.
#   cmake -DSOURCE_DIR=<project> -P check_folder_rules.cmake
set(_lower cli engine platform prefs preview profiles tasks widgets data)
set(_bad "")
foreach(_dir IN LISTS _lower)
    file(GLOB_RECURSE _files "${SOURCE_DIR}/${_dir}/*.cpp" "${SOURCE_DIR}/${_dir}/*.h")
    foreach(_f IN LISTS _files)
        file(STRINGS "${_f}" _lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]app/")
        foreach(_l IN LISTS _lines)
            file(RELATIVE_PATH _rel "${SOURCE_DIR}" "${_f}")
            string(APPEND _bad "  ${_rel}: ${_l}\n")
        endforeach()
    endforeach()
endforeach()
if(_bad)
    message(FATAL_ERROR "Files below app/ include its headers:\n${_bad}")
endif()
message(STATUS "No folder below app/ includes a header of app/.")
