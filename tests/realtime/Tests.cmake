# The audio thread held to its rules: the audio-thread guard (a library linked into the test hosts,
# whose allocation, locking and system-call functions come before the C library's for every library
# the host loads) and the hosts that drive a session's worth of work through each format under it.
add_library(velmor_audio_thread_guard SHARED ${CMAKE_CURRENT_LIST_DIR}/AudioThreadGuard.cpp)
target_include_directories(velmor_audio_thread_guard PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(velmor_audio_thread_guard PRIVATE velmor_warnings ${CMAKE_DL_LIBS})

# Seconds of audio each format's session runs in make test.
set(VELMOR_SESSION_SECONDS 20 CACHE STRING "Length of the guarded session per format, in seconds")

if(TARGET Velmor_LV2)
    add_executable(velmor_realtime_lv2_tests ${CMAKE_CURRENT_LIST_DIR}/Lv2RealtimeTest.cpp)
    target_link_libraries(velmor_realtime_lv2_tests PRIVATE
        velmor_audio_thread_guard PkgConfig::VELMOR_LILV GTest::gtest GTest::gtest_main velmor_warnings)
    target_compile_definitions(velmor_realtime_lv2_tests PRIVATE
        VELMOR_LV2_BUNDLE="${VELMOR_LV2_BUNDLE}"
        VELMOR_LV2_URI="${VELMOR_LV2_URI}"
        VELMOR_SESSION_SECONDS=${VELMOR_SESSION_SECONDS})
    add_dependencies(velmor_realtime_lv2_tests Velmor_LV2)
    add_test(NAME realtime-lv2 COMMAND velmor_realtime_lv2_tests)
endif()

# The VST3 and VST 2 plug-ins through the same session, in the host program that already compiles
# the framework's hosting (tests/host); their tests run under their own name, on a private X server
# for the editor.
if(TARGET velmor_vst3_tests)
    find_package(X11 REQUIRED)
    target_sources(velmor_vst3_tests PRIVATE
        ${CMAKE_CURRENT_LIST_DIR}/GuardedSession.cpp
        ${CMAKE_CURRENT_LIST_DIR}/Vst3RealtimeTest.cpp)
    target_link_libraries(velmor_vst3_tests PRIVATE velmor_audio_thread_guard X11::X11 X11::Xtst)
    target_include_directories(velmor_vst3_tests PRIVATE ${PROJECT_SOURCE_DIR}/source)
    target_compile_definitions(velmor_vst3_tests PRIVATE VELMOR_SESSION_SECONDS=${VELMOR_SESSION_SECONDS})
    set(VELMOR_REALTIME_PLUGIN_TESTS "Vst3AudioThread.*")
    if(TARGET Velmor_VST)
        target_sources(velmor_vst3_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/Vst2RealtimeTest.cpp)
        set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/Vst2RealtimeTest.cpp PROPERTIES COMPILE_OPTIONS -Wno-cpp)
        string(APPEND VELMOR_REALTIME_PLUGIN_TESTS ":Vst2AudioThread.*")
    endif()
    add_test(NAME realtime-plugins
             COMMAND xvfb-run -a -s "-screen 0 1280x1024x24"
                     $<TARGET_FILE:velmor_vst3_tests> --gtest_filter=${VELMOR_REALTIME_PLUGIN_TESTS})
endif()
