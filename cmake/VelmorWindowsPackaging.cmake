# The Windows installer, made with NSIS from packaging/windows/Velmor.nsi, and a zip of the two
# plug-ins for those who copy by hand. `make package` builds the target velmor-windows-packages,
# which writes both to out/packages.

include(${PROJECT_SOURCE_DIR}/cmake/VelmorLicenseTexts.cmake)

set(VELMOR_PACKAGES_DIR ${PROJECT_SOURCE_DIR}/out/packages)
set(VELMOR_WINDOWS_ARTEFACTS ${CMAKE_BINARY_DIR}/Velmor_artefacts/${CMAKE_BUILD_TYPE})
set(VELMOR_WINDOWS_LICENSE ${CMAKE_BINARY_DIR}/packaging/LICENSE.txt)
set(VELMOR_INSTALLER ${VELMOR_PACKAGES_DIR}/Velmor-${VELMOR_VERSION}-win64-setup.exe)
set(VELMOR_WINDOWS_ZIP_NAME Velmor-${VELMOR_VERSION}-win64)
set(VELMOR_WINDOWS_ZIP ${VELMOR_PACKAGES_DIR}/${VELMOR_WINDOWS_ZIP_NAME}.zip)
velmor_write_windows_license(${VELMOR_WINDOWS_LICENSE})

set(VELMOR_NSIS_SCRIPT ${PROJECT_SOURCE_DIR}/packaging/windows/Velmor.nsi)
add_custom_command(OUTPUT ${VELMOR_INSTALLER}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${VELMOR_PACKAGES_DIR}
    COMMAND makensis -V2 -WX
            -DVERSION=${VELMOR_VERSION}
            -DVST3_BUNDLE=${VELMOR_WINDOWS_ARTEFACTS}/VST3/Velmor.vst3
            -DVST2_LIBRARY=${VELMOR_WINDOWS_ARTEFACTS}/VST/Velmor.dll
            -DLICENSE_FILE=${VELMOR_WINDOWS_LICENSE}
            -DOUTFILE=${VELMOR_INSTALLER}
            ${VELMOR_NSIS_SCRIPT}
    DEPENDS Velmor_VST3 Velmor_VST ${VELMOR_NSIS_SCRIPT} ${VELMOR_WINDOWS_LICENSE}
    COMMENT "Writing the Windows installer")

# The zip holds one folder with both plug-ins and the licences, as the installer would place them.
set(VELMOR_ZIP_STAGING ${CMAKE_BINARY_DIR}/packaging/zip)
add_custom_command(OUTPUT ${VELMOR_WINDOWS_ZIP}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${VELMOR_ZIP_STAGING}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${VELMOR_ZIP_STAGING}/${VELMOR_WINDOWS_ZIP_NAME} ${VELMOR_PACKAGES_DIR}
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${VELMOR_WINDOWS_ARTEFACTS}/VST3/Velmor.vst3
            ${VELMOR_ZIP_STAGING}/${VELMOR_WINDOWS_ZIP_NAME}/Velmor.vst3
    COMMAND ${CMAKE_COMMAND} -E copy ${VELMOR_WINDOWS_ARTEFACTS}/VST/Velmor.dll ${VELMOR_WINDOWS_LICENSE}
            ${VELMOR_ZIP_STAGING}/${VELMOR_WINDOWS_ZIP_NAME}/
    COMMAND ${CMAKE_COMMAND} -E rm -f ${VELMOR_WINDOWS_ZIP}
    COMMAND ${CMAKE_COMMAND} -E chdir ${VELMOR_ZIP_STAGING}
            ${CMAKE_COMMAND} -E tar cf ${VELMOR_WINDOWS_ZIP} --format=zip ${VELMOR_WINDOWS_ZIP_NAME}
    DEPENDS Velmor_VST3 Velmor_VST ${VELMOR_WINDOWS_LICENSE}
    COMMENT "Writing the Windows zip")

add_custom_target(velmor-windows-packages DEPENDS ${VELMOR_INSTALLER} ${VELMOR_WINDOWS_ZIP})
