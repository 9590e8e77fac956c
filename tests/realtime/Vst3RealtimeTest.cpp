// The VST3 plug-in through a guarded session (see Vst3GuardedHost.h for how it is hosted).
#include "realtime/Vst3GuardedHost.h"

#include "realtime/CleanSession.h"

TEST(Vst3AudioThread, ASessionNeitherAllocatesNorWaitsNorCallsTheSystem)
{
    VELMOR_SKIP_WITHOUT_DISPLAY();
    TestDisplay x;
    ASSERT_NE(x.display, nullptr);
    velmor::realtime::Vst3GuardedHost host;
    ASSERT_TRUE(host.isReady());
    ASSERT_EQ(host.nameOf(3), "Feedback");
    ASSERT_EQ(host.nameOf(5), "Flavor");
    expectACleanSession(host, x.display);
}
