# The LV2 plug-in: our own wrapper on the LV2 C API around the plug-in's shared code (control ports,
# state, presets and the editor as an LV2 UI), in one library with both entry points. Its Turtle
# files are written after every link by a program built from the same parameter table, so the
# ports hosts see cannot drift from the parameters the plug-in has.

pkg_check_modules(VELMOR_LV2_API REQUIRED IMPORTED_TARGET lv2)

set(VELMOR_LV2_BUNDLE_DIR ${CMAKE_BINARY_DIR}/Velmor_artefacts/$<CONFIG>/LV2/Velmor.lv2)
set(VELMOR_LV2_SOURCE_DIR ${PROJECT_SOURCE_DIR}/source/formats/lv2)

add_library(Velmor_LV2 MODULE
    ${VELMOR_LV2_SOURCE_DIR}/Lv2Entry.cpp
    ${VELMOR_LV2_SOURCE_DIR}/Lv2JuceRuntime.cpp
    ${VELMOR_LV2_SOURCE_DIR}/Lv2PlayHead.cpp
    ${VELMOR_LV2_SOURCE_DIR}/Lv2Plugin.cpp
    ${VELMOR_LV2_SOURCE_DIR}/Lv2Ui.cpp
    ${VELMOR_LV2_SOURCE_DIR}/Lv2Description.cpp)
set_target_properties(Velmor_LV2 PROPERTIES
    OUTPUT_NAME Velmor
    PREFIX ""
    LIBRARY_OUTPUT_DIRECTORY ${VELMOR_LV2_BUNDLE_DIR}
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
target_compile_definitions(Velmor_LV2 PRIVATE VELMOR_LV2_URI="${VELMOR_LV2_URI}")
target_link_libraries(Velmor_LV2 PRIVATE velmor_juce_headers velmor_warnings PkgConfig::VELMOR_LV2_API)
# Only the two descriptors leave the library.
target_link_options(Velmor_LV2 PRIVATE -Wl,--no-undefined)

add_executable(velmor-lv2-description
    ${PROJECT_SOURCE_DIR}/tools/lv2-description/main.cpp
    ${VELMOR_LV2_SOURCE_DIR}/Lv2Description.cpp)
target_compile_definitions(velmor-lv2-description PRIVATE
    VELMOR_LV2_URI="${VELMOR_LV2_URI}"
    VELMOR_PRODUCT_NAME="${VELMOR_PRODUCT_NAME}"
    VELMOR_COMPANY_NAME="${VELMOR_COMPANY_NAME}"
    VELMOR_COMPANY_EMAIL="${VELMOR_COMPANY_EMAIL}"
    VELMOR_COMPANY_WEBSITE="${VELMOR_COMPANY_WEBSITE}"
    VELMOR_VERSION="${VELMOR_VERSION}")
target_link_libraries(velmor-lv2-description PRIVATE velmor_juce_headers velmor_warnings)

add_custom_command(TARGET Velmor_LV2 POST_BUILD
    COMMAND velmor-lv2-description $<TARGET_FILE_DIR:Velmor_LV2> $<TARGET_FILE_NAME:Velmor_LV2>
    VERBATIM)
