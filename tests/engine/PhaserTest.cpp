#include "engine/Phaser.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

constexpr double pi = 3.141592653589793;

double allPassCoefficient(double f, double fs)
{
    const double t = std::tan(f * pi / fs);
    return (t - 1) / (t + 1);
}

// A phaser whose corner stands still at f.
Phaser fixedPhaser(double f, int stages, double fs)
{
    Phaser p;
    p.minFrequency = f;
    p.maxFrequency = f;
    p.stages = stages;
    p.mix = 1;
    p.setSampleRate(fs);
    return p;
}

} // namespace

TEST(Phaser, TwoStagesNotchTheCornerAndDoubleDc)
{
    // Each section turns the phase by 90 degrees at its corner, so two of them cancel the input
    // there when added to it; at DC the all-pass chain is in phase and the sum is twice the input.
    const double fs = 44100;
    const double f = 1000;
    Phaser notch = fixedPhaser(f, 2, fs);
    Phaser dc = fixedPhaser(f, 2, fs);
    double energy = 0;
    double l = 0, r = 0;
    for (int n = 0; n < 44100; ++n)
    {
        l = std::sin(2 * pi * f * n / fs);
        r = -l;
        notch.process(l, r);
        if (n >= 40000)
            energy += l * l + r * r;
        double dl = 0.25, dr = 0.25;
        dc.process(dl, dr);
        l = dl;
    }
    EXPECT_LT(energy, 1e-12);
    EXPECT_NEAR(l, 0.5, 1e-12);
}

TEST(Phaser, FeedbackReturnsTheLastStageOutput)
{
    // One section, corner fixed: y0 = a for an impulse; the next input is feedback * y0, so
    // y1 = a * (feedback * a) + 1 - a * a.
    Phaser p = fixedPhaser(800, 1, 48000);
    p.feedback = 0.5;
    const double a = allPassCoefficient(800, 48000);
    double l = 1, r = 0;
    p.process(l, r);
    EXPECT_NEAR(l, 1 + a, 1e-15);
    l = 0;
    r = 0;
    p.process(l, r);
    EXPECT_NEAR(l, 0.5 * a * a + 1 - a * a, 1e-15);
    EXPECT_EQ(r, 0.0);
}

TEST(Phaser, SweepsExponentiallyBetweenItsLimits)
{
    const double fs = 44100;
    Phaser p;
    p.minFrequency = 250;
    p.maxFrequency = 2500;
    p.stages = 6;
    p.setLfoFrequency(0.2);
    p.setSampleRate(fs);

    // The sweep starts at the geometric middle of the limits.
    double l = 0, r = 0;
    p.process(l, r);
    EXPECT_NEAR(p.stage[0].coefficient, allPassCoefficient(std::sqrt(250.0 * 2500.0), fs), 1e-12);
    EXPECT_EQ(p.stage[5].coefficient, p.stage[0].coefficient);

    // A quarter of the 5 s cycle later it is at the top, and half a cycle after that at the bottom.
    for (int n = 1; n <= 55125; ++n)
        p.process(l, r);
    EXPECT_NEAR(p.stage[0].coefficient, allPassCoefficient(2500, fs), 1e-6);
    for (int n = 0; n < 110250; ++n)
        p.process(l, r);
    EXPECT_NEAR(p.stage[0].coefficient, allPassCoefficient(250, fs), 1e-6);
}

TEST(Phaser, ZeroMixPassesTheInputWhileTheHistoriesRun)
{
    Phaser p;
    p.stages = 6;
    p.setSampleRate(44100);
    p.feedback = 0.4;
    for (int n = 0; n < 100; ++n)
    {
        double l = std::sin(n * 0.2), r = 0.3;
        p.process(l, r);
        ASSERT_EQ(l, std::sin(n * 0.2));
        ASSERT_EQ(r, 0.3);
    }
    EXPECT_NE(p.stage[5].previousOutputLeft, 0.0);
    EXPECT_NE(p.lastRight, 0.0);

    const double phase = p.lfoPhase;
    p.setSampleRate(96000);
    EXPECT_EQ(p.stage[5].previousOutputLeft, 0.0);
    EXPECT_EQ(p.stage[0].previousInputRight, 0.0);
    EXPECT_EQ(p.lastRight, 0.0);
    EXPECT_EQ(p.lfoPhase, phase);
    // The sweep uses the same truncated 2 pi as the other oscillators.
    EXPECT_DOUBLE_EQ(p.lfoIncrement, 1.0 / 96000 * 6.28318530718);
}
