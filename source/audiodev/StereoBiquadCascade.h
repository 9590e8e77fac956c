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

    bool snapIfQuiet(double floor)
    {
        bool quiet = true;
        for (int s = 0; s < maxStages; ++s)
            quiet &= AudioDev::allQuiet(left[s].snapIfQuiet(floor), right[s].snapIfQuiet(floor));
        return quiet;
    }

    void update();
    void setSampleRate(double fs);

    // Both channels share every section's design and run as one pair, each bit for bit as its own
    // sections would give it.
    void process(double& l, double& r)
    {
        StereoPair y = StereoPair::of(l, r);
        for (int i = 0; i < activeStages; ++i)
            y = BiquadSection::processPair(left[i], right[i], y);
        l = y.left();
        r = y.right();
    }
};

} // namespace AudioDev::Filters
