#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

// Elementary functions for the per-sample control paths (level followers in dB, sweeps, drive
// curves), where the C library's versions cost more than the DSP around them. Each is accurate to
// a few units in the last place over the range stated with it (the tests sweep those ranges
// against the C library); none of them is used where a result must match the library bit for bit.
namespace AudioDev::FastMath
{

namespace Tables
{
extern const double exp2Fraction[64];
extern const double log2Centre[65];
extern const double inverseCentre[65];
} // namespace Tables

namespace Detail
{
inline std::uint64_t bitsOf(double x)
{
    std::uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

inline double fromBits(std::uint64_t b)
{
    double x;
    std::memcpy(&x, &b, sizeof x);
    return x;
}

// Adding 1.5 * 2^52 rounds to the nearest integer (ties to even) and leaves that integer in the low
// bits of the sum, so the rounding needs neither SSE4.1 nor a library call.
constexpr double roundingShifter = 0x1.8p52;

inline std::int64_t roundToInteger(double x, double& rounded)
{
    const double shifted = x + roundingShifter;
    rounded = shifted - roundingShifter;
    return static_cast<std::int64_t>(bitsOf(shifted) - bitsOf(roundingShifter));
}

constexpr double ln2 = 0x1.62e42fefa39efp-1;
constexpr double log2OfE = 0x1.71547652b82fep+0;
constexpr double log10Of2 = 0x1.34413509f79ffp-2;

// sin and cos of r in [-pi/4, pi/4] by their Taylor series; the first omitted terms are below
// 5e-17 there. Each series is a polynomial p in r^2, taken by Horner's rule over its coefficients
// (highest power first), and a last step of its own. Real is double, or one of the compiler's
// vectors of doubles, which then take the same operations lane by lane.
constexpr int seriesTerms = 7;
// The sine's series, then the cosine's (as a quarter turn's parity picks them).
constexpr double sineSeries[2][seriesTerms] = {
    {-1.0 / 1307674368000, 1.0 / 6227020800, -1.0 / 39916800, 1.0 / 362880, -1.0 / 5040, 1.0 / 120, -1.0 / 6},
    {1.0 / 20922789888000, -1.0 / 87178291200, 1.0 / 479001600, -1.0 / 3628800, 1.0 / 40320, -1.0 / 720, 1.0 / 24}};

template <typename Real> inline Real hornerStep(const Real& p, const Real& r2, double coefficient)
{
    return coefficient + r2 * p;
}

template <typename Real> inline Real sinFromSeries(const Real& r, const Real& r2, const Real& p)
{
    return r + r * r2 * p;
}

template <typename Real> inline Real cosFromSeries(const Real& r2, const Real& p)
{
    return 1.0 - 0.5 * r2 + r2 * r2 * p;
}

template <typename Real> inline Real seriesPolynomial(const double (&c)[seriesTerms], const Real& r2)
{
    Real p = c[1] + r2 * c[0];
    for (int j = 2; j < seriesTerms; ++j)
        p = hornerStep(p, r2, c[j]);
    return p;
}

template <typename Real> inline Real sinPolynomial(const Real& r)
{
    const Real r2 = r * r;
    return sinFromSeries(r, r2, seriesPolynomial(sineSeries[0], r2));
}

template <typename Real> inline Real cosPolynomial(const Real& r)
{
    const Real r2 = r * r;
    return cosFromSeries(r2, seriesPolynomial(sineSeries[1], r2));
}

// e^t for |t| <= ln 2 / 128 by its Taylor series to the fifth power (first omitted term below
// 4e-17): the fraction of 2^x that exp2 is left with once a 64th of an octave is split off.
template <typename Real> inline Real exp2Series(const Real& t)
{
    return 1.0 + t * (1.0 + t * (0.5 + t * (1.0 / 6 + t * (1.0 / 24 + t * (1.0 / 120)))));
}

// tanh x for |x| < 1/8 by its odd Taylor series; the first omitted term (x^19) is below 1e-20
// relative there.
inline double tanhSeries(double x)
{
    const double x2 = x * x;
    const double p =
        -1.0 / 3 +
        x2 * (2.0 / 15 +
              x2 * (-17.0 / 315 + x2 * (62.0 / 2835 + x2 * (-1382.0 / 155925 +
                                                            x2 * (21844.0 / 6081075 +
                                                                  x2 * (-929569.0 / 638512875 +
                                                                        x2 * (6404582.0 / 10854718875)))))));
    return x + x * x2 * p;
}

// x - k pi/2 with k the nearest integer to x / (pi/2). pi/2 is split so that k times the high part
// is exact for |k| < 2^20, which keeps the reduction exact to about 1e-20 for |x| < 1e5.
inline std::int64_t reduceQuarterTurns(double x, double& r)
{
    constexpr double twoOverPi = 0x1.45f306dc9c883p-1;
    constexpr double halfPiHigh = 0x1.921fb544p+0;
    constexpr double halfPiLow = 0x1.0b4611a626331p-34;
    double n;
    const std::int64_t k = roundToInteger(x * twoOverPi, n);
    r = (x - n * halfPiHigh) - n * halfPiLow;
    return k;
}
} // namespace Detail

// 2^x, to within 2 units in the last place for |x| <= 1020 (beyond, x is held at +-1020). NaN
// passes through.
inline double exp2(double x)
{
    using namespace Detail;
    if (x != x)
        return x;
    if (x > 1020.0)
        x = 1020.0;
    else if (x < -1020.0)
        x = -1020.0;
    // 2^x = 2^(k/64) 2^r with |r| <= 1/128; 2^(k/64) splits into a power of two and a table entry,
    // e^(r ln 2) is its Taylor series (exp2Series).
    double n;
    const std::int64_t k = roundToInteger(x * 64.0, n);
    const double t = (x - n * (1.0 / 64)) * ln2;
    const double p = exp2Series(t);
    const double scaled = Tables::exp2Fraction[k & 63] * p;
    return fromBits(bitsOf(scaled) + (static_cast<std::uint64_t>(k >> 6) << 52));
}

// log2 x for positive, finite, normal x (callers keep their own floor for tiny levels), to within
// 3e-16 absolute plus 2 units in the last place of the result; exact at powers of two.
inline double log2(double x)
{
    using namespace Detail;
    // x = 2^e m with m in [1, 2). c_j = 1 + j/64 is the nearest 64th to m, so
    // log2 m = log2 c_j + log2(1 + r) with r = (m - c_j) / c_j, |r| <= 1/128, and ln(1 + r) is its
    // series to the seventh power (first omitted term below 2e-18). m - c_j is exact.
    constexpr std::uint64_t mantissaBits = 0x000fffffffffffffull;
    const std::uint64_t b = bitsOf(x);
    const int e = static_cast<int>(b >> 52) - 1023;
    const int j = static_cast<int>(((b & mantissaBits) + (1ull << 45)) >> 46);
    const double m = fromBits((b & mantissaBits) | 0x3ff0000000000000ull);
    const double c = 1.0 + j * (1.0 / 64);
    const double r = (m - c) * Tables::inverseCentre[j];
    const double lnOnePlusR =
        r * (1.0 + r * (-0.5 + r * (1.0 / 3 + r * (-0.25 + r * (0.2 + r * (-1.0 / 6 + r * (1.0 / 7)))))));
    return (e + Tables::log2Centre[j]) + lnOnePlusR * log2OfE;
}

// log10 x, with the preconditions of log2.
inline double log10(double x)
{
    return log2(x) * Detail::log10Of2;
}

// sin x and cos x for |x| < 1e5, each to within 2.5e-16 absolute.
inline void sinCos(double x, double& s, double& c)
{
    using namespace Detail;
    double r;
    const std::int64_t k = reduceQuarterTurns(x, r);
    const double sr = sinPolynomial(r);
    const double cr = cosPolynomial(r);
    switch (k & 3)
    {
    case 0:
        s = sr;
        c = cr;
        break;
    case 1:
        s = cr;
        c = -sr;
        break;
    case 2:
        s = -sr;
        c = -cr;
        break;
    default:
        s = -cr;
        c = sr;
        break;
    }
}

// sin x for |x| < 1e5, to within 2.5e-16 absolute.
inline double sin(double x)
{
    using namespace Detail;
    double r;
    const std::int64_t k = reduceQuarterTurns(x, r);
    const double v = (k & 1) == 0 ? sinPolynomial(r) : cosPolynomial(r);
    return (k & 2) == 0 ? v : -v;
}

// tanh x for any finite x, to within 3e-15 relative (the worst is just above |x| = 1/8, where the
// series hands over). 0 gives exactly 0.
inline double tanh(double x)
{
    const double a = std::abs(x);
    if (a < 0.125)
        return Detail::tanhSeries(x);
    // 1 - 2 / (e^2a + 1) loses a few units in the last place to cancellation near a = 1/8.
    const double t = 1.0 - 2.0 / (exp2(2.0 * a * Detail::log2OfE) + 1.0);
    return std::copysign(t, x);
}

} // namespace AudioDev::FastMath
