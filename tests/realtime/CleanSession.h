// What the guarded sessions' tests share: the calls of the framework's wrappers that are allowed,
// and what a clean session must show.
#pragma once

#include "realtime/AudioThreadGuard.h"
#include "realtime/FrameworkAllowances.h"
#include "realtime/GuardedSession.h"

#include <gtest/gtest.h>

#include <cstdlib>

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
    velmor::realtime::allowWhatTheFrameworkWrappersDo();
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
