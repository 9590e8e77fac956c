#pragma once

#include "editor/MeteringComponentContinuous.h"

// The meter drawn from a strip of 57 frames, frame k lighting k segments from the bottom, so a level
// of 0 lights nothing and a level of 1 lights the whole bar.
class MeterSprite : public MeteringComponentContinuous
{
public:
    MeterSprite(DataSource* source, juce::Image filmstrip, int meterIndex);
    ~MeterSprite() override;

    // The frame shown for a level; negative for levels below 0, past the strip above 1.
    int frameForLevel(float level) const;

protected:
    void drawLevel(juce::Graphics& g, float level) override;

private:
    juce::Image filmstrip;
    const int numFrames = 57;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MeterSprite)
};
