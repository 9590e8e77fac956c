#include "audiodev/MyTail.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

using AudioDev::ReverbAlgo::MyTail;
using AudioDev::ReverbAlgo::TailStage;

TEST(MyTail, DecayCurve)
{
    MyTail tail;
    for (auto [percent, gain] :
         {std::pair{0.0, 0.0}, std::pair{75.0, 0.32973240666745784}, std::pair{100.0, 0.9025}})
    {
        tail.setDecay(percent);
        EXPECT_NEAR(tail.left().feedbackGain, gain, 1e-15) << percent;
        EXPECT_EQ(tail.right().feedbackGain, tail.left().feedbackGain);
    }
}

TEST(MyTail, CutoffsReachEveryStageOfBothChannels)
{
    MyTail tail;
    tail.setLowCut(320);
    tail.setHighCut(5000);
    tail.setSampleRate(48000); // keeps the cut-offs, recomputes with the new rate
    for (const auto* channel : {&tail.left(), &tail.right()})
        for (const auto& stage : channel->stages)
        {
            EXPECT_EQ(stage.highPass.getCutoff(), 320);
            EXPECT_EQ(stage.lowPass.getCutoff(), 5000);
            EXPECT_EQ(stage.highPass.sampleRate, 48000);
            EXPECT_EQ(stage.lowPass.sampleRate, 48000);
        }
}

TEST(MyTail, BuffersHoldOneSecondAtTheSampleRate)
{
    MyTail tail;
    tail.setSampleRate(48000);
    for (const auto* channel : {&tail.left(), &tail.right()})
        for (const auto& stage : channel->stages)
        {
            EXPECT_EQ(stage.allPassA.getSize(), 48000);
            EXPECT_EQ(stage.allPassB.getSize(), 48000);
            EXPECT_EQ(stage.delay.getSize(), 48000);
        }
}

// Without feedback each stage hears only the input, so the tail is the plain sum of four stages
// built from the same delays, summed in the tail's order.
TEST(MyTail, ZeroDecayIsTheSumOfFourIndependentStages)
{
    MyTail tail;
    tail.setDecay(0);
    tail.setLowCut(320);
    tail.setHighCut(5000);
    tail.setSampleRate(44100);

    std::array<TailStage, 4> stages{TailStage{13, 23, 49}, TailStage{17, 31, 53}, TailStage{21, 33, 63},
                                    TailStage{27, 37, 71}};
    for (auto& stage : stages)
    {
        stage.highPass.setCutoff(320);
        stage.lowPass.setCutoff(5000);
        stage.setSampleRate(44100);
    }

    for (int n = 0; n < 10000; ++n)
    {
        const double x = n == 0 ? 1.0 : (n == 500 ? -0.25 : 0.0);
        double l = x;
        double r = 0;
        tail.process(l, r);
        double s[4];
        for (size_t i = 0; i < 4; ++i)
            s[i] = stages[i].process(x);
        ASSERT_EQ(l, s[1] + s[0] + s[2] + s[3]) << "sample " << n;
    }
}

// With feedback the last stage's output re-enters the first stage one sample later, so a longer
// decay gives a longer tail.
TEST(MyTail, FeedbackLengthensTheTail)
{
    auto energyAfter = [](double decay, int from)
    {
        MyTail tail;
        tail.setDecay(decay);
        tail.setSampleRate(44100);
        double energy = 0;
        for (int n = 0; n < 44100; ++n)
        {
            double l = n == 0 ? 1.0 : 0.0;
            double r = l;
            tail.process(l, r);
            if (n >= from)
                energy += l * l;
            EXPECT_EQ(l, r);
        }
        return energy;
    };
    // Without feedback only the all-passes' own ringing (g = 0.5) is left half a second after the
    // impulse; with full decay the stages keep re-feeding each other.
    const double without = energyAfter(0, 22050);
    const double with = energyAfter(100, 22050);
    EXPECT_LT(without, with * 1e-3);
}

// Both channels run as one pair; each must still be exactly the single-channel recursion
// (s0 = stage0(feedback g + x), ..., feedback = s3, output s1 + s0 + s2 + s3) on its own input.
TEST(MyTail, EachChannelIsTheSingleChannelRecursionBitForBit)
{
    MyTail tail;
    tail.setDecay(90);
    tail.setLowCut(320);
    tail.setHighCut(5000);
    tail.setSampleRate(44100);
    const double g = tail.left().feedbackGain;

    struct Reference
    {
        std::array<TailStage, 4> stages{TailStage{13, 23, 49}, TailStage{17, 31, 53}, TailStage{21, 33, 63},
                                        TailStage{27, 37, 71}};
        double feedback = 0;
        double process(double x, double g)
        {
            const double s0 = stages[0].process(feedback * g + x);
            const double s1 = stages[1].process(s0 * g + x);
            const double s2 = stages[2].process(s1 * g + x);
            const double s3 = stages[3].process(s2 * g + x);
            feedback = s3;
            return s1 + s0 + s2 + s3;
        }
    } left, right;
    for (auto* channel : {&left, &right})
        for (auto& stage : channel->stages)
        {
            stage.highPass.setCutoff(320);
            stage.lowPass.setCutoff(5000);
            stage.setSampleRate(44100);
        }

    for (int n = 0; n < 30000; ++n)
    {
        const double xl = n < 2000 ? std::sin(n * 0.05) * 0.5 : 0.0;
        const double xr = n == 7 ? -1.0 : (n < 3000 ? 0.2 * std::sin(n * 0.31) : 0.0);
        double l = xl, r = xr;
        tail.process(l, r);
        ASSERT_EQ(l, left.process(xl, g)) << "left, sample " << n;
        ASSERT_EQ(r, right.process(xr, g)) << "right, sample " << n;
    }
}
