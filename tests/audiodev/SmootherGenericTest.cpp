#include "audiodev/AttackReleaseEnvelope.h"
#include "audiodev/SmootherGeneric.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

using AudioDev::Smoothing::AttackReleaseEnvelope;
using AudioDev::Smoothing::onePoleCoefficient;
using Smoother = AudioDev::Smoothing::SmootherGeneric<double>;

TEST(OnePoleCoefficient, WorkedValues)
{
    struct Case
    {
        double timeMs, sampleRate, k, expected;
    };
    const Case cases[] = {
        {20, 44100, -4.605, 0.005207482243159367},
        {20, 48000, -4.605, 0.004785388369100918},
        {500, 44100, -4.605, 0.00020882173112146685},
        {10, 44100, -1.00239343, 0.002270419664484602},
        {0, 44100, -4.605, 1.0},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(onePoleCoefficient(c.timeMs, c.sampleRate, c.k), c.expected, 1e-17) << c.timeMs;
}

TEST(SmootherGeneric, CoversNinetyNinePercentInItsTimeThenLandsExactly)
{
    Smoother smoother;
    smoother.configure(20, 0.0);
    smoother.setSampleRate(44100);

    double y = 0;
    for (int i = 0; i < 882; ++i)
        y = smoother.process(1.0);
    EXPECT_NEAR(1.0 - y, std::exp(-4.605), 1e-6);

    int calls = 882;
    while (y != 1.0 && calls < 1000000)
    {
        y = smoother.process(1.0);
        ++calls;
    }
    ASSERT_EQ(y, 1.0) << "never landed on the target";
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(smoother.process(1.0), 1.0);
}

TEST(SmootherGeneric, ZeroTimeJumpsAndSentinelIsRearmed)
{
    Smoother instant;
    instant.configure(0, 0.0);
    EXPECT_EQ(instant.process(0.7), 0.7);

    // Starting at the target: the first call returns it through the stall branch, and so does the next.
    Smoother atTarget;
    atTarget.configure(20, 1.0);
    atTarget.setSampleRate(44100);
    EXPECT_EQ(atTarget.process(1.0), 1.0);
    EXPECT_EQ(atTarget.process(1.0), 1.0);

    // From 0 towards 0 the sentinel is 1, so the first step is an ordinary one and returns 0.
    Smoother atZero;
    atZero.configure(20, 0.0);
    EXPECT_EQ(atZero.process(0.0), 0.0);
}

TEST(SmootherGeneric, SampleRateChangeContinuesTheRampFromWhereItWas)
{
    Smoother smoother;
    smoother.configure(20, 0.0);
    smoother.setSampleRate(44100);
    for (int i = 0; i < 100; ++i)
        smoother.process(1.0);
    const double before = smoother.getCurrent();
    smoother.setSampleRate(96000);
    EXPECT_EQ(smoother.getCurrent(), before);
    const double next = smoother.process(1.0);
    EXPECT_DOUBLE_EQ(next, (1.0 - before) * onePoleCoefficient(20, 96000) + before);
}

TEST(AttackReleaseEnvelope, InstantAttackAndNinetyNinePercentRelease)
{
    AttackReleaseEnvelope envelope;
    envelope.setSampleRate(44100);
    envelope.setAttack(0);
    envelope.setRelease(100);

    EXPECT_EQ(envelope.step(0.8), 0.8);
    EXPECT_EQ(envelope.step(0.8), 0.8); // input equal to the state: no movement

    double e = 0;
    for (int i = 0; i < 4410; ++i)
        e = envelope.step(0.0);
    EXPECT_NEAR(e / 0.8, std::exp(-4.605), 1e-5);
}

// Owners skip a resting smoother for a whole block; that is only sound if resting means process
// would give the target back and stay put, and a smoother on its way, on another target or on a
// target that is not a number never counts as resting.
TEST(SmootherGeneric, RestsOnlyWhereProcessWouldChangeNothing)
{
    Smoother s;
    s.setSampleRate(48000);
    s.configure(20, 0.0);
    EXPECT_FALSE(s.restsAt(0.5)) << "still to move";
    int steps = 0;
    while (!s.restsAt(0.5) && steps < 100000)
    {
        s.process(0.5);
        ++steps;
    }
    ASSERT_TRUE(s.restsAt(0.5));
    for (int i = 0; i < 10; ++i)
    {
        EXPECT_EQ(s.process(0.5), 0.5);
        EXPECT_TRUE(s.restsAt(0.5));
    }
    EXPECT_FALSE(s.restsAt(0.25));
    EXPECT_FALSE(s.restsAt(std::nextafter(0.5, 1.0)));

    Smoother atZero;
    atZero.configure(0, 0.0);
    atZero.process(0.0);
    atZero.process(0.0);
    EXPECT_TRUE(atZero.restsAt(0.0));
    EXPECT_FALSE(atZero.restsAt(-0.0)) << "a zero of the other sign moves the state";
    EXPECT_FALSE(atZero.restsAt(std::nan("")));
    EXPECT_FALSE(atZero.restsAt(INFINITY));
}

// The pair's block form steps both smoothers exactly as process does, through moving targets and a
// landing (where process snaps to the target), in blocks of every length from one period up.
TEST(SmootherGeneric, PairedBlocksStepAsProcessDoes)
{
    auto targets = [](int i, int which) { return i < 2000 ? 40.0 + 10 * std::sin(i * 0.01 + which) : 3.0 - which; };
    Smoother a, b, pairA, pairB;
    for (Smoother* s : {&a, &pairA})
    {
        s->configure(50, 30.0);
        s->setSampleRate(48000);
    }
    for (Smoother* s : {&b, &pairB})
    {
        s->configure(20, 1.0);
        s->setSampleRate(48000);
    }
    auto same = [](Smoother::State x, Smoother::State y) { return std::memcmp(&x, &y, sizeof x) == 0; };
    constexpr int n = 40000;
    for (int start = 0; start < n;)
    {
        const int count = std::min(n - start, 1 + (start * 7) % 64);
        double ta[64], tb[64];
        for (int i = 0; i < count; ++i)
        {
            ta[i] = targets(start + i, 0);
            tb[i] = targets(start + i, 1);
        }
        Smoother::processBlockPair(pairA, ta, pairB, tb, count);
        for (int i = 0; i < count; ++i)
        {
            a.process(ta[i]);
            b.process(tb[i]);
        }
        start += count;
        ASSERT_TRUE(same(pairA.getState(), a.getState())) << start;
        ASSERT_TRUE(same(pairB.getState(), b.getState())) << start;
    }
    // The targets settle at the end, and the smoothers land on them as process lands.
    EXPECT_TRUE(a.restsAt(3.0));
    EXPECT_TRUE(pairA.restsAt(3.0));
}
