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

// Block-wise, with the depth moving, resting and at 0, the voice must give what it gives one period
// at a time, bit for bit, and end in the same state.
TEST(ChorusVoice, BlocksGiveWhatSinglePeriodsGive)
{
    ChorusVoice single, blocked;
    for (ChorusVoice* voice : {&single, &blocked})
    {
        voice->oscillator.setFrequency(3);
        voice->oscillator.setPhaseOffset(0.25);
        voice->oscillator.setFastSine(true);
        voice->setSampleRate(48000);
    }
    int n = 0;
    for (int block : {64, 1, 17, 64, 64, 3, 64, 64, 64, 64, 64, 50, 64, 64, 64, 64})
    {
        double depths[64], x[64], y[64];
        for (int i = 0; i < block; ++i, ++n)
        {
            // Ramps up, rests, then sits at 0 for a while.
            depths[i] = n < 300 ? n / 300.0 : (n < 600 ? 0.78 : (n < 800 ? 0.0 : 0.4));
            x[i] = y[i] = std::sin(n * 0.37) + (n % 97 == 0 ? 1.0 : 0.0);
        }
        blocked.processBlock(depths, x, block);
        for (int i = 0; i < block; ++i)
        {
            single.depth = depths[i];
            single.process(y[i]);
            ASSERT_EQ(x[i], y[i]) << "period " << n - block + i;
        }
        ASSERT_EQ(blocked.oscillator.getPhase(), single.oscillator.getPhase());
        ASSERT_EQ(blocked.line.getReadPosition(), single.line.getReadPosition());
        ASSERT_EQ(blocked.depth, single.depth);
    }
}
