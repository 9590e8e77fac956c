#include "editor/MeterSprite.h"

#include "editor/FilmstripFrame.h"

#include <cmath>

MeterSprite::MeterSprite(DataSource* source, juce::Image strip, int meterIndex)
    : MeteringComponentContinuous(source, meterIndex), filmstrip(std::move(strip))
{
}

MeterSprite::~MeterSprite() = default;

int MeterSprite::frameForLevel(float level) const
{
    // Below 0 (the initial -1 before any reading, or a NaN) there is nothing to show; truncating a
    // small negative level toward zero would otherwise light frame 0 as if it were a reading.
    if (!(level >= 0.0f))
        return -1;
    // Levels far above full scale still select a frame past the strip, without overflowing an int.
    const float position = juce::jmin((float)(numFrames - 1) * level, 1.0e6f);
    return (int)position;
}

void MeterSprite::drawLevel(juce::Graphics& g, float level)
{
    FilmstripFrame::draw(g, *this, filmstrip, FilmstripFrame::Layout::horizontal, frameForLevel(level),
                         getLocalBounds());
}
