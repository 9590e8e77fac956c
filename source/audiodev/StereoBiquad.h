#pragma once

#include "BiquadSection.h"

#include <limits>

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

    bool snapIfQuiet(double floor) { return AudioDev::allQuiet(left.snapIfQuiet(floor), right.snapIfQuiet(floor)); }

    // Redesigns only when type, frequency, q, gain or rate differ (bitwise) from the last design:
    // the same inputs give the same coefficients, so owners may call it every sample.
    void update();
    // update() for a frequency that moves every sample: the angle's sine and cosine come from
    // FastMath (within 2.5e-16 of the library's), and the pass shapes scale by reciprocals taken
    // once (the angle's 2 pi / rate, the width's 1 / 2Q) and normalise by one reciprocal of a0
    // instead of seven divisions, so the coefficients may differ from update()'s in the last
    // places. A later update() always redesigns exactly.
    void updateSwept();
    // updateSwept of two filters at once, with the same result for each. Two low- or high-pass
    // filters (the band edges of a swept loop) share every step of their designs as one pair;
    // other shapes are designed one after the other.
    static void updateSweptPair(StereoBiquad& first, StereoBiquad& second);
    // updateSweptPair for n frequencies of each filter in turn, the designs written to the arrays;
    // afterwards both filters hold the last frequency and its design, as after n calls.
    static void designSweptPairs(StereoBiquad& first, StereoBiquad& second, const double* firstFrequencies,
                                 const double* secondFrequencies, BiquadCoefficients* firstDesigns,
                                 BiquadCoefficients* secondDesigns, int n);
    void setSampleRate(double fs);

    // Both channels as one pair: they share the design, and each comes out bit for bit as its own
    // section would give it.
    void process(double& l, double& r)
    {
        const StereoPair y = BiquadSection::processPair(left, right, StereoPair::of(l, r));
        l = y.left();
        r = y.right();
    }

private:
    struct DesignInputs
    {
        BiquadType type;
        double frequency, q, gainDb, sampleRate;
    };
    bool refreshWidth();
    // 2 pi / sampleRate, taken again only when the rate changed.
    double refreshAngleScale();

    DesignInputs designed{};
    // The width's sinh for designed.type and designed.q; NaN until first taken.
    double widthTerm = std::numeric_limits<double>::quiet_NaN();
    // 1 / 2Q of the pass shapes, taken with widthTerm.
    double alphaScale = std::numeric_limits<double>::quiet_NaN();
    double angleScale = 0;
    double angleScaleRate = std::numeric_limits<double>::quiet_NaN();
    // Set only by update(): the coefficients are the exact design of `designed`.
    bool hasDesign = false;
};

} // namespace AudioDev::Filters
