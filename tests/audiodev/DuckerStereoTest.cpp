#include "audiodev/DuckerStereo.h"

#include <gtest/gtest.h>

#include <cmath>

using AudioDev::Compression::DuckerStereo;
using AudioDev::Compression::PeakHoldEnvelope;

namespace
{

double dbToGain(double db)
{
    return std::pow(10.0, db / 20.0);
}

// The ducker as the engine sets it up for a given ducking amount in percent.
void engineSetUp(DuckerStereo& ducker, double percent, double fs)
{
    ducker.setTimeConstantFactor(AudioDev::Smoothing::oneTimeConstant);
    ducker.setRatio(10);
    ducker.setAttack(0);
    ducker.setHold(10);
    ducker.setThreshold(-48 * percent / 100);
    ducker.setRelease(80 + 5 * (percent / 100) * (percent / 100));
    ducker.setSampleRate(fs);
}

// Gain in dB applied to a probe pair of (0.5, -0.25) for one sample with the given key.
double gainDbFor(DuckerStereo& ducker, double key)
{
    double left = 0.5, right = -0.25;
    ducker.process(left, right, key);
    EXPECT_DOUBLE_EQ(left / 0.5, right / -0.25);
    return 20 * std::log10(left / 0.5);
}

} // namespace

TEST(DuckerStereo, SilentKeyPassesThePairUnchanged)
{
    DuckerStereo ducker;
    ducker.setSampleRate(44100);
    for (int i = 0; i < 1000; ++i)
    {
        double left = std::sin(i * 0.1), right = std::cos(i * 0.3);
        const double inL = left, inR = right;
        ducker.process(left, right, 0.0);
        ASSERT_EQ(left, inL);
        ASSERT_EQ(right, inR);
    }
}

TEST(DuckerStereo, FullDuckingSettlesAtTheRatioOfTheOvershoot)
{
    DuckerStereo ducker;
    engineSetUp(ducker, 100, 44100);
    const double key = dbToGain(-18);
    double db = 0;
    for (int i = 0; i < 44100; ++i)
        db = gainDbFor(ducker, key);
    EXPECT_NEAR(db, (-48 + 18) * 0.9, 1e-9);
}

TEST(DuckerStereo, RatioOneNeverChangesTheGain)
{
    DuckerStereo ducker;
    ducker.setThreshold(-48);
    ducker.setSampleRate(48000);
    for (int i = 0; i < 4800; ++i)
    {
        double left = 0.75, right = -0.5;
        ducker.process(left, right, std::sin(i * 0.05));
        ASSERT_EQ(left, 0.75);
        ASSERT_EQ(right, -0.5);
    }
}

TEST(DuckerStereo, UpwardModeBoostsOnlyBelowTheThreshold)
{
    DuckerStereo ducker;
    ducker.setMode(DuckerStereo::upward);
    ducker.setRatio(2);
    ducker.setThreshold(-20);
    ducker.setSampleRate(44100);
    double db = 0;
    for (int i = 0; i < 44100; ++i)
        db = gainDbFor(ducker, dbToGain(-40));
    EXPECT_NEAR(db, 10.0, 1e-9);

    DuckerStereo loud;
    loud.setMode(DuckerStereo::upward);
    loud.setRatio(2);
    loud.setThreshold(-20);
    loud.setSampleRate(44100);
    // While the threshold glides down from 0 dB the key is still below it; once it has settled the
    // key is above it and nothing is boosted.
    for (int i = 0; i < 4410; ++i)
        gainDbFor(loud, dbToGain(-10));
    for (int i = 0; i < 4410; ++i)
        ASSERT_EQ(gainDbFor(loud, dbToGain(-10)), 0.0);
}

TEST(DuckerStereo, SoftKneeFollowsTheQuadraticCurve)
{
    // Threshold -20 dB with a knee half its magnitude: 10 dB wide, from -25 to -15 dB. At the
    // threshold the cut is slope * (level - kneeLow)^2 / (2 * width).
    DuckerStereo ducker;
    ducker.setRatio(4);
    ducker.setKnee(0.5);
    ducker.setThreshold(-20);
    ducker.setSampleRate(44100);
    double db = 0;
    for (int i = 0; i < 44100; ++i)
        db = gainDbFor(ducker, dbToGain(-20));
    EXPECT_NEAR(db, -0.75 * 25.0 / 20.0, 1e-9);

    // Above the knee the straight line takes over again.
    for (int i = 0; i < 44100; ++i)
        db = gainDbFor(ducker, dbToGain(-10));
    EXPECT_NEAR(db, -7.5, 1e-9);
}

TEST(DuckerStereo, ZeroMixReturnsThePairUnchanged)
{
    DuckerStereo ducker;
    engineSetUp(ducker, 100, 44100);
    ducker.setMix(0);
    double db = 0;
    for (int i = 0; i < 44100; ++i)
        db = gainDbFor(ducker, 0.5);
    EXPECT_EQ(db, 0.0);
}

class DuckerRecovery : public ::testing::Test
{
protected:
    static constexpr double fs = 44100;
    static constexpr int holdSamples = 441; // 10 ms

    void SetUp() override
    {
        engineSetUp(ducker, 100, fs);
        for (int i = 0; i < 22050; ++i)
            gainDbFor(ducker, dbToGain(-18));
    }

    DuckerStereo ducker;
};

TEST_F(DuckerRecovery, HoldsTheDeepestCutThenReleasesWithItsTimeConstant)
{
    for (int i = 0; i < holdSamples; ++i)
        ASSERT_NEAR(gainDbFor(ducker, 0.0), -27.0, 1e-9) << "sample " << i;
    EXPECT_GT(gainDbFor(ducker, 0.0), -27.0 + 1e-3);

    // The release time (85 ms at 100 %) is one time constant: 36.7 % of the cut remains after it.
    const int releaseSamples = static_cast<int>(0.085 * fs);
    double db = 0;
    for (int i = 1; i < releaseSamples; ++i)
        db = gainDbFor(ducker, 0.0);
    EXPECT_NEAR(db / -27.0, 0.367, 0.002);
}

TEST_F(DuckerRecovery, SampleRateChangeKeepsTheDuck)
{
    ducker.setSampleRate(48000);
    for (int i = 0; i < 100; ++i)
        ASSERT_NEAR(gainDbFor(ducker, dbToGain(-18)), -27.0, 1e-9);
}

TEST_F(DuckerRecovery, SampleRateChangeEndsAHoldButNotTheCutBeneathIt)
{
    for (int i = 0; i < 100; ++i)
        ASSERT_NEAR(gainDbFor(ducker, 0.0), -27.0, 1e-9);
    ducker.setSampleRate(48000);
    // Out comes the cut underneath the hold, which has been releasing for about 100 samples.
    const double perSample = std::exp(-1.00239343 / (0.085 * fs));
    EXPECT_NEAR(gainDbFor(ducker, 0.0), -27.0 * std::pow(perSample, 101), 0.01);
}

TEST(PeakHoldEnvelope, NewRiseDuringAHoldRestartsTheHoldTime)
{
    PeakHoldEnvelope env;
    env.setSampleRate(1000);
    env.setHold(10);
    ASSERT_EQ(env.holdLength, 10);

    // Attack and release 0: the follower jumps, so only the hold shapes the output.
    const double input[] = {1, 0, 0, 0, 0.5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    double output[16];
    for (int i = 0; i < 16; ++i)
    {
        output[i] = input[i];
        env.process(output[i]);
    }
    // The hold starts at sample 1 and, restarted by the rise at sample 4, ends at sample 13.
    for (int i = 0; i <= 13; ++i)
        EXPECT_EQ(output[i], 1.0) << "sample " << i;
    EXPECT_EQ(output[14], 0.0);
}

TEST(PeakHoldEnvelope, ZeroHoldDelaysTheReleaseByOneSample)
{
    PeakHoldEnvelope env;
    env.setRelease(1);
    env.setSampleRate(1000);
    const double c = env.releaseCoefficient;
    ASSERT_LT(c, 1.0);

    double x = 1;
    env.process(x);
    EXPECT_EQ(x, 1.0);
    x = 0;
    env.process(x);
    EXPECT_EQ(x, 1.0);
    x = 0;
    env.process(x);
    EXPECT_EQ(x, (0 - 1.0) * c + 1.0);
}

// Once a duck has fully released (the follower back at exactly 0, nothing held), quiet keys leave
// the ducker as it was: from then on it answers every key exactly as one that never ducked,
// ducks included.
TEST(DuckerStereo, FullyReleasedDuckerAnswersLikeOneThatNeverDucked)
{
    DuckerStereo released, fresh;
    engineSetUp(released, 100, 48000);
    engineSetUp(fresh, 100, 48000);
    for (int i = 0; i < 480; ++i)
    {
        gainDbFor(released, 0.9);
        gainDbFor(fresh, 1e-4);
    }
    // Long enough for the 80 ms release to run all the way down to exactly 0.
    for (int i = 0; i < 48000 * 90; ++i)
    {
        gainDbFor(released, 1e-4);
        gainDbFor(fresh, 1e-4);
    }
    ASSERT_EQ(released.getEnvelope().envelope, 0.0);
    ASSERT_FALSE(released.getEnvelope().holding);
    int ducked = 0;
    for (int i = 0; i < 20000; ++i)
    {
        const double key = i % 5000 < 300 ? 0.5 * std::sin(i * 0.1) : 1e-3 * std::sin(i * 0.37);
        const double gainDb = gainDbFor(fresh, key);
        ASSERT_EQ(gainDbFor(released, key), gainDb) << "period " << i;
        ducked += gainDb < -1;
    }
    EXPECT_GT(ducked, 1000);
}
