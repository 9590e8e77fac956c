#include "audiodev/AllPass2.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using AudioDev::ReverbAlgo::AllPass2;

TEST(AllPass2, CapacityIsNMillisecondsAtTheSampleRate)
{
    AllPass2<100> small;
    AllPass2<1000> large;
    small.setSampleRate(48000);
    large.setSampleRate(48000);
    EXPECT_EQ(small.getSize(), 4800);
    EXPECT_EQ(large.getSize(), 48000);
    small.setSampleRate(44100);
    EXPECT_EQ(small.getSize(), 4410);
}

// With a whole-sample delay D the impulse response of (g + z^-D) / (1 + g z^-D) is g at 0, then
// (1 - g^2)(-g)^(k-1) at k D, and zero in between; its energy is 1 (flat magnitude).
TEST(AllPass2, IntegerDelayImpulseResponseIsTheSchroederAllPass)
{
    const double g = 0.6;
    const int d = 10; // 10 ms at 1000 Hz
    AllPass2<100> allPass;
    allPass.setSampleRate(1000);
    allPass.setGain(g);
    allPass.setDelay(10);

    double energy = 0;
    for (int i = 0; i < 2000; ++i)
    {
        double x = i == 0 ? 1.0 : 0.0;
        allPass.process(x);
        energy += x * x;
        double expected = 0;
        if (i == 0)
            expected = g;
        else if (i % d == 0)
            expected = (1 - g * g) * std::pow(-g, i / d - 1);
        ASSERT_NEAR(x, expected, 1e-12) << "sample " << i;
    }
    EXPECT_NEAR(energy, 1.0, 1e-12);
}

TEST(AllPass2, DelaySetBeforeTheBufferExistsIsAppliedWhenItIsAllocated)
{
    AllPass2<100> allPass;
    allPass.setGain(0.5);
    allPass.setDelay(3);
    allPass.setSampleRate(1000);
    std::vector<double> out;
    for (int i = 0; i < 5; ++i)
    {
        double x = i == 0 ? 1.0 : 0.0;
        allPass.process(x);
        out.push_back(x);
    }
    EXPECT_EQ(out[0], 0.5);
    EXPECT_EQ(out[1], 0.0);
    EXPECT_EQ(out[2], 0.0);
    EXPECT_NEAR(out[3], 0.75, 1e-12);
}

// Below one sample of delay the newer tap is the input itself (nothing of this period is in the
// buffer yet): d = x, v = x - g d, output g v + d.
TEST(AllPass2, ZeroDelayUsesTheInputAsTheNewerTap)
{
    AllPass2<100> allPass;
    allPass.setSampleRate(1000);
    allPass.setGain(0.5);
    allPass.setDelay(0);
    double x = 1.0;
    allPass.process(x);
    EXPECT_EQ(x, 1.25);
}
