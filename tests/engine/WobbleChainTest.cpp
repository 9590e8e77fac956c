#include "engine/WobbleChain.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(WobbleVoice, DelaySweepsTheSpanScaledByDepth)
{
    const double fs = 48000;
    WobbleVoice<30, 15> voice;
    voice.setFrequency(2);
    voice.setSampleRate(fs);
    voice.depth = 0.5;
    const double increment = 2 / fs * 6.28318530718;
    double angle = 0;
    for (int n = 0; n < 30000; ++n)
    {
        double x = n;
        voice.process(x);
        EXPECT_EQ(voice.lastAngle, angle);
        const double delaySamples = (std::sin(angle) + 1) * 0.5 * 15 * 0.5 * 0.001 * fs;
        if (n > 400)
        {
            ASSERT_NEAR(n - x, delaySamples, 1e-7) << "sample " << n;
        }
        angle += increment;
        if (angle >= 6.28318530718)
            angle -= 6.28318530718;
    }
}

TEST(WobbleChain, ZeroDepthPassesBothChannels)
{
    WobbleChain chain;
    chain.setSampleRate(44100);
    for (int n = 0; n < 5000; ++n)
    {
        double l = std::sin(n * 0.05), r = std::cos(n * 0.07);
        chain.process(l, r);
        ASSERT_EQ(l, std::sin(n * 0.05));
        ASSERT_EQ(r, std::cos(n * 0.07));
    }
}

TEST(WobbleChain, BothChannelsWobbleTogetherWithinTheSummedSpans)
{
    // At 14 % the three spans are 2.1, 2.8 and 3.78 ms; a ramp shows the total delay directly.
    const double fs = 44100;
    WobbleChain chain;
    chain.depthTarget = 14;
    chain.setSampleRate(fs);
    const double maximumLag = (2.1 + 2.8 + 3.78) * 0.001 * fs;
    double firstLag = 0, longest = 0, shortest = 1e9;
    for (int n = 0; n < 3 * 44100; ++n)
    {
        double l = n, r = n;
        chain.process(l, r);
        ASSERT_EQ(l, r);
        if (n == 0)
            firstLag = n - l;
        if (n > 1000)
        {
            longest = std::max(longest, n - l);
            shortest = std::min(shortest, n - l);
        }
    }
    // The depth fades in from 0, so the very first sample passes straight through.
    EXPECT_EQ(firstLag, 0.0);
    EXPECT_LE(longest, maximumLag + 1e-6);
    EXPECT_GE(shortest, -1e-6);
    EXPECT_GT(longest - shortest, 0.5 * maximumLag);
}
