// What the framework's plug-in wrappers do on the audio thread that this plug-in cannot change,
// each allowed along the path by which the framework comes to do it (see velmorGuardAllowPath),
// with the reason it is accepted. Every other call the guard sees fails the session.
//
// A path names functions of the framework's source, not of one build's code: with the inlined
// functions counted, the same path holds for the Release build and for the sanitizer builds, which
// inline differently. Each path runs from the function that takes the lock (or allocates) out to
// the entry the host called, so a lock or an allocation of the plug-in's own, or a framework lock
// reached from the plug-in's own processing, is on no path.
#pragma once

#include "realtime/AudioThreadGuard.h"

#include <vector>

namespace velmor::realtime
{
using FramePath = std::vector<const char*>;

inline FramePath along(FramePath inner, const FramePath& outer)
{
    inner.insert(inner.end(), outer.begin(), outer.end());
    return inner;
}

inline void allowAlong(const char* call, const FramePath& path, const char* why)
{
    velmorGuardAllowPath(call, path.data(), int(path.size()), why);
}

// A parameter given a new value tells the state tree's adapter through its change callback, and
// the adapter tells its own listeners under its own lock.
inline const FramePath adapterToldOfNewValue = {
    "AudioProcessorValueTreeState::ParameterAdapter", "std::function<void ()>::operator()",
    "AudioProcessorValueTreeState::Parameter::valueChanged", "AudioParameterFloat::setValue"};

// The adapter is also one of the parameter's listeners, and tells its own listeners from there,
// under the same lock, whenever the value it holds lags the parameter's: the first time each
// parameter moves in an instance, or when another thread moved it in between. Which thread gets
// there first depends on timing, so a session sees this path only now and then.
inline const FramePath adapterToldAsListener = {"AudioProcessorValueTreeState::ParameterAdapter",
                                                "AudioProcessorParameter::sendValueChangedMessageToListeners"};

// The parameter tells its listeners of the new value under its own lock.
inline const FramePath listenersToldOfNewValue = {
    "AudioProcessorParameter::sendValueChangedMessageToListeners"};

// How each wrapper hands a value of the host's automation to a parameter, from the wrapper's
// function that sets it out to the entry the host called. The VST3 wrapper's is a static function,
// which the debug information names without its namespace.
inline const FramePath vst3SetsParameter = {"setValueAndNotifyIfChanged",
                                            "JuceVST3Component::processParameterChanges",
                                            "JuceVST3Component::process("};
inline const FramePath vst2SetsParameter = {"JuceVSTWrapper::setValueAndNotifyIfChanged",
                                            "JuceVSTWrapper::setParameter(",
                                            "JuceVSTWrapper::setParameterCB"};
// The parameter set as by its host: its new value, then its listeners told.
inline const FramePath parameterSetByHost = {"AudioProcessorParameter::setValueNotifyingHost"};

inline void allowWhatTheFrameworkWrappersDo()
{
    const char* const adapterLock =
        "the framework's parameter tells its listeners under its own lock; another "
        "thread holds it only while it changes that same parameter or adds a "
        "listener to it";
    allowAlong("pthread_mutex_lock",
               along(along(adapterToldOfNewValue, parameterSetByHost), vst3SetsParameter), adapterLock);
    allowAlong("pthread_mutex_lock",
               along(along(adapterToldOfNewValue, parameterSetByHost), vst2SetsParameter), adapterLock);
    allowAlong("pthread_mutex_lock",
               along(along(adapterToldAsListener, parameterSetByHost), vst3SetsParameter), adapterLock);
    allowAlong("pthread_mutex_lock",
               along(along(adapterToldAsListener, parameterSetByHost), vst2SetsParameter), adapterLock);

    const char* const parameterLock =
        "the wrappers pass each automated value to the parameter's listeners "
        "under the parameter's lock; it waits only while another thread moves that "
        "same parameter";
    allowAlong("pthread_mutex_lock",
               along(along(listenersToldOfNewValue, parameterSetByHost), vst3SetsParameter), parameterLock);
    allowAlong("pthread_mutex_lock",
               along(along(listenersToldOfNewValue, parameterSetByHost), vst2SetsParameter), parameterLock);

    allowAlong(
        "pthread_mutex_lock", {"JuceVST3Component::processAudio<", "JuceVST3Component::process("},
        "the VST3 wrapper holds the processor's callback lock around each block; nothing takes it while "
        "the host processes, so it never waits");
    allowAlong(
        "pthread_mutex_lock",
        {"JuceVSTWrapper::internalProcessReplacing<", "JuceVSTWrapper::processReplacing(",
         "JuceVSTWrapper::processReplacingCB"},
        "the version-2 wrapper holds the processor's callback lock around each block; nothing takes it "
        "while the host processes, so it never waits");

    // The VST3 wrapper's flag for a value from the host is the library's first thread-local variable
    // that the audio thread touches.
    allowAlong(
        "malloc",
        along({"[ld-linux-x86-64.so.2", "__tls_get_addr", "juce::ScopedValueSetter<bool>::ScopedValueSetter",
               "juce::InParameterChangedCallbackSetter"},
              vst3SetsParameter),
        "the dynamic loader makes room for a loaded library's thread-local variables on a thread's first "
        "use of them (__tls_get_addr): once per audio thread, in its first block");
    allowAlong(
        "operator new", along({"juce::ThreadLocalValue<bool>::"}, vst2SetsParameter),
        "the version-2 wrapper's thread-local flag allocates its slot on a thread's first automated value: "
        "once per audio thread and instance");
}
} // namespace velmor::realtime
