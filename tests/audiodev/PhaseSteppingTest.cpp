#include "audiodev/PhaseStepping.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

// PhaseStepping moves a chain of additions on by many periods at once. Its answer must be the
// chain's own, bit for bit, for any phase, increment and period: every case here steps a long run
// both ways, in calls of random lengths, and compares every phase read and every phase left.

namespace
{
using namespace AudioDev::PhaseStepping;

bool sameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

struct Chain
{
    const char* name;
    double phase, increment, period;
};

// Steps `periods` periods of the chain one by one and through advance and run (with a cursor
// kept from call to call, as the oscillators keep theirs); returns the first period at which the
// two disagree, or -1.
template <Wrap rule> long long firstDisagreement(const Chain& c, long long periods, std::uint64_t seed)
{
    std::mt19937_64 random(seed);
    double stepped = c.phase, fast = c.phase;
    Cursor cursor;
    double before[64];
    for (long long done = 0; done < periods;)
    {
        const int n = 1 + static_cast<int>(random() % 64);
        if (random() % 2 == 0)
        {
            bool wrapped = false;
            fast = run<rule>(fast, c.increment, c.period, before, n, cursor, wrapped);
            bool fell = false;
            for (int i = 0; i < n; ++i)
            {
                if (!sameBits(before[i], stepped))
                    return done + i;
                const double next = step<rule>(stepped, c.increment, c.period);
                fell = fell || !(next >= stepped);
                stepped = next;
            }
            if (wrapped != fell)
                return done;
        }
        else
        {
            fast = advance<rule>(fast, c.increment, c.period, n, cursor);
            for (int i = 0; i < n; ++i)
                stepped = step<rule>(stepped, c.increment, c.period);
        }
        done += n;
        if (!sameBits(fast, stepped))
            return done;
    }
    return -1;
}

constexpr double twoPi = 6.28318530718;
} // namespace

// The engine's own chains: the modulation's three sines, the phaser's sweep and the wobble's
// three (in radians, wrapping at the period), and the chorus sweeps (in cycles, wrapping once past
// 1), at the rates hosts run, each over minutes.
TEST(PhaseStepping, FollowsTheEnginesOscillatorsBitForBit)
{
    const double rates[] = {8000, 22050, 44100, 48000, 88200, 96000, 176400, 192000};
    const double radiansPerSecond[] = {0.5, 0.6, 1.3, 0.2, 0.20888888888888887, 0.3244444444444444,
                                       0.48444444444444446};
    for (double rate : rates)
    {
        for (double hz : radiansPerSecond)
        {
            const Chain c{"radians", 0.0, hz / rate * twoPi, twoPi};
            EXPECT_EQ(firstDisagreement<Wrap::atOrAbove>(c, 3'000'000, 1), -1) << hz << " Hz at " << rate;
        }
        const Chain chorus{"cycles", 0.25, 0.5 / rate, 1.0};
        EXPECT_EQ(firstDisagreement<Wrap::above>(chorus, 3'000'000, 2), -1) << "chorus at " << rate;
    }
}

// Grid arithmetic's corner cases: increments that are ties in some binade (half a unit over a whole
// number of units), increments too small to move the phase, increments as coarse as the phase,
// steps that land exactly on the period, and phases the fast path leaves to the plain step.
TEST(PhaseStepping, AgreesWhereTheGridArithmeticHasCorners)
{
    std::vector<Chain> chains;
    for (int e = -3; e <= 3; ++e)
    {
        const double unit = std::ldexp(1.0, e - 52);
        const double phase = std::ldexp(1.37, e);
        chains.push_back({"tie", phase, 12345.5 * unit, std::ldexp(1.0, e + 2)});
        chains.push_back({"odd tie", phase, 12344.5 * unit, std::ldexp(1.0, e + 2)});
        chains.push_back({"below half a unit", phase, 0.25 * unit, std::ldexp(1.0, e + 1)});
        chains.push_back({"half a unit", phase, 0.5 * unit, std::ldexp(1.0, e + 1)});
        chains.push_back({"coarse", phase, std::ldexp(0.3, e), std::ldexp(1.0, e + 2)});
    }
    chains.push_back({"lands on the period", 0.0, 1.0 / 1024, 1.0});
    chains.push_back({"tenths", 0.0, 0.1, 1.0});
    chains.push_back({"tiny phase", 1e-300, 1e-5, 1.0});
    chains.push_back({"subnormal increment", 0.5, 1e-310, 1.0});
    chains.push_back({"negative phase", -0.5, 0.001, 1.0});
    chains.push_back({"negative increment", 0.3, -0.001, 1.0});
    chains.push_back({"phase past the period", 7.0, 0.001, 1.0});
    chains.push_back({"not a number", std::numeric_limits<double>::quiet_NaN(), 0.001, 1.0});
    for (const Chain& c : chains)
    {
        EXPECT_EQ(firstDisagreement<Wrap::atOrAbove>(c, 40'000, 3), -1) << c.name << " (at or above)";
        EXPECT_EQ(firstDisagreement<Wrap::above>(c, 40'000, 4), -1) << c.name << " (above)";
    }
}

TEST(PhaseStepping, AgreesForRandomChains)
{
    std::mt19937_64 random(5);
    std::uniform_real_distribution<double> unit(0, 1);
    for (int k = 0; k < 1500; ++k)
    {
        const double period = std::ldexp(1.0 + unit(random), static_cast<int>(random() % 10) - 3);
        const Chain c{"random", period * unit(random), period * std::pow(10.0, -1 - 6 * unit(random)), period};
        ASSERT_EQ(firstDisagreement<Wrap::atOrAbove>(c, 20'000, random()), -1) << k;
        ASSERT_EQ(firstDisagreement<Wrap::above>(c, 20'000, random()), -1) << k;
    }
}

// A cursor left by one chain is never taken for another's: a new increment or period, or a phase
// set from outside, finds its stretch afresh.
TEST(PhaseStepping, ACursorServesOnlyTheChainThatLeftIt)
{
    Cursor cursor;
    const double a = advance<Wrap::atOrAbove>(1.0, 1e-4, twoPi, 1000, cursor);
    double expected = 1.0;
    for (int i = 0; i < 1000; ++i)
        expected = step<Wrap::atOrAbove>(expected, 1e-4, twoPi);
    ASSERT_TRUE(sameBits(a, expected));
    for (const Chain& other : {Chain{"increment", a, 3e-4, twoPi}, Chain{"period", a, 1e-4, 3.0},
                               Chain{"phase", 0.75, 1e-4, twoPi}})
    {
        Cursor reused = cursor;
        double stepped = other.phase;
        for (int i = 0; i < 5000; ++i)
            stepped = step<Wrap::atOrAbove>(stepped, other.increment, other.period);
        EXPECT_TRUE(sameBits(advance<Wrap::atOrAbove>(other.phase, other.increment, other.period, 5000, reused), stepped))
            << other.name;
    }
}
