# Read by CPack once for each generator: the Debian package takes the system layout under /usr,
# the tarball the flat one at its top (see cmake/VelmorPackaging.cmake).
if(CPACK_GENERATOR STREQUAL "DEB")
    set(CPACK_COMPONENTS_ALL debian)
    set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
elseif(CPACK_GENERATOR STREQUAL "TGZ")
    set(CPACK_COMPONENTS_ALL tarball)
    set(CPACK_PACKAGING_INSTALL_PREFIX /)
    # One folder at the top, named as the archive.
    set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
    set(CPACK_PACKAGE_FILE_NAME ${CPACK_ARCHIVE_TARBALL_FILE_NAME})
endif()
