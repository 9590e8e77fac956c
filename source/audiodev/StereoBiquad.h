#pragma once

#include "BiquadSection.h"

namespace AudioDev::Filters
{

// One section per channel sharing one design. Owners write frequency, q, gainDb or type and then
// call update(); the filter state survives a redesign so cut-offs can move while audio runs.
struct StereoBiquad
{
    BiquadSection left;
    BiquadSection right;
    double sampleRate = 44100;
    double frequency = 1000;
    double q = 0.5;
    double gainDb = 0;
    BiquadType type = BiquadType::LowPass;

    void update();
    void setSampleRate(double fs);

    void process(double& l, double& r)
    {
        l = left.process(l);
        r = right.process(r);
    }
};

} // namespace AudioDev::Filters
