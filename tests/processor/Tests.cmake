# Processor tests: link the plug-in's shared code, so they test the very objects the formats wrap.
file(GLOB VELMOR_PROCESSOR_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
add_executable(velmor_processor_tests ${VELMOR_PROCESSOR_TEST_SOURCES} ${CMAKE_CURRENT_SOURCE_DIR}/support/JuceTestMain.cpp)
target_include_directories(velmor_processor_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(velmor_processor_tests PRIVATE velmor_juce_headers velmor_dsp velmor_warnings GTest::gtest)
add_test(NAME processor COMMAND velmor_processor_tests)
