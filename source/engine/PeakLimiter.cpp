#include "engine/PeakLimiter.h"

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
