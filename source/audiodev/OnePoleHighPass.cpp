#include "audiodev/OnePoleHighPass.h"

#include <cmath>

namespace AudioDev::ReverbAlgo
{

void OnePoleHighPass::setSampleRate(double fs)
{
    sampleRate = fs;
    x1 = 0;
    y1 = 0;
    updateCoefficients();
}

void OnePoleHighPass::setCutoff(double hz)
{
    cutoff = hz;
    updateCoefficients();
}

void OnePoleHighPass::updateCoefficients()
{
    const double w = cutoff * 6.28318530718 / sampleRate;
    // Pole of the prewarped bilinear design: cos w / (1 + sin w) == (1 - sin w) / cos w.
    const double k = std::cos(w) / (1 + std::sin(w));
    a1 = -k;
    b0 = (1 + k) * 0.5;
    b1 = -b0;
}

} // namespace AudioDev::ReverbAlgo
