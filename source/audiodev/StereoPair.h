#pragma once

#include "OnePole.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace AudioDev
{

// The left and right sample of a stereo signal processed together. Every operation is the IEEE
// operation on each lane, so an expression evaluated on pairs gives, bit for bit, what evaluating it
// once per channel gives; with SSE2 the two lanes share each instruction.
struct StereoPair
{
#if defined(__SSE2__) || defined(_M_X64)
    __m128d v;

    static StereoPair of(double left, double right) { return {_mm_set_pd(right, left)}; }
    static StereoPair both(double x) { return {_mm_set1_pd(x)}; }
    double left() const { return _mm_cvtsd_f64(v); }
    double right() const { return _mm_cvtsd_f64(_mm_unpackhi_pd(v, v)); }

    friend StereoPair operator+(StereoPair a, StereoPair b) { return {_mm_add_pd(a.v, b.v)}; }
    friend StereoPair operator-(StereoPair a, StereoPair b) { return {_mm_sub_pd(a.v, b.v)}; }
    friend StereoPair operator*(StereoPair a, StereoPair b) { return {_mm_mul_pd(a.v, b.v)}; }
    friend StereoPair operator/(StereoPair a, StereoPair b) { return {_mm_div_pd(a.v, b.v)}; }

    // The lanes chosen negated, as the unary minus does it (the sign bit flipped).
    StereoPair negatedWhere(bool negateLeft, bool negateRight) const
    {
        return {_mm_xor_pd(v, _mm_set_pd(negateRight ? -0.0 : 0.0, negateLeft ? -0.0 : 0.0))};
    }

    // Smoothing::flushSubnormal on each lane: magnitudes below the limit (zeros included) become +0.
    StereoPair flushedSubnormal() const
    {
        const __m128d tiny = _mm_and_pd(_mm_cmpgt_pd(v, _mm_set1_pd(-Smoothing::subnormalLimit)),
                                        _mm_cmplt_pd(v, _mm_set1_pd(Smoothing::subnormalLimit)));
        return {_mm_andnot_pd(tiny, v)};
    }

    // The same, except that exact zeros keep their sign, as the biquad's own flush does it.
    StereoPair flushedSubnormalKeepingZeros() const
    {
        const __m128d tiny = _mm_and_pd(_mm_and_pd(_mm_cmpgt_pd(v, _mm_set1_pd(-Smoothing::subnormalLimit)),
                                                   _mm_cmplt_pd(v, _mm_set1_pd(Smoothing::subnormalLimit))),
                                        _mm_cmpneq_pd(v, _mm_setzero_pd()));
        return {_mm_andnot_pd(tiny, v)};
    }

    // Per lane: thenValue where a < b, elseValue otherwise (also where either is NaN).
    static StereoPair ifLess(StereoPair a, StereoPair b, StereoPair thenValue, StereoPair elseValue)
    {
        const __m128d less = _mm_cmplt_pd(a.v, b.v);
        return {_mm_or_pd(_mm_and_pd(less, thenValue.v), _mm_andnot_pd(less, elseValue.v))};
    }

    // Whether both lanes of a differ from those of b, as != tells (a NaN on either side differs).
    static bool bothDiffer(StereoPair a, StereoPair b) { return _mm_movemask_pd(_mm_cmpneq_pd(a.v, b.v)) == 3; }
#else
    double l, r;

    static StereoPair of(double left, double right) { return {left, right}; }
    static StereoPair both(double x) { return {x, x}; }
    double left() const { return l; }
    double right() const { return r; }

    friend StereoPair operator+(StereoPair a, StereoPair b) { return {a.l + b.l, a.r + b.r}; }
    friend StereoPair operator-(StereoPair a, StereoPair b) { return {a.l - b.l, a.r - b.r}; }
    friend StereoPair operator*(StereoPair a, StereoPair b) { return {a.l * b.l, a.r * b.r}; }
    friend StereoPair operator/(StereoPair a, StereoPair b) { return {a.l / b.l, a.r / b.r}; }

    StereoPair negatedWhere(bool negateLeft, bool negateRight) const
    {
        return {negateLeft ? -l : l, negateRight ? -r : r};
    }

    StereoPair flushedSubnormal() const
    {
        return {Smoothing::flushSubnormal(l), Smoothing::flushSubnormal(r)};
    }

    StereoPair flushedSubnormalKeepingZeros() const
    {
        auto flush = [](double x) { return x != 0.0 ? Smoothing::flushSubnormal(x) : x; };
        return {flush(l), flush(r)};
    }

    static StereoPair ifLess(StereoPair a, StereoPair b, StereoPair thenValue, StereoPair elseValue)
    {
        return {a.l < b.l ? thenValue.l : elseValue.l, a.r < b.r ? thenValue.r : elseValue.r};
    }

    static bool bothDiffer(StereoPair a, StereoPair b) { return a.l != b.l && a.r != b.r; }
#endif
};

} // namespace AudioDev
