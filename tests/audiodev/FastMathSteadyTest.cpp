#include "audiodev/FastMathSteady.h"

#include "audiodev/FastMath.h"
#include "audiodev/FastMathBlock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

// The steady forms pick FastMath's branch once for a block; every element must still come out as
// the scalar function (or its block form) gives it, bit for bit, including the blocks where the
// pick is refused and the plain form takes over.

namespace
{
namespace FastMath = AudioDev::FastMath;

bool sameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// n inputs from first, each step apart.
std::vector<double> ramp(double first, double step, int n)
{
    std::vector<double> x(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        x[static_cast<std::size_t>(i)] = first + i * step;
    return x;
}
} // namespace

// Rising and falling ramps inside one 64th of an octave and across the edges between two (an
// input on an edge itself rounds to even), blocks that turn back, NaNs, the clamp at +-1020, and
// blocks of 0 and 1.
TEST(FastMathSteady, Exp2BlockGivesExp2BlocksBits)
{
    struct Case
    {
        std::string name;
        std::vector<double> x;
    };
    const double edge = 5.5 / 64;
    std::vector<Case> cases = {
        {"within an entry", ramp(0.1, 1e-6, 64)},
        {"falling within an entry", ramp(-0.2, -1e-6, 64)},
        {"across an edge", ramp(edge - 20e-9, 1e-9, 40)},
        {"from an edge", ramp(edge, 1e-9, 40)},
        {"up to an edge", ramp(edge - 39e-9, 1e-9, 40)},
        {"across zero", ramp(-1e-4, 5e-6, 41)},
        {"at the clamp", ramp(1019.99, 0.001, 30)},
        {"beyond the clamp", ramp(1020.5, 1.0, 8)},
        {"one", {0.123}},
        {"none", {}},
    };
    std::vector<double> turning = ramp(0.3, 1e-7, 32);
    turning[20] = 0.29;
    cases.push_back({"turning back", turning});
    std::vector<double> withNaN = ramp(0.3, 1e-7, 32);
    withNaN[5] = std::numeric_limits<double>::quiet_NaN();
    cases.push_back({"with a NaN", withNaN});
    cases.push_back({"a NaN alone", {std::numeric_limits<double>::quiet_NaN()}});
    for (const Case& c : cases)
    {
        const int n = static_cast<int>(c.x.size());
        std::vector<double> expected(c.x.size() + 1), steady(c.x.size() + 1);
        FastMath::exp2Block(c.x.data(), expected.data(), n);
        FastMath::exp2BlockSteady(c.x.data(), steady.data(), n);
        for (int i = 0; i < n; ++i)
            EXPECT_TRUE(sameBits(steady[static_cast<std::size_t>(i)], expected[static_cast<std::size_t>(i)]))
                << c.name << " at " << i;
    }
}

// The modulation's trim exponents over a whole sweep of its LFO, in blocks of the sizes the sleep
// takes: every entry of the range, in both directions.
TEST(FastMathSteady, Exp2BlockFollowsASweptExponent)
{
    constexpr int n = 200000;
    std::vector<double> x(n), expected(n), steady(n);
    for (int i = 0; i < n; ++i)
        x[static_cast<std::size_t>(i)] = (3 * (0.5 + 0.5 * std::sin(i * 4e-5)) - 2) / 20 * 3.321928094887362;
    FastMath::exp2Block(x.data(), expected.data(), n);
    for (int start = 0, k = 0; start < n; ++k)
    {
        const int count = std::min(n - start, (k % 3 == 0) ? 64 : (k % 3 == 1) ? 33 : 256);
        FastMath::exp2BlockSteady(x.data() + start, steady.data() + start, count);
        start += count;
    }
    for (int i = 0; i < n; ++i)
        ASSERT_TRUE(sameBits(steady[static_cast<std::size_t>(i)], expected[static_cast<std::size_t>(i)])) << i;
}

// steadySin is FastMath::sin for angles in the quarter steadyQuarterOf found, in all four
// quarters, up to their edges; a span across an edge has no shared quarter.
TEST(FastMathSteady, SteadySineIsTheSineOfItsQuarter)
{
    const double halfPi = 1.5707963267948966;
    for (int quarter = 0; quarter < 9; ++quarter)
    {
        // The middle of the quarter and its edges at +-pi/4 around quarter * pi/2, 2e-12 inside.
        const double centre = quarter * halfPi;
        const double lowest = std::nextafter(centre - halfPi / 2, centre) + 2e-12;
        const double highest = std::nextafter(centre + halfPi / 2, centre) - 2e-12;
        const FastMath::SteadyQuarter q = FastMath::steadyQuarterOf(lowest, highest);
        ASSERT_TRUE(q.shared) << quarter;
        EXPECT_EQ(q.odd, quarter % 2 == 1);
        for (int i = 0; i <= 1000; ++i)
        {
            const double x = lowest + (highest - lowest) * i / 1000;
            const double s = q.odd ? FastMath::steadySin<true>(x, q) : FastMath::steadySin<false>(x, q);
            ASSERT_TRUE(sameBits(s, FastMath::sin(x))) << quarter << " " << x;
        }
        EXPECT_FALSE(FastMath::steadyQuarterOf(lowest, highest + 1e-9 + halfPi / 2).shared) << quarter;
    }
    EXPECT_FALSE(FastMath::steadyQuarterOf(std::numeric_limits<double>::quiet_NaN(), 1.0).shared);
    EXPECT_FALSE(FastMath::steadyQuarterOf(2e5, 2e5).shared);
}
