#include "StereoBiquad.h"

#include "audiodev/FastMath.h"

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

// Takes the width's sinh again only when the shape or q changed since the last design; tells
// whether it was kept.
bool StereoBiquad::refreshWidth()
{
    const bool sameWidth = designed.type == type && sameBits(designed.q, q) && widthTerm == widthTerm;
    if (!sameWidth)
        widthTerm = biquadWidthTerm(type, q);
    return sameWidth;
}

void StereoBiquad::update()
{
    if (hasDesign && designed.type == type && sameBits(designed.q, q) && sameBits(designed.frequency, frequency) &&
        sameBits(designed.gainDb, gainDb) && sameBits(designed.sampleRate, sampleRate))
        return;
    refreshWidth();
    const BiquadCoefficients coefficients =
        designBiquadWithWidth(type, frequency, widthTerm, gainDb, sampleRate);
    left.coefficients = coefficients;
    right.coefficients = coefficients;
    designed = {type, frequency, q, gainDb, sampleRate};
    hasDesign = true;
}

void StereoBiquad::updateSwept()
{
    refreshWidth();
    double s, c;
    FastMath::sinCos(biquadAngle(frequency, sampleRate), s, c);
    const BiquadCoefficients coefficients = designBiquadFromAngle(type, s, c, widthTerm, gainDb);
    left.coefficients = coefficients;
    right.coefficients = coefficients;
    designed = {type, frequency, q, gainDb, sampleRate};
    hasDesign = false;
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
