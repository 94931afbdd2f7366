# Copies SRC/Preferences.ini and SRC/Profiles/*.apf into APPDIR, each only when
# APPDIR has no file of that name yet.
file(MAKE_DIRECTORY "${APPDIR}/Profiles")
if(NOT EXISTS "${APPDIR}/Preferences.ini")
    file(COPY_FILE "${SRC}/Preferences.ini" "${APPDIR}/Preferences.ini")
endif()
file(GLOB _profiles "${SRC}/Profiles/*.apf")
foreach(_p IN LISTS _profiles)
    get_filename_component(_name "${_p}" NAME)
    if(NOT EXISTS "${APPDIR}/Profiles/${_name}")
        file(COPY_FILE "${_p}" "${APPDIR}/Profiles/${_name}")
    endif()
endforeach()
# The help page is the program's own: always the one of this build.
file(COPY_FILE "${SRC}/Quillon.html" "${APPDIR}/Quillon.html" ONLY_IF_DIFFERENT)
# The help page's pictures of the windows, beside it.
file(GLOB _pictures "${SRC}/help/*.png")
if(_pictures)
    file(MAKE_DIRECTORY "${APPDIR}/help")
    foreach(_p IN LISTS _pictures)
        get_filename_component(_name "${_p}" NAME)
        file(COPY_FILE "${_p}" "${APPDIR}/help/${_name}" ONLY_IF_DIFFERENT)
    endforeach()
endif()
