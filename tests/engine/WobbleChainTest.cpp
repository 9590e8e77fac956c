/*
 * Checks the modulated delay at two levels: one voice against a closed formula, then the chain of
 * voices in series. Feeding a ramp whose value is its own sample index turns the delay into a
 * subtraction, input minus output. The last test rebuilds the chain from separate voices and a
 * depth smoother, then runs both over the same signal. Processing overwrites its arguments, so
 * expected values are computed afresh from the sample index.
 */
#include "engine/WobbleChain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

TEST(WobbleVoice, DelaySweepsTheSpanScaledByDepth)
{
    const double fs = 48000;
    WobbleVoice<30, 15> voice;
    voice.setFrequency(2);
    voice.setSampleRate(fs);
    voice.depth = 0.5;
    // Built with the same truncated two pi and the same add-then-wrap steps as the angle below,
    // because lastAngle is compared for exact equality; a more precise constant would break it.
    const double increment = 2 / fs * 6.28318530718;
    double angle = 0;
    for (int n = 0; n < 30000; ++n)
    {
        double x = n;
        voice.process(x);
        EXPECT_EQ(voice.lastAngle, angle);
        const double delaySamples = (std::sin(angle) + 1) * 0.5 * 15 * 0.5 * 0.001 * fs;
        // The longest delay is 2 * 0.5 * 15 ms * 0.5 = 7.5 ms, or 360 samples, so after 400 the
        // voice reads only ramp values already written.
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
    // A fixed delay would satisfy both bounds above; a spread over half of about 383 samples
    // proves that the sweep moves.
    EXPECT_GT(longest - shortest, 0.5 * maximumLag);
}

// The chain takes its sweeps' sines block-wise from FastMath. Against the same six voices driven a
// sample at a time with the C library's sine, over a full cycle of the slowest sweep and blocks of
// uneven lengths, the output may differ only by rounding noise.
TEST(WobbleChain, BlocksFollowTheLibrarySineSweepWithinRoundingNoise)
{
    const double fs = 48000;
    WobbleChain chain;
    chain.depthTarget = 14;
    chain.setSampleRate(fs);

    WobbleVoice<30, 15> left1, right1;
    WobbleVoice<40, 20> left2, right2;
    WobbleVoice<54, 27> left3, right3;
    const double rates[3] = {0.20888888888888887, 0.3244444444444444, 0.48444444444444446};
    left1.setFrequency(rates[0]), right1.setFrequency(rates[0]);
    left2.setFrequency(rates[1]), right2.setFrequency(rates[1]);
    left3.setFrequency(rates[2]), right3.setFrequency(rates[2]);
    for (auto* v : {&left1, &right1})
        v->setSampleRate(fs);
    for (auto* v : {&left2, &right2})
        v->setSampleRate(fs);
    for (auto* v : {&left3, &right3})
        v->setSampleRate(fs);
    AudioDev::Smoothing::SmootherGeneric<double> depth;
    // The reference depth must fade in from 0 exactly as the chain's does, otherwise the fade
    // itself would count as error.
    depth.configure(50, 0.0);
    depth.setSampleRate(fs);

    const int total = static_cast<int>(fs / rates[0]) + 1000;
    // No length may exceed maxBlock, the size of the arrays. The six add up to 231, so block edges
    // fall at shifting places in the sweep.
    const int blockLengths[] = {64, 1, 37, 64, 2, 63};
    double worst = 0;
    int n = 0;
    for (int b = 0; n < total; ++b)
    {
        const int count = blockLengths[b % 6];
        double l[WobbleChain::maxBlock], r[WobbleChain::maxBlock];
        for (int i = 0; i < count; ++i)
        {
            // n stays at the block's start here and advances only in the comparison loop, hence n
            // + i.
            l[i] = std::sin((n + i) * 0.013) + 0.3 * std::sin((n + i) * 0.41);
            r[i] = std::cos((n + i) * 0.007) - 0.2 * std::sin((n + i) * 0.29);
        }
        chain.processBlock(l, r, count);
        for (int i = 0; i < count; ++i, ++n)
        {
            double el = std::sin(n * 0.013) + 0.3 * std::sin(n * 0.41);
            double er = std::cos(n * 0.007) - 0.2 * std::sin(n * 0.29);
            const double d = depth.process(14) / 100;
            left1.depth = right1.depth = left2.depth = right2.depth = left3.depth = right3.depth = d;
            // Only the left voices' angles are advanced; the right ones take the same sine, which
            // keeps the channels in step.
            const double s1 = std::sin(left1.nextAngle()), s2 = std::sin(left2.nextAngle()),
                         s3 = std::sin(left3.nextAngle());
            left1.delayBy(el, s1), right1.delayBy(er, s1);
            left2.delayBy(el, s2), right2.delayBy(er, s2);
            left3.delayBy(el, s3), right3.delayBy(er, s3);
            worst = std::max({worst, std::abs(l[i] - el), std::abs(r[i] - er)});
        }
    }
    EXPECT_LT(worst, 1e-12);
}
