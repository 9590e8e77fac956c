#pragma once

#include "audiodev/FastMath.h"
#include "audiodev/StereoPair.h"

// The FastMath functions on two values at once. Each lane goes through the same operations in the
// same order as the scalar function, and branches become per-lane selections of values computed
// both ways, so every lane returns, bit for bit, what the scalar function returns for it. Owners
// can therefore pair two independent evaluations (the two channels, two filters, two consecutive
// samples of a sweep) without changing a single output sample.
namespace AudioDev::FastMath
{

#if defined(__x86_64__) || defined(_M_X64)

namespace PairDetail
{
inline __m128d select(__m128d mask, __m128d ifSet, __m128d ifClear)
{
    return _mm_or_pd(_mm_and_pd(mask, ifSet), _mm_andnot_pd(mask, ifClear));
}

inline std::int64_t lowLane(__m128i x)
{
    return _mm_cvtsi128_si64(x);
}

inline std::int64_t highLane(__m128i x)
{
    return _mm_cvtsi128_si64(_mm_unpackhi_epi64(x, x));
}

inline __m128d gather(const double* table, std::int64_t lowIndex, std::int64_t highIndex)
{
    return _mm_loadh_pd(_mm_load_sd(table + lowIndex), table + highIndex);
}

// Detail::roundToInteger on both lanes: the rounded values, and the integers as 64-bit lanes.
inline __m128i roundToInteger(__m128d x, __m128d& rounded)
{
    const __m128d shifter = _mm_set1_pd(Detail::roundingShifter);
    const __m128d shifted = _mm_add_pd(x, shifter);
    rounded = _mm_sub_pd(shifted, shifter);
    return _mm_sub_epi64(_mm_castpd_si128(shifted), _mm_castpd_si128(shifter));
}

// All ones in the lanes whose integer has the given bit set.
template <int bit> inline __m128d bitMask(__m128i k)
{
    const __m128i top = _mm_slli_epi64(k, 63 - bit);
    return _mm_castsi128_pd(_mm_shuffle_epi32(_mm_srai_epi32(top, 31), _MM_SHUFFLE(3, 3, 1, 1)));
}

// The sign bit alone in the lanes whose integer has the given bit set: xor-ing it negates.
template <int bit> inline __m128d signFromBit(__m128i k)
{
    return _mm_castsi128_pd(_mm_slli_epi64(_mm_srli_epi64(k, bit), 63));
}

inline __m128d sinPolynomial(__m128d r)
{
    const __m128d r2 = _mm_mul_pd(r, r);
    __m128d p = _mm_set1_pd(-1.0 / 1307674368000);
    p = _mm_add_pd(_mm_set1_pd(1.0 / 6227020800), _mm_mul_pd(r2, p));
    p = _mm_add_pd(_mm_set1_pd(-1.0 / 39916800), _mm_mul_pd(r2, p));
    p = _mm_add_pd(_mm_set1_pd(1.0 / 362880), _mm_mul_pd(r2, p));
    p = _mm_add_pd(_mm_set1_pd(-1.0 / 5040), _mm_mul_pd(r2, p));
    p = _mm_add_pd(_mm_set1_pd(1.0 / 120), _mm_mul_pd(r2, p));
    p = _mm_add_pd(_mm_set1_pd(-1.0 / 6), _mm_mul_pd(r2, p));
    return _mm_add_pd(r, _mm_mul_pd(_mm_mul_pd(r, r2), p));
}

inline __m128d cosPolynomial(__m128d r)
{
    const __m128d r2 = _mm_mul_pd(r, r);
    __m128d p = _mm_set1_pd(1.0 / 20922789888000);
    p = _mm_add_pd(_mm_set1_pd(-1.0 / 87178291200), _mm_mul_pd(r2, p));
    p = _mm_add_pd(_mm_set1_pd(1.0 / 479001600), _mm_mul_pd(r2, p));
    p = _mm_add_pd(_mm_set1_pd(-1.0 / 3628800), _mm_mul_pd(r2, p));
    p = _mm_add_pd(_mm_set1_pd(1.0 / 40320), _mm_mul_pd(r2, p));
    p = _mm_add_pd(_mm_set1_pd(-1.0 / 720), _mm_mul_pd(r2, p));
    p = _mm_add_pd(_mm_set1_pd(1.0 / 24), _mm_mul_pd(r2, p));
    const __m128d head = _mm_sub_pd(_mm_set1_pd(1.0), _mm_mul_pd(_mm_set1_pd(0.5), r2));
    return _mm_add_pd(head, _mm_mul_pd(_mm_mul_pd(r2, r2), p));
}

inline __m128i reduceQuarterTurns(__m128d x, __m128d& r)
{
    constexpr double twoOverPi = 0x1.45f306dc9c883p-1;
    constexpr double halfPiHigh = 0x1.921fb544p+0;
    constexpr double halfPiLow = 0x1.0b4611a626331p-34;
    __m128d n;
    const __m128i k = roundToInteger(_mm_mul_pd(x, _mm_set1_pd(twoOverPi)), n);
    r = _mm_sub_pd(_mm_sub_pd(x, _mm_mul_pd(n, _mm_set1_pd(halfPiHigh))),
                   _mm_mul_pd(n, _mm_set1_pd(halfPiLow)));
    return k;
}
} // namespace PairDetail

inline StereoPair exp2(StereoPair value)
{
    using namespace PairDetail;
    const __m128d original = value.v;
    const __m128d isNan = _mm_cmpunord_pd(original, original);
    // min and max hand back their second operand for a NaN lane; such lanes are replaced below.
    const __m128d x = _mm_max_pd(_mm_min_pd(original, _mm_set1_pd(1020.0)), _mm_set1_pd(-1020.0));
    __m128d n;
    const __m128i k = roundToInteger(_mm_mul_pd(x, _mm_set1_pd(64.0)), n);
    const __m128d t =
        _mm_mul_pd(_mm_sub_pd(x, _mm_mul_pd(n, _mm_set1_pd(1.0 / 64))), _mm_set1_pd(Detail::ln2));
    __m128d p = _mm_add_pd(_mm_set1_pd(1.0 / 24), _mm_mul_pd(t, _mm_set1_pd(1.0 / 120)));
    p = _mm_add_pd(_mm_set1_pd(1.0 / 6), _mm_mul_pd(t, p));
    p = _mm_add_pd(_mm_set1_pd(0.5), _mm_mul_pd(t, p));
    p = _mm_add_pd(_mm_set1_pd(1.0), _mm_mul_pd(t, p));
    p = _mm_add_pd(_mm_set1_pd(1.0), _mm_mul_pd(t, p));
    const __m128d fraction = gather(Tables::exp2Fraction, lowLane(k) & 63, highLane(k) & 63);
    const __m128d scaled = _mm_mul_pd(fraction, p);
    // (k >> 6) << 52 without a 64-bit arithmetic shift: k << 46 with the low 52 bits cleared.
    const __m128i exponentMask = _mm_set1_epi64x(static_cast<std::int64_t>(0xfff0000000000000ull));
    const __m128i exponent = _mm_and_si128(_mm_slli_epi64(k, 46), exponentMask);
    const __m128d result = _mm_castsi128_pd(_mm_add_epi64(_mm_castpd_si128(scaled), exponent));
    return {select(isNan, original, result)};
}

inline StereoPair log2(StereoPair value)
{
    using namespace PairDetail;
    constexpr std::uint64_t mantissaBits = 0x000fffffffffffffull;
    const std::uint64_t bitsLow = static_cast<std::uint64_t>(lowLane(_mm_castpd_si128(value.v)));
    const std::uint64_t bitsHigh = static_cast<std::uint64_t>(highLane(_mm_castpd_si128(value.v)));
    const int eLow = static_cast<int>(bitsLow >> 52) - 1023;
    const int eHigh = static_cast<int>(bitsHigh >> 52) - 1023;
    const int jLow = static_cast<int>(((bitsLow & mantissaBits) + (1ull << 45)) >> 46);
    const int jHigh = static_cast<int>(((bitsHigh & mantissaBits) + (1ull << 45)) >> 46);

    const __m128i mantissa =
        _mm_and_si128(_mm_castpd_si128(value.v), _mm_set1_epi64x(static_cast<std::int64_t>(mantissaBits)));
    const __m128d m = _mm_castsi128_pd(
        _mm_or_si128(mantissa, _mm_set1_epi64x(static_cast<std::int64_t>(0x3ff0000000000000ull))));
    const __m128d j = _mm_set_pd(jHigh, jLow);
    const __m128d c = _mm_add_pd(_mm_set1_pd(1.0), _mm_mul_pd(j, _mm_set1_pd(1.0 / 64)));
    const __m128d r = _mm_mul_pd(_mm_sub_pd(m, c), gather(Tables::inverseCentre, jLow, jHigh));
    __m128d p = _mm_add_pd(_mm_set1_pd(-1.0 / 6), _mm_mul_pd(r, _mm_set1_pd(1.0 / 7)));
    p = _mm_add_pd(_mm_set1_pd(0.2), _mm_mul_pd(r, p));
    p = _mm_add_pd(_mm_set1_pd(-0.25), _mm_mul_pd(r, p));
    p = _mm_add_pd(_mm_set1_pd(1.0 / 3), _mm_mul_pd(r, p));
    p = _mm_add_pd(_mm_set1_pd(-0.5), _mm_mul_pd(r, p));
    p = _mm_add_pd(_mm_set1_pd(1.0), _mm_mul_pd(r, p));
    const __m128d lnOnePlusR = _mm_mul_pd(r, p);
    const __m128d whole = _mm_add_pd(_mm_set_pd(eHigh, eLow), gather(Tables::log2Centre, jLow, jHigh));
    return {_mm_add_pd(whole, _mm_mul_pd(lnOnePlusR, _mm_set1_pd(Detail::log2OfE)))};
}

inline StereoPair log10(StereoPair x)
{
    return log2(x) * StereoPair::both(Detail::log10Of2);
}

inline void sinCos(StereoPair x, StereoPair& s, StereoPair& c)
{
    using namespace PairDetail;
    __m128d r;
    const __m128i k = reduceQuarterTurns(x.v, r);
    const __m128d sr = sinPolynomial(r);
    const __m128d cr = cosPolynomial(r);
    // Quarter turn k: (sin, cos) is (sr, cr), (cr, -sr), (-sr, -cr) or (-cr, sr).
    const __m128d odd = bitMask<0>(k);
    const __m128i kPlusOne = _mm_add_epi64(k, _mm_set1_epi64x(1));
    s.v = _mm_xor_pd(select(odd, cr, sr), signFromBit<1>(k));
    c.v = _mm_xor_pd(select(odd, sr, cr), signFromBit<1>(kPlusOne));
}

inline StereoPair sin(StereoPair x)
{
    using namespace PairDetail;
    __m128d r;
    const __m128i k = reduceQuarterTurns(x.v, r);
    const __m128d v = select(bitMask<0>(k), cosPolynomial(r), sinPolynomial(r));
    return {_mm_xor_pd(v, signFromBit<1>(k))};
}

inline StereoPair tanh(StereoPair value)
{
    using namespace PairDetail;
    const __m128d x = value.v;
    const __m128d signBit = _mm_set1_pd(-0.0);
    const __m128d a = _mm_andnot_pd(signBit, x);
    const __m128d x2 = _mm_mul_pd(x, x);
    __m128d p = _mm_add_pd(_mm_set1_pd(21844.0 / 6081075),
                           _mm_mul_pd(x2, _mm_add_pd(_mm_set1_pd(-929569.0 / 638512875),
                                                     _mm_mul_pd(x2, _mm_set1_pd(6404582.0 / 10854718875)))));
    p = _mm_add_pd(_mm_set1_pd(-1382.0 / 155925), _mm_mul_pd(x2, p));
    p = _mm_add_pd(_mm_set1_pd(62.0 / 2835), _mm_mul_pd(x2, p));
    p = _mm_add_pd(_mm_set1_pd(-17.0 / 315), _mm_mul_pd(x2, p));
    p = _mm_add_pd(_mm_set1_pd(2.0 / 15), _mm_mul_pd(x2, p));
    p = _mm_add_pd(_mm_set1_pd(-1.0 / 3), _mm_mul_pd(x2, p));
    const __m128d series = _mm_add_pd(x, _mm_mul_pd(_mm_mul_pd(x, x2), p));

    const __m128d power =
        exp2(StereoPair{_mm_mul_pd(_mm_mul_pd(_mm_set1_pd(2.0), a), _mm_set1_pd(Detail::log2OfE))}).v;
    const __m128d t =
        _mm_sub_pd(_mm_set1_pd(1.0), _mm_div_pd(_mm_set1_pd(2.0), _mm_add_pd(power, _mm_set1_pd(1.0))));
    const __m128d closedForm = _mm_or_pd(_mm_andnot_pd(signBit, t), _mm_and_pd(signBit, x));
    return {select(_mm_cmplt_pd(a, _mm_set1_pd(0.125)), series, closedForm)};
}

#else

// Without SSE2 on x86-64 the pair is two doubles, and each lane simply takes the scalar function.
inline StereoPair exp2(StereoPair x)
{
    return StereoPair::of(exp2(x.left()), exp2(x.right()));
}

inline StereoPair log2(StereoPair x)
{
    return StereoPair::of(log2(x.left()), log2(x.right()));
}

inline StereoPair log10(StereoPair x)
{
    return StereoPair::of(log10(x.left()), log10(x.right()));
}

inline void sinCos(StereoPair x, StereoPair& s, StereoPair& c)
{
    double sl, cl, sr, cr;
    sinCos(x.left(), sl, cl);
    sinCos(x.right(), sr, cr);
    s = StereoPair::of(sl, sr);
    c = StereoPair::of(cl, cr);
}

inline StereoPair sin(StereoPair x)
{
    return StereoPair::of(sin(x.left()), sin(x.right()));
}

inline StereoPair tanh(StereoPair x)
{
    return StereoPair::of(tanh(x.left()), tanh(x.right()));
}

#endif

} // namespace AudioDev::FastMath
