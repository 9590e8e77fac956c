/*
 * Runs the same cutoff and reset tests on the high-pass and the low-pass filter, then checks each
 * one at the two ends of the spectrum and follows the low-pass decay down to zero. Gains are
 * measured by feeding samples through process, so the filter's state carries over from one call to
 * the next and setSampleRate serves as the reset between runs.
 */
#include "audiodev/OnePoleHighPass.h"
#include "audiodev/OnePoleLowPass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using AudioDev::ReverbAlgo::OnePoleHighPass;
using AudioDev::ReverbAlgo::OnePoleLowPass;

namespace
{

// Steady-state peak of the filter's response to a sine, measured after the transient has died.
template <typename Filter> double sineGain(Filter& filter, double hz, double fs)
{
    const double w = 2 * M_PI * hz / fs;
    double peak = 0;
    const int settle = static_cast<int>(fs); // one second is thousands of time constants here
    // The extra tenth of a second is the measuring window: 4410 samples at 44.1 kHz, or 32 periods
    // of 320 Hz.
    for (int i = 0; i < settle + static_cast<int>(fs / 10); ++i)
    {
        const double y = filter.process(std::sin(w * i));
        if (i >= settle)
            peak = std::max(peak, std::abs(y));
    }
    return peak;
}

// The fixture holds nothing; it lets each TYPED_TEST run once per filter type, which the test body
// sees as TypeParam.
template <typename Filter> class OnePoleBilinearTest : public ::testing::Test
{
};
using OnePoleFilters = ::testing::Types<OnePoleHighPass, OnePoleLowPass>;
TYPED_TEST_SUITE(OnePoleBilinearTest, OnePoleFilters);

} // namespace

TYPED_TEST(OnePoleBilinearTest, PrewarpingPutsMinus3dBOnTheCutoffAtEveryRate)
{
    for (double fs : {44100.0, 96000.0})
        for (double cutoff : {320.0, 5000.0})
        {
            TypeParam filter;
            filter.setSampleRate(fs);
            filter.setCutoff(cutoff);
            // Sampling a sine only approximates its peak; 1e-3 covers the sampling of 5 kHz at 44.1 kHz.
            EXPECT_NEAR(sineGain(filter, cutoff, fs), std::sqrt(0.5), 1e-3) << fs << " Hz, " << cutoff;
        }
}

TYPED_TEST(OnePoleBilinearTest, SampleRateChangeClearsStateAndKeepsTheCutoff)
{
    TypeParam filter;
    filter.setCutoff(1000);
    for (int i = 0; i < 100; ++i)
        filter.process(1.0);
    // Must follow the priming loop, since this call is what has to clear x1 and y1 while keeping
    // the cutoff set earlier.
    filter.setSampleRate(48000);
    EXPECT_EQ(filter.getCutoff(), 1000);
    EXPECT_EQ(filter.x1, 0.0);
    EXPECT_EQ(filter.y1, 0.0);
    // The first output depends only on the new input.
    EXPECT_EQ(filter.process(1.0), filter.b0);
}

TEST(OnePoleHighPass, BlocksDcAndPassesNyquist)
{
    OnePoleHighPass filter;
    filter.setSampleRate(44100);
    filter.setCutoff(320);
    double y = 0;
    for (int i = 0; i < 20000; ++i)
        y = filter.process(1.0);
    EXPECT_NEAR(y, 0.0, 1e-12);

    // Clears what the constant input left behind, so the second run starts from silence.
    filter.setSampleRate(44100);
    // Alternating +1 and -1 is a signal at half the sample rate. The output alternates in sign
    // too, hence the magnitude below.
    for (int i = 0; i < 20000; ++i)
        y = filter.process(i % 2 == 0 ? 1.0 : -1.0);
    EXPECT_NEAR(std::abs(y), 1.0, 1e-12);
}

TEST(OnePoleLowPass, PassesDcAndBlocksNyquist)
{
    OnePoleLowPass filter;
    filter.setSampleRate(44100);
    filter.setCutoff(5000);
    double y = 0;
    for (int i = 0; i < 2000; ++i)
        y = filter.process(1.0);
    EXPECT_NEAR(y, 1.0, 1e-12);

    filter.setSampleRate(44100); // clears the state
    for (int i = 0; i < 2000; ++i)
        y = filter.process(i % 2 == 0 ? 1.0 : -1.0);
    EXPECT_NEAR(y, 0.0, 1e-12);
}

TEST(OnePoleLowPass, DecayEndsInExactZeroNotSubnormals)
{
    OnePoleLowPass filter;
    filter.setCutoff(20);
    double y = filter.process(1.0);
    // Stops at the first exact zero; the cap keeps a filter that never gets there from looping
    // forever. Subnormal values can make arithmetic much slower, so the tail must jump over that
    // range.
    for (int i = 0; i < 2000000 && y != 0.0; ++i)
    {
        y = filter.process(0.0);
        ASSERT_FALSE(std::fpclassify(y) == FP_SUBNORMAL) << "sample " << i;
    }
    EXPECT_EQ(y, 0.0);
}
