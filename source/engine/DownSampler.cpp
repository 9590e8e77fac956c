#include "DownSampler.h"

#include <initializer_list>

namespace
{
int holdSamplesFor(double sampleRate, double holdMs)
{
    return static_cast<int>(sampleRate * holdMs * 0.001);
}
} // namespace

DownSampler::DownSampler()
{
    smoothing.type = AudioDev::Filters::BiquadType::LowPass;
    smoothing.frequency = 7000;
    smoothing.q = 0.71;
    smoothing.gainDb = 0;
    engage.configure(20, 0.0);
}

void DownSampler::setHoldMs(double ms)
{
    for (Channel* c : {&left, &right})
    {
        c->holdMs = ms;
        c->holdSamples = holdSamplesFor(c->sampleRate, ms);
    }
}

void DownSampler::setSampleRate(double fs)
{
    for (Channel* c : {&left, &right})
    {
        c->sampleRate = fs;
        c->holdSamples = holdSamplesFor(fs, c->holdMs);
        // Two extra periods at 44.1 kHz, scaled with the rate (truncated): 3-sample holds at 44.1
        // and 48 kHz, 5 at 88.2 and 96 kHz, 9 at 192 kHz.
        c->baseHold = static_cast<int>(fs / 44100 + fs / 44100);
    }
    smoothing.setSampleRate(fs);
    engage.setSampleRate(fs);
}

void DownSampler::process(double& l, double& r)
{
    double yL = left.process(l);
    double yR = right.process(r);
    smoothing.process(yL, yR);
    const double e = engage.process(enabled ? 1.0 : 0.0);
    l = (1 - e) * l + e * yL;
    r = (1 - e) * r + e * yR;
}
