#include "audiodev/Delay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

using AudioDev::Delay::Delay;

template <int capacityMs> int lengthAt(double fs)
{
    Delay<capacityMs> d;
    d.setSampleRate(fs);
    return d.getLength();
}

TEST(Delay, LengthFollowsCapacityAndRate)
{
    EXPECT_EQ(lengthAt<18>(44100), 793);
    EXPECT_EQ(lengthAt<18>(48000), 864);
    EXPECT_EQ(lengthAt<30>(44100), 1323);
    EXPECT_EQ(lengthAt<40>(44100), 1764);
    EXPECT_EQ(lengthAt<54>(44100), 2381);
    EXPECT_EQ(lengthAt<1000>(44100), 44100);
    EXPECT_EQ(lengthAt<1000>(96000), 96000);
}

TEST(Delay, ZeroDelayReturnsTheInput)
{
    Delay<18> d;
    d.setSampleRate(44100);
    for (int n = 0; n < 2000; ++n)
    {
        double x = n * 0.5 - 3;
        d.process(x);
        ASSERT_EQ(x, n * 0.5 - 3);
    }
}

TEST(Delay, FractionalDelayInterpolatesTheTwoNeighbours)
{
    // 2.5 ms at 1 kHz is 2.5 samples: half the sample two periods old, half the one three periods old.
    Delay<1000> d;
    d.setSampleRate(1000);
    d.setDelayMs(2.5);
    EXPECT_EQ(d.getFraction(), 0.5);
    double input[12];
    for (int n = 0; n < 12; ++n)
    {
        input[n] = 1 << n;
        double x = input[n];
        d.process(x);
        const double expected = (n >= 3 ? 0.5 * input[n - 3] : 0.0) + (n >= 2 ? 0.5 * input[n - 2] : 0.0);
        EXPECT_EQ(x, expected) << "sample " << n;
    }
}

TEST(Delay, RampThroughAWrappingBufferComesOutShifted)
{
    // Linear interpolation reproduces a ramp exactly, so the output is the input less the delay,
    // also after the positions have wrapped many times.
    Delay<18> d;
    d.setSampleRate(44100);
    d.setDelayMs(0.25);
    const double delaySamples = 0.25 * 0.001 * 44100;
    for (int n = 0; n < 5000; ++n)
    {
        double x = n;
        d.process(x);
        if (n > 12)
        {
            ASSERT_NEAR(x, n - delaySamples, 1e-9) << "sample " << n;
        }
    }
}

TEST(Delay, FeedbackWritesTheDelayedSampleBack)
{
    Delay<1000> d;
    d.setSampleRate(1000);
    d.setDelayMs(3);
    d.setFeedback(0.5);
    double expected[13] = {};
    expected[3] = 1;
    expected[6] = 0.5;
    expected[9] = 0.25;
    expected[12] = 0.125;
    for (int n = 0; n < 13; ++n)
    {
        double x = n == 0 ? 1.0 : 0.0;
        d.process(x);
        EXPECT_EQ(x, expected[n]) << "sample " << n;
    }
}

TEST(Delay, SetSampleRateClearsAndKeepsTheTime)
{
    Delay<40> d;
    d.setSampleRate(44100);
    d.setDelayMs(10);
    for (int n = 0; n < 1000; ++n)
    {
        double x = 1;
        d.process(x);
    }
    d.setSampleRate(48000);
    EXPECT_EQ(d.getLength(), 1920);
    EXPECT_EQ(d.getWritePosition(), 0);
    EXPECT_EQ(d.getReadPosition(), 1920 - 480);
    for (int n = 0; n < 480; ++n)
    {
        double x = 1;
        d.process(x);
        ASSERT_EQ(x, 0.0);
    }
    double x = 0;
    d.process(x);
    EXPECT_EQ(x, 1.0);
}

// Block-wise processing must give what processing one period at a time gives, bit for bit,
// whether the delay spans the block (taps read first) or not (the line falls back), across the
// buffer's wrap and with feedback.
TEST(Delay, BlocksGiveWhatSinglePeriodsGive)
{
    for (double ms : {0.0, 0.4, 1.01, 2.7, 9.99})
    {
        Delay<10> single, blocked;
        for (Delay<10>* d : {&single, &blocked})
        {
            d->setSampleRate(48000);
            d->setDelayMs(ms);
            d->setFeedback(0.3);
        }
        int n = 0;
        for (int block : {64, 1, 17, 64, 64, 3, 64, 64, 64, 64, 64, 50, 64, 64})
        {
            double x[64], y[64];
            for (int i = 0; i < block; ++i, ++n)
                x[i] = y[i] = std::sin(n * 0.37) + (n % 97 == 0 ? 1.0 : 0.0);
            blocked.processBlock(x, block);
            for (int i = 0; i < block; ++i)
            {
                single.process(y[i]);
                ASSERT_EQ(x[i], y[i]) << ms << " ms, period " << n - block + i;
            }
        }
    }
}

// Without feedback and delay the block hands its samples on as they are; blocks holding zeros of
// either sign, which take the recursion, and the line's stored history must still agree with one
// period at a time bit for bit, as a later, longer delay reads that history back.
TEST(Delay, UnfedLineAtNoDelayGivesWhatSinglePeriodsGive)
{
    Delay<10> single, blocked;
    for (Delay<10>* d : {&single, &blocked})
        d->setSampleRate(48000);
    auto bits = [](double v)
    {
        unsigned long long b;
        std::memcpy(&b, &v, sizeof b);
        return b;
    };
    int n = 0;
    for (int block : {64, 64, 17, 64, 64, 64, 64})
    {
        if (n == 64 * 5 + 17)
            for (Delay<10>* d : {&single, &blocked})
                d->setDelayMs(0.3);
        double x[64], y[64];
        for (int i = 0; i < block; ++i, ++n)
        {
            const double tone = std::sin(n * 0.37);
            // The third block holds zeros of both signs after samples of both signs.
            x[i] = y[i] = n >= 128 && n < 145 ? (i % 3 == 0 ? 0.0 : i % 3 == 1 ? -0.0 : tone) : tone;
        }
        blocked.processBlock(x, block);
        for (int i = 0; i < block; ++i)
        {
            single.process(y[i]);
            ASSERT_EQ(bits(x[i]), bits(y[i])) << "period " << n - block + i;
        }
        ASSERT_EQ(blocked.getWritePosition(), single.getWritePosition());
        ASSERT_EQ(blocked.getReadPosition(), single.getReadPosition());
    }
}

// A time that moves every period, block-wise alone and as a pair, must give what setting the time
// and processing one period at a time gives, bit for bit: through delays under one sample (the
// input is the newer tap), beyond the capacity (held at the buffer's end), with feedback, and at a
// rate where the buffer is shorter than a block.
TEST(Delay, SweptBlocksGiveWhatSinglePeriodsGive)
{
    for (double fs : {48000.0, 1000.0})
    {
        Delay<18> single, blocked, pairLeft, pairRight;
        for (Delay<18>* d : {&single, &blocked, &pairLeft, &pairRight})
        {
            d->setSampleRate(fs);
            d->setFeedback(0.25);
        }
        int n = 0;
        for (int block : {64, 1, 17, 64, 64, 3, 64, 64, 64, 64, 64, 50, 64, 64, 64, 64})
        {
            double ms[64], x[64], y[64], pairX[64];
            for (int i = 0; i < block; ++i, ++n)
            {
                // Sweeps from 0 past the 18 ms capacity and back, with stretches under a sample.
                ms[i] = std::max(0.0, 11 * std::sin(n * 0.013) + 9);
                x[i] = y[i] = pairX[i] = std::sin(n * 0.37) + (n % 97 == 0 ? 1.0 : 0.0);
            }
            double pairY[64];
            std::copy(pairX, pairX + block, pairY);
            blocked.processBlockAt(ms, x, block);
            Delay<18>::processPairBlockAt(pairLeft, pairRight, ms, pairX, pairY, block);
            for (int i = 0; i < block; ++i)
            {
                single.setDelayMs(ms[i]);
                single.process(y[i]);
                ASSERT_EQ(x[i], y[i]) << fs << " Hz, period " << n - block + i;
                ASSERT_EQ(pairX[i], y[i]) << fs << " Hz, period " << n - block + i;
                ASSERT_EQ(pairY[i], y[i]) << fs << " Hz, period " << n - block + i;
            }
            for (const Delay<18>* d : {&blocked, &pairLeft, &pairRight})
            {
                ASSERT_EQ(d->getReadPosition(), single.getReadPosition());
                ASSERT_EQ(d->getWritePosition(), single.getWritePosition());
                ASSERT_EQ(d->getFraction(), single.getFraction());
                ASSERT_EQ(d->getDelayMs(), single.getDelayMs());
            }
        }
    }
}
