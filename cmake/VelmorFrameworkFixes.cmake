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

# A fault in the framework's VST3 wrapper (JUCE 7.0.5), mended in the build: the edit controller's
# setComponentState asks the host to restart (kParamValuesChanged) before it returns. A host that
# loads a state under a lock of its own and takes the same lock in restartComponent waits there for
# ever: Debian's Ardour 7.3 does, on every preset it loads. The mended controller asks once the call
# has returned, from the message thread (the host's run loop, or the framework's own thread until
# the host gives one), through an updater the controller owns, so that none can come after it is
# gone. The wrapper is a source of the framework's VST3 wrapper library, included by that library's
# translation unit with a path relative to it: both are written into the build tree, the wrapper's
# own relative includes pointed back at the framework, and the library's source list names the
# mended unit in place of the framework's.
function(velmor_mend_vst3_state_restart)
    set(client ${JUCE_MODULES_DIR}/juce_audio_plugin_client)
    set(original ${client}/VST3/juce_VST3_Wrapper.cpp)
    set(restart_fault
        "        if (auto* handler = getComponentHandler())\n            handler->restartComponent (Vst::kParamValuesChanged);\n\n        return Vst::EditController::setComponentState (stream);\n")
    set(restart_mended
        "        // Told to the host once this call has returned (cmake/VelmorFrameworkFixes.cmake).\n        paramValuesRestart.triggerAsyncUpdate();\n\n        return Vst::EditController::setComponentState (stream);\n")
    set(member_anchor "    ComponentRestarter componentRestarter { *this };\n")
    set(member_mended "${member_anchor}
    // The restart setComponentState asks for, sent from the message thread after it has returned.
    struct ParamValuesRestart  : public AsyncUpdater
    {
        explicit ParamValuesRestart (JuceVST3EditController& c) : controller (c) {}
        ~ParamValuesRestart() override { cancelPendingUpdate(); }

        void handleAsyncUpdate() override
        {
            if (auto* handler = controller.getComponentHandler())
                handler->restartComponent (Vst::kParamValuesChanged);
        }

        JuceVST3EditController& controller;
    };

    ParamValuesRestart paramValuesRestart { *this };
")
    file(READ ${original} text)
    foreach(fault "${restart_fault}" "${member_anchor}")
        string(FIND "${text}" "${fault}" at)
        string(FIND "${text}" "${fault}" last REVERSE)
        if(at EQUAL -1 OR NOT at EQUAL last)
            message(FATAL_ERROR "Velmor: ${original} no longer holds, once, the text `${fault}`; "
                                "look again at how the VST3 wrapper's setComponentState tells the host "
                                "about new values, then update cmake/VelmorFrameworkFixes.cmake")
        endif()
    endforeach()
    string(REPLACE "${restart_fault}" "${restart_mended}" text "${text}")
    string(REPLACE "${member_anchor}" "${member_mended}" text "${text}")
    string(REPLACE "#include \"../utility/" "#include \"${client}/utility/" text "${text}")

    set(folder ${CMAKE_BINARY_DIR}/framework-mended/juce_audio_plugin_client)
    set(unit ${folder}/juce_audio_plugin_client_VST3.cpp)
    velmor_write_mended(${folder}/VST3/juce_VST3_Wrapper.cpp "${text}")
    velmor_write_mended(${unit} "#include \"VST3/juce_VST3_Wrapper.cpp\"\n")
    velmor_use_mended_unit(juce_audio_plugin_client_VST3 ${client}/juce_audio_plugin_client_VST3.cpp ${unit}
                           Velmor_VST3)
endfunction()
