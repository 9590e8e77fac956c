// The VST 2-compatible plug-in through a guarded session (see Vst2GuardedHost.h for how it is
// hosted).
#include "realtime/Vst2GuardedHost.h"

#include "realtime/CleanSession.h"

TEST(Vst2AudioThread, ASessionNeitherAllocatesNorWaitsNorCallsTheSystem)
{
    VELMOR_SKIP_WITHOUT_DISPLAY();
    TestDisplay x;
    ASSERT_NE(x.display, nullptr);
    velmor::realtime::Vst2GuardedHost host(x.display);
    ASSERT_TRUE(host.isReady());
    expectACleanSession(host, x.display);
}
