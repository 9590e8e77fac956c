#pragma once

#include "audiodev/DesignAngle.h"
#include "audiodev/OnePole.h"
#include "audiodev/QuietState.h"
#include "audiodev/StereoPair.h"

#include <cmath>

namespace AudioDev::ReverbAlgo
{

// First-order filter from the bilinear transform with the cut-off prewarped, so the response is
// exactly -3 dB at the cut-off at every sample rate. The high-pass and the low-pass share the pole
// and differ only in their zeros (and in the order their sums are written, which stays as designed).
template <bool isHighPass> struct OnePoleBilinear
{
    OnePoleBilinear() { updateCoefficients(); }

    // Clears the state: the old history belongs to another rate.
    void setSampleRate(double fs)
    {
        sampleRate = fs;
        x1 = 0;
        y1 = 0;
        updateCoefficients();
    }

    void setCutoff(double hz)
    {
        cutoff = hz;
        updateCoefficients();
    }

    double process(double x)
    {
        const double sum = isHighPass ? b1 * x1 + b0 * x - a1 * y1 : b0 * x + b1 * x1 - a1 * y1;
        const double y = Smoothing::flushSubnormal(sum);
        x1 = x;
        y1 = y;
        return y;
    }

    // Both channels of a symmetric owner (same cut-off and rate) held as pairs, for owners that run
    // many periods in a row: load, step once per period, store. Each lane computes what process
    // computes.
    struct PairState
    {
        StereoPair b0, b1, a1, x1, y1;

        static PairState load(const OnePoleBilinear& a, const OnePoleBilinear& b)
        {
            return {StereoPair::both(a.b0), StereoPair::both(a.b1), StereoPair::both(a.a1),
                    StereoPair::of(a.x1, b.x1), StereoPair::of(a.y1, b.y1)};
        }

        StereoPair step(StereoPair x)
        {
            const StereoPair sum = isHighPass ? b1 * x1 + b0 * x - a1 * y1 : b0 * x + b1 * x1 - a1 * y1;
            const StereoPair y = sum.flushedSubnormal();
            x1 = x;
            y1 = y;
            return y;
        }

        void store(OnePoleBilinear& a, OnePoleBilinear& b) const
        {
            a.x1 = x1.left();
            b.x1 = x1.right();
            a.y1 = y1.left();
            b.y1 = y1.right();
        }
    };

    // process on the two channels of a symmetric owner (same cut-off and rate).
    static StereoPair processPair(OnePoleBilinear& a, OnePoleBilinear& b, StereoPair x)
    {
        PairState state = PairState::load(a, b);
        const StereoPair y = state.step(x);
        state.store(a, b);
        return y;
    }

    bool snapIfQuiet(double floor) { return AudioDev::snapIfQuiet({&x1, &y1}, floor); }

    double getCutoff() const { return cutoff; }

    double sampleRate = 44100;
    double cutoff = isHighPass ? 20 : 20000;
    double b0 = 0;
    double b1 = 0;
    double a1 = 0;
    double x1 = 0;
    double y1 = 0;

private:
    void updateCoefficients()
    {
        const double w = Filters::limitedDesignAngle(cutoff * 6.28318530718 / sampleRate);
        // Pole of the prewarped bilinear design: cos w / (1 + sin w) == (1 - sin w) / cos w.
        const double k = std::cos(w) / (1 + std::sin(w));
        a1 = -k;
        b0 = isHighPass ? (1 + k) * 0.5 : (1 - k) * 0.5;
        b1 = isHighPass ? -b0 : b0;
    }
};

} // namespace AudioDev::ReverbAlgo
