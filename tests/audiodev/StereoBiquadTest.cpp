#include "audiodev/StereoBiquad.h"
#include "audiodev/StereoBiquadCascade.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace AudioDev::Filters;

namespace
{

double testSignal(int n, double frequency)
{
    return std::sin(n * frequency) + 0.3 * std::cos(n * 0.9);
}

} // namespace

TEST(StereoBiquad, ChannelsRunIndependentSectionsOfOneDesign)
{
    StereoBiquad filter;
    filter.type = BiquadType::HighShelf;
    filter.frequency = 7500;
    filter.q = 1;
    filter.gainDb = -5;
    filter.setSampleRate(48000);

    BiquadSection left, right;
    left.coefficients = right.coefficients = designBiquad(BiquadType::HighShelf, 7500, 1, -5, 48000);
    for (int n = 0; n < 500; ++n)
    {
        double l = testSignal(n, 0.3);
        double r = testSignal(n, 1.7);
        const double expectedL = left.process(l);
        const double expectedR = right.process(r);
        filter.process(l, r);
        ASSERT_EQ(l, expectedL);
        ASSERT_EQ(r, expectedR);
    }
}

TEST(StereoBiquad, SetSampleRateClearsStateAndUpdateKeepsIt)
{
    StereoBiquad filter;
    filter.setSampleRate(44100);
    for (int n = 0; n < 100; ++n)
    {
        double l = testSignal(n, 0.2), r = -l;
        filter.process(l, r);
    }

    // A redesign mid-stream keeps the history, so the next output is not that of a fresh filter.
    filter.frequency = 3000;
    filter.update();
    const BiquadCoefficients c = designBiquad(BiquadType::LowPass, 3000, 0.5, 0, 44100);
    EXPECT_EQ(filter.left.coefficients.b0, c.b0);
    EXPECT_EQ(filter.right.coefficients.a2, c.a2);
    double l = 1.0, r = 1.0;
    filter.process(l, r);
    EXPECT_NE(l, c.b0);

    // After a rate change the first output depends only on the new input.
    filter.setSampleRate(96000);
    const BiquadCoefficients c96 = designBiquad(BiquadType::LowPass, 3000, 0.5, 0, 96000);
    l = 1.0;
    r = -2.0;
    filter.process(l, r);
    EXPECT_EQ(l, c96.b0);
    EXPECT_EQ(r, -2.0 * c96.b0);
}

TEST(StereoBiquadCascade, EqualsTwoSectionsInSeriesPerChannel)
{
    StereoBiquadCascade cascade;
    cascade.frequency = 7000;
    cascade.q = 0.71;
    cascade.setSampleRate(44100);

    BiquadSection l1, l2, r1, r2;
    l1.coefficients = l2.coefficients = r1.coefficients = r2.coefficients =
        designBiquad(BiquadType::LowPass, 7000, 0.71, 0, 44100);
    for (int n = 0; n < 500; ++n)
    {
        double l = testSignal(n, 2.1);
        double r = testSignal(n, 0.05);
        const double expectedL = l2.process(l1.process(l));
        const double expectedR = r2.process(r1.process(r));
        cascade.process(l, r);
        ASSERT_EQ(l, expectedL);
        ASSERT_EQ(r, expectedR);
    }

    cascade.setSampleRate(44100);
    double l = 1.0, r = 0.0;
    cascade.process(l, r);
    EXPECT_EQ(l, l2.coefficients.b0 * l1.coefficients.b0);
    EXPECT_EQ(r, 0.0);
}
