#include "engine/ChorusVoice.h"

#include <gtest/gtest.h>

TEST(ChorusVoice, ZeroDepthPassesTheSignal)
{
    ChorusVoice voice;
    voice.oscillator.setFrequency(0.5);
    voice.oscillator.setPhaseOffset(0.25);
    voice.setSampleRate(44100);
    for (int n = 0; n < 5000; ++n)
    {
        double x = std::sin(n * 0.1);
        voice.process(x);
        ASSERT_EQ(x, std::sin(n * 0.1));
    }
}

TEST(ChorusVoice, DelayFollowsTheSineBetweenZeroAndNineTimesDepth)
{
    // A ramp comes out of a linearly interpolated line shifted by exactly the delay in samples.
    const double fs = 44100;
    ChorusVoice voice;
    voice.depth = 0.62;
    voice.oscillator.setFrequency(5);
    voice.oscillator.setPhaseOffset(0.25);
    voice.setSampleRate(fs);
    AudioDev::Osc::SineDigital reference;
    reference.setFrequency(5);
    reference.setPhaseOffset(0.25);
    reference.setSampleRate(fs);

    double longest = 0, shortest = 1e9;
    for (int n = 0; n < 20000; ++n)
    {
        double x = n;
        voice.process(x);
        const double delaySamples = (reference.tick() + 1) * 0.5 * 9 * 0.62 * 0.001 * fs;
        if (n > 300)
        {
            ASSERT_NEAR(n - x, delaySamples, 1e-7) << "sample " << n;
            longest = std::max(longest, n - x);
            shortest = std::min(shortest, n - x);
        }
    }
    EXPECT_NEAR(longest, 9 * 0.62 * 0.001 * fs, 0.01);
    EXPECT_NEAR(shortest, 0, 0.01);
}
