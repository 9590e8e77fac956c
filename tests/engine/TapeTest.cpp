#include "engine/Tape.h"

#include "support/BlockSizes.h"

#include <gtest/gtest.h>

#include <cmath>

using EngineTape = Tape<40, -32, 5>;

namespace
{

EngineTape makeTape(double amount, double fs)
{
    EngineTape tape;
    tape.setDrive(amount);
    tape.setSampleRate(fs);
    return tape;
}

// Runs a constant pair long enough for the drive smoother, the key filter and the envelope to
// settle, and returns the last left output.
double settle(EngineTape& tape, double level, int samples = 44100)
{
    double l = 0;
    for (int n = 0; n < samples; ++n)
    {
        l = level;
        double r = level;
        tape.process(l, r);
    }
    return l;
}

} // namespace

TEST(Tape, DriveSetsAmountAndReleaseBySquareRoot)
{
    const struct
    {
        double amount;
        double drivePercent;
        double releaseMs;
    } cases[] = {{0, 0, 5}, {25, 50, 3.125}, {100, 100, 1.25}};
    for (const auto& c : cases)
    {
        EngineTape tape;
        tape.setDrive(c.amount);
        EXPECT_DOUBLE_EQ(tape.getDrivePercent(), c.drivePercent) << "amount " << c.amount;
        EXPECT_DOUBLE_EQ(tape.getEnvelope().releaseMs, c.releaseMs) << "amount " << c.amount;
        // The release time is one time constant, and the gain rises at once.
        tape.setSampleRate(48000);
        EXPECT_DOUBLE_EQ(tape.getEnvelope().releaseCoefficient,
                         1 - std::exp(-1.00239343 / (c.releaseMs * 48)));
        EXPECT_EQ(tape.getEnvelope().attackCoefficient, 1.0);
    }
}

TEST(Tape, ZeroAmountPassesTheInput)
{
    EngineTape tape = makeTape(0, 44100);
    for (int n = 0; n < 5000; ++n)
    {
        double l = std::sin(n * 0.1), r = 0.8 * std::cos(n * 0.02);
        tape.process(l, r);
        ASSERT_EQ(l, std::sin(n * 0.1));
        ASSERT_EQ(r, 0.8 * std::cos(n * 0.02));
    }
}

TEST(Tape, FullDriveRaisesSmallSignalsByEightDecibels)
{
    // Small keys sit on the linear part of the curve: +40 dB of drive less 32 dB of make-up.
    EngineTape tape = makeTape(100, 44100);
    const double out = settle(tape, 1e-6);
    EXPECT_NEAR(20 * std::log10(out / 1e-6), 8.0, 1e-6);
}

TEST(Tape, LoudSignalsArePulledTowardTheCeiling)
{
    // A constant key passes the low shelf at its DC gain of -6 dB; the gain is then the tanh curve's
    // output over its input, times the make-up.
    const double level = 0.5;
    const double amount = 69;
    EngineTape tape = makeTape(amount, 48000);
    const double out = settle(tape, level);
    const double beta = std::sqrt(amount / 100);
    const double key = level * std::pow(10.0, -6.0 / 20);
    const double drive = std::pow(10.0, beta * 40 / 20);
    const double gain = std::tanh(drive * key) / key * std::pow(10.0, beta * -32 / 20);
    const double g = std::sqrt(beta);
    EXPECT_NEAR(out, level * gain * g + (1 - g) * level, 1e-9);
    EXPECT_LT(out, level);
}

TEST(Tape, SilenceHoldsTheEnvelope)
{
    EngineTape tape = makeTape(100, 44100);
    settle(tape, 0.3);
    // Let the key filter ring out completely before looking at the envelope.
    settle(tape, 0.0, 100000);
    const double held = tape.getEnvelope().envelope;
    EXPECT_FALSE(std::isnan(held));
    for (int n = 0; n < 1000; ++n)
    {
        double l = 0, r = 0;
        tape.process(l, r);
        ASSERT_EQ(l, 0.0);
        ASSERT_EQ(r, 0.0);
        ASSERT_EQ(tape.getEnvelope().envelope, held);
    }
}

// Block-wise the stage must give what it gives one period at a time, bit for bit: while the drive
// smoother moves after a change, once it rests, and through silence (where the key is 0).
TEST(Tape, BlocksGiveWhatSinglePeriodsGive)
{
    EngineTape single = makeTape(38, 48000);
    EngineTape blocked = makeTape(38, 48000);
    int n = 0;
    for (int round = 0; round < 2; ++round)
    {
        // Long enough for the smoother to land on each drive.
        for (int block = 1; n < (round + 1) * 48000; block = nextBlockSize(block))
        {
            double l[64], r[64], sl[64], sr[64];
            for (int i = 0; i < block; ++i, ++n)
            {
                const bool silent = n % 700 < 100;
                l[i] = sl[i] = silent ? 0.0 : 0.9 * std::sin(n * 0.05) + 0.3 * std::sin(n * 0.71);
                r[i] = sr[i] = silent ? 0.0 : 0.8 * std::sin(n * 0.031);
            }
            blocked.processBlock(l, r, block);
            for (int i = 0; i < block; ++i)
            {
                single.process(sl[i], sr[i]);
                ASSERT_EQ(l[i], sl[i]) << "period " << n - block + i;
                ASSERT_EQ(r[i], sr[i]) << "period " << n - block + i;
            }
        }
        single.setDrive(90);
        blocked.setDrive(90);
    }
}
