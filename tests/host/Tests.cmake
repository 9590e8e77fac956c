# The built plug-ins loaded by real hosts: lilv for LV2, JUCE's own VST3 hosting for VST3.

find_package(PkgConfig REQUIRED)
pkg_check_modules(VELMOR_LILV REQUIRED IMPORTED_TARGET lilv-0 sndfile)

set(VELMOR_LV2_BUNDLE "${CMAKE_BINARY_DIR}/Velmor_artefacts/$<CONFIG>/LV2/Velmor.lv2")
set(VELMOR_VST3_BUNDLE "${CMAKE_BINARY_DIR}/Velmor_artefacts/$<CONFIG>/VST3/Velmor.vst3")

if(TARGET Velmor_LV2)
    add_executable(velmor-lv2-host ${CMAKE_CURRENT_LIST_DIR}/Lv2FileHost.cpp)
    target_link_libraries(velmor-lv2-host PRIVATE PkgConfig::VELMOR_LILV velmor_warnings)
    target_include_directories(velmor-lv2-host PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})

    add_executable(velmor_lv2_tests ${CMAKE_CURRENT_LIST_DIR}/Lv2HostTest.cpp)
    target_link_libraries(velmor_lv2_tests PRIVATE PkgConfig::VELMOR_LILV GTest::gtest GTest::gtest_main velmor_warnings)
    target_include_directories(velmor_lv2_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
    velmor_runnable_program(velmor-lv2-host VELMOR_LV2_HOST_FOR_TESTS)
    velmor_runnable_program(velmor-render VELMOR_RENDER_FOR_TESTS)
    target_compile_definitions(velmor_lv2_tests PRIVATE
        VELMOR_LV2_BUNDLE="${VELMOR_LV2_BUNDLE}"
        VELMOR_LV2_URI="${VELMOR_LV2_URI}"
        VELMOR_LV2_HOST="${VELMOR_LV2_HOST_FOR_TESTS}"
        VELMOR_RENDER="${VELMOR_RENDER_FOR_TESTS}"
        VELMOR_LEGACY_STATE="${PROJECT_SOURCE_DIR}/tests/data/lv2/framework-wrapper-state.ttl")
    add_dependencies(velmor_lv2_tests Velmor_LV2 velmor-lv2-host velmor-render)
    add_test(NAME lv2-host COMMAND velmor_lv2_tests)

    # The bundle checked against the LV2 vocabulary installed with lv2-dev (classes, properties and
    # their domains). lv2_validate exits 0 even when it finds errors, so its count is read.
    add_test(NAME lv2-validate
             COMMAND sh -c "lv2_validate \"$1\"/*.ttl > \"$2\" 2>&1; cat \"$2\"; grep -q '^Found 0 errors' \"$2\""
                     lv2-validate ${VELMOR_LV2_BUNDLE} ${CMAKE_CURRENT_BINARY_DIR}/lv2-validate.log)

    # Debian's lv2file as an outside host: Velmor with a parameter set on its command line must
    # sound exactly as velmor-render with the same setting.
    add_test(NAME lv2file
             COMMAND ${PROJECT_SOURCE_DIR}/tests/hosts/lv2file-matches-render.sh
                     ${VELMOR_LV2_BUNDLE} $<TARGET_FILE:velmor-render>)

    # GStreamer's lv2 element as an outside host: it takes Velmor as one stereo filter only through
    # its port groups, and must then render as velmor-render does.
    add_test(NAME lv2-gstreamer
             COMMAND ${PROJECT_SOURCE_DIR}/tests/hosts/gstreamer-matches-render.sh
                     ${VELMOR_LV2_BUNDLE} $<TARGET_FILE:velmor-render>)

    # The Standalone app on ALSA when no JACK server runs, and as a JACK client on a private server,
    # where it must sound as velmor-render does. Its settings are written by velmor-standalone-settings.
    if(TARGET Velmor_Standalone)
        add_test(NAME standalone-jack
                 COMMAND ${PROJECT_SOURCE_DIR}/tests/hosts/standalone-jack-check.sh
                         ${VELMOR_LV2_BUNDLE} $<TARGET_FILE:velmor-render>)
        set_tests_properties(standalone-jack PROPERTIES ENVIRONMENT
            "VELMOR_STANDALONE=$<TARGET_FILE:Velmor_Standalone>;VELMOR_STANDALONE_SETTINGS=$<TARGET_FILE:velmor-standalone-settings>")
        # built with the test programs (velmor-tests depends on every target made here)
        add_custom_target(velmor-standalone-jack-check)
        add_dependencies(velmor-standalone-jack-check Velmor_Standalone velmor-standalone-settings velmor-render Velmor_LV2)
    endif()

    # The editor as an LV2 UI in a window of the test's own, on a private X server.
    find_package(X11 REQUIRED)
    add_executable(velmor_lv2_ui_tests ${CMAKE_CURRENT_LIST_DIR}/Lv2UiTest.cpp)
    target_link_libraries(velmor_lv2_ui_tests PRIVATE
        PkgConfig::VELMOR_LV2_API GTest::gtest GTest::gtest_main X11::X11 X11::Xtst ${CMAKE_DL_LIBS} velmor_warnings)
    target_include_directories(velmor_lv2_ui_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/source)
    target_compile_definitions(velmor_lv2_ui_tests PRIVATE
        VELMOR_LV2_BUNDLE="${VELMOR_LV2_BUNDLE}"
        VELMOR_LV2_URI="${VELMOR_LV2_URI}")
    add_dependencies(velmor_lv2_ui_tests Velmor_LV2)
    add_test(NAME lv2-ui
             COMMAND xvfb-run -a -s "-screen 0 2048x1024x24" $<TARGET_FILE:velmor_lv2_ui_tests>)
endif()

# JUCE compiled once more with plug-in hosting switched on, for a host that loads our VST3.
add_executable(velmor_vst3_tests
    ${CMAKE_CURRENT_LIST_DIR}/Vst3HostTest.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/support/JuceTestMain.cpp)
target_link_libraries(velmor_vst3_tests PRIVATE
    juce::juce_audio_processors
    juce::juce_recommended_config_flags
    velmor_system_codecs
    GTest::gtest
    ${CMAKE_DL_LIBS})
target_compile_definitions(velmor_vst3_tests PRIVATE
    JUCE_PLUGINHOST_VST3=1
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_STANDALONE_APPLICATION=1
    VELMOR_VST3_BUNDLE="${VELMOR_VST3_BUNDLE}")
target_include_directories(velmor_vst3_tests PRIVATE
    ${CMAKE_CURRENT_SOURCE_DIR}
    ${JUCE_MODULES_DIR}/juce_audio_processors/format_types/VST3_SDK)
add_dependencies(velmor_vst3_tests Velmor_VST3)
add_test(NAME vst3-host COMMAND velmor_vst3_tests --gtest_filter=-*AudioThread.*)

# The factory presets the build writes for VST3 hosts, loaded as a host loads them, against the LV2
# presets of the same names.
if(TARGET velmor-vst3-presets AND TARGET Velmor_LV2)
    target_sources(velmor_vst3_tests PRIVATE
        ${CMAKE_CURRENT_LIST_DIR}/Vst3PresetTest.cpp
        ${PROJECT_SOURCE_DIR}/source/processor/ParameterTable.cpp
        ${PROJECT_SOURCE_DIR}/source/processor/ParameterText.cpp)
    target_include_directories(velmor_vst3_tests PRIVATE ${PROJECT_SOURCE_DIR}/source)
    target_compile_definitions(velmor_vst3_tests PRIVATE
        VELMOR_VST3_PRESETS_DIR="${VELMOR_VST3_PRESETS_DIR}"
        VELMOR_LV2_PRESETS="${VELMOR_LV2_BUNDLE}/presets.ttl")
    add_dependencies(velmor_vst3_tests Velmor_LV2)
endif()

# The VST 2-compatible build, loaded by JUCE's version-2 hosting compiled against the same FST layer.
if(TARGET Velmor_VST)
    target_sources(velmor_vst3_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/Vst2HostTest.cpp)
    # FST marks the places it has yet to document with #warning, which no pragma silences: its own
    # notes, not this test's.
    set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/Vst2HostTest.cpp PROPERTIES COMPILE_OPTIONS -Wno-cpp)
    target_include_directories(velmor_vst3_tests PRIVATE ${PROJECT_SOURCE_DIR}/source/formats)
    target_compile_definitions(velmor_vst3_tests PRIVATE
        JUCE_PLUGINHOST_VST=1
        VELMOR_VST2_LIBRARY="$<TARGET_FILE:Velmor_VST>")
    add_dependencies(velmor_vst3_tests Velmor_VST)
endif()
