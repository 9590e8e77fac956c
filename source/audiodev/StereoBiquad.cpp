#include "StereoBiquad.h"

namespace AudioDev::Filters
{

void StereoBiquad::update()
{
    const BiquadCoefficients designed = designBiquad(type, frequency, q, gainDb, sampleRate);
    left.coefficients = designed;
    right.coefficients = designed;
}

void StereoBiquad::setSampleRate(double fs)
{
    sampleRate = fs;
    left.clear();
    right.clear();
    update();
}

} // namespace AudioDev::Filters
