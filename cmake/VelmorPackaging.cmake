# What a musician installs on Linux: a Debian package and a tarball for other distributions, both
# made by CPack from the install rules below. The two lay the same files out differently, so each
# has an install component of its own ("debian" and "tarball") and cmake/VelmorCPackProject.cmake
# picks the component for the generator that runs. `make package` drives it.

set(VELMOR_ARTEFACTS ${CMAKE_BINARY_DIR}/Velmor_artefacts/${CMAKE_BUILD_TYPE})
set(VELMOR_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging/linux)
set(VELMOR_PACKAGE_STAGING ${CMAKE_BINARY_DIR}/packaging)

include(${PROJECT_SOURCE_DIR}/cmake/VelmorLicenseTexts.cmake)
# The changelog's and manual pages' dates are the release's, not the build's, so that two builds
# make the same package.
execute_process(COMMAND date -u -R -d "${VELMOR_RELEASE_DATE} 12:00"
    OUTPUT_VARIABLE VELMOR_CHANGELOG_DATE OUTPUT_STRIP_TRAILING_WHITESPACE)
foreach(text IN ITEMS changelog velmor.1 INSTALL.txt)
    configure_file(${VELMOR_PACKAGING_DIR}/${text}.in ${VELMOR_PACKAGE_STAGING}/${text} @ONLY)
endforeach()
velmor_write_copyright(${VELMOR_PACKAGE_STAGING}/copyright)

# Debian wants its changelog and manual pages compressed with gzip at its best, without a time stamp.
# help2man reads the manual page from the renderer's --help (under the emulator in a cross-build).
velmor_runnable_program(velmor-render VELMOR_RENDER_BINARY)
execute_process(COMMAND date -u -d "${VELMOR_RELEASE_DATE} 12:00" +%s
    OUTPUT_VARIABLE VELMOR_RELEASE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE)
add_custom_command(OUTPUT ${VELMOR_PACKAGE_STAGING}/velmor-render.1
    COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${VELMOR_RELEASE_EPOCH} help2man --no-info --no-discard-stderr --include=${VELMOR_PACKAGING_DIR}/velmor-render.h2m
            --source=${VELMOR_COMPANY_NAME} --output=${VELMOR_PACKAGE_STAGING}/velmor-render.1
            ${VELMOR_RENDER_BINARY}
    DEPENDS velmor-render ${VELMOR_PACKAGING_DIR}/velmor-render.h2m
    COMMENT "Writing the velmor-render manual page")
set(VELMOR_COMPRESSED_DOCS)
foreach(page IN ITEMS changelog velmor.1 velmor-render.1)
    add_custom_command(OUTPUT ${VELMOR_PACKAGE_STAGING}/${page}.gz
        COMMAND gzip -9 -n -c ${VELMOR_PACKAGE_STAGING}/${page} > ${VELMOR_PACKAGE_STAGING}/${page}.gz
        DEPENDS ${VELMOR_PACKAGE_STAGING}/${page})
    list(APPEND VELMOR_COMPRESSED_DOCS ${VELMOR_PACKAGE_STAGING}/${page}.gz)
endforeach()
# Not part of `all`: `make build` and `make demo` need neither help2man nor gzip's output.
add_custom_target(velmor-package-docs DEPENDS ${VELMOR_COMPRESSED_DOCS})

# Debian's layout: the folders Debian's hosts search, the app and renderer on the PATH.
set(VELMOR_DEB debian)
install(DIRECTORY ${VELMOR_ARTEFACTS}/VST3/Velmor.vst3 DESTINATION lib/vst3 COMPONENT ${VELMOR_DEB}
        USE_SOURCE_PERMISSIONS)
install(DIRECTORY ${VELMOR_ARTEFACTS}/LV2/Velmor.lv2 DESTINATION lib/lv2 COMPONENT ${VELMOR_DEB})
# The factory presets for VST3 hosts, in the folder for every user's that VST3 hosts search on Linux.
install(DIRECTORY ${VELMOR_ARTEFACTS}/VST3-presets/ DESTINATION share/vst3/presets COMPONENT ${VELMOR_DEB})
install(FILES ${VELMOR_ARTEFACTS}/VST/Velmor.so DESTINATION lib/lxvst COMPONENT ${VELMOR_DEB})
install(PROGRAMS ${VELMOR_ARTEFACTS}/Standalone/Velmor DESTINATION bin RENAME velmor COMPONENT ${VELMOR_DEB})
install(TARGETS velmor-render RUNTIME DESTINATION bin COMPONENT ${VELMOR_DEB})
install(FILES ${VELMOR_PACKAGING_DIR}/velmor.desktop DESTINATION share/applications COMPONENT ${VELMOR_DEB})
install(FILES ${PROJECT_SOURCE_DIR}/resources/velmor-icon.png DESTINATION share/icons/hicolor/256x256/apps
        RENAME velmor.png COMPONENT ${VELMOR_DEB})
install(FILES ${VELMOR_PACKAGE_STAGING}/velmor.1.gz ${VELMOR_PACKAGE_STAGING}/velmor-render.1.gz
        DESTINATION share/man/man1 COMPONENT ${VELMOR_DEB})
install(FILES ${VELMOR_PACKAGE_STAGING}/copyright ${VELMOR_PACKAGE_STAGING}/changelog.gz
        DESTINATION share/doc/velmor COMPONENT ${VELMOR_DEB})

# The tarball's layout: everything side by side in one folder, to be copied into the user's folders.
set(VELMOR_TGZ tarball)
install(DIRECTORY ${VELMOR_ARTEFACTS}/VST3/Velmor.vst3 ${VELMOR_ARTEFACTS}/LV2/Velmor.lv2 DESTINATION .
        COMPONENT ${VELMOR_TGZ} USE_SOURCE_PERMISSIONS)
install(DIRECTORY ${VELMOR_ARTEFACTS}/VST3-presets/ DESTINATION vst3-presets COMPONENT ${VELMOR_TGZ})
install(FILES ${VELMOR_ARTEFACTS}/VST/Velmor.so ${VELMOR_PACKAGE_STAGING}/INSTALL.txt DESTINATION .
        COMPONENT ${VELMOR_TGZ})
install(PROGRAMS ${VELMOR_ARTEFACTS}/Standalone/Velmor DESTINATION . RENAME velmor COMPONENT ${VELMOR_TGZ})
install(TARGETS velmor-render RUNTIME DESTINATION . COMPONENT ${VELMOR_TGZ})
install(FILES ${VELMOR_PACKAGE_STAGING}/velmor-render.1 ${VELMOR_PACKAGE_STAGING}/velmor.1 DESTINATION man
        COMPONENT ${VELMOR_TGZ})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/resources/LICENSES/ DESTINATION LICENSES COMPONENT ${VELMOR_TGZ})
install(FILES ${VELMOR_PACKAGE_STAGING}/copyright DESTINATION LICENSES RENAME COPYRIGHT COMPONENT ${VELMOR_TGZ})

# Last of each component: strip what was installed, as Debian's own packaging does (CPack strips
# only what install(TARGETS) installs, not the bundles' libraries).
# The strip of the toolchain, which reads the target's machine code (the build machine's strip does
# not read arm64 files).
foreach(component IN ITEMS ${VELMOR_DEB} ${VELMOR_TGZ})
    install(CODE "set(VELMOR_STRIP \"${CMAKE_STRIP}\")" COMPONENT ${component})
    install(SCRIPT ${PROJECT_SOURCE_DIR}/cmake/VelmorStripInstalled.cmake COMPONENT ${component})
endforeach()

set(CPACK_PACKAGE_NAME velmor)
set(CPACK_PACKAGE_VENDOR "${VELMOR_COMPANY_NAME}")
set(CPACK_PACKAGE_VERSION "${VELMOR_VERSION}")
set(CPACK_PACKAGE_CONTACT "${VELMOR_COMPANY_NAME} <${VELMOR_COMPANY_EMAIL}>")
set(CPACK_PACKAGE_HOMEPAGE_URL "${VELMOR_COMPANY_WEBSITE}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "stereo delay plug-in (VST3, LV2) with tempo-synced repeats")
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_SOURCE_DIR}/out/packages)
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL ${VELMOR_DEB} ${VELMOR_TGZ})
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/VelmorCPackProject.cmake)
set(CPACK_GENERATOR DEB TGZ)

# The names Debian and the tarball give the processor the build is for.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
    set(VELMOR_DEBIAN_ARCHITECTURE arm64)
    set(VELMOR_TARBALL_MACHINE aarch64)
else()
    set(VELMOR_DEBIAN_ARCHITECTURE amd64)
    set(VELMOR_TARBALL_MACHINE x86_64)
endif()

# Debian
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_DEBIAN_PACKAGE_NAME velmor)
set(CPACK_DEBIAN_DEBIAN_FILE_NAME velmor_${VELMOR_VERSION}_${VELMOR_DEBIAN_ARCHITECTURE}.deb)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${VELMOR_DEBIAN_ARCHITECTURE})
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# dpkg-shlibdeps matches each library a binary needs by its machine code, so for arm64 it finds the
# arm64 builds installed beside the build machine's (in the loader's multiarch folders) and names
# their packages.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Velmor is a stereo delay. Its repeats follow the host tempo (1/64 to 1/1,
straight, dotted or triplet) or run free up to 2.5 seconds, pass through a
filtered and limited feedback loop, can bounce between the channels and are
coloured by one of five flavours: Clean, Wide, Long tail, Psy delay and Dub.
The wet signal can duck under the dry input.
.
This package holds the VST3, LV2 and version-2 plug-ins, the Standalone app
(velmor) and velmor-render, which runs audio files through the delay.")
# Hosts that scan these folders are what make the plug-ins useful; suggest the common ones.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "ardour | carla | qtractor")
# The Standalone app offers JACK where a JACK library is installed: it loads libjack.so.0 when it
# looks for JACK devices and links none, so dpkg-shlibdeps adds no JACK dependency, and without one
# the app runs on ALSA. jackd2's library or any other that provides the virtual package.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libjack-jackd2-0 | libjack-0.125")

# Tarball
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_ARCHIVE_TARBALL_FILE_NAME Velmor-${VELMOR_VERSION}-linux-${VELMOR_TARBALL_MACHINE})

include(CPack)
