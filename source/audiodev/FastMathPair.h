#pragma once

#include "audiodev/FastMath.h"
#include "audiodev/StereoPair.h"

// FastMath's sinCos on two values at once, for designs that run two filters as one pair. Each lane
// goes through the same operations in the same order as the scalar function, and its branches
// become per-lane selections of values computed both ways, so every lane returns, bit for bit,
// what the scalar function returns for it. (Whole arrays go through FastMathBlock.h.)
namespace AudioDev::FastMath
{

#if defined(__x86_64__) || defined(_M_X64)

namespace PairDetail
{
inline __m128d select(__m128d mask, __m128d ifSet, __m128d ifClear)
{
    return _mm_or_pd(_mm_and_pd(mask, ifSet), _mm_andnot_pd(mask, ifClear));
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

#else

// Without SSE2 on x86-64 the pair is two doubles, and each lane simply takes the scalar function.
inline void sinCos(StereoPair x, StereoPair& s, StereoPair& c)
{
    double sl, cl, sr, cr;
    sinCos(x.left(), sl, cl);
    sinCos(x.right(), sr, cr);
    s = StereoPair::of(sl, sr);
    c = StereoPair::of(cl, cr);
}

#endif

} // namespace AudioDev::FastMath
