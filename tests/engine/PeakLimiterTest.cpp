#include "engine/PeakLimiter.h"

#include "support/BlockSizes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{

// A limiter whose 20 ms fade-in and initial 1 dB envelope are long gone.
PeakLimiter settledLimiter(double fs)
{
    PeakLimiter limiter;
    limiter.setSampleRate(fs);
    for (int i = 0; i < static_cast<int>(fs) * 20; ++i)
        limiter.process(0.0);
    return limiter;
}

} // namespace

TEST(PeakLimiter, ThresholdIsMinus96Dbfs)
{
    PeakLimiter limiter;
    EXPECT_NEAR(limiter.threshold, std::pow(10.0, -4.8), 1e-20);
}

TEST(PeakLimiter, SettledLimiterLeavesSignalsUpToFullScaleUntouched)
{
    auto limiter = settledLimiter(1000);
    ASSERT_EQ(limiter.getEngage(), 1.0);
    for (double x : {0.9, -1.0, 1.0, 0.3, 1e-7, 0.0})
        EXPECT_EQ(limiter.process(x), x);
}

// The attack is immediate, so a peak of 4 (+12 dB) is written at full scale; afterwards the gain
// recovers with the 100 ms release, which covers 99 % of the way back in those 100 ms.
TEST(PeakLimiter, PeakIsHeldAtFullScaleAndTheGainRecoversWithTheRelease)
{
    const double fs = 48000;
    auto limiter = settledLimiter(fs);
    EXPECT_NEAR(limiter.process(4.0), 1.0, 1e-12);
    EXPECT_NEAR(limiter.process(-4.0), -1.0, 1e-12);

    const double overshootDb = 20 * std::log10(4.0);
    double y = 0;
    for (int i = 0; i < 4800; ++i)
        y = limiter.process(0.5);
    const double remainingDb = overshootDb * std::exp(-4.605);
    EXPECT_NEAR(y, 0.5 * std::pow(10.0, -remainingDb / 20), 1e-9);
    EXPECT_LT(y, 0.5);
}

TEST(PeakLimiter, NothingAboveFullScaleGetsThroughOnceEngaged)
{
    auto limiter = settledLimiter(44100);
    double x = 0.5;
    for (int i = 0; i < 100000; ++i)
    {
        x = std::fmod(x * 7.31 + 0.17, 13.0) - 6.5; // a deterministic jumble from -6.5 to 6.5
        ASSERT_LE(std::abs(limiter.process(x)), 1.0 + 1e-12) << "input " << x;
    }
}

// Construction starts half engaged: the envelope holds 1 dB but the crossfade is at bypass, so the
// limiter fades in over 20 ms instead of ducking the first samples by 1 dB.
TEST(PeakLimiter, FadesInAfterConstruction)
{
    PeakLimiter limiter;
    limiter.setSampleRate(44100);
    EXPECT_EQ(limiter.getEnvelopeDb(), 1.0);
    const double first = limiter.process(1.0);
    EXPECT_LT(first, 1.0);
    EXPECT_GT(first, 0.999);
}

TEST(PeakLimiter, DisabledLimiterFadesToBypass)
{
    auto limiter = settledLimiter(1000);
    limiter.enabled = false;
    double y = 0;
    for (int i = 0; i < 2000; ++i)
        y = limiter.process(4.0);
    EXPECT_EQ(y, 4.0);
}

// The gain is taken as exactly 1 once the released envelope is tiny rather than only at 0. Follow
// one release from +12 dB down past that point and on to below 1e-30 dB: every output must be the
// one the full power gives, bit for bit, and the shortcut must hold for every envelope the C
// library's power rounds to 1.
TEST(PeakLimiter, ReleaseGivesTheExactPowerGainAllTheWayDown)
{
    auto limiter = settledLimiter(48000);
    limiter.process(4.0);
    int samplesBelowCutoff = 0;
    for (int i = 0; limiter.getEnvelopeDb() > 1e-30; ++i)
    {
        const double x = i % 2 == 0 ? 0.75 : -0.3;
        const double y = limiter.process(x);
        const double envelopeDb = limiter.getEnvelopeDb();
        const double g = limiter.getEngage();
        const double expected = (1 - g) * x + g * std::pow(10.0, envelopeDb / -20) * x;
        ASSERT_EQ(y, expected) << "sample " << i << ", envelope " << envelopeDb << " dB";
        samplesBelowCutoff += envelopeDb < PeakLimiter::gainIsUnityBelowDb;
    }
    EXPECT_GT(samplesBelowCutoff, 10000);

    for (double e = 0x1p-1022; e < PeakLimiter::gainIsUnityBelowDb; e *= 1.001)
        ASSERT_EQ(std::pow(10.0, e / -20), 1.0) << e;
    for (double e = PeakLimiter::gainIsUnityBelowDb; e < 2 * PeakLimiter::gainIsUnityBelowDb;
         e = std::nextafter(e, 1.0) + 0x1p-70)
        ASSERT_EQ(std::pow(10.0, e / -20), 1.0) << e;
}

// Block-wise the limiter must give what it gives one value at a time, bit for bit: while it fades
// in, once engaged (with overshoots and their releases), and while it fades out after disabling.
TEST(PeakLimiter, BlocksGiveWhatSingleValuesGive)
{
    PeakLimiter single, blocked;
    single.setSampleRate(48000);
    blocked.setSampleRate(48000);
    int n = 0;
    for (int block = 1; n < 144000; block = nextBlockSize(block))
    {
        if (n >= 96000)
            single.enabled = blocked.enabled = false;
        double x[64];
        for (int i = 0; i < block; ++i, ++n)
            x[i] = (n % 20000 < 500 ? 3.0 : 0.8) * std::sin(n * 0.01);
        double y[64];
        std::copy(x, x + block, y);
        blocked.processBlock(x, block);
        for (int i = 0; i < block; ++i)
            ASSERT_EQ(x[i], single.process(y[i])) << "value " << n - block + i;
    }
    EXPECT_LT(single.getEngage(), 1.0);
}

// The two channels' limiters as a pair must give, bit for bit, what each gives alone: settled and
// fed only values within full scale (zeros of both signs among them), which they hand on as they
// are, then driven over full scale, releasing, and handing values on again while the last of the
// release (under 2^-52 dB) runs out, until a hair over full scale catches it and the release runs
// out again, this time down to where a step no longer moves the envelope.
TEST(PeakLimiter, PairGivesWhatEachGivesAlone)
{
    // Unflushed, the release stalls on a subnormal; a long silence takes the envelope to 0.
    PeakLimiter singleA = settledLimiter(48000);
    singleA.releaseOverSilence(1 << 30);
    ASSERT_EQ(singleA.getEnvelopeDb(), 0.0);
    PeakLimiter singleB = singleA, pairA = singleA, pairB = singleA;
    auto bits = [](double v)
    {
        unsigned long long b;
        std::memcpy(&b, &v, sizeof b);
        return b;
    };
    int n = 0;
    for (int block = 1; n < 900000; block = nextBlockSize(block))
    {
        double a[64], b[64];
        for (int i = 0; i < block; ++i, ++n)
        {
            const double level = n >= 9000 && n < 9100 ? 2.5
                                 : n == 55000          ? 1.0000001 / std::sin(n * 0.01)
                                                       : 0.9;
            a[i] = n % 7 == 0 ? 0.0 : level * std::sin(n * 0.01);
            b[i] = n % 5 == 0 ? -0.0 : -level * std::cos(n * 0.013);
        }
        double singleOutA[64], singleOutB[64];
        for (int i = 0; i < block; ++i)
        {
            singleOutA[i] = singleA.process(a[i]);
            singleOutB[i] = singleB.process(b[i]);
        }
        PeakLimiter::processBlockPair(pairA, pairB, a, b, block);
        for (int i = 0; i < block; ++i)
        {
            ASSERT_EQ(bits(a[i]), bits(singleOutA[i])) << "value " << n - block + i;
            ASSERT_EQ(bits(b[i]), bits(singleOutB[i])) << "value " << n - block + i;
        }
        ASSERT_EQ(pairA.getEnvelopeDb(), singleA.getEnvelopeDb());
        ASSERT_EQ(pairB.getEnvelopeDb(), singleB.getEnvelopeDb());
    }
    const double stalled = singleA.getEnvelopeDb();
    singleA.process(0.0);
    EXPECT_GT(stalled, 0.0);
    EXPECT_EQ(singleA.getEnvelopeDb(), stalled);
}
