#include "audiodev/FractionalDelayLine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using AudioDev::ReverbAlgo::FractionalDelayLine;

namespace
{

std::vector<double> impulseResponse(FractionalDelayLine& line, int length)
{
    std::vector<double> out;
    for (int i = 0; i < length; ++i)
    {
        double x = i == 0 ? 1.0 : 0.0;
        line.process(x);
        out.push_back(x);
    }
    return out;
}

struct FractionalCase
{
    double delayMs; // at 1000 Hz one millisecond is one sample
    int newerTap;   // samples of delay of the tap weighted by (1 - fraction)
    double newerWeight;
    double olderWeight; // weight of the tap one sample older
};

class FractionalDelayLineTaps : public ::testing::TestWithParam<FractionalCase>
{
};

} // namespace

// Linear interpolation between the taps n and n + 1 samples old, including below one sample where
// the newer tap is the input itself.
TEST_P(FractionalDelayLineTaps, ImpulseLandsOnTheTwoInterpolatedTaps)
{
    const auto c = GetParam();
    FractionalDelayLine line;
    line.setSampleRate(1000);
    line.setDelay(c.delayMs);
    const auto out = impulseResponse(line, 20);
    for (int i = 0; i < 20; ++i)
    {
        double expected = 0;
        if (i == c.newerTap)
            expected += c.newerWeight;
        if (i == c.newerTap + 1)
            expected += c.olderWeight;
        EXPECT_NEAR(out[static_cast<size_t>(i)], expected, 1e-12) << "sample " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(InterpolatedDelays, FractionalDelayLineTaps,
                         ::testing::Values(FractionalCase{0, 0, 1.0, 0.0}, FractionalCase{7, 7, 1.0, 0.0},
                                           FractionalCase{7.25, 7, 0.75, 0.25},
                                           FractionalCase{0.5, 0, 0.5, 0.5}));

TEST(FractionalDelayLine, ZeroDelayPassesTheSampleExactly)
{
    FractionalDelayLine line;
    line.setSampleRate(44100);
    line.setDelay(0);
    for (double v : {0.3, -1.7, 1e-300, 12345.678})
    {
        double x = v;
        line.process(x);
        EXPECT_EQ(x, v);
    }
}

TEST(FractionalDelayLine, HoldsOneSecondAndNearlyAllOfItIsUsable)
{
    FractionalDelayLine line;
    line.setSampleRate(48000);
    EXPECT_EQ(line.getSize(), 48000);

    // 999.99 ms is 47999.52 samples: the deepest read still finds the impulse written back then.
    line.setDelay(999.99);
    const auto out = impulseResponse(line, 48001);
    EXPECT_NEAR(out[47999], 1.0 - 0.52, 1e-6);
    EXPECT_NEAR(out[48000], 0.52, 1e-6);
}

TEST(FractionalDelayLine, SampleRateChangeClearsTheBufferAndKeepsTheDelayInMs)
{
    FractionalDelayLine line;
    line.setSampleRate(1000);
    line.setDelay(5);
    impulseResponse(line, 3); // the impulse is still inside the line

    line.setSampleRate(2000);
    EXPECT_EQ(line.getSize(), 2000);
    EXPECT_EQ(line.getDelay(), 5);
    for (int i = 0; i < 30; ++i)
    {
        double x = 0;
        line.process(x);
        EXPECT_EQ(x, 0.0) << "sample " << i;
    }
    // 5 ms is now 10 samples.
    const auto out = impulseResponse(line, 12);
    EXPECT_EQ(out[9], 0.0);
    EXPECT_NEAR(out[10], 1.0, 1e-12);
}

TEST(FractionalDelayLine, DelaysOutsideTheLineStayInsideTheBuffer)
{
    FractionalDelayLine line;
    line.setSampleRate(100);
    for (double ms : {5000.0, -3.0, std::numeric_limits<double>::quiet_NaN()})
    {
        line.setDelay(ms);
        for (int i = 0; i < 250; ++i)
        {
            double x = 1.0;
            line.process(x);
            EXPECT_TRUE(std::isfinite(x));
        }
    }
}

// Stretch by stretch the line must give what it gives period by period, bit for bit: with a
// delay spanning the stretch, under one sample (also on a line shorter than the stretch, as a
// line sized to a zero delay is), and in between, where it falls back to single periods.
TEST(FractionalDelayLine, StretchesGiveWhatSinglePeriodsGive)
{
    struct Case
    {
        double ms;
        bool fitToDelay;
    };
    for (const Case c : {Case{0.0, true}, Case{0.0, false}, Case{0.01, true}, Case{0.5, false}, Case{2.51, true},
                         Case{2.51, false}, Case{20.0, true}})
    {
        FractionalDelayLine single, stretched;
        for (FractionalDelayLine* line : {&single, &stretched})
        {
            line->setDelay(c.ms);
            if (c.fitToDelay)
                line->allocateForCurrentDelay(48000);
            else
                line->setSampleRate(48000);
        }
        int n = 0;
        for (int count : {64, 1, 17, 64, 64, 3, 64, 64, 64, 64, 50, 64})
        {
            double x[FractionalDelayLine::maxBlock], y[FractionalDelayLine::maxBlock];
            for (int i = 0; i < count; ++i, ++n)
                x[i] = y[i] = std::sin(n * 0.37) + (n % 89 == 0 ? -0.0 : 0.25);
            stretched.processBlock(x, count);
            for (int i = 0; i < count; ++i)
            {
                single.process(y[i]);
                ASSERT_EQ(x[i], y[i]) << c.ms << " ms, period " << n - count + i;
            }
        }
    }
}
