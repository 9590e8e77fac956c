/*
 * Measures the high-pass filter's gain at its cutoff, at DC and at half the sample rate, feeding
 * it one sample at a time and judging only the settled output.
 */
#include "audiodev/OnePoleHighPass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using AudioDev::ReverbAlgo::OnePoleHighPass;

namespace
{

// Steady-state peak of the filter's response to a sine, measured after the transient has died.
double sineGain(OnePoleHighPass& filter, double hz, double fs)
{
    const double w = 2 * M_PI * hz / fs;
    double peak = 0;
    const int settle = static_cast<int>(fs);
    for (int i = 0; i < settle + static_cast<int>(fs / 10); ++i)
    {
        const double y = filter.process(std::sin(w * i));
        // Earlier outputs still contain the start-up transient, which could exceed the steady peak
        // and spoil the maximum.
        if (i >= settle)
            peak = std::max(peak, std::abs(y));
    }
    return peak;
}

} // namespace

TEST(OnePoleHighPass, PrewarpingPutsMinus3dBOnTheCutoffAtEveryRate)
{
    for (double fs : {44100.0, 96000.0})
        for (double cutoff : {320.0, 5000.0})
        {
            OnePoleHighPass filter;
            filter.setSampleRate(fs);
            filter.setCutoff(cutoff);
            // A gain of sqrt(0.5), about 0.7071, is the -3 dB point; without prewarping it would
            // drift off the cutoff, more so at 5 kHz than at 320 Hz.
            EXPECT_NEAR(sineGain(filter, cutoff, fs), std::sqrt(0.5), 1e-3) << fs << " Hz, " << cutoff;
        }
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

    // Starts the second run from cleared state.
    filter.setSampleRate(44100);
    for (int i = 0; i < 20000; ++i)
        y = filter.process(i % 2 == 0 ? 1.0 : -1.0);
    EXPECT_NEAR(std::abs(y), 1.0, 1e-12);
}
