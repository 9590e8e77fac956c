#include "audiodev/StereoBiquad.h"
#include "audiodev/StereoBiquadCascade.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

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

// Designing two swept filters as a pair must give each the coefficients its own updateSwept gives,
// bit for bit, for every combination of shapes (pass shapes share the pair, others fall back).
TEST(StereoBiquad, SweptPairMatchesTwoSweptUpdates)
{
    const std::pair<BiquadType, BiquadType> shapes[] = {
        {BiquadType::HighPass, BiquadType::LowPass}, {BiquadType::LowPass, BiquadType::HighPass},
        {BiquadType::LowPass, BiquadType::LowPass},  {BiquadType::HighPass, BiquadType::HighPass},
        {BiquadType::Peak, BiquadType::LowPass},     {BiquadType::HighPass, BiquadType::HighShelf},
    };
    auto sameBits = [](const BiquadCoefficients& a, const BiquadCoefficients& b)
    { return std::memcmp(&a, &b, sizeof a) == 0; };
    for (const auto& [firstType, secondType] : shapes)
    {
        StereoBiquad pairedFirst, pairedSecond, aloneFirst, aloneSecond;
        for (StereoBiquad* f : {&pairedFirst, &aloneFirst})
        {
            f->type = firstType;
            f->q = 0.75;
            f->gainDb = -3;
            f->setSampleRate(48000);
        }
        for (StereoBiquad* f : {&pairedSecond, &aloneSecond})
        {
            f->type = secondType;
            f->q = 1.3;
            f->gainDb = 2;
            f->setSampleRate(44100);
        }
        int mismatches = 0;
        // From below the loop's lowest edge to beyond Nyquist, where the angle leaves the first turn.
        for (double f = 5; f < 60000; f *= 1.013)
        {
            pairedFirst.frequency = aloneFirst.frequency = f;
            pairedSecond.frequency = aloneSecond.frequency = 70000 - f;
            StereoBiquad::updateSweptPair(pairedFirst, pairedSecond);
            aloneFirst.updateSwept();
            aloneSecond.updateSwept();
            if (!sameBits(pairedFirst.left.coefficients, aloneFirst.left.coefficients) ||
                !sameBits(pairedFirst.right.coefficients, aloneFirst.left.coefficients) ||
                !sameBits(pairedSecond.left.coefficients, aloneSecond.left.coefficients) ||
                !sameBits(pairedSecond.right.coefficients, aloneSecond.left.coefficients))
                ++mismatches;
        }
        EXPECT_EQ(mismatches, 0) << "shapes " << int(firstType) << ", " << int(secondType);
    }
}

// The swept design trades the exact one's library sine and divisions for FastMath and reciprocals.
// Its error is absolute, like the sine's (a relative one would blow up where 1 - cos w nearly
// vanishes): over the band the loop sweeps and well beyond it, every coefficient stays within a
// few units in the last place of 1 of the exact design's, so the response is the designed one.
TEST(StereoBiquad, SweptPassDesignStaysWithinLastPlacesOfTheExactDesign)
{
    double worst = 0;
    for (BiquadType type : {BiquadType::HighPass, BiquadType::LowPass})
        for (double fs : {44100.0, 48000.0, 192000.0})
        {
            StereoBiquad swept;
            swept.type = type;
            swept.q = 0.75;
            swept.setSampleRate(fs);
            for (double f = 10; f < 0.45 * fs; f *= 1.01)
            {
                swept.frequency = f;
                swept.updateSwept();
                const BiquadCoefficients exact = designBiquad(type, f, 0.75, 0, fs);
                const BiquadCoefficients& c = swept.left.coefficients;
                const double pairs[][2] = {{c.a0, exact.a0}, {c.a1, exact.a1}, {c.a2, exact.a2},
                                           {c.b0, exact.b0}, {c.b1, exact.b1}, {c.b2, exact.b2}};
                for (const auto& [got, want] : pairs)
                    worst = std::max(worst, std::abs(got - want) / std::max(1.0, std::abs(want)));
            }
        }
    EXPECT_LT(worst, 2e-15);
    EXPECT_GT(worst, 0.0) << "the swept design is expected to round differently somewhere";
    std::printf("worst coefficient difference: %.3g\n", worst);
}
