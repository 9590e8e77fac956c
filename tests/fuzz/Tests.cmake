# The saved-state fuzzer, built only in a clang build with VELMOR_FUZZ=ON (see make fuzz).
if(VELMOR_FUZZ)
    add_executable(velmor_state_fuzzer ${CMAKE_CURRENT_LIST_DIR}/StateFuzzer.cpp)
    target_link_libraries(velmor_state_fuzzer PRIVATE velmor_juce_headers velmor_dsp velmor_warnings)
    target_link_options(velmor_state_fuzzer PRIVATE -fsanitize=fuzzer)
endif()
