#include "audiodev/White.h"

#include <gtest/gtest.h>

#include <cmath>

using AudioDev::Noise::White;

TEST(Noise, FollowsTheClassicRuntimeSequence)
{
    // The first draws of the C runtime's rand() after srand(1).
    White noise;
    noise.seed(1);
    for (const int expected : {41, 18467, 6334, 26500, 19169})
        EXPECT_EQ(noise.nextInteger(), expected);
}

TEST(Noise, SamplesCoverMinusOneToOneOnA32768StepGrid)
{
    White noise;
    noise.seed(12345);
    bool sawMinusOne = false;
    bool sawPlusOne = false;
    double sum = 0;
    const int count = 2000000;
    for (int i = 0; i < count; ++i)
    {
        const double x = noise.nextSample();
        ASSERT_GE(x, -1.0);
        ASSERT_LE(x, 1.0);
        const double step = (x + 1.0) * 0.5 * 32767.0;
        ASSERT_NEAR(step, std::round(step), 1e-6);
        sawMinusOne |= x == -1.0;
        sawPlusOne |= x == 1.0;
        sum += x;
    }
    EXPECT_TRUE(sawMinusOne);
    EXPECT_TRUE(sawPlusOne);
    // A uniform -1..1 source has a standard deviation of 0.577, so the mean of 2e6 draws stays
    // within a few 1e-3 of zero.
    EXPECT_NEAR(sum / count, 0.0, 2e-3);
}

TEST(Noise, SeedMakesSequencesReproducibleAndIndependent)
{
    White a, b, c;
    a.seed(7);
    b.seed(7);
    c.seed(8);
    int differences = 0;
    for (int i = 0; i < 1000; ++i)
    {
        const double x = a.nextSample();
        ASSERT_EQ(x, b.nextSample());
        differences += x != c.nextSample();
    }
    EXPECT_GT(differences, 900);
}
