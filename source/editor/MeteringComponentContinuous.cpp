/*
 * Polls one meter level and repaints on a change, leaving the drawing to drawLevel.
 */
#include "editor/MeteringComponentContinuous.h"

#include <cmath>

MeteringComponentContinuous::MeteringComponentContinuous(DataSource* s, int index)
    : source(s), meterIndex(index)
{
}

MeteringComponentContinuous::~MeteringComponentContinuous() = default;

void MeteringComponentContinuous::refresh()
{
    if (source == nullptr)
        return;
    const float level = source->getMeterLevel(meterIndex);
    // NaN on either side counts as a change, so the first valid reading after one repaints.
    if (std::isnan(level) || std::isnan(currentLevel) || level != currentLevel)
    {
        currentLevel = level;
        repaint();
    }
}

void MeteringComponentContinuous::paint(juce::Graphics& g)
{
    drawLevel(g, currentLevel);
}
