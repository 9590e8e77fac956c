#pragma once

#include "audiodev/OnePole.h"

namespace AudioDev::ReverbAlgo
{

// First-order high-pass from the bilinear transform with the cut-off prewarped, so the response is
// exactly -3 dB at the cut-off at every sample rate.
struct OnePoleHighPass
{
    OnePoleHighPass() { updateCoefficients(); }

    // Clears the state: the old history belongs to another rate.
    void setSampleRate(double fs);
    void setCutoff(double hz);

    double process(double x)
    {
        const double y = Smoothing::flushSubnormal(b1 * x1 + b0 * x - a1 * y1);
        x1 = x;
        y1 = y;
        return y;
    }

    double getCutoff() const { return cutoff; }

    double sampleRate = 44100;
    double cutoff = 20;
    double b0 = 0;
    double b1 = 0;
    double a1 = 0;
    double x1 = 0;
    double y1 = 0;

private:
    void updateCoefficients();
};

} // namespace AudioDev::ReverbAlgo
