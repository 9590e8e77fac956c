#include "engine/TransientShaper.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <utility>
#include <vector>

namespace
{

double testSignal(int n)
{
    return 0.6 * std::sin(n * 0.01) * std::exp(-0.001 * (n % 3000));
}

// The engine's two instances.
TransientShaper makeAttackSoftener(double fs)
{
    TransientShaper s;
    s.envelopeA.setAttack(0);
    s.envelopeA.setRelease(100);
    s.envelopeB.setAttack(10);
    s.envelopeB.setRelease(100);
    s.envelopeA.setSampleRate(fs);
    s.envelopeB.setSampleRate(fs);
    s.amount = -1;
    return s;
}

TransientShaper makeTailLifter(double fs)
{
    TransientShaper s;
    s.envelopeA.setAttack(0);
    s.envelopeA.setRelease(2625);
    s.envelopeB.setAttack(0);
    s.envelopeB.setRelease(131.25);
    s.envelopeA.setSampleRate(fs);
    s.envelopeB.setSampleRate(fs);
    s.amount = 0.83;
    return s;
}

} // namespace

TEST(TransientShaper, NeutralAmountOrSignalBelowTheFloorPassesUnchanged)
{
    TransientShaper neutral = makeAttackSoftener(44100);
    neutral.amount = 0;
    TransientShaper quiet = makeAttackSoftener(44100);
    for (int n = 0; n < 20000; ++n)
    {
        double l = testSignal(n), r = -0.5 * testSignal(n + 7);
        neutral.process(l, r);
        ASSERT_EQ(l, testSignal(n));
        ASSERT_EQ(r, -0.5 * testSignal(n + 7));

        // Below -96 dB both followers read the floor, so the gain is exactly 1.
        double ql = 1e-5 * std::sin(n * 0.3), qr = 0.0;
        quiet.process(ql, qr);
        ASSERT_EQ(ql, 1e-5 * std::sin(n * 0.3));
    }
}

TEST(TransientShaper, NegativeAmountSoftensAnOnset)
{
    // With amount -1 the gain is envelopeB / envelopeA; envelopeA jumps to the step, so the output
    // follows envelopeB, which rises with a 10 ms time constant.
    TransientShaper shaper = makeAttackSoftener(44100);
    double previous = 0;
    for (int n = 0; n < 8820; ++n)
    {
        double l = 0.5, r = 0.5;
        shaper.process(l, r);
        ASSERT_GT(l, previous);
        ASSERT_LT(l, 0.5);
        if (n == 440)
        {
            EXPECT_NEAR(l, 0.5 * (1 - 0.367), 1e-3);
        }
        previous = l;
    }
    EXPECT_NEAR(previous, 0.5, 1e-7);
}

TEST(TransientShaper, PositiveAmountLiftsADecayingTail)
{
    TransientShaper shaper = makeTailLifter(44100);
    for (int n = 0; n < 4410; ++n)
    {
        double l = 0.5, r = 0.5;
        shaper.process(l, r);
    }
    // The fast release falls ahead of the slow one; the difference in dB, scaled by the amount,
    // becomes a boost.
    for (int n = 0; n < 4410; ++n)
    {
        double l = 0.05, r = 0.05;
        shaper.process(l, r);
        const double expected = std::pow(shaper.envelopeA.envelope / shaper.envelopeB.envelope, 0.83);
        ASSERT_NEAR(l / 0.05, expected, 1e-12);
        if (n > 0)
        {
            ASSERT_GT(l, 0.05);
        }
    }
}

// Two shapers in series as one call must give, bit for bit, what the two calls in turn give, and
// what single periods give, with a neutral first shaper (whose followers then run with the
// second's) or an active one, through stretches that are partly under the floor and blocks longer
// than a stretch.
TEST(TransientShaper, PairGivesWhatTheTwoInTurnGive)
{
    for (double firstAmount : {0.0, -1.0})
    {
        TransientShaper first = makeAttackSoftener(48000), second = makeTailLifter(48000);
        first.amount = firstAmount;
        TransientShaper pairFirst = first, pairSecond = second, singleFirst = first, singleSecond = second;
        // Two seconds of a signal far under the floor in the middle take the tail lifter's fast
        // follower under it while its slow one is still above.
        int n = 0;
        for (int round = 0; n < 150000; ++round)
        {
            const int block = std::array<int, 6>{64, 1, 100, 64, 17, 256}[round % 6];
            std::vector<double> l(block), r(block);
            for (int i = 0; i < block; ++i, ++n)
            {
                const double level = n >= 20000 && n < 116000 ? 1e-7 : 1.0;
                l[i] = level * testSignal(n);
                r[i] = -0.7 * level * testSignal(n + 11);
            }
            std::vector<double> pairL = l, pairR = r, singleL = l, singleR = r;
            first.processBlock(l.data(), r.data(), block);
            second.processBlock(l.data(), r.data(), block);
            TransientShaper::processBlockPair(pairFirst, pairSecond, pairL.data(), pairR.data(), block);
            for (int i = 0; i < block; ++i)
            {
                ASSERT_EQ(pairL[i], l[i]) << "amount " << firstAmount << ", period " << n - block + i;
                ASSERT_EQ(pairR[i], r[i]) << "amount " << firstAmount << ", period " << n - block + i;
                singleFirst.process(singleL[i], singleR[i]);
                singleSecond.process(singleL[i], singleR[i]);
                ASSERT_EQ(singleL[i], l[i]) << "amount " << firstAmount << ", period " << n - block + i;
                ASSERT_EQ(singleR[i], r[i]) << "amount " << firstAmount << ", period " << n - block + i;
            }
            for (auto [a, b] : {std::pair{&pairFirst, &first}, std::pair{&pairSecond, &second}})
            {
                ASSERT_EQ(a->envelopeA.envelope, b->envelopeA.envelope);
                ASSERT_EQ(a->envelopeB.envelope, b->envelopeB.envelope);
            }
        }
    }
}

// Under the threshold a follower reads the floor, -96 dB: once a tail has sunk so far that the
// fast follower is under it and the slow one still above, the gain is the slow one's level over
// the floor to the amount, not their ratio, which would grow without bound.
TEST(TransientShaper, AFollowerUnderTheThresholdReadsAsTheFloor)
{
    TransientShaper shaper = makeTailLifter(48000);
    int checked = 0;
    for (int n = 0; n < 3 * 48000; n += 64)
    {
        double l[64], r[64], in[64];
        for (int i = 0; i < 64; ++i)
            in[i] = l[i] = r[i] = (n < 48000 ? 0.5 : 1e-7) * (1.0 + 0.1 * std::sin((n + i) * 0.01));
        shaper.processBlock(l, r, 64);
        const double a = shaper.envelopeA.envelope, b = shaper.envelopeB.envelope;
        if (b < shaper.threshold && a >= shaper.threshold)
        {
            ASSERT_NEAR(l[63] / in[63], std::pow(a / shaper.threshold, 0.83), 1e-9 * l[63] / in[63]);
            ++checked;
        }
    }
    EXPECT_GT(checked, 100);
}
