#pragma once

#include "HotPath.h"
#include "BiquadDesign.h"
#include "OnePole.h"
#include "QuietState.h"
#include "StereoPair.h"

namespace AudioDev::Filters
{

// One second-order section in Direct Form I. Form I keeps the input and output histories apart, so
// the coefficients can be redesigned every sample without the state blowing up.
struct BiquadSection
{
    BiquadCoefficients coefficients;
    double x1 = 0;
    double x2 = 0;
    double y1 = 0;
    double y2 = 0;

    void clear() { x1 = x2 = y1 = y2 = 0; }
    bool snapIfQuiet(double floor) { return AudioDev::snapIfQuiet({&x1, &x2, &y1, &y2}, floor); }

    double process(double x)
    {
        const BiquadCoefficients& c = coefficients;
        // The summation order is fixed: reference renders are compared bit for bit.
        double y = c.b1 * x1 + c.b0 * x + c.b2 * x2 - c.a1 * y1 - c.a2 * y2;
        // A decaying tail would otherwise sink into subnormals; exact zeros keep their sign.
        if (y < Smoothing::subnormalLimit && y > -Smoothing::subnormalLimit && y != 0.0)
            y = 0.0;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }

    // The histories of the sections of two channels that share one design, held as pairs so a
    // block can keep them in registers: each lane steps bit for bit as process steps its channel.
    struct PairState
    {
        StereoPair x1, x2, y1, y2;

        static PairState load(const BiquadSection& left, const BiquadSection& right)
        {
            using P = StereoPair;
            return {P::of(left.x1, right.x1), P::of(left.x2, right.x2), P::of(left.y1, right.y1),
                    P::of(left.y2, right.y2)};
        }

        void store(BiquadSection& left, BiquadSection& right) const
        {
            left.x1 = x1.left();
            right.x1 = x1.right();
            left.x2 = x2.left();
            right.x2 = x2.right();
            left.y1 = y1.left();
            right.y1 = y1.right();
            left.y2 = y2.left();
            right.y2 = y2.right();
        }

        VELMOR_INLINE_IN_HOT_PATH StereoPair step(const BiquadCoefficients& c, StereoPair x)
        {
            using P = StereoPair;
            const P y = (P::both(c.b1) * x1 + P::both(c.b0) * x + P::both(c.b2) * x2 - P::both(c.a1) * y1 -
                         P::both(c.a2) * y2)
                            .flushedSubnormalKeepingZeros();
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            return y;
        }
    };

    // process on two channels' sections that share one design (the left one's coefficients serve
    // both), as one pair.
    static StereoPair processPair(BiquadSection& left, BiquadSection& right, StereoPair x)
    {
        PairState state = PairState::load(left, right);
        const StereoPair y = state.step(left.coefficients, x);
        state.store(left, right);
        return y;
    }
};

} // namespace AudioDev::Filters
