#include "audiodev/FastMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <ostream>

namespace FastMath = AudioDev::FastMath;

namespace
{

// One function swept over a range against the C library: every result must lie within
// absolute + relative * |exact| of the library's. The ranges cover what the engine feeds in (levels
// from the -96 dB floor up, sweeps and drive curves) with a margin.
struct SweepCase
{
    const char* name;
    double (*approximate)(double);
    double (*exact)(double);
    double low, high;
    bool logarithmicSpacing;
    double absolute, relative;
};

void PrintTo(const SweepCase& c, std::ostream* os)
{
    *os << c.name;
}

double fastSinViaSinCos(double x)
{
    double s, c;
    FastMath::sinCos(x, s, c);
    return s;
}
double fastCosViaSinCos(double x)
{
    double s, c;
    FastMath::sinCos(x, s, c);
    return c;
}

constexpr double ulp = 2.220446049250313e-16;
constexpr double twoPi = 6.283185307179586;

using F = double (*)(double);
const SweepCase sweepCases[] = {
    {"Exp2", F([](double x) { return FastMath::exp2(x); }), F([](double x) { return std::exp2(x); }), -60, 60,
     false, 0, 2 * ulp},
    {"Exp2FullRange", F([](double x) { return FastMath::exp2(x); }), F([](double x) { return std::exp2(x); }),
     -1019, 1019, false, 0, 2 * ulp},
    {"Log2", F([](double x) { return FastMath::log2(x); }), F([](double x) { return std::log2(x); }), 1e-9, 1e4,
     true, 3e-16, 2 * ulp},
    {"Log2NearOne", F([](double x) { return FastMath::log2(x); }), F([](double x) { return std::log2(x); }), 0.9,
     1.1, false, 3e-16, 2 * ulp},
    {"Log10", F([](double x) { return FastMath::log10(x); }), F([](double x) { return std::log10(x); }), 1e-9,
     1e4, true, 2e-16, 2 * ulp},
    {"Sin", F([](double x) { return FastMath::sin(x); }), F([](double x) { return std::sin(x); }), -twoPi,
     2 * twoPi, false, 2.5e-16, 0},
    {"SinCosSine", fastSinViaSinCos, F([](double x) { return std::sin(x); }), -twoPi, 2 * twoPi, false, 2.5e-16,
     0},
    {"SinCosCosine", fastCosViaSinCos, F([](double x) { return std::cos(x); }), -twoPi, 2 * twoPi, false,
     2.5e-16, 0},
    {"TanBelowQuarterTurn", F([](double x) { return fastSinViaSinCos(x) / fastCosViaSinCos(x); }),
     F([](double x) { return std::tan(x); }), 1e-6, 1.5, false, 0, 4 * ulp},
    {"Tanh", F([](double x) { return FastMath::tanh(x); }), F([](double x) { return std::tanh(x); }), -40, 40,
     false, 0, 3e-15},
    {"TanhNearZero", F([](double x) { return FastMath::tanh(x); }), F([](double x) { return std::tanh(x); }),
     -0.3, 0.3, false, 0, 3e-15},
};

class FastMathSweep : public ::testing::TestWithParam<SweepCase>
{
};

TEST_P(FastMathSweep, StaysWithinItsBoundOfTheLibrary)
{
    const SweepCase& c = GetParam();
    constexpr int points = 400000;
    double worstExcess = 0;
    double worstX = c.low;
    for (int i = 0; i <= points; ++i)
    {
        // A little jitter per point keeps the sweep from sampling only round arguments.
        const double u = (i + 0.37 * std::sin(i * 12.9898)) / points;
        const double x =
            c.logarithmicSpacing ? c.low * std::pow(c.high / c.low, u) : c.low + (c.high - c.low) * u;
        const double exact = c.exact(x);
        const double error = std::abs(c.approximate(x) - exact);
        const double bound = c.absolute + c.relative * std::abs(exact);
        if (error / bound > worstExcess)
        {
            worstExcess = error / bound;
            worstX = x;
        }
    }
    EXPECT_LE(worstExcess, 1.0) << "error reaches " << worstExcess << " times the bound at x = " << worstX;
}

INSTANTIATE_TEST_SUITE_P(AudioDev, FastMathSweep, ::testing::ValuesIn(sweepCases),
                         [](const ::testing::TestParamInfo<SweepCase>& info) { return info.param.name; });

TEST(FastMath, ExactValuesWhereCallersRelyOnThem)
{
    // A silent tape key divides the curve's output by 0 and relies on 0/0 being NaN.
    EXPECT_EQ(FastMath::tanh(0.0), 0.0);
    EXPECT_EQ(FastMath::tanh(100.0), 1.0);
    EXPECT_EQ(FastMath::tanh(-100.0), -1.0);
    EXPECT_EQ(FastMath::exp2(0.0), 1.0);
    EXPECT_EQ(FastMath::exp2(-3.0), 0.125);
    // A level of exactly full scale reads exactly 0 dB.
    EXPECT_EQ(FastMath::log2(1.0), 0.0);
    EXPECT_EQ(FastMath::log2(0.25), -2.0);
    EXPECT_EQ(FastMath::log10(1.0), 0.0);
    EXPECT_EQ(FastMath::sin(0.0), 0.0);
    EXPECT_TRUE(std::isnan(FastMath::exp2(std::nan(""))));
    // Held at the ends of its range instead of wrapping the exponent.
    EXPECT_GT(FastMath::exp2(5000.0), 1e300);
    EXPECT_LT(FastMath::exp2(-5000.0), 1e-300);
    EXPECT_GT(FastMath::exp2(-5000.0), 0.0);
}

} // namespace
