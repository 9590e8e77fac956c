#include "DuckerStereo.h"
#include "audiodev/HotPath.h"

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

bool DuckerStereo::certainlyBelow(double level, double thresholdDb)
{
    if (floorLinear > level)
        return floorDb < thresholdDb;
    refreshQuietBound(thresholdDb);
    return level < quietBound;
}

void DuckerStereo::refreshQuietBound(double thresholdDb)
{
    if (!(thresholdDb == quietBoundThreshold))
    {
        // One part in 10^9 below the threshold's amplitude is about 9e-9 dB, far more than the
        // few units in the last place by which 20 log10 can be off: any level under this bound
        // has a level in dB under the threshold, whatever the rounding.
        quietBoundThreshold = thresholdDb;
        quietBound = std::pow(10.0, thresholdDb / 20) * (1 - 1e-9);
    }
}

bool DuckerStereo::restsForSilentKey() const
{
    const bool settingsRest =
        thresholdSmoother.restsAt(threshold) && ratioSmoother.restsAt(ratio) && mixSmoother.restsAt(mix);
    return settingsRest && mode == downward && !(kneeWidth > 0) && 1 - 1 / ratio >= 0 && floorDb < threshold;
}

void DuckerStereo::followSilentKey(int n)
{
    // A hold, or a turn from rising, is stepped as processing steps it; a plain release after that
    // is taken in one go.
    int i = 0;
    for (; i < n && (envelope.holding || envelope.direction != PeakHoldEnvelope::falling); ++i)
    {
        if (envelope.envelope == 0.0 && !envelope.holding)
            return;
        // What followGain hands the follower for a level under the threshold: a cut of -0.
        double change = -0.0;
        envelope.process(change);
    }
    if (envelope.envelope > 0.0)
        envelope.releaseSteadily(n - i);
    else
        for (; i < n && !(envelope.envelope == 0.0 && !envelope.holding); ++i)
        {
            double change = -0.0;
            envelope.process(change);
        }
}

void DuckerStereo::process(double& left, double& right, double key)
{
    processBlock(&left, &right, &key, 1);
}

VELMOR_INLINE_IN_HOT_PATH void DuckerStereo::processWith(double& left, double& right, double key,
                                                         double smoothedThreshold, double slope, double m)
{
    const double level = std::abs(key);
    // A downward hard-knee ducker with a non-negative slope turns every level under the threshold
    // into the same change, -0, whatever that level is in dB; the logarithm is only needed above.
    const bool quietKeyCutsNothing = mode == downward && !(kneeWidth > 0) && slope >= 0;
    const bool belowThreshold = quietKeyCutsNothing && certainlyBelow(level, smoothedThreshold);
    // That change leaves a released follower that holds nothing exactly where it is, reading 0:
    // the gain is then 1 without stepping it.
    const bool followerStaysAtRest = belowThreshold && envelope.envelope == 0.0 && !envelope.holding;
    const double gain =
        followerStaysAtRest ? 1.0 : followGain(level, belowThreshold, smoothedThreshold, slope);
    left = (1 - m) * left + m * (gain * left);
    right = (1 - m) * right + m * (gain * right);
}

VELMOR_INLINE_IN_HOT_PATH bool DuckerStereo::wholeBlockLeavesFollowerAtRest(const double* keys, int n,
                                                                            double slope)
{
    // processWith's shortcut for every period of the block at once, with the threshold resting.
    const bool quietKeyCutsNothing = mode == downward && !(kneeWidth > 0) && slope >= 0;
    if (!(quietKeyCutsNothing && envelope.envelope == 0.0 && !envelope.holding) || n <= 0)
        return false;
    refreshQuietBound(threshold);
    const bool floorIsBelow = floorDb < threshold;
    bool allBelow = true;
    for (int i = 0; i < n; ++i)
    {
        const double level = std::abs(keys[i]);
        allBelow &= floorLinear > level ? floorIsBelow : level < quietBound;
    }
    return allBelow;
}

VELMOR_INLINE_IN_HOT_PATH double DuckerStereo::followGain(double level, bool belowThreshold,
                                                          double smoothedThreshold, double slope)
{
    const double levelDb =
        belowThreshold ? floorDb : (floorLinear > level ? floorDb : 20 * std::log10(level));

    // The knee uses the bounds of the threshold as last set, not the smoothed one; the difference
    // only shows during the 20 ms after a threshold change.
    double change;
    if (belowThreshold)
        change = 0.0;
    else if (kneeWidth > 0 && kneeLow < levelDb && levelDb < kneeHigh)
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

    // 10^(0/20) is exactly 1.
    return change == 0.0 ? 1.0 : std::pow(10.0, change / 20);
}

VELMOR_HOT_PATH void DuckerStereo::processBlock(double* left, double* right, const double* keys, int n)
{
    // Smoothers resting on their targets give the targets unchanged: they are not stepped then,
    // and the slope is taken once.
    if (thresholdSmoother.restsAt(threshold) && ratioSmoother.restsAt(ratio) && mixSmoother.restsAt(mix))
    {
        const double slope = 1 - 1 / ratio;
        if (wholeBlockLeavesFollowerAtRest(keys, n, slope))
        {
            for (int i = 0; i < n; ++i)
            {
                left[i] = (1 - mix) * left[i] + mix * (1.0 * left[i]);
                right[i] = (1 - mix) * right[i] + mix * (1.0 * right[i]);
            }
            return;
        }
        for (int i = 0; i < n; ++i)
            processWith(left[i], right[i], keys[i], threshold, slope, mix);
        return;
    }
    for (int i = 0; i < n; ++i)
    {
        const double smoothedThreshold = thresholdSmoother.process(threshold);
        const double slope = 1 - 1 / ratioSmoother.process(ratio);
        processWith(left[i], right[i], keys[i], smoothedThreshold, slope, mixSmoother.process(mix));
    }
}

} // namespace AudioDev::Compression
