#include "StereoBiquad.h"

#include <cstring>

namespace AudioDev::Filters
{

namespace
{
// Bitwise, so that -0 and +0 count as different inputs and NaNs never match.
bool sameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0 && a == a;
}
} // namespace

void StereoBiquad::update()
{
    const bool sameWidth = hasDesign && designed.type == type && sameBits(designed.q, q);
    if (sameWidth && sameBits(designed.frequency, frequency) && sameBits(designed.gainDb, gainDb) &&
        sameBits(designed.sampleRate, sampleRate))
        return;
    if (!sameWidth)
        widthTerm = biquadWidthTerm(type, q);
    const BiquadCoefficients coefficients =
        designBiquadWithWidth(type, frequency, widthTerm, gainDb, sampleRate);
    left.coefficients = coefficients;
    right.coefficients = coefficients;
    designed = {type, frequency, q, gainDb, sampleRate};
    hasDesign = true;
}

void StereoBiquad::setSampleRate(double fs)
{
    sampleRate = fs;
    left.clear();
    right.clear();
    hasDesign = false;
    update();
}

} // namespace AudioDev::Filters
