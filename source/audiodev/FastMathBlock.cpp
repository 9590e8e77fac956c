#include "audiodev/FastMathBlock.h"
#include "audiodev/FastMath.h"
#include "audiodev/HotPath.h"

namespace AudioDev::FastMath
{
namespace
{
using namespace Detail;

// The scalar functions' branches, as selections through bit masks: every value is computed and
// the mask picks, so nothing in the loops below is conditional and the compiler runs them over
// vector lanes. Each lane goes through the scalar function's operations in its order.
inline double select(bool condition, double ifTrue, double ifFalse)
{
    const std::uint64_t mask = 0 - static_cast<std::uint64_t>(condition);
    return fromBits((bitsOf(ifTrue) & mask) | (bitsOf(ifFalse) & ~mask));
}

inline double negatedIf(std::uint64_t bit, double x)
{
    return fromBits(bitsOf(x) ^ (bit << 63));
}

// A small whole number held in an integer, as a double: exact, and built without an integer
// conversion, which vector units of this generation have only for 32-bit lanes.
inline double exactDouble(std::uint64_t smallWhole)
{
    return fromBits(bitsOf(0x1p52) + smallWhole) - 0x1p52;
}

inline double sinLane(double x)
{
    double r;
    const std::uint64_t k = static_cast<std::uint64_t>(reduceQuarterTurns(x, r));
    const double sr = sinPolynomial(r);
    const double cr = cosPolynomial(r);
    return negatedIf((k >> 1) & 1, select((k & 1) != 0, cr, sr));
}

inline void sinCosLane(double x, double& s, double& c)
{
    double r;
    const std::uint64_t k = static_cast<std::uint64_t>(reduceQuarterTurns(x, r));
    const double sr = sinPolynomial(r);
    const double cr = cosPolynomial(r);
    const bool odd = (k & 1) != 0;
    // Quarter turn k: (sin, cos) is (sr, cr), (cr, -sr), (-sr, -cr) or (-cr, sr).
    s = negatedIf((k >> 1) & 1, select(odd, cr, sr));
    c = negatedIf(((k + 1) >> 1) & 1, select(odd, sr, cr));
}

inline double exp2Lane(double x)
{
    double clamped = select(x > 1020.0, 1020.0, x);
    clamped = select(clamped < -1020.0, -1020.0, clamped);
    double n;
    const std::uint64_t k = static_cast<std::uint64_t>(roundToInteger(clamped * 64.0, n));
    const double t = (clamped - n * (1.0 / 64)) * ln2;
    const double p = exp2Series(t);
    const double scaled = Tables::exp2Fraction[k & 63] * p;
    // (k >> 6) << 52, arithmetic shift included, is k << 46 with the low 52 bits cleared.
    const double result = fromBits(bitsOf(scaled) + ((k << 46) & 0xfff0000000000000ull));
    return select(x != x, x, result);
}

inline double log2Lane(double x)
{
    constexpr std::uint64_t mantissaBits = 0x000fffffffffffffull;
    const std::uint64_t b = bitsOf(x);
    const std::uint64_t j = ((b & mantissaBits) + (1ull << 45)) >> 46;
    const double e = exactDouble(b >> 52) - 1023.0;
    const double m = fromBits((b & mantissaBits) | 0x3ff0000000000000ull);
    const double c = 1.0 + exactDouble(j) * (1.0 / 64);
    const double r = (m - c) * Tables::inverseCentre[j];
    const double lnOnePlusR =
        r * (1.0 + r * (-0.5 + r * (1.0 / 3 + r * (-0.25 + r * (0.2 + r * (-1.0 / 6 + r * (1.0 / 7)))))));
    return (e + Tables::log2Centre[j]) + lnOnePlusR * log2OfE;
}

inline double tanhLane(double x)
{
    constexpr std::uint64_t signBit = 0x8000000000000000ull;
    const double a = fromBits(bitsOf(x) & ~signBit);
    const double series = tanhSeries(x);
    const double t = 1.0 - 2.0 / (exp2Lane(2.0 * a * log2OfE) + 1.0);
    const double closedForm = fromBits((bitsOf(t) & ~signBit) | (bitsOf(x) & signBit));
    return select(a < 0.125, series, closedForm);
}
} // namespace

VELMOR_HOT_PATH void sinBlock(const double* __restrict x, double* __restrict out, int n)
{
    for (int i = 0; i < n; ++i)
        out[i] = sinLane(x[i]);
}

VELMOR_HOT_PATH void sinCosBlock(const double* __restrict x, double* __restrict sines,
                                 double* __restrict cosines, int n)
{
    for (int i = 0; i < n; ++i)
        sinCosLane(x[i], sines[i], cosines[i]);
}

VELMOR_HOT_PATH void exp2Block(const double* __restrict x, double* __restrict out, int n)
{
    for (int i = 0; i < n; ++i)
        out[i] = exp2Lane(x[i]);
}

VELMOR_HOT_PATH void log2Block(const double* __restrict x, double* __restrict out, int n)
{
    for (int i = 0; i < n; ++i)
        out[i] = log2Lane(x[i]);
}

VELMOR_HOT_PATH void tanhBlock(const double* __restrict x, double* __restrict out, int n)
{
    for (int i = 0; i < n; ++i)
        out[i] = tanhLane(x[i]);
}

} // namespace AudioDev::FastMath
