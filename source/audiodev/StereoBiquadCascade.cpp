/*
 * Copies one filter design to each section of both channels; a rate change also clears their
 * state.
 */
#include "StereoBiquadCascade.h"

namespace AudioDev::Filters
{

void StereoBiquadCascade::update()
{
    const BiquadCoefficients designed = designBiquad(type, frequency, q, gainDb, sampleRate);
    // Covers maxStages, not activeStages, so idle sections hold the current design too.
    for (int i = 0; i < maxStages; ++i)
    {
        left[i].coefficients = designed;
        right[i].coefficients = designed;
    }
}

void StereoBiquadCascade::setSampleRate(double fs)
{
    sampleRate = fs;
    for (int i = 0; i < maxStages; ++i)
    {
        left[i].clear();
        right[i].clear();
    }
    update();
}

} // namespace AudioDev::Filters
