# A fault in the framework's VST3 wrapper (JUCE 7.0.5), mended in the build: for every block, the
# wrapper copies each input bus's channel mapping by value, and the copy allocates and frees a
# vector on the audio thread. The mended header reads the mapping by reference. It is written into
# the build tree from the framework's own and found first by the VST3 target alone; should the
# framework's text ever differ, configuring stops and says so, rather than ship the fault silently.
function(velmor_mend_vst3_wrapper target)
    set(original ${JUCE_MODULES_DIR}/juce_audio_processors/format_types/juce_VST3Common.h)
    set(fault "const auto mapping = map[busIndex];")
    set(mended "const auto& mapping = map[busIndex];")
    file(READ ${original} text)
    string(FIND "${text}" "${fault}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "Velmor: ${original} no longer holds the line `${fault}`; "
                            "look again at how the VST3 wrapper maps input buses, then update "
                            "cmake/VelmorFrameworkFixes.cmake")
    endif()
    string(REPLACE "${fault}" "${mended}" text "${text}")

    set(folder ${CMAKE_BINARY_DIR}/framework-mended)
    set(header ${folder}/juce_audio_processors/format_types/juce_VST3Common.h)
    # Written through a scratch copy, so that an unchanged header keeps its time stamp.
    file(WRITE ${header}.new "${text}")
    file(COPY_FILE ${header}.new ${header} ONLY_IF_DIFFERENT)
    file(REMOVE ${header}.new)
    target_include_directories(${target} BEFORE PRIVATE ${folder})
endfunction()
