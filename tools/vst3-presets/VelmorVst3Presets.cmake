# The factory presets for VST3 hosts, written after every link of the VST3 plug-in by the plug-in
# itself, loaded through the framework's VST3 hosting (compiled once more for this program, with
# hosting on). Into the build tree as Steinberg's preset folders hold them: $COMPANY/$PLUGIN-NAME.
# Included from the top folder, where the plug-in's target is made: every build of Velmor_VST3 (the
# arm64 cross-build's too, under its emulator) writes them, so that what installs them finds them.

add_executable(velmor-vst3-presets
    ${CMAKE_CURRENT_LIST_DIR}/main.cpp
    ${PROJECT_SOURCE_DIR}/source/processor/ParameterTable.cpp
    ${PROJECT_SOURCE_DIR}/source/processor/ParameterText.cpp)
target_include_directories(velmor-vst3-presets PRIVATE ${PROJECT_SOURCE_DIR}/source)
target_link_libraries(velmor-vst3-presets PRIVATE
    juce::juce_audio_processors
    juce::juce_recommended_config_flags
    velmor_system_codecs
    velmor_warnings
    ${CMAKE_DL_LIBS})
target_compile_definitions(velmor-vst3-presets PRIVATE
    JUCE_PLUGINHOST_VST3=1
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_STANDALONE_APPLICATION=1)
target_include_directories(velmor-vst3-presets PRIVATE
    ${JUCE_MODULES_DIR}/juce_audio_processors/format_types/VST3_SDK)

set(VELMOR_VST3_PRESETS_DIR
    ${CMAKE_BINARY_DIR}/Velmor_artefacts/$<CONFIG>/VST3-presets/${VELMOR_COMPANY_NAME}/${VELMOR_PRODUCT_NAME})
add_custom_command(TARGET Velmor_VST3 POST_BUILD
    COMMAND velmor-vst3-presets ${CMAKE_BINARY_DIR}/Velmor_artefacts/$<CONFIG>/VST3/Velmor.vst3
            ${VELMOR_VST3_PRESETS_DIR}
    VERBATIM)
add_dependencies(Velmor_VST3 velmor-vst3-presets)
