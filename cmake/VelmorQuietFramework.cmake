# JUCE and FST are compiled as they come. Their warnings are not ours to fix and would bury our
# own, so their translation units are compiled with warnings off, and their headers are system
# headers to our sources, which keep -Wall -Wextra and stay free of warnings.

file(GLOB VELMOR_FRAMEWORK_SOURCES
    ${JUCE_MODULES_DIR}/*/*.cpp
    ${JUCE_MODULES_DIR}/*/*.c
    ${JUCE_MODULES_DIR}/juce_audio_plugin_client/*/*.cpp)

# Call once every target that compiles JUCE's module sources exists; source properties belong to
# the folder where a target is made, so each target's folder gets them.
function(velmor_quiet_framework)
    foreach(target IN LISTS ARGN)
        if(TARGET ${target})
            set_source_files_properties(${VELMOR_FRAMEWORK_SOURCES} TARGET_DIRECTORY ${target}
                                        PROPERTIES COMPILE_OPTIONS -w)
            target_include_directories(${target} SYSTEM PRIVATE
                ${JUCE_MODULES_DIR}
                ${JUCE_MODULES_DIR}/juce_audio_processors/format_types/VST3_SDK)
        endif()
    endforeach()
endfunction()
