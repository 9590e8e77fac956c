# Editor tests: the real controls, panel and window of the plug-in's shared code, driven with
# synthesised mouse events and checked through their state and their snapshots. They need no display,
# except the EditorOnScreen suite: the editor in a real window at 150 % and 200 %, captured and
# clicked through the X server, which runs under xvfb-run as a test of its own.
find_package(X11 REQUIRED)
file(GLOB VELMOR_EDITOR_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
add_executable(velmor_editor_tests ${VELMOR_EDITOR_TEST_SOURCES} ${CMAKE_CURRENT_SOURCE_DIR}/support/JuceTestMain.cpp)
target_include_directories(velmor_editor_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_compile_definitions(velmor_editor_tests PRIVATE VELMOR_EXPECTED_VERSION="${VELMOR_VERSION}")
target_link_libraries(velmor_editor_tests PRIVATE velmor_juce_headers VelmorResources velmor_dsp velmor_warnings
                                                  GTest::gtest X11::X11 X11::Xtst)
add_test(NAME editor COMMAND velmor_editor_tests --gtest_filter=-*EditorOnScreen*)
add_test(NAME editor-on-screen
         COMMAND xvfb-run -a -s "-screen 0 2048x1024x24" $<TARGET_FILE:velmor_editor_tests>
                 --gtest_filter=*EditorOnScreen*)
