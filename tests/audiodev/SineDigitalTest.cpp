/*
 * Checks how the oscillator keeps its phase and shapes its output, using only its setters, ticks
 * and getters. A tick reads the current phase, shapes it and only then advances, so expected
 * values come from the phase seen before the call. Phase is counted in cycles from 0 to 1, and 1
 * itself may stand until the next tick. Several checks demand exact equality, so they rely on the
 * oscillator's own order of arithmetic.
 */
#include "audiodev/SineDigital.h"

#include <gtest/gtest.h>

#include <cmath>

using AudioDev::Osc::SineDigital;

namespace
{

// The exact comparisons below need the same digits the oscillator uses; a closer value of two pi
// would change the last bits of the expected sines.
constexpr double twoPi = 6.28318530718;

struct FirstSampleCase
{
    const char* name;
    double offset;
    bool invert;
    double skew;
    int polarity;
    double amplitude;
    double expected;
};

} // namespace

class SineDigitalFirstSample : public ::testing::TestWithParam<FirstSampleCase>
{
};

// One tick is enough because the output is taken before the phase moves. If the phase advanced
// first, the zero case would give about 7e-5 instead of 0.
TEST_P(SineDigitalFirstSample, ReadsTheShapedPhaseOffset)
{
    const FirstSampleCase& c = GetParam();
    SineDigital osc;
    osc.setSampleRate(44100);
    osc.setFrequency(0.5);
    osc.setPhaseOffset(c.offset);
    osc.setInvert(c.invert);
    osc.setSkew(c.skew);
    osc.setPolarity(c.polarity);
    osc.setAmplitude(c.amplitude);
    EXPECT_NEAR(osc.tick(), c.expected, 1e-11);
}

// An offset of 1.25 wraps to 0.25, where the sine is 1, and amplitude 0.5 gives 0.5. In the
// unipolar trough the sine is -1, which becomes (-1 + 1) / 2 * 2 = 0. halfSkew bends 0.25 to about
// 0.362 before the sine. The names become test name suffixes, so they must be unique and contain
// no spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, SineDigitalFirstSample,
    ::testing::Values(FirstSampleCase{"quarter", 0.25, false, 0, 0, 1, 1.0},
                      FirstSampleCase{"zero", 0.0, false, 0, 0, 1, 0.0},
                      FirstSampleCase{"inverted", 0.25, true, 0, 0, 1, -1.0},
                      // Skew 100 reads sqrt(p): 0.25 becomes 0.5, half a cycle.
                      FirstSampleCase{"rushed", 0.25, false, 100, 0, 1, std::sin(0.5 * twoPi)},
                      // Skew -100 reads 1 - sqrt(1 - p).
                      FirstSampleCase{"stretched", 0.25, false, -100, 0, 1,
                                      std::sin((1 - std::sqrt(0.75)) * twoPi)},
                      // Skew 50: b = sqrt(0.5), a = 0.75, blended with the unbent phase.
                      FirstSampleCase{"halfSkew", 0.25, false, 50, 0, 1,
                                      std::sin((((1 - std::sqrt(0.75)) * 0.25 + 0.5 * 0.75) * std::sqrt(0.5) +
                                                (1 - std::sqrt(0.5)) * 0.25) *
                                               twoPi)},
                      FirstSampleCase{"unipolarTrough", 0.75, false, 0, 1, 2, 0.0},
                      FirstSampleCase{"offsetWraps", 1.25, false, 0, 0, 0.5, 0.5}),
    [](const auto& info) { return std::string(info.param.name); });

// The 2000 ticks cover about 18 cycles, so the range check spans many wraps.
TEST(SineDigital, UnskewedOutputIsTheSineOfTheRunningPhase)
{
    SineDigital osc;
    osc.setSampleRate(48000);
    osc.setFrequency(440);
    osc.setAmplitude(0.7);
    for (int i = 0; i < 2000; ++i)
    {
        const double phase = osc.getPhase();
        ASSERT_EQ(osc.tick(), std::sin(phase * twoPi) * 0.7);
        ASSERT_GE(osc.getPhase(), 0.0);
        ASSERT_LE(osc.getPhase(), 1.0);
    }
}

// One cycle at 0.5 Hz takes 44100 / 0.5 = 88200 ticks. Accumulated rounding can leave the phase
// just above 0 or just below 1, so the distance to the nearer end is measured.
TEST(SineDigital, ReturnsToItsStartingPhaseAfterOnePeriod)
{
    SineDigital osc;
    osc.setSampleRate(44100);
    osc.setFrequency(0.5);
    for (int i = 0; i < 88200; ++i)
        osc.tick();
    const double p = osc.getPhase();
    EXPECT_LT(std::min(p, std::abs(1 - p)), 1e-9);
}

// Four steps of 0.25 land on 1.0 without rounding, and the phase may wrap only beyond that. The
// fifth tick reads 1.0 and then moves on to 0.25, not 1.25.
TEST(SineDigital, PhaseOfExactlyOneIsReadBeforeItWraps)
{
    SineDigital osc;
    osc.setSampleRate(4);
    osc.setFrequency(1); // increment 0.25, exact in binary
    for (int i = 0; i < 4; ++i)
        osc.tick();
    EXPECT_EQ(osc.getPhase(), 1.0);
    // sin(6.28318530718) is a small negative number, not sin(0).
    EXPECT_EQ(osc.tick(), std::sin(1.0 * twoPi));
    EXPECT_EQ(osc.getPhase(), 0.25);
}

TEST(SineDigital, UnipolarOutputStaysWithinZeroAndAmplitude)
{
    SineDigital osc;
    osc.setSampleRate(1000);
    osc.setFrequency(7);
    osc.setPolarity(1);
    osc.setAmplitude(0.5);
    osc.setSkew(-30);
    double lowest = 1, highest = -1;
    for (int i = 0; i < 1000; ++i)
    {
        const double v = osc.tick();
        lowest = std::min(lowest, v);
        highest = std::max(highest, v);
    }
    EXPECT_GE(lowest, 0.0);
    EXPECT_LE(highest, 0.5);
    EXPECT_LT(lowest, 0.001);
    EXPECT_GT(highest, 0.499);
}

// The increment halves from 441 / 44100 = 0.01 to 0.005. After 30 ticks the phase is near 0.3, far
// enough from 1 that the next tick is a plain addition.
TEST(SineDigital, SampleRateChangeKeepsThePhase)
{
    SineDigital osc;
    osc.setSampleRate(44100);
    osc.setFrequency(441);
    for (int i = 0; i < 30; ++i)
        osc.tick();
    const double phase = osc.getPhase();
    osc.setSampleRate(88200);
    EXPECT_EQ(osc.getPhase(), phase);
    EXPECT_DOUBLE_EQ(osc.getPhaseIncrement(), 0.005);
    osc.tick();
    EXPECT_DOUBLE_EQ(osc.getPhase(), phase + 0.005);
}

// n ticks at once must be n ticks, bit for bit, with every shaping option and either sine.
TEST(SineDigital, TickBlockGivesWhatTicksGive)
{
    struct Shape
    {
        double skew;
        int polarity;
        bool invert;
        bool fastSine;
    };
    for (const Shape shape : {Shape{0, 0, false, true}, Shape{0, 0, false, false}, Shape{-30, 1, true, true},
                              Shape{55, 0, false, false}})
    {
        SineDigital single, blocked;
        for (SineDigital* osc : {&single, &blocked})
        {
            osc->setSampleRate(1000);
            osc->setFrequency(7);
            osc->setPhaseOffset(0.6);
            osc->setSkew(shape.skew);
            osc->setPolarity(shape.polarity);
            osc->setInvert(shape.invert);
            osc->setAmplitude(0.8);
            osc->setFastSine(shape.fastSine);
        }
        // No entry may exceed the 64 slots of out. The blocks add up to 469 ticks, about 3.3
        // cycles, so the phase also wraps along the way.
        for (int block : {64, 1, 17, 64, 64, 3, 64, 64, 64, 64})
        {
            double out[64];
            blocked.tickBlock(out, block);
            for (int i = 0; i < block; ++i)
                ASSERT_EQ(out[i], single.tick()) << "skew " << shape.skew;
            ASSERT_EQ(blocked.getPhase(), single.getPhase());
        }
    }
}
