#pragma once

#include "BiquadSection.h"

#include <array>

namespace AudioDev::Filters
{

// Identical sections in series per channel, for a steeper slope than one section gives.
struct StereoBiquadCascade
{
    static constexpr int maxStages = 2;

    std::array<BiquadSection, maxStages> left;
    std::array<BiquadSection, maxStages> right;
    double sampleRate = 44100;
    double frequency = 1000;
    double q = 0.5;
    double gainDb = 0;
    BiquadType type = BiquadType::LowPass;
    int activeStages = maxStages;

    void update();
    void setSampleRate(double fs);

    void process(double& l, double& r)
    {
        for (int i = 0; i < activeStages; ++i)
        {
            l = left[i].process(l);
            r = right[i].process(r);
        }
    }
};

} // namespace AudioDev::Filters
