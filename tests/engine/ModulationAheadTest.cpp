#include "engine/ModulationAhead.h"

#include "audiodev/FastMathBlock.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <utility>
#include <vector>

// The modulation of a sleeping engine, taken ahead in batches, against the way the sleep used to
// step it: every period, the LFO's value, the two targets and both smoothers. Long sleeps and
// short ones, in chunks of every length the engine takes, ending anywhere in a batch, one after
// another: after each, everything the sleep leaves must be what the old way leaves, bit for bit.

namespace
{
using Smoother = ModulationAhead::Smoother;

bool sameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

struct Modulation
{
    ModulationLfo lfo;
    Smoother depth, trim;

    explicit Modulation(double rate)
    {
        lfo.setSampleRate(rate);
        depth.configure(50, 0.0);
        depth.setSampleRate(rate);
        trim.configure(20, 1.0);
        trim.setSampleRate(rate);
    }

    ModulationAhead::Followers followers(double amount) { return {lfo, depth, trim, amount}; }
};

// One period the old way; gives the period's LFO value and trim target.
ModulationAhead::Last stepOneByOne(Modulation& m, double amount)
{
    const double v = m.lfo.process();
    m.depth.process(ModulationAhead::depthTarget(v, amount));
    const double exponent = ModulationAhead::trimExponent(v);
    double target;
    AudioDev::FastMath::exp2Block(&exponent, &target, 1);
    m.trim.process(target);
    return {v, target};
}

::testing::AssertionResult same(const Modulation& a, const Modulation& b)
{
    for (int k = 0; k < 3; ++k)
        if (!sameBits(a.lfo.oscillators[k].phase, b.lfo.oscillators[k].phase) ||
            !sameBits(a.lfo.oscillators[k].lastAngle, b.lfo.oscillators[k].lastAngle))
            return ::testing::AssertionFailure() << "oscillator " << k;
    for (const auto& [x, y] : {std::pair{&a.depth, &b.depth}, std::pair{&a.trim, &b.trim}})
    {
        const Smoother::State s = x->getState(), t = y->getState();
        if (!sameBits(s.current, t.current) || !sameBits(s.previous, t.previous))
            return ::testing::AssertionFailure() << (x == &a.depth ? "depth" : "trim") << " smoother";
    }
    return ::testing::AssertionSuccess();
}
} // namespace

TEST(ModulationAhead, SleepsLeaveWhatSteppingPeriodByPeriodLeaves)
{
    for (const double rate : {48000.0, 44100.0})
    {
        Modulation ahead(rate), oneByOne(rate);
        ModulationAhead sleep;
        std::mt19937 random(static_cast<unsigned>(rate));
        const double amount = 62;
        // Sleeps of one period, of some batches, ending on a batch's last period, and of minutes;
        // then thousands of short ones, each of whose last period is compared on its own.
        std::vector<long long> lengths = {1, 255, 256, 257, 512, 3000, static_cast<long long>(rate * 240), 77,
                                          static_cast<long long>(rate * 30)};
        for (int k = 0; k < 4000; ++k)
            lengths.push_back(1 + static_cast<long long>(random() % 700));
        for (const long long length : lengths)
        {
            ModulationAhead::Last expected{};
            for (long long done = 0; done < length;)
            {
                const int n = static_cast<int>(std::min<long long>(length - done, 1 + random() % 64));
                sleep.take(ahead.followers(amount), n);
                for (int i = 0; i < n; ++i)
                    expected = stepOneByOne(oneByOne, amount);
                done += n;
            }
            const auto last = sleep.catchUp(ahead.followers(amount));
            ASSERT_TRUE(last.has_value());
            EXPECT_TRUE(sameBits(last->lfoValue, expected.lfoValue)) << rate << " " << length;
            EXPECT_TRUE(sameBits(last->trimTarget, expected.trimTarget)) << rate << " " << length;
            ASSERT_TRUE(same(ahead, oneByOne)) << rate << " " << length;
            // Awake between the sleeps, both take the same periods the old way.
            for (int i = 0; i < 30; ++i)
            {
                stepOneByOne(ahead, amount);
                stepOneByOne(oneByOne, amount);
            }
        }
        // A catchUp with nothing taken changes nothing.
        EXPECT_FALSE(sleep.catchUp(ahead.followers(amount)).has_value());
        EXPECT_TRUE(same(ahead, oneByOne));
    }
}
