# velmor-render end to end: the tests run the built binary on real files.
add_executable(velmor_render_tests ${CMAKE_CURRENT_LIST_DIR}/RenderCommandTest.cpp)
target_link_libraries(velmor_render_tests PRIVATE
    velmor_juce_headers velmor_dsp velmor_system_codecs velmor_warnings GTest::gtest GTest::gtest_main)
velmor_runnable_program(velmor-render VELMOR_RENDER_FOR_TESTS)
velmor_runnable_program(velmor-demo VELMOR_DEMO_FOR_TESTS)
target_compile_definitions(velmor_render_tests PRIVATE VELMOR_RENDER_BINARY="${VELMOR_RENDER_FOR_TESTS}"
    VELMOR_DEMO_BINARY="${VELMOR_DEMO_FOR_TESTS}" VELMOR_EXPECTED_VERSION="${VELMOR_VERSION}")
add_dependencies(velmor_render_tests velmor-render velmor-demo)
add_test(NAME render COMMAND velmor_render_tests)
