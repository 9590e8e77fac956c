// What the guarded sessions' tests share: the calls of the framework's wrappers that are allowed,
// and what a clean session must show.
#pragma once

#include "realtime/AudioThreadGuard.h"
#include "realtime/GuardedSession.h"

#include <gtest/gtest.h>

#include <cstdlib>

// What the framework's plug-in wrappers do on the audio thread that this plug-in cannot change,
// each with the reason it is accepted. Every other call the guard sees fails the session.
inline void allowWhatTheFrameworkWrappersDo()
{
    velmorGuardAllow("pthread_mutex_lock", "AudioProcessorValueTreeState::ParameterAdapter",
                     "the framework's parameter tells its listeners under its own lock; another thread "
                     "holds it only while it changes that same parameter or adds a listener to it");
    velmorGuardAllow("pthread_mutex_lock", "AudioProcessorParameter::sendValueChangedMessageToListeners",
                     "the wrappers pass each automated value to the parameter's listeners under the "
                     "parameter's lock; it waits only while another thread moves that same parameter");
    velmorGuardAllow("pthread_mutex_lock", "JuceVST3Component::processAudio",
                     "the VST3 wrapper holds the processor's callback lock around each block; nothing "
                     "takes it while the host processes, so it never waits");
    velmorGuardAllow("pthread_mutex_lock", "JuceVSTWrapper::internalProcessReplacing",
                     "the version-2 wrapper holds the processor's callback lock around each block; "
                     "nothing takes it while the host processes, so it never waits");
    velmorGuardAllow("malloc", "[ld-linux-x86-64.so.2",
                     "the dynamic loader makes room for a loaded library's thread-local variables on a "
                     "thread's first use of them (__tls_get_addr): once per audio thread, in its first "
                     "block");
    velmorGuardAllow("operator new", "JuceVSTWrapper::setParameterCB",
                     "the version-2 wrapper's thread-local flag allocates its slot on a thread's first "
                     "automated value: once per audio thread and instance");
}

// An X connection for the length of a test.
struct TestDisplay
{
    _XDisplay* display = openTestDisplay();
    TestDisplay() = default;
    ~TestDisplay() { closeTestDisplay(display); }
    TestDisplay(const TestDisplay&) = delete;
    TestDisplay& operator=(const TestDisplay&) = delete;
};

// The session on a format's host, and what a clean one must show: sound throughout, the editor open
// and answering the pointer, saves and restores done, the rate changed, and nothing on the audio
// thread but what the framework's wrappers are allowed.
inline void expectACleanSession(GuardedHost& host, _XDisplay* display)
{
    velmorGuardReset();
    allowWhatTheFrameworkWrappersDo();
    const auto result = runGuardedSession(host, display, VELMOR_SESSION_SECONDS);

    EXPECT_TRUE(result.outputFinite);
    EXPECT_TRUE(result.editorWasOpen);
    EXPECT_TRUE(result.knobGestureReachedHost) << "the knob drag never reached the plug-in's editor";
    EXPECT_GT(result.restores, 0);
    EXPECT_TRUE(result.rateChanged);
    EXPECT_EQ(velmorGuardReport(stderr), 0);
}

// The editor needs an X server; ctest runs the sessions under xvfb-run. Other runs of the host
// program (the package tests) leave them out.
#define VELMOR_SKIP_WITHOUT_DISPLAY()                                                                                  \
    if (std::getenv("DISPLAY") == nullptr)                                                                             \
    GTEST_SKIP() << "the session shows the editor: run it on an X server (ctest runs it under xvfb-run)"
