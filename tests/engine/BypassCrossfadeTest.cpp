#include "engine/BypassCrossfade.h"

#include <gtest/gtest.h>

#include <cmath>

// The crossfade of a constant processed signal (1) against a silent dry one: what comes out is the
// processed signal's share, one period at a time.
namespace
{
float share(BypassCrossfade& fade)
{
    float processed = 1.0f, dry = 0.0f;
    float* out[] = {&processed};
    const float* in[] = {&dry};
    fade.apply(out, in, 1, 1);
    return processed;
}
} // namespace

// A switch flipped back mid-way turns the fade round where it stands: no period jumps by more than
// one step of the fade, and it comes to rest on the side it was sent to, exactly.
TEST(BypassCrossfade, TurnsBackWhereItStandsAndRestsExactly)
{
    BypassCrossfade fade;
    fade.setSampleRate(48000);
    const double step = 1.0 / (48000 * BypassCrossfade::fadeMs * 0.001);
    EXPECT_TRUE(fade.restsOnProcessed());
    fade.setBypassed(true);
    float last = 1.0f;
    for (int i = 0; i < 100; ++i)
    {
        const float now = share(fade);
        EXPECT_NEAR(last - now, step, 1e-6);
        last = now;
    }
    fade.setBypassed(false);
    EXPECT_FALSE(fade.restsOnProcessed());
    for (int i = 0; i < 200; ++i)
    {
        const float now = share(fade);
        EXPECT_LE(std::abs(now - last), step + 1e-6);
        last = now;
    }
    EXPECT_EQ(last, 1.0f);
    EXPECT_TRUE(fade.restsOnProcessed());

    fade.setBypassed(true);
    for (int i = 0; i < 240; ++i)
        last = share(fade);
    EXPECT_EQ(last, 0.0f);
    EXPECT_TRUE(fade.restsOnDry());
}
