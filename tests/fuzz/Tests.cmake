# The fuzzers, built only in a clang build with VELMOR_FUZZ=ON (see make fuzz): the saved state, the
# engine under a hostile host, and the text hosts and users type. Each has its seed corpus in
# tests/fuzz/<name>.
if(VELMOR_FUZZ)
    add_executable(velmor_state_fuzzer ${CMAKE_CURRENT_LIST_DIR}/StateFuzzer.cpp)
    target_link_libraries(velmor_state_fuzzer PRIVATE velmor_juce_headers velmor_dsp velmor_warnings)

    add_executable(velmor_engine_fuzzer ${CMAKE_CURRENT_LIST_DIR}/EngineFuzzer.cpp)
    target_link_libraries(velmor_engine_fuzzer PRIVATE velmor_juce_headers velmor_dsp velmor_warnings)

    add_executable(velmor_text_fuzzer ${CMAKE_CURRENT_LIST_DIR}/TextFuzzer.cpp)
    target_link_libraries(velmor_text_fuzzer PRIVATE velmor_render velmor_warnings)

    foreach(fuzzer IN ITEMS velmor_state_fuzzer velmor_engine_fuzzer velmor_text_fuzzer)
        target_link_options(${fuzzer} PRIVATE -fsanitize=fuzzer)
    endforeach()
    add_custom_target(velmor-fuzzers DEPENDS velmor_state_fuzzer velmor_engine_fuzzer velmor_text_fuzzer)
endif()
