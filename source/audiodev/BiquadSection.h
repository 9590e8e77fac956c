#pragma once

#include "BiquadDesign.h"
#include "OnePole.h"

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
};

} // namespace AudioDev::Filters
