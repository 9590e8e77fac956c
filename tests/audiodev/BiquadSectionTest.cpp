/*
 * Runs one biquad section sample by sample to check its recursion, its decay to exact silence
 * after an impulse, and its steady gain for a constant input.
 */
#include "audiodev/BiquadSection.h"

#include <gtest/gtest.h>

#include <cmath>

using AudioDev::Filters::BiquadSection;
using AudioDev::Filters::BiquadType;
using AudioDev::Filters::designBiquad;

TEST(BiquadSection, FollowsTheDirectFormOneRecursion)
{
    // Dyadic coefficients keep every step exact, so each tap's role is checked without tolerance.
    BiquadSection s;
    s.coefficients = {1.0, -0.5, 0.25, 0.5, 0.25, 0.125};
    EXPECT_EQ(s.process(1.0), 0.5);
    EXPECT_EQ(s.process(0.0), 0.25 + 0.5 * 0.5);
    EXPECT_EQ(s.process(0.0), 0.125 + 0.5 * 0.5 - 0.25 * 0.5);
    // Both preceding inputs are 0, leaving the new input and the feedback from outputs 0.25 and
    // 0.5: 1 + 0.125 - 0.125 = 1.
    EXPECT_EQ(s.process(2.0), 2.0 * 0.5 + 0.5 * 0.25 - 0.25 * 0.5);
}

TEST(BiquadSection, ImpulseResponseDecaysToExactZeroWithoutSubnormals)
{
    BiquadSection s;
    s.coefficients = designBiquad(BiquadType::LowPass, 1000, 0.5, 0, 44100);
    double y = s.process(1.0);
    int n = 0;
    // One zero output could be momentary, so y2 must be zero too; the cap ends the loop if the
    // decay never finishes.
    for (; n < 1000000 && (y != 0.0 || s.y2 != 0.0); ++n)
    {
        y = s.process(0.0);
        ASSERT_FALSE(std::fpclassify(y) == FP_SUBNORMAL) << "sample " << n;
    }
    EXPECT_LT(n, 1000000);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(s.process(0.0), 0.0);
}

TEST(BiquadSection, SettlesOnTheDesignedGainForAConstantInput)
{
    BiquadSection s;
    s.coefficients = designBiquad(BiquadType::LowShelf, 250, 1.0, -6, 44100);
    double y = 0;
    for (int i = 0; i < 44100; ++i)
        y = s.process(0.25);
    // A constant sits at 0 Hz, where the low shelf applies its full -6 dB: 0.25 * 0.501 is about
    // 0.125.
    EXPECT_NEAR(y, 0.25 * std::pow(10.0, -6.0 / 20), 1e-9);
}
