#include "engine/PeakLimiter.h"
#include "audiodev/HotPath.h"

#include <algorithm>
#include <cmath>

PeakLimiter::PeakLimiter()
{
    envelope.k = AudioDev::Smoothing::settle99Percent;
    envelope.setAttack(0);
    envelope.setRelease(100);
    // Starting 1 dB down and with the crossfade at bypass, the limiter fades in over 20 ms.
    envelope.envelope = 1.0;
    engage.configure(20, 0);
}

void PeakLimiter::setSampleRate(double fs)
{
    envelope.setSampleRate(fs);
    engage.setSampleRate(fs);
}

VELMOR_HOT_PATH double PeakLimiter::process(double x)
{
    // Only the overshoot above 0 dBFS drives the envelope. Below full scale the level in dB would be
    // clipped to 0 anyway, so the logarithm is skipped there; a NaN still takes the logarithm so it
    // reaches the envelope exactly as its level would.
    const double magnitude = std::abs(x);
    double over = 0.0;
    if (!(magnitude <= 1.0))
    {
        const double level = magnitude < threshold ? floorDb : 20 * std::log10(magnitude);
        over = std::max(level, 0.0);
    }
    envelope.step(over);
    // 10^(-e/20) differs from 1 by about 0.115 e, which rounds to exactly 1 for every e below
    // 4.8e-16 dB. A release runs through some 700 000 samples of such envelopes (from there down to
    // the smallest double) before it reaches 0, so the power is skipped for the whole stretch, not
    // only at 0.
    const double gain = envelope.envelope < gainIsUnityBelowDb ? 1.0 : std::pow(10.0, envelope.envelope / -20);
    const double g = engage.process(enabled ? 1.0 : 0.0);
    return (1 - g) * x + g * gain * x;
}
