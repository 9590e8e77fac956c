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

    // Redesigns only when type, frequency, q, gain or rate differ (bitwise) from the last design:
    // the same inputs give the same coefficients, so owners may call it every sample.
    void update();
    void setSampleRate(double fs);

    void process(double& l, double& r)
    {
        l = left.process(l);
        r = right.process(r);
    }

private:
    struct DesignInputs
    {
        BiquadType type;
        double frequency, q, gainDb, sampleRate;
    };
    DesignInputs designed{};
    double widthTerm = 0;
    bool hasDesign = false;
};

} // namespace AudioDev::Filters
