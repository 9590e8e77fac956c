/*
 * Checks a sample-and-hold stage that freezes both channels for a whole number of samples, smooths
 * the held steps and crossfades them with the dry input. The tests compare exactly, by reading the
 * held values, by running a separate filter cascade alongside, or by stepping a second instance
 * one period at a time. Since process overwrites its arguments and carries state between calls,
 * compared instances start from the same setup and take the same input.
 */
#include "engine/DownSampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{

DownSampler makeEngineDownSampler(double fs)
{
    DownSampler d;
    d.enabled = true;
    d.setHoldMs(0.00306);
    d.setSampleRate(fs);
    return d;
}

} // namespace

struct HoldPeriodCase
{
    double sampleRate;
    int period;
};

class DownSamplerHold : public ::testing::TestWithParam<HoldPeriodCase>
{
};

TEST_P(DownSamplerHold, CapturesOncePerPeriod)
{
    DownSampler d = makeEngineDownSampler(GetParam().sampleRate);
    const int period = GetParam().period;
    for (int n = 0; n < 10 * period; ++n)
    {
        // The input is its own sample index, so the held value tells when it was captured: with a
        // period of 3, samples 3, 4 and 5 must all hold 3.
        double l = n, r = -n;
        d.process(l, r);
        ASSERT_EQ(d.left.held, n - n % period) << "sample " << n;
        ASSERT_EQ(d.right.held, -(n - n % period)) << "sample " << n;
    }
}

// 0.00306 ms of extra hold adds a sample only above about 326.8 kHz.
INSTANTIATE_TEST_SUITE_P(Rates, DownSamplerHold,
                         ::testing::Values(HoldPeriodCase{44100, 3}, HoldPeriodCase{48000, 3},
                                           HoldPeriodCase{88200, 5}, HoldPeriodCase{96000, 5},
                                           HoldPeriodCase{192000, 9}, HoldPeriodCase{400000, 20}));

TEST(DownSampler, EngagedOutputIsTheSmoothedHeldSignal)
{
    DownSampler d = makeEngineDownSampler(44100);
    AudioDev::Filters::StereoBiquadCascade reference;
    reference.frequency = 7000;
    reference.q = 0.71;
    reference.setSampleRate(44100);

    double heldL = 0, heldR = 0;
    for (int n = 0; n < 44100; ++n)
    {
        const double inL = std::sin(n * 0.37), inR = std::cos(n * 0.11);
        // Three is the period the table above gives for 44100 Hz, so another rate may need another
        // divisor.
        if (n % 3 == 0)
        {
            heldL = inL;
            heldR = inR;
        }
        // process writes in place, so it gets copies: heldL and heldR must survive for the next
        // two samples. The reference runs from sample 0 to have the same filter history once
        // outputs are compared.
        double refL = heldL, refR = heldR;
        reference.process(refL, refR);
        double l = inL, r = inR;
        d.process(l, r);
        // Once the 20 ms crossfade has landed exactly on 1 (well within half a second) the dry share
        // is exactly 0.
        if (n > 22050)
        {
            ASSERT_EQ(l, refL) << "sample " << n;
            ASSERT_EQ(r, refR) << "sample " << n;
        }
    }
}

TEST(DownSampler, DisabledPassesTheInput)
{
    DownSampler d = makeEngineDownSampler(48000);
    d.enabled = false;
    for (int n = 0; n < 1000; ++n)
    {
        double l = std::sin(n * 0.37), r = 0.25;
        d.process(l, r);
        ASSERT_EQ(l, std::sin(n * 0.37));
        ASSERT_EQ(r, 0.25);
    }
}

// Blocks must give, bit for bit, what single periods give: the holds' rhythm carries across block
// boundaries, through the crossfade and after it, with the cascade's two sections or one.
TEST(DownSampler, BlocksGiveWhatSinglePeriodsGive)
{
    for (int stages : {2, 1})
    {
        DownSampler single = makeEngineDownSampler(48000), blocked = makeEngineDownSampler(48000);
        single.smoothing.activeStages = blocked.smoothing.activeStages = stages;
        int n = 0;
        // Lengths that are not multiples of the 3-sample period make blocks begin mid-hold: the
        // second starts at sample 64, one past the capture at 63.
        for (int block : {64, 1, 2, 17, 64, 500, 64, 1000, 5})
        {
            std::vector<double> l(block), r(block);
            for (int i = 0; i < block; ++i, ++n)
            {
                l[i] = std::sin(n * 0.37);
                r[i] = std::cos(n * 0.11);
            }
            std::vector<double> singleL = l, singleR = r;
            blocked.processBlock(l.data(), r.data(), block);
            for (int i = 0; i < block; ++i)
            {
                single.process(singleL[i], singleR[i]);
                ASSERT_EQ(l[i], singleL[i]) << stages << " sections, period " << n - block + i;
                ASSERT_EQ(r[i], singleR[i]) << stages << " sections, period " << n - block + i;
            }
        }
        // The end state is compared too, since a hold that has drifted may not show in the output
        // yet.
        EXPECT_EQ(blocked.left.counter, single.left.counter);
        EXPECT_EQ(blocked.right.held, single.right.held);
    }
}
