#include "DuckerStereo.h"

#include <cmath>

namespace AudioDev::Compression
{

DuckerStereo::DuckerStereo()
{
    ratioSmoother.configure(20, 1.0);
    thresholdSmoother.configure(20, 0.0);
    mixSmoother.configure(20, 1.0);
}

void DuckerStereo::setSampleRate(double fs)
{
    envelope.setSampleRate(fs);
    ratioSmoother.setSampleRate(fs);
    thresholdSmoother.setSampleRate(fs);
    mixSmoother.setSampleRate(fs);
}

void DuckerStereo::setThreshold(double dB)
{
    threshold = dB;
    updateKnee();
}

void DuckerStereo::setKnee(double fraction)
{
    kneeFraction = fraction;
    updateKnee();
}

void DuckerStereo::updateKnee()
{
    kneeWidth = -threshold * kneeFraction;
    kneeLow = threshold - kneeWidth * 0.5;
    kneeHigh = threshold + kneeWidth * 0.5;
}

void DuckerStereo::process(double& left, double& right, double key)
{
    const double level = std::abs(key);
    const double levelDb = floorLinear > level ? floorDb : 20 * std::log10(level);

    const double smoothedThreshold = thresholdSmoother.process(threshold);
    const double smoothedRatio = ratioSmoother.process(ratio);
    const double slope = 1 - 1 / smoothedRatio;

    // The knee uses the bounds of the threshold as last set, not the smoothed one; the difference
    // only shows during the 20 ms after a threshold change.
    double change;
    if (kneeWidth > 0 && kneeLow < levelDb && levelDb < kneeHigh)
        change = (levelDb - kneeLow) / kneeWidth * 0.5 * slope * (kneeLow - levelDb);
    else
        change = (smoothedThreshold - levelDb) * slope;

    // In downward mode the envelope follows the amount of reduction as a positive number, so that
    // "rising" means ducking deeper and the hold keeps the deepest cut.
    if (mode == downward)
        change = -(change < 0 ? change : 0.0);
    else if (mode == upward)
        change = change > 0 ? change : 0.0;

    envelope.process(change);

    if (mode == downward)
        change = -change;

    const double gain = std::pow(10.0, change / 20);
    const double m = mixSmoother.process(mix);
    left = (1 - m) * left + m * (gain * left);
    right = (1 - m) * right + m * (gain * right);
}

} // namespace AudioDev::Compression
