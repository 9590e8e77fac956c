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
