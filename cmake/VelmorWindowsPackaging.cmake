# The Windows installer, made with NSIS from packaging/windows/Velmor.nsi, and a zip of the
# plug-ins, the VST3 presets (the Linux build's, see VELMOR_LINUX_ARTEFACTS) and the programs for
# those who copy by hand. `make package` builds the target velmor-windows-packages, which writes
# both to out/packages, signed when a certificate is given (packaging/windows/make-packages.sh).

include(${PROJECT_SOURCE_DIR}/cmake/VelmorLicenseTexts.cmake)

set(VELMOR_PACKAGES_DIR ${PROJECT_SOURCE_DIR}/out/packages)
set(VELMOR_WINDOWS_ARTEFACTS ${CMAKE_BINARY_DIR}/Velmor_artefacts/${CMAKE_BUILD_TYPE})
set(VELMOR_WINDOWS_LICENSE ${CMAKE_BINARY_DIR}/packaging/LICENSE.txt)
velmor_write_windows_license(${VELMOR_WINDOWS_LICENSE})

# The picture on the installer's welcome and finish pages (164 x 314, the size the pages leave for
# it, and a plain 24-bit bitmap, the one kind NSIS takes): the icon and the name on the editor's
# dark panel colours.
set(VELMOR_WIZARD_BITMAP ${CMAKE_BINARY_DIR}/packaging/wizard.bmp)
find_program(VELMOR_CONVERT convert REQUIRED)
add_custom_command(OUTPUT ${VELMOR_WIZARD_BITMAP}
    COMMAND ${VELMOR_CONVERT} -size 164x314 gradient:\#2a2e35-\#111317
            ( ${PROJECT_SOURCE_DIR}/resources/velmor-icon.png -resize 112x112 )
            -gravity north -geometry +0+58 -composite
            -font ${PROJECT_SOURCE_DIR}/resources/fonts/Roboto-Medium.ttf -fill \#e8ebf0 -pointsize 24
            -annotate +0+186 ${VELMOR_PRODUCT_NAME}
            -fill \#8d96a3 -pointsize 12 -annotate +0+220 "stereo delay"
            -annotate +0+286 ${VELMOR_COMPANY_NAME}
            -alpha off -type TrueColor BMP3:${VELMOR_WIZARD_BITMAP}
    DEPENDS ${PROJECT_SOURCE_DIR}/resources/velmor-icon.png
    COMMENT "Drawing the installer's welcome picture"
    VERBATIM)

# Always run: whether to sign is read from the environment of each `make package`.
add_custom_target(velmor-windows-packages
    COMMAND ${PROJECT_SOURCE_DIR}/packaging/windows/make-packages.sh
            ${CMAKE_BINARY_DIR}/packaging/staging ${VELMOR_PACKAGES_DIR} ${VELMOR_VERSION}
            ${VELMOR_WINDOWS_ARTEFACTS}/VST3/Velmor.vst3 ${VELMOR_LINUX_ARTEFACTS}/VST3-presets
            ${VELMOR_WINDOWS_ARTEFACTS}/VST/Velmor.dll
            $<TARGET_FILE:Velmor_Standalone> $<TARGET_FILE:velmor-render>
            ${VELMOR_ICON} ${VELMOR_WIZARD_BITMAP} ${VELMOR_WINDOWS_LICENSE}
    DEPENDS ${VELMOR_WIZARD_BITMAP} ${VELMOR_WINDOWS_LICENSE} ${VELMOR_ICON}
    VERBATIM)
add_dependencies(velmor-windows-packages Velmor_VST3 Velmor_VST Velmor_Standalone velmor-render velmor-icon)
