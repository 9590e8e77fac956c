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
    velmor_write_mended(${folder}/juce_audio_processors/format_types/juce_VST3Common.h "${text}")
    target_include_directories(${target} BEFORE PRIVATE ${folder})
endfunction()

# Written through a scratch copy, so that an unchanged file keeps its time stamp and nothing that
# includes it is built again.
function(velmor_write_mended path content)
    file(WRITE ${path}.new "${content}")
    file(COPY_FILE ${path}.new ${path} ONLY_IF_DIFFERENT)
    file(REMOVE ${path}.new)
endfunction()

# A fault in the framework's version-2 wrapper (JUCE 7.0.5), mended in the build: a rate the host
# sets while the plug-in is switched on is only stored, and reaches the processor at the next
# switch-on, so a host that never switches it off again (Debian's Audacity 3.2.4, whose project
# runs at 48 kHz) plays it at the rate of the first switch-on. The mended wrapper prepares the
# processor again at once, on the host's thread, under the processor's callback lock, as the
# framework's own suspendProcessing waits for a block in progress. A host that changes the rate of
# a running plug-in has already left the format's rules; one wait at that moment costs no block.
#
# The wrapper is a source file of the framework's VST wrapper library, included by that library's
# translation unit with a path relative to it. So both are written into the build tree, the
# wrapper with its own relative includes pointed back at the framework, and the library's source
# list names the mended unit in place of the framework's.
function(velmor_mend_vst2_wrapper)
    set(client ${JUCE_MODULES_DIR}/juce_audio_plugin_client)
    set(original ${client}/VST/juce_VST_Wrapper.cpp)
    set(fault "        sampleRate = args.opt;\n        return 0;\n")
    set(mended "        sampleRate = args.opt;\n\n        // Applied at once when the plug-in is on (cmake/VelmorFrameworkFixes.cmake).\n        if (isProcessing && processor != nullptr && sampleRate > 0\n             && sampleRate != processor->getSampleRate())\n        {\n            const ScopedLock sl (processor->getCallbackLock());\n            processor->setRateAndBufferSizeDetails (sampleRate, blockSize);\n            processor->prepareToPlay (sampleRate, blockSize);\n        }\n\n        return 0;\n")
    file(READ ${original} text)
    string(FIND "${text}" "${fault}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "Velmor: ${original} no longer stores the host's rate as `sampleRate = args.opt;`; "
                            "look again at how the version-2 wrapper applies a new rate, then update "
                            "cmake/VelmorFrameworkFixes.cmake")
    endif()
    string(REPLACE "${fault}" "${mended}" text "${text}")
    string(REPLACE "#include \"../utility/" "#include \"${client}/utility/" text "${text}")

    set(folder ${CMAKE_BINARY_DIR}/framework-mended/juce_audio_plugin_client)
    set(unit ${folder}/juce_audio_plugin_client_VST2.cpp)
    velmor_write_mended(${folder}/VST/juce_VST_Wrapper.cpp "${text}")
    velmor_write_mended(${unit} "#include \"VST/juce_VST_Wrapper.cpp\"\n")

    velmor_use_mended_unit(juce_audio_plugin_client_VST ${client}/juce_audio_plugin_client_VST2.cpp ${unit}
                           Velmor_VST)
endfunction()

# Names a mended translation unit in a framework wrapper library's source list, in place of the
# framework's own, for the plug-in target that links the library; compiled as quietly as the
# framework's sources are (cmake/VelmorQuietFramework.cmake).
function(velmor_use_mended_unit library original mended target)
    get_target_property(sources ${library} INTERFACE_SOURCES)
    list(FIND sources ${original} index)
    if(index EQUAL -1)
        message(FATAL_ERROR "Velmor: the framework's library ${library} no longer lists ${original}; "
                            "update cmake/VelmorFrameworkFixes.cmake")
    endif()
    list(REMOVE_AT sources ${index})
    list(INSERT sources ${index} ${mended})
    set_target_properties(${library} PROPERTIES INTERFACE_SOURCES "${sources}")
    set_source_files_properties(${mended} TARGET_DIRECTORY ${target} PROPERTIES COMPILE_OPTIONS -w)
endfunction()
