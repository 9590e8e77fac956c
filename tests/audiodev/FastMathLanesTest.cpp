#include "audiodev/FastMathBlock.h"
#include "audiodev/FastMathPair.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <algorithm>
#include <limits>
#include <vector>

namespace FastMath = AudioDev::FastMath;
using AudioDev::StereoPair;

namespace
{

std::uint64_t bitsOf(double x)
{
    std::uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

// Inputs spread over [low, high] plus the values where the scalar functions branch or round
// specially; the lanes pair each input with one from the other end, so the two lanes of one call
// regularly take different branches, quadrants and table entries.
std::vector<double> inputs(double low, double high, std::vector<double> special)
{
    std::vector<double> x = std::move(special);
    constexpr int count = 20001;
    for (int i = 0; i < count; ++i)
        x.push_back(low + (high - low) * i / (count - 1));
    return x;
}

// Every lane must equal the scalar function bit for bit (NaNs included).
template <typename Pair, typename Scalar>
void expectLanesMatch(const std::vector<double>& x, Pair pairFunction, Scalar scalarFunction)
{
    int mismatches = 0;
    for (size_t i = 0; i < x.size(); ++i)
    {
        const double a = x[i];
        const double b = x[x.size() - 1 - i];
        const StereoPair y = pairFunction(StereoPair::of(a, b));
        if (bitsOf(y.left()) != bitsOf(scalarFunction(a)) || bitsOf(y.right()) != bitsOf(scalarFunction(b)))
        {
            if (++mismatches <= 5)
                ADD_FAILURE() << "inputs " << a << ", " << b << ": pair " << y.left() << ", " << y.right()
                              << " scalar " << scalarFunction(a) << ", " << scalarFunction(b);
        }
    }
    EXPECT_EQ(mismatches, 0);
}

// The block form must give every element bit for bit as the scalar function does. The inputs run
// through at odd offsets and lengths, so the vector loops' leftover elements are checked too.
template <typename Block, typename Scalar>
void expectBlockMatches(const std::vector<double>& x, Block blockFunction, Scalar scalarFunction)
{
    std::vector<double> out(x.size());
    int mismatches = 0;
    for (size_t start = 0; start < x.size(); start += 67)
    {
        const int n = static_cast<int>(std::min<size_t>(67, x.size() - start));
        blockFunction(x.data() + start, out.data() + start, n);
    }
    for (size_t i = 0; i < x.size(); ++i)
        if (bitsOf(out[i]) != bitsOf(scalarFunction(x[i])) && ++mismatches <= 5)
            ADD_FAILURE() << "input " << x[i] << ": block " << out[i] << " scalar " << scalarFunction(x[i]);
    EXPECT_EQ(mismatches, 0);
}

// The sine (or with wantCosine the cosine) that sinCos delivers, for pairs and for scalars.
template <bool wantCosine, typename T> T sinCosPart(T x)
{
    T s, c;
    FastMath::sinCos(x, s, c);
    return wantCosine ? c : s;
}

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

TEST(FastMathLanes, Exp2BlockMatchesScalarIncludingClampAndNaN)
{
    const auto x = inputs(-1100, 1100,
                          {0.0, -0.0, 1020.0, -1020.0, 1020.5, -1e300, 1e300, nan, infinity, -infinity,
                           1.0 / 128, -1.0 / 128, 0.5 / 64, 3.0 / 128});
    expectBlockMatches(x, FastMath::exp2Block, [](double v) { return FastMath::exp2(v); });
    expectBlockMatches(inputs(-4, 4, {}), FastMath::exp2Block, [](double v) { return FastMath::exp2(v); });
}

TEST(FastMathLanes, Log2BlockMatchesScalar)
{
    // Levels from well below the -96 dB floor up to loud overshoots, and the mantissas around the
    // table's midpoints.
    std::vector<double> x =
        inputs(1e-6, 8,
               {1.0, 2.0, 0.5, 1.0 + 1.0 / 128, 1.0 - 1.0 / 256, 1e-300, 1e300, 1.584893192461114e-05, nan});
    for (double v = 1e-9; v < 1e4; v *= 1.001)
        x.push_back(v);
    expectBlockMatches(x, FastMath::log2Block, [](double v) { return FastMath::log2(v); });
}

TEST(FastMathLanes, SinAndSinCosMatchScalarInEveryQuadrant)
{
    constexpr double twoPi = 6.283185307179586;
    const auto x = inputs(-4 * twoPi, 4 * twoPi,
                          {0.0, -0.0, twoPi / 8, 3 * twoPi / 8, twoPi / 4, twoPi / 2, 1e4, -1e4, nan});
    expectLanesMatch(x, sinCosPart<false, StereoPair>, sinCosPart<false, double>);
    expectLanesMatch(x, sinCosPart<true, StereoPair>, sinCosPart<true, double>);
    expectBlockMatches(x, FastMath::sinBlock, [](double v) { return FastMath::sin(v); });
    std::vector<double> cosines(x.size());
    expectBlockMatches(
        x,
        [&](const double* in, double* sines, int n)
        { FastMath::sinCosBlock(in, sines, cosines.data() + (in - x.data()), n); },
        sinCosPart<false, double>);
    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_EQ(bitsOf(cosines[i]), bitsOf(sinCosPart<true, double>(x[i]))) << "cosine of " << x[i];
}

TEST(FastMathLanes, TanhBlockMatchesScalarOnBothSidesOfTheSeriesHandOver)
{
    const auto x =
        inputs(-30, 30,
               {0.0, -0.0, 0.125, -0.125, 0.12499999999999999, 1e-300, 400, -400, infinity, -infinity, nan});
    expectBlockMatches(x, FastMath::tanhBlock, [](double v) { return FastMath::tanh(v); });
    expectBlockMatches(inputs(-0.25, 0.25, {}), FastMath::tanhBlock,
                       [](double v) { return FastMath::tanh(v); });
}

} // namespace
