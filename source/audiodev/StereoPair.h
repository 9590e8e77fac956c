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

    // Smoothing::flushSubnormal on each lane: magnitudes below the limit (zeros included) become +0.
    StereoPair flushedSubnormal() const
    {
        const __m128d tiny = _mm_and_pd(_mm_cmpgt_pd(v, _mm_set1_pd(-Smoothing::subnormalLimit)),
                                        _mm_cmplt_pd(v, _mm_set1_pd(Smoothing::subnormalLimit)));
        return {_mm_andnot_pd(tiny, v)};
    }
#else
    double l, r;

    static StereoPair of(double left, double right) { return {left, right}; }
    static StereoPair both(double x) { return {x, x}; }
    double left() const { return l; }
    double right() const { return r; }

    friend StereoPair operator+(StereoPair a, StereoPair b) { return {a.l + b.l, a.r + b.r}; }
    friend StereoPair operator-(StereoPair a, StereoPair b) { return {a.l - b.l, a.r - b.r}; }
    friend StereoPair operator*(StereoPair a, StereoPair b) { return {a.l * b.l, a.r * b.r}; }

    StereoPair flushedSubnormal() const
    {
        return {Smoothing::flushSubnormal(l), Smoothing::flushSubnormal(r)};
    }
#endif
};

} // namespace AudioDev
