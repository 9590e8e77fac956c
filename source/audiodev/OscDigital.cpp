#include "OscDigital.h"

#include <cmath>

namespace AudioDev::Osc
{

double OscDigital::tick()
{
    double p = phase + phaseOffset;
    if (p > 1)
        p -= 1;
    if (invert)
        p = 1 - p;
    // With no skew the blend below reduces to p exactly, so the three square roots are skipped.
    if (skew != 0)
    {
        const double b = std::sqrt(std::abs(skew / 100));
        const double a = (skew + 100) / 200;
        p = ((1 - std::sqrt(1 - p)) * (1 - a) + std::sqrt(p) * a) * b + (1 - b) * p;
    }
    double v = waveform(p);
    if (polarity == 1)
        v = (v + 1) * 0.5;
    advance();
    return v * amplitude;
}

} // namespace AudioDev::Osc
