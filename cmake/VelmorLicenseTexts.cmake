# The licence texts every package carries, written from one template so that the Debian package,
# the tarball and the Windows installer say the same. The fonts' licence text comes from the
# licence files that travel with the fonts, so the two can never disagree.

file(READ ${PROJECT_SOURCE_DIR}/resources/LICENSES/DSEG.copyright VELMOR_DSEG_COPYRIGHT)
string(REGEX MATCH "License: OFL-1\\.1\n( [^\n]*\n)+" VELMOR_OFL_LICENSE "${VELMOR_DSEG_COPYRIGHT}")
if(NOT VELMOR_OFL_LICENSE)
    message(FATAL_ERROR "resources/LICENSES/DSEG.copyright holds no OFL-1.1 licence paragraph")
endif()
string(STRIP "${VELMOR_OFL_LICENSE}" VELMOR_OFL_LICENSE)

# The machine-readable copyright file Debian expects (also the tarball's COPYRIGHT).
function(velmor_write_copyright destination)
    configure_file(${PROJECT_SOURCE_DIR}/packaging/linux/copyright.in ${destination} @ONLY)
endfunction()

# One text for a Windows user: the copyright file, then the full texts it names, since Windows has
# no shared folder of licences to point at.
function(velmor_write_windows_license destination)
    set(copyright ${CMAKE_BINARY_DIR}/packaging/copyright)
    velmor_write_copyright(${copyright})
    file(READ ${copyright} text)
    string(REPLACE "On Debian systems, the complete text" "The complete text" text "${text}")
    string(REPLACE "can be found in\n \"/usr/share/common-licenses/GPL-3\"" "follows below" text "${text}")
    string(REPLACE "can be found in\n \"/usr/share/common-licenses/Apache-2.0\"" "follows below" text "${text}")
    file(READ /usr/share/common-licenses/GPL-3 gpl)
    file(READ ${PROJECT_SOURCE_DIR}/resources/LICENSES/Apache-2.0.txt apache)
    set(rule "\n==============================================================================\n\n")
    string(REPLACE "\n" "\r\n" text "${text}${rule}${gpl}${rule}${apache}")
    file(WRITE ${destination} "${text}")
endfunction()
